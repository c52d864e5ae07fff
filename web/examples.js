// The `$ tavlo ...` examples of README.md, as runs of the program: each command line in a
// fenced block, with the output lines that follow it (as the native README test reads
// them). A command line is a pipeline, after NAME=VALUE assignments if any: an optional
// `echo TEXT` or `printf FORMAT` giving standard input, then one or more `tavlo` runs, and
// an optional `|| echo "exit $?"`.
import { tokens, wordText } from "./shell.js";

// The bytes printf writes for a format without conversions (escapes and %% only).
function printfText(format) {
  const escapes = { n: "\n", t: "\t", "\\": "\\", '"': '"', "'": "'", r: "\r" };
  let out = "";
  for (let i = 0; i < format.length; ++i) {
    const c = format[i];
    if (c === "\\" && escapes[format[i + 1]] !== undefined) out += escapes[format[++i]];
    else if (c === "%" && format[i + 1] === "%") out += "%", ++i;
    else if (c === "%" || c === "\\") throw new Error(`printf format not handled: ${format}`);
    else out += c;
  }
  return out;
}

// One command line as { stdin, runs, orElseEcho }: stdin is a string or null (none given),
// runs the argument lists of the tavlo runs (without "tavlo"), orElseEcho whether the line
// ends in `|| echo "exit $?"`.
export function parseCommand(command) {
  // NAME=VALUE assignments before the pipeline, each ended by ";".
  const vars = {};
  let all = tokens(command);
  for (let semi; (semi = all.findIndex((t) => t.op === ";")) >= 0; all = all.slice(semi + 1)) {
    for (const t of all.slice(0, semi)) {
      const assignment = t.word && /^([A-Za-z_][A-Za-z0-9_]*)=(.*)$/s.exec(wordText(t.word, vars));
      if (!assignment) throw new Error(`not handled before ";": ${command}`);
      vars[assignment[1]] = assignment[2];
    }
  }
  const commands = [[]];
  const ops = [];
  for (const t of all) {
    if (t.op) commands.push([]), ops.push(t.op);
    else commands[commands.length - 1].push(wordText(t.word, vars));
  }
  let orElseEcho = false;
  if (ops.at(-1) === "||") {
    const last = commands.pop();
    ops.pop();
    if (last.join(" ") !== "echo exit $?") throw new Error(`not handled: || ${last.join(" ")}`);
    orElseEcho = true;
  }
  if (ops.some((op) => op !== "|")) throw new Error(`not handled: ${command}`);
  let stdin = null;
  const [first] = commands;
  if (first[0] === "echo") {
    const text = first.slice(1).join(" ");
    // The shells' echo builtins differ on backslashes and options.
    if (text.includes("\\") || text.startsWith("-")) throw new Error(`echo not handled: ${text}`);
    stdin = text + "\n";
    commands.shift();
  } else if (first[0] === "printf") {
    if (first.length !== 2) throw new Error(`printf not handled: ${command}`);
    stdin = printfText(first[1]);
    commands.shift();
  }
  if (commands.length === 0 || commands.some((c) => c[0] !== "tavlo"))
    throw new Error(`not a tavlo pipeline: ${command}`);
  return { stdin, runs: commands.map((c) => c.slice(1)), orElseEcho };
}

// The examples of a README text: { line, command, output, stdin, runs, orElseEcho }, and
// { line, command, output, nativeOnly: true } for the lines of a ```native block, which make
// files or run other programs: the native README test runs those, the page and the wasm
// runners leave them out (and say how many).
export function readmeExamples(markdown) {
  const examples = [];
  let inBlock = false;
  let nativeOnly = false;
  let current = null;
  markdown.split("\n").forEach((line, i, lines) => {
    if (i === lines.length - 1 && line === "") return;
    if (line.startsWith("```")) {
      inBlock = !inBlock;
      nativeOnly = inBlock && line === "```native";
      current = null;
      return;
    }
    if (!inBlock) return;
    if (line.startsWith("$ ")) {
      const command = line.slice(2);
      let run = { nativeOnly };
      if (!nativeOnly) {
        try {
          run = parseCommand(command);
        } catch (e) {
          throw new Error(`line ${i + 1}: ${e.message} (a line that needs files or other programs goes in a \`\`\`native block)`);
        }
      }
      current = { line: i + 1, command, output: "", ...run };
      examples.push(current);
    } else if (current) {
      current.output += line + "\n";
    }
  });
  return examples;
}
