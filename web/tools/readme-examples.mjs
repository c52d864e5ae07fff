// Writes the examples of a README as JSON for the page: node readme-examples.mjs README.md
import { readFileSync } from "node:fs";
import { argv, stdout } from "node:process";
import { readmeExamples } from "../examples.js";

const examples = readmeExamples(readFileSync(argv[2], "utf8"));
stdout.write(JSON.stringify(examples.map(({ command, stdin, runs }) => ({ command, stdin, runs }))) + "\n");
