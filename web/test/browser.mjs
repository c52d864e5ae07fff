// Headless Chromium driven over its DevTools protocol (on a pipe, so no other package is
// needed), and a static server on the loopback address for the page. Used by the browser
// test and the measurements.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, sep } from "node:path";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".wasm": "application/wasm",
};

// Serves the files of `root` on 127.0.0.1 at a free port. Resolves to { url, close }.
export function serve(root) {
  const server = createServer((request, response) => {
    const path = normalize(join(root, decodeURIComponent(new URL(request.url, "http://x").pathname)));
    const file = path.endsWith(sep) ? join(path, "index.html") : path;
    if (!file.startsWith(normalize(root + sep)) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream" });
    response.end(readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () =>
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise((done) => server.close(done)),
      }),
    );
  });
}

// The Chromium to run: $TAVLO_CHROMIUM, or the first of the usual names on PATH.
export function findChromium() {
  const candidates = process.env.TAVLO_CHROMIUM
    ? [process.env.TAVLO_CHROMIUM]
    : ["chromium", "chromium-browser", "google-chrome"].flatMap((name) =>
        (process.env.PATH ?? "").split(":").map((dir) => join(dir, name)),
      );
  return candidates.find((path) => existsSync(path)) ?? null;
}

// Chromium's flags for a quiet headless run on a closed network. Root runs it without its
// sandbox, which Chromium refuses to start with as root.
function chromiumFlags(profile) {
  const flags = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--window-size=1280,900",
    `--user-data-dir=${profile}`,
  ];
  if (process.getuid?.() === 0) flags.push("--no-sandbox");
  return flags;
}

// Starts Chromium with a new empty profile and opens one page. Resolves to a session with
// send(method, params), evaluate(expression) and close().
export async function launch(chromium, { timeoutMs = 20000 } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "tavlo-chromium-"));
  const child = spawn(chromium, [...chromiumFlags(profile), "--remote-debugging-pipe", "about:blank"], {
    stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"],
  });
  let log = "";
  child.stderr.on("data", (d) => (log = (log + d).slice(-4000)));
  const toBrowser = child.stdio[3];
  const fromBrowser = child.stdio[4];
  let nextId = 1;
  const waiting = new Map();
  let buffered = "";
  fromBrowser.on("data", (chunk) => {
    buffered += chunk.toString("utf8");
    let end;
    while ((end = buffered.indexOf("\0")) >= 0) {
      const message = JSON.parse(buffered.slice(0, end));
      buffered = buffered.slice(end + 1);
      const pending = waiting.get(message.id);
      if (!pending) continue;
      waiting.delete(message.id);
      if (message.error) pending.reject(new Error(`${pending.method}: ${message.error.message}`));
      else pending.resolve(message.result);
    }
  });
  const exited = new Promise((resolve) => child.on("exit", resolve));
  exited.then(() => {
    for (const pending of waiting.values()) pending.reject(new Error(`Chromium ended:\n${log}`));
    waiting.clear();
  });

  const send = (method, params = {}, sessionId) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      const timer = setTimeout(() => {
        waiting.delete(id);
        reject(new Error(`${method}: no answer in ${timeoutMs} ms`));
      }, timeoutMs);
      waiting.set(id, {
        method,
        resolve: (r) => (clearTimeout(timer), resolve(r)),
        reject: (e) => (clearTimeout(timer), reject(e)),
      });
      toBrowser.write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + "\0");
    });

  const close = async () => {
    if (child.exitCode === null) {
      // Chromium ends its helper processes itself when asked to close.
      const ended = await Promise.race([
        send("Browser.close").then(() => exited, () => exited),
        new Promise((resolve) => setTimeout(() => resolve("late"), 5000)),
      ]);
      if (ended === "late") child.kill("SIGKILL"), await exited;
    }
    rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  };

  try {
    const { targetInfos } = await send("Target.getTargets");
    const page = targetInfos.find((t) => t.type === "page");
    const { sessionId } = await send("Target.attachToTarget", { targetId: page.targetId, flatten: true });
    const inPage = (method, params) => send(method, params, sessionId);
    await inPage("Page.enable");
    await inPage("Runtime.enable");
    // The value of an expression (awaited when it is a promise), or a thrown Error.
    const evaluate = async (expression) => {
      const { result, exceptionDetails } = await inPage("Runtime.evaluate", {
        expression,
        awaitPromise: true,
        returnByValue: true,
      });
      if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
      return result.value;
    };
    return { send: inPage, evaluate, close };
  } catch (e) {
    await close();
    throw e;
  }
}

// Loads `url` afresh and waits until the playground says it is ready.
export async function openPage(browser, url, { timeoutMs = 15000 } = {}) {
  await browser.send("Page.navigate", { url: "about:blank" });
  await browser.send("Page.navigate", { url });
  const started = Date.now();
  // (The page writes its state into the fragment once it runs.)
  const page = JSON.stringify(url.split("#")[0]);
  const check = `location.href.split("#")[0] === ${page} && document.body?.dataset.ready === "true"`;
  while (!(await browser.evaluate(check).catch(() => false))) {
    if (Date.now() - started > timeoutMs) throw new Error(`${url} did not start`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}
