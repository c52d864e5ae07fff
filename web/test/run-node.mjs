// Runs a WASI command module under node's own WASI: node run-node.mjs MODULE.wasm ARGS...
// Standard input, output and error are the process's; the exit status is the program's.
// No directories are opened to the program.
import { fstatSync, openSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { argv, env, exit } from "node:process";
import { WASI } from "node:wasi";

const [path, ...args] = argv.slice(2);
// node's WASI reads a pipe on standard input without waiting for it (EAGAIN when the writer
// is slower): a descriptor of its own for the same input waits as a program's would.
let stdin = 0;
try {
  if (!fstatSync(0).isCharacterDevice()) stdin = openSync("/dev/stdin", "r");
} catch {
  // no /dev/stdin: the descriptor as it is
}
const wasi = new WASI({ version: "preview1", args: ["tavlo", ...args], env: {}, stdin, returnOnExit: true });
const module = await WebAssembly.compile(await readFile(path));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
exit(wasi.start(instance));
