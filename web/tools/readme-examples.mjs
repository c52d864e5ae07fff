// Writes the examples of a README as JSON for the page: node readme-examples.mjs README.md
import { readFileSync } from "node:fs";
import { argv, stderr, stdout } from "node:process";
import { readmeExamples } from "../examples.js";

// The page runs what the wasm program can; the native-only examples are left out.
const all = readmeExamples(readFileSync(argv[2], "utf8"));
const examples = all.filter((e) => !e.nativeOnly);
stdout.write(JSON.stringify(examples.map(({ command, stdin, runs }) => ({ command, stdin, runs }))) + "\n");
stderr.write(`${argv[2]}: ${examples.length} examples for the page, ${all.length - examples.length} native-only left out\n`);
