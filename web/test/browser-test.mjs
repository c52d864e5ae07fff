// The playground in headless Chromium against the native program: every `$ tavlo` example
// of the README, loaded from a link (#args=...&stdin=...), must show the native program's
// output, error text and exit status, and so must the help, the version and usage errors;
// the page must update as one types and keep the state in its link.
//
//   node browser-test.mjs --web build-wasm/web --native build/cli/tavlo --readme README.md
//
// Exits 77 (skipped) when the page or Chromium is missing.
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { argv, exit } from "node:process";
import { readmeExamples } from "../examples.js";
import { findChromium, launch, openPage, serve } from "./browser.mjs";

const option = (name) => {
  const at = argv.indexOf(name);
  return at > 0 ? argv[at + 1] : undefined;
};
const web = option("--web");
const native = option("--native");
const readme = option("--readme");
if (!web || !native || !readme) {
  console.error("usage: browser-test.mjs --web DIR --native PROGRAM --readme README.md");
  exit(2);
}
const chromium = findChromium();
for (const [missing, why] of [
  [!existsSync(join(web, "tavlo.wasm")), `${web}/tavlo.wasm is not built (scripts/build-wasm.sh)`],
  [!chromium, "no Chromium found (set TAVLO_CHROMIUM)"],
]) {
  if (missing) {
    console.log(`skipped: ${why}`);
    exit(77);
  }
}

// The native program's run of a pipeline: the last run's output, errors and status.
function runNative(runs, stdin) {
  let input = stdin === null ? null : Buffer.from(stdin);
  let result;
  for (const args of runs) {
    result = spawnSync(native, args, {
      input: input ?? undefined,
      stdio: [input === null ? "ignore" : "pipe", "pipe", "pipe"],
      env: { PATH: process.env.PATH ?? "/usr/bin:/bin" },
    });
    input = result.stdout;
  }
  return { stdout: result.stdout.toString("utf8"), stderr: result.stderr.toString("utf8"), status: result.status };
}

const failures = [];
let checks = 0;
let nativeOnly = 0;
function expectEqual(what, actual, expected) {
  ++checks;
  if (actual !== expected) failures.push(`${what}\n    page:   ${JSON.stringify(actual)}\n    native: ${JSON.stringify(expected)}`);
}

const server = await serve(web);
const browser = await launch(chromium);
try {
  const all = readmeExamples(readFileSync(readme, "utf8"));
  // The native-only examples make files or run other programs: the native README test runs them.
  const examples = all.filter((e) => !e.nativeOnly);
  nativeOnly = all.length - examples.length;
  if (examples.length === 0) throw new Error(`no examples in ${readme}`);
  for (const example of examples) {
    const where = `README.md line ${example.line}: ${example.command}`;
    const want = runNative(example.runs, example.stdin);
    let got;
    if (example.runs.length === 1) {
      // As a visitor would open a link to it.
      const url =
        server.url +
        "index.html#args=" +
        encodeURIComponent(JSON.stringify(example.runs[0])) +
        "&stdin=" +
        encodeURIComponent(example.stdin ?? "");
      await openPage(browser, url);
      got = await browser.evaluate(`({
        stdout: document.getElementById("output").textContent,
        stderr: document.getElementById("errors").textContent,
        status: Number(document.getElementById("status").textContent),
        hash: location.hash,
      })`);
      // The page keeps the link it was opened with.
      expectEqual(`${where}: the link`, decodeURIComponent(got.hash), decodeURIComponent(new URL(url).hash));
    } else {
      // A pipeline: the page's own runs, each one's output piped into the next.
      got = await browser.evaluate(`(() => {
        const r = window.tavloPlayground.runPipeline(${JSON.stringify(example.runs)}, ${JSON.stringify(example.stdin)});
        return { stdout: new TextDecoder().decode(r.stdout), stderr: new TextDecoder().decode(r.stderr), status: r.status };
      })()`);
    }
    expectEqual(`${where}: output`, got.stdout, want.stdout);
    expectEqual(`${where}: errors`, got.stderr, want.stderr);
    expectEqual(`${where}: exit status`, got.status, want.status);
    // What the README shows: the output, and the status when the line echoes it.
    const shown = got.stdout + (example.orElseEcho && got.status !== 0 ? `exit ${got.status}\n` : "");
    expectEqual(`${where}: the README's output`, shown, example.output);
  }

  // What the command-line parser answers by throwing (help, version, usage errors), which
  // the wasm build answers where it is thrown.
  for (const args of [["--help"], ["--version"], ["--bogus"], ["-o", "xml", "a: 1"], ["--threads", "x"]]) {
    const url = server.url + "index.html#args=" + encodeURIComponent(JSON.stringify(args)) + "&stdin=";
    await openPage(browser, url);
    const got = await browser.evaluate(`({
      stdout: document.getElementById("output").textContent,
      stderr: document.getElementById("errors").textContent,
      status: Number(document.getElementById("status").textContent),
    })`);
    const want = runNative([args], null);
    expectEqual(`tavlo ${args.join(" ")}: output`, got.stdout, want.stdout);
    expectEqual(`tavlo ${args.join(" ")}: errors`, got.stderr, want.stderr);
    expectEqual(`tavlo ${args.join(" ")}: exit status`, got.status, want.status);
  }

  // Typing: the output follows the arguments and the input, and the link follows both.
  await openPage(browser, server.url + "index.html");
  const typed = await browser.evaluate(`new Promise((resolve) => {
    const args = document.getElementById("args");
    const stdin = document.getElementById("stdin");
    args.value = "-c -q 'a[price > 1]|[0].name'";
    args.dispatchEvent(new Event("input"));
    stdin.value = '{"a": [{"name": "pen", "price": 1}, {"name": "desk", "price": 5}]}';
    stdin.dispatchEvent(new Event("input"));
    requestAnimationFrame(() => setTimeout(() => resolve({
      output: document.getElementById("output").textContent,
      status: document.getElementById("status").textContent,
      hash: location.hash,
    }), 0));
  })`);
  expectEqual("typing: output", typed.output, '"desk"\n');
  expectEqual("typing: status", typed.status, "0");
  expectEqual(
    "typing: the link",
    typed.hash,
    "#args=" +
      encodeURIComponent(JSON.stringify(["-c", "-q", "a[price > 1]|[0].name"])) +
      "&stdin=" +
      encodeURIComponent('{"a": [{"name": "pen", "price": 1}, {"name": "desk", "price": 5}]}'),
  );
  // The error picture, and the output format chosen with its control.
  const broken = await browser.evaluate(`new Promise((resolve) => {
    const stdin = document.getElementById("stdin");
    stdin.value = '{"a": 1,, "b": 2}';
    stdin.dispatchEvent(new Event("input"));
    const format = document.getElementById("output-format");
    format.value = "yaml";
    format.dispatchEvent(new Event("change"));
    requestAnimationFrame(() => setTimeout(() => resolve({
      args: document.getElementById("args").value,
      errors: document.getElementById("errors").textContent,
      status: document.getElementById("status").textContent,
    }), 0));
  })`);
  const brokenNative = runNative([["-o", "yaml", "-c", "-q", "a[price > 1]|[0].name"]], '{"a": 1,, "b": 2}');
  expectEqual("error picture: arguments", broken.args, "-o yaml -c -q 'a[price > 1]|[0].name'");
  expectEqual("error picture: errors", broken.errors, brokenNative.stderr);
  expectEqual("error picture: status", broken.status, String(brokenNative.status));
} finally {
  await browser.close();
  await server.close();
}

for (const f of failures) console.log(`FAILED ${f}`);
console.log(`${checks - failures.length} passed, ${failures.length} failed, ${nativeOnly} native-only README examples left out`);
exit(failures.length === 0 ? 0 : 1);
