// The few rules of a POSIX shell command line that the playground needs: words split at
// blanks, '...' taken as it is, "..." with \" \\ \$ \` escapes, a backslash outside quotes
// taking the next character, and the operators | and ||. Nothing is expanded.

// Tokens of `line`: { word } and { op } objects. Throws an Error on an unfinished quote.
export function tokens(line) {
  const out = [];
  let word = null;
  const add = (s) => (word = (word ?? "") + s);
  for (let i = 0; i < line.length; ++i) {
    const c = line[i];
    if (c === " " || c === "\t" || c === "\n") {
      if (word !== null) out.push({ word }), (word = null);
    } else if (c === "|") {
      if (word !== null) out.push({ word }), (word = null);
      if (line[i + 1] === "|") out.push({ op: "||" }), ++i;
      else out.push({ op: "|" });
    } else if (c === "'") {
      const end = line.indexOf("'", i + 1);
      if (end < 0) throw new Error("unfinished ' quote");
      add(line.slice(i + 1, end));
      i = end;
    } else if (c === '"') {
      let s = "";
      let j = i + 1;
      for (; j < line.length && line[j] !== '"'; ++j) {
        if (line[j] === "\\" && '"\\$`'.includes(line[j + 1])) ++j;
        s += line[j];
      }
      if (j >= line.length) throw new Error('unfinished " quote');
      add(s);
      i = j;
    } else if (c === "\\") {
      if (i + 1 < line.length) add(line[++i]);
    } else {
      add(c);
    }
  }
  if (word !== null) out.push({ word });
  return out;
}

// The words of a line that holds one command. Throws an Error on an unfinished quote or an
// operator.
export function splitWords(line) {
  return tokens(line).map((t) => {
    if (t.op) throw new Error(`"${t.op}" is not run here: one command at a time`);
    return t.word;
  });
}

// A line that splitWords() reads back as `words`: plain words stay as they are, the others
// are single-quoted.
export function quoteWords(words) {
  return words
    .map((w) => (/^[A-Za-z0-9_.,:/@%+=-]+$/.test(w) ? w : "'" + w.replaceAll("'", "'\\''") + "'"))
    .join(" ");
}
