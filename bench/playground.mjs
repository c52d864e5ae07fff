// The playground measured in headless Chromium: the module's size, its start (compiling
// tavlo.wasm and the first run, on a new profile and again from the browser's cache), and
// queries over 1 MB of JSON, beside the native program on the same text.
//
//   node bench/playground.mjs build-wasm/web build/cli/tavlo [--screenshot FILE.png]
import { spawnSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { argv, exit } from "node:process";
import { gzipSync } from "node:zlib";
import { findChromium, launch, openPage, serve } from "../web/test/browser.mjs";

const [web, native] = argv.slice(2);
const screenshotAt = argv.indexOf("--screenshot");
const chromium = findChromium();
if (!web || !native || !chromium) {
  console.error("usage: playground.mjs WEB_DIR NATIVE_PROGRAM [--screenshot FILE] (with Chromium on PATH)");
  exit(2);
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const runs = 15;

const wasm = readFileSync(join(web, "tavlo.wasm"));
console.log(`tavlo.wasm: ${wasm.length} bytes, ${gzipSync(wasm, { level: 9 }).length} gzipped`);

// About 1 MB of JSON: records with a name, a price and tags.
const records = [];
for (let i = 0; records.length === 0 || JSON.stringify({ items: records }).length < 1 << 20; ++i)
  for (let j = 0; j < 100; ++j, ++i)
    records.push({ id: i, name: `item ${i}`, price: (i * 7919) % 1000, tags: ["a", i % 3 ? "b" : "x"], ok: i % 2 === 0 });
const text = JSON.stringify({ items: records });
const queries = [
  ["-q", "items[-1].name"],
  ["-c", "-q", "items[price > 998]|[0].name"],
  ["-c", "--expr", "items[0].price + items[1].price"],
];

const server = await serve(web);
const browser = await launch(chromium);
try {
  const starts = [];
  for (let i = 0; i < 6; ++i) {
    await openPage(browser, server.url + "index.html");
    starts.push(await browser.evaluate("({ ...window.tavloPlayground })"));
  }
  const [cold, ...warm] = starts;
  const line = (what, s) =>
    `${what}: compile ${s.compileMs.toFixed(1)} ms + first run ${s.firstRunMs.toFixed(1)} ms = ${s.startMs.toFixed(1)} ms`;
  console.log(line("start, new profile", cold));
  console.log(
    line("start, from cache (median of 5)", {
      compileMs: median(warm.map((s) => s.compileMs)),
      firstRunMs: median(warm.map((s) => s.firstRunMs)),
      startMs: median(warm.map((s) => s.startMs)),
    }),
  );
  console.log(`1 MB query (${text.length} bytes of JSON), median of ${runs} runs:`);
  for (const args of queries) {
    const page = await browser.evaluate(`(() => {
      const text = ${JSON.stringify(text)};
      const times = [];
      let out;
      for (let i = 0; i < ${runs}; ++i) {
        const t0 = performance.now();
        out = window.tavloPlayground.run(${JSON.stringify(args)}, text);
        times.push(performance.now() - t0);
      }
      times.sort((a, b) => a - b);
      return { ms: times[${Math.floor(runs / 2)}], out: new TextDecoder().decode(out.stdout) };
    })()`);
    const nativeTimes = [];
    let nativeOut;
    for (let i = 0; i < runs; ++i) {
      const t0 = performance.now();
      nativeOut = spawnSync(native, args, { input: text }).stdout.toString();
      nativeTimes.push(performance.now() - t0);
    }
    const nativeMs = median(nativeTimes);
    const same = page.out === nativeOut ? "same output" : "OUTPUT DIFFERS";
    console.log(
      `  tavlo ${args.join(" ")}: page ${page.ms.toFixed(1)} ms, native process ${nativeMs.toFixed(1)} ms ` +
        `(x${(page.ms / nativeMs).toFixed(2)}), ${same}`,
    );
  }
  if (screenshotAt > 0) {
    // The error picture of a broken input, as a visitor sees it.
    const fragment =
      "#args=" + encodeURIComponent(JSON.stringify(["--input", "json", "-c", "tags[]: c"])) + "&stdin=" +
      encodeURIComponent('{"name": "web", "tags": ["a", "b"] "port": 8080}\n');
    await openPage(browser, server.url + "index.html" + fragment);
    const { data } = await browser.send("Page.captureScreenshot", { format: "png" });
    writeFileSync(argv[screenshotAt + 1], Buffer.from(data, "base64"));
    console.log(`screenshot: ${argv[screenshotAt + 1]}`);
  }
} finally {
  await browser.close();
  await server.close();
}
