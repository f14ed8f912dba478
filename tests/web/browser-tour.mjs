// The browser build end to end: the stand-in serves the web build and the demo content, headless
// Chromium (the machine's own, driven by playwright-core) opens the page with the desktop's demo
// tour as its script, and the page sends its dumps, screenshots and outcome back to the stand-in.
// Checks: the script ran to its end, the states say signed in / model loaded / textures in, and
// the screenshots show what they should (not blank, the model's colours in the 3D views).
//
//   node tests/web/browser-tour.mjs --portal BIN --content-tool BIN --web-root DIR --script FILE --out DIR
//
// Exit 0 when every check holds, 1 with the failed checks, 77 (skipped) when Chromium or
// playwright-core is missing.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { createRequire } from "node:module";

const SKIP = 77;
const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, word, i, all) => (word.startsWith("--") ? [...pairs, [word.slice(2), all[i + 1]]] : pairs), []));
for (const need of ["portal", "content-tool", "web-root", "script", "out"]) {
  if (!args[need]) { console.error(`browser-tour: --${need} is required`); process.exit(2); }
}
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");

function findChromium() {
  for (const name of ["chromium", "chromium-browser"]) {
    const found = spawnSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" });
    if (found.status === 0 && found.stdout.trim()) return found.stdout.trim();
  }
  return null;
}
const chromiumPath = process.env.ARDENTIX_CHROMIUM || findChromium();
if (!chromiumPath) { console.log("SKIP: no Chromium on this machine (scripts/setup.sh installs Debian's chromium)"); process.exit(SKIP); }
let chromium;
try {
  chromium = createRequire(path.join(root, "build/node/package.json"))("playwright-core").chromium;
} catch (e) {
  console.log("SKIP: playwright-core is not installed in build/node (scripts/setup.sh installs it)");
  process.exit(SKIP);
}
for (const file of ["index.html", "ardentix-app.js", "ardentix-app.wasm", "ardentix-app.data"]) {
  if (!fs.existsSync(path.join(args["web-root"], file))) {
    console.error(`browser-tour: the web build is missing ${file} in ${args["web-root"]} (cmake --build --preset web)`);
    process.exit(1);
  }
}

const out = path.resolve(args.out);
fs.rmSync(out, { recursive: true, force: true });
fs.mkdirSync(out, { recursive: true });
const content = path.join(out, "content");
const results = path.join(out, "results");

const failures = [];
const check = (ok, what) => { console.log(`${ok ? "ok  " : "FAIL"} ${what}`); if (!ok) failures.push(what); };

// --- a PNG reader (8-bit RGB/RGBA, as the app and Chromium write them) ---
function readPng(file) {
  const buf = fs.readFileSync(file);
  let at = 8, width = 0, height = 0, colourType = 0;
  const idat = [];
  while (at < buf.length) {
    const length = buf.readUInt32BE(at), type = buf.toString("ascii", at + 4, at + 8);
    const data = buf.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") { width = data.readUInt32BE(0); height = data.readUInt32BE(4); colourType = data[9]; if (data[8] !== 8) throw new Error("not 8-bit"); }
    if (type === "IDAT") idat.push(data);
    at += 12 + length;
  }
  const channels = colourType === 6 ? 4 : colourType === 2 ? 3 : 0;
  if (!channels) throw new Error(`colour type ${colourType}`);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels, pixels = Buffer.alloc(width * height * 3);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)], line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? line[x - channels] : 0, b = prev[x], c = x >= channels ? prev[x - channels] : 0;
      let p = 0;
      if (filter === 1) p = a; else if (filter === 2) p = b; else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) { const q = a + b - c, pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c); p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c; }
      line[x] = (line[x] + p) & 255;
    }
    for (let x = 0; x < width; x++) for (let k = 0; k < 3; k++) pixels[(y * width + x) * 3 + k] = line[x * channels + k];
    prev = line;
  }
  return { width, height, pixels };
}

// Distinct colours (quantised) and the share of the most common one, in a region (fractions of the picture).
function colourStats(img, region = [0, 0, 1, 1]) {
  const counts = new Map();
  const [x0, y0, x1, y1] = [region[0] * img.width, region[1] * img.height, region[2] * img.width, region[3] * img.height].map(Math.round);
  let n = 0;
  for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) {
    const i = (y * img.width + x) * 3;
    const key = (img.pixels[i] >> 3) << 10 | (img.pixels[i + 1] >> 3) << 5 | (img.pixels[i + 2] >> 3);
    counts.set(key, (counts.get(key) || 0) + 1);
    n++;
  }
  return { distinct: counts.size, dominant: Math.max(...counts.values()) / Math.max(1, n) };
}

let portal;
let browser;
try {
  let run = spawnSync(args["content-tool"], ["--seed", "1", "--out", content], { encoding: "utf8" });
  if (run.status !== 0) throw new Error(`ardentix-content failed: ${run.stderr}`);
  portal = spawn(args.portal, ["--content", content, "--state", path.join(out, "portal.sqlite"), "--port", "0",
                               "--web-root", args["web-root"], "--web-results", results], { stdio: ["ignore", "pipe", "inherit"] });
  const origin = await new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error("the stand-in did not start")), 30000);
    portal.stdout.on("data", (chunk) => {
      text += chunk;
      const m = /listening on (\S+)/.exec(text);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    portal.on("exit", (code) => reject(new Error(`the stand-in exited (${code})`)));
  });
  console.log(`stand-in at ${origin}`);

  // The served files carry the right types; nothing outside the web root is reachable.
  const types = { "/": "text/html", "/ardentix-app.js": "text/javascript", "/ardentix-app.wasm": "application/wasm" };
  for (const [p, type] of Object.entries(types)) {
    const answer = await fetch(origin + p);
    check(answer.status === 200 && (answer.headers.get("content-type") || "").startsWith(type), `GET ${p} is ${type}`);
  }
  for (const p of ["/../content/portal.json", "/%2e%2e/portal.sqlite", "/.hidden", "/content/portal.json"]) {
    const answer = await fetch(origin + p);
    check(answer.status === 404, `GET ${p} is refused (${answer.status})`);
  }

  const script = fs.readFileSync(args.script, "utf8");
  const sandbox = process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [];
  browser = await chromium.launch({
    executablePath: chromiumPath, headless: true,
    args: [...sandbox, "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist"],
  });
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1 });
  // The page's console, as it comes (the app's log lines).
  const consoleFile = path.join(out, "console.log");
  fs.writeFileSync(consoleFile, "");
  page.on("console", (m) => fs.appendFileSync(consoleFile, `[${m.type()}] ${m.text()}\n`));
  page.on("pageerror", (e) => fs.appendFileSync(consoleFile, `[pageerror] ${e.message}\n`));
  const started = Date.now();
  await page.goto(`${origin}/?report=1&script=${encodeURIComponent(script)}`);
  await page.waitForFunction(() => window.Module && window.Module.ardentixOutcome, null, { timeout: 600000, polling: 500 });
  const outcome = await page.evaluate(() => window.Module.ardentixOutcome);
  console.log(`script ended after ${((Date.now() - started) / 1000).toFixed(1)} s`);
  await page.screenshot({ path: path.join(out, "page.png") });
  check(outcome.ok, `the tour script ran to its end${outcome.ok ? "" : ": " + outcome.error}`);
  // The desktop's tour logs the same bounding-box errors for two configurator copies (an app fault
  // of its own, outside the browser build): they are not the page's.
  const known = /can't calculate the Bounding Box/;
  const errors = fs.readFileSync(consoleFile, "utf8").split("\n")
    .filter((l) => /^\[(error|pageerror)\]|^\[warning\] \[(error|exception)/.test(l) && !known.test(l));
  check(errors.length === 0, `no errors in the page's console${errors.length ? ": " + errors.slice(0, 3).join(" | ") : ""}`);

  const sent = fs.existsSync(results) ? fs.readdirSync(results) : [];
  const reported = sent.includes("outcome.json") ? JSON.parse(fs.readFileSync(path.join(results, "outcome.json"), "utf8")) : null;
  check(reported && reported.ok === outcome.ok, "the outcome was sent back to the stand-in");
  const shots = script.split("\n").map((l) => /^\s*screenshot\s+(\S+)/.exec(l)).filter(Boolean).map((m) => m[1]);
  for (const shot of shots) check(sent.includes(shot), `${shot} was sent back`);

  // The states: signed in with the catalogue, the model's scene loaded with renderers, textures in.
  if (sent.includes("state.json")) {
    const state = JSON.parse(fs.readFileSync(path.join(results, "state.json"), "utf8"));
    const scenes = Array.isArray(state.scenes) ? state.scenes : [];
    check(state.session && state.session.signedIn === true, "state.json: signed in");
    check(scenes.length >= 2 && scenes.some((sc) => sc.renderers > 0), `state.json: the model's scene is loaded with renderers (${scenes.length} scenes)`);
    check(state.modelReady === true || (state.modelReady && state.modelReady.ready === true) || JSON.stringify(state.modelReady).includes("true"),
          "state.json: the model is ready");
    const cache = Array.isArray(state.cache) ? state.cache : [];
    check(cache.length >= 1 && cache.every((c) => c.bytes > 0), `state.json: the bundle is in the enciphered cache in IndexedDB (${cache.length} entries)`);
    const mats = JSON.stringify(state.materials || {});
    check(/"textured"\s*:\s*[1-9]/.test(mats) && /"fromService"\s*:\s*[1-9]/.test(mats), "state.json: materials and textures from the model service");
  } else {
    check(false, "state.json was sent back");
  }

  // The pictures: none blank; the 3D ones full of the model's colours in the middle of the screen.
  for (const shot of shots.filter((s) => sent.includes(s))) {
    const img = readPng(path.join(results, shot));
    const all = colourStats(img);
    check(img.width === 1280 && img.height === 720, `${shot} is 1280 x 720 (${img.width} x ${img.height})`);
    check(all.distinct >= 8 && all.dominant < 0.97, `${shot} is not blank (${all.distinct} colours, ${(all.dominant * 100).toFixed(0)}% one colour)`);
    if (/model|library-items/.test(shot)) {
      const middle = colourStats(img, [0.3, 0.3, 0.7, 0.7]);
      check(middle.distinct >= 40 && middle.dominant < 0.8, `${shot} shows the model in the middle (${middle.distinct} colours, ${(middle.dominant * 100).toFixed(0)}% one colour)`);
    }
  }
} catch (e) {
  check(false, `the run: ${e.message}`);
} finally {
  if (browser) await browser.close().catch(() => {});
  if (portal) portal.kill("SIGTERM");
}
console.log(`${failures.length === 0 ? "browser tour passed" : `browser tour: ${failures.length} check(s) failed`}; pictures and states in ${out}`);
process.exit(failures.length === 0 ? 0 : 1);
