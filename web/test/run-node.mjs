// Runs a WASI command module under node's own WASI: node run-node.mjs MODULE.wasm ARGS...
// Standard input, output and error are the process's; the exit status is the program's.
// No directories are opened to the program.
import { readFile } from "node:fs/promises";
import { argv, env, exit } from "node:process";
import { WASI } from "node:wasi";

const [path, ...args] = argv.slice(2);
const wasi = new WASI({ version: "preview1", args: ["tavlo", ...args], env: {}, returnOnExit: true });
const module = await WebAssembly.compile(await readFile(path));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
exit(wasi.start(instance));
