// The playground: runs tavlo.wasm on the arguments and standard input of the page each time
// they change, and keeps them in the URL fragment (#args=<JSON array>&stdin=<text>, both
// URL-encoded) so that a link reproduces a run.
import { runWasi } from "./wasi.js";
import { quoteWords, splitWords } from "./shell.js";

const $ = (id) => document.getElementById(id);
const state = { args: [], stdin: "" };
let program = null; // the compiled module

// ---- the state and the URL fragment

function fragmentOf({ args, stdin }) {
  return `#args=${encodeURIComponent(JSON.stringify(args))}&stdin=${encodeURIComponent(stdin)}`;
}

// The state a fragment holds, or null when it holds none. Unknown or broken parts are
// ignored.
function stateOf(fragment) {
  const parts = {};
  for (const part of fragment.replace(/^#/, "").split("&")) {
    const eq = part.indexOf("=");
    if (eq < 0) continue;
    try {
      parts[part.slice(0, eq)] = decodeURIComponent(part.slice(eq + 1));
    } catch {
      // not URL-encoded text
    }
  }
  if (parts.args === undefined && parts.stdin === undefined) return null;
  let args = [];
  try {
    const parsed = JSON.parse(parts.args ?? "[]");
    if (Array.isArray(parsed)) args = parsed.map(String);
  } catch {
    // not a JSON array
  }
  return { args, stdin: parts.stdin ?? "" };
}

// ---- options that the controls set, found among the arguments before any "--"

function optionAt(args, names) {
  for (let i = 0; i < args.length && args[i] !== "--"; ++i) {
    if (names.includes(args[i])) return { at: i, count: 2, value: args[i + 1] ?? "" };
    const long = names.find((n) => n.startsWith("--") && args[i].startsWith(n + "="));
    if (long) return { at: i, count: 1, value: args[i].slice(long.length + 1) };
  }
  return null;
}

function withOption(args, names, value) {
  const out = [...args];
  for (let found; (found = optionAt(out, names)); ) out.splice(found.at, found.count);
  if (value) out.unshift(names[0], value);
  return out;
}

function flagAt(args, names) {
  for (let i = 0; i < args.length && args[i] !== "--"; ++i) if (names.includes(args[i])) return i;
  return -1;
}

const OUTPUT = ["-o", "--output"];
const INPUT = ["--input"];
const COMPACT = ["-c", "--compact"];

function showControls() {
  const output = optionAt(state.args, OUTPUT)?.value ?? "";
  const input = optionAt(state.args, INPUT)?.value ?? "";
  $("output-format").value = output === "json" ? "" : output;
  $("input-format").value = input === "notation" ? "" : input === "jsonl" ? "ndjson" : input;
  $("compact").checked = flagAt(state.args, COMPACT) >= 0;
}

// ---- running

const decoder = new TextDecoder("utf-8", { fatal: true });

// Output as text, or a hex dump with its size when it is not UTF-8 (CBOR).
function shown(bytes) {
  try {
    return decoder.decode(bytes);
  } catch {
    const lines = [`(binary, ${bytes.length} bytes)`];
    for (let i = 0; i < bytes.length; i += 16)
      lines.push(Array.from(bytes.subarray(i, i + 16), (b) => b.toString(16).padStart(2, "0")).join(" "));
    return lines.join("\n") + "\n";
  }
}

// One run of the program: `stdin` a string, or null for none.
function run(args, stdin) {
  const input = stdin === null ? null : new TextEncoder().encode(stdin);
  return runWasi(program, { args: ["tavlo", ...args], stdin: input });
}

// A pipeline of runs, each one's output the next one's input (as a shell pipe would).
function runPipeline(runs, stdin) {
  let input = stdin === null ? null : new TextEncoder().encode(stdin);
  let result;
  for (const args of runs) {
    result = runWasi(program, { args: ["tavlo", ...args], stdin: input });
    input = result.stdout;
  }
  return result;
}

function show(result, ms) {
  $("output").textContent = shown(result.stdout);
  const errors = new TextDecoder().decode(result.stderr);
  $("errors").textContent = result.trap ? `${errors}${result.trap}\n` : errors;
  $("status").textContent = result.status === null ? "crashed" : String(result.status);
  $("status").classList.toggle("failed", result.status !== 0);
  $("timing").textContent = ms === undefined ? "" : `${ms.toFixed(1)} ms`;
}

function update() {
  history.replaceState(null, "", fragmentOf(state));
  const t0 = performance.now();
  const result = run(state.args, state.stdin === "" ? null : state.stdin);
  show(result, performance.now() - t0);
}

// Runs once per frame at most, however fast the user types.
let pending = false;
function schedule() {
  if (pending) return;
  pending = true;
  requestAnimationFrame(() => {
    pending = false;
    update();
  });
}

// ---- the controls

function load(next) {
  state.args = next.args;
  state.stdin = next.stdin;
  $("args").value = quoteWords(state.args);
  $("stdin").value = state.stdin;
  showControls();
}

function wire() {
  $("args").addEventListener("input", () => {
    try {
      state.args = splitWords($("args").value);
    } catch (e) {
      show({ stdout: new Uint8Array(), stderr: new TextEncoder().encode(e.message + "\n"), status: 2 });
      return;
    }
    showControls();
    schedule();
  });
  $("stdin").addEventListener("input", () => {
    state.stdin = $("stdin").value;
    schedule();
  });
  const control = (id, change) =>
    $(id).addEventListener("change", () => {
      state.args = change(state.args);
      $("args").value = quoteWords(state.args);
      schedule();
    });
  control("output-format", (args) => withOption(args, OUTPUT, $("output-format").value));
  control("input-format", (args) => withOption(args, INPUT, $("input-format").value));
  control("compact", (args) => {
    const out = args.filter((a, i) => i !== flagAt(args, COMPACT));
    return $("compact").checked && flagAt(out, COMPACT) < 0 ? ["-c", ...out] : out;
  });
  window.addEventListener("hashchange", () => {
    const next = stateOf(location.hash);
    if (next) load(next), update();
  });
}

async function showExamples() {
  const response = await fetch("examples.json");
  if (!response.ok) return;
  const list = $("examples");
  for (const example of await response.json()) {
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = "$ " + example.command;
    // A pipeline of runs loads its first one.
    button.addEventListener("click", () => {
      load({ args: example.runs[0], stdin: example.stdin ?? "" });
      update();
    });
    const item = document.createElement("li");
    item.append(button);
    list.append(item);
  }
}

async function compile() {
  const response = fetch("tavlo.wasm");
  try {
    return await WebAssembly.compileStreaming(response);
  } catch {
    // A server that does not say application/wasm.
    return WebAssembly.compile(await (await fetch("tavlo.wasm")).arrayBuffer());
  }
}

async function start() {
  const t0 = performance.now();
  program = await compile();
  const compiled = performance.now();
  load(stateOf(location.hash) ?? { args: ["name: Alice, tags: [a, b]"], stdin: "" });
  wire();
  update();
  const firstRun = performance.now();
  // For tests and measurements: the timings of the start, and runs without the page.
  window.tavloPlayground = {
    compileMs: compiled - t0,
    firstRunMs: firstRun - compiled,
    startMs: firstRun - t0,
    run,
    runPipeline,
    fragmentOf,
  };
  document.body.dataset.ready = "true";
  showExamples();
}

start();
