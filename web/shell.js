// The few rules of a POSIX shell command line that the playground needs: words split at
// blanks, '...' taken as it is, "..." with \" \\ \$ \` escapes, a backslash outside quotes
// taking the next character, $NAME (outside single quotes), and the operators |, || and ;.
// Nothing else is expanded, and an expanded word is not split again.

// Tokens of `line`: { word: [piece...] } and { op } objects, a piece being a string or
// { name } for $NAME. Throws an Error on an unfinished quote.
export function tokens(line) {
  const out = [];
  let word = null;
  const add = (piece) => (word ??= []).push(piece);
  const end = () => {
    if (word !== null) out.push({ word }), (word = null);
  };
  // $NAME at `i`: its length, or 0.
  const nameAt = (i) => (line[i] === "$" ? (/^[A-Za-z_][A-Za-z0-9_]*/.exec(line.slice(i + 1))?.[0].length ?? 0) : 0);
  for (let i = 0; i < line.length; ++i) {
    const c = line[i];
    let n;
    if (c === " " || c === "\t" || c === "\n") {
      end();
    } else if (c === "|" || c === ";") {
      end();
      if (c === "|" && line[i + 1] === "|") out.push({ op: "||" }), ++i;
      else out.push({ op: c });
    } else if (c === "'") {
      const close = line.indexOf("'", i + 1);
      if (close < 0) throw new Error("unfinished ' quote");
      add(line.slice(i + 1, close));
      i = close;
    } else if (c === '"') {
      let j = i + 1;
      add("");
      for (; j < line.length && line[j] !== '"'; ++j) {
        if ((n = nameAt(j))) {
          add({ name: line.slice(j + 1, j + 1 + n) });
          j += n;
          continue;
        }
        if (line[j] === "\\" && '"\\$`'.includes(line[j + 1])) ++j;
        add(line[j]);
      }
      if (j >= line.length) throw new Error('unfinished " quote');
      i = j;
    } else if ((n = nameAt(i))) {
      add({ name: line.slice(i + 1, i + 1 + n) });
      i += n;
    } else if (c === "\\") {
      if (i + 1 < line.length) add(line[++i]);
    } else {
      add(c);
    }
  }
  end();
  return out;
}

// A word's text, $NAME taken from `vars` (a name not there stays as it is written).
export function wordText(pieces, vars = {}) {
  return pieces
    .map((p) => (typeof p === "string" ? p : Object.hasOwn(vars, p.name) ? vars[p.name] : "$" + p.name))
    .join("");
}

// The words of a line that holds one command. Throws an Error on an unfinished quote or an
// operator.
export function splitWords(line) {
  return tokens(line).map((t) => {
    if (t.op) throw new Error(`"${t.op}" is not run here: one command at a time`);
    return wordText(t.word);
  });
}

// A line that splitWords() reads back as `words`: plain words stay as they are, the others
// are single-quoted.
export function quoteWords(words) {
  return words
    .map((w) => (/^[A-Za-z0-9_.,:/@%+=-]+$/.test(w) ? w : "'" + w.replaceAll("'", "'\\''") + "'"))
    .join(" ");
}
