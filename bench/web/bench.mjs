// The browser build against the desktop build on this machine, both rendering in software
// (Chromium's SwiftShader; the desktop window under Xvfb with Mesa's llvmpipe), driven by the same
// scripts on the virtual clock: the frame time while the demo model is in view, the time from the
// "3D" button to the model being ready and textured, and the download size of the web build
// (gzipped) against its budget. Times are differences between runs of growing scripts, so start-up
// (and the wasm download) cancels out.
//
//   node bench/web/bench.mjs --desktop-app BIN --portal BIN --content-tool BIN --web-root DIR [--frames N]
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { createRequire } from "node:module";

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, word, i, all) => (word.startsWith("--") ? [...pairs, [word.slice(2), all[i + 1]]] : pairs), []));
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const frames = Number(args.frames || 300);
const budgetBytes = 3 * 1024 * 1024;
const work = fs.mkdtempSync(path.join(os.tmpdir(), "ardentix-web-bench-"));

const opened = `wait-frames 10
wait-until session-settled timeout 60
click SignInButton
wait-until panel 1 timeout 60
click SelectButton
wait-until panel 2 timeout 20
wait-seconds 1
`;
const inView = opened + `click ThreeDButton
wait-until model-ready timeout 120
wait-until textures-idle timeout 120
`;
const viewing = inView + `wait-frames ${frames}
`;
const scripts = { opened, inView, viewing };

function ratioLine(what, value, op, goal) {
  console.log(`ratio: ${what} = ${value.toFixed(2)} (goal ${op} ${goal})`);
}

// --- desktop: the window under Xvfb, against its embedded stand-in, a fresh data folder per run ---
function desktopRun(name, text) {
  const file = path.join(work, `${name}.script`);
  fs.writeFileSync(file, text + "quit\n");
  const data = path.join(work, `desktop-${name}`);
  const started = process.hrtime.bigint();
  const run = spawnSync("xvfb-run", ["-a", "-s", "-screen 0 1280x720x24", args["desktop-app"], "--script", file,
                                     "--data-dir", data, "--width", "1280", "--height", "720"],
                        { encoding: "utf8", env: { ...process.env, MESA_SHADER_CACHE_DISABLE: "true" } });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  if (run.status !== 0) throw new Error(`desktop ${name}: ${run.stderr.slice(-400)}`);
  return seconds;
}

// --- browser: the stand-in serving the web build, a fresh browser context per run ---
const longest = {};
async function browserRuns() {
  const content = path.join(work, "content");
  const made = spawnSync(args["content-tool"], ["--seed", "1", "--out", content], { encoding: "utf8" });
  if (made.status !== 0) throw new Error(`ardentix-content: ${made.stderr}`);
  const portal = spawn(args.portal, ["--content", content, "--state", path.join(work, "portal.sqlite"), "--port", "0",
                                     "--web-root", args["web-root"]], { stdio: ["ignore", "pipe", "inherit"] });
  const origin = await new Promise((resolve, reject) => {
    let text = "";
    portal.stdout.on("data", (c) => { text += c; const m = /listening on (\S+)/.exec(text); if (m) resolve(m[1]); });
    portal.on("exit", (code) => reject(new Error(`stand-in exited (${code})`)));
  });
  const { chromium } = createRequire(path.join(root, "build/node/package.json"))("playwright-core");
  const which = spawnSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).stdout.trim();
  const sandbox = process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [];
  const browser = await chromium.launch({ executablePath: which, headless: true,
    args: [...sandbox, "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist"] });
  const times = {};
  try {
    for (const [name, text] of Object.entries(scripts)) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1 });
      const page = await context.newPage();
      // The longest stretch the page spent without handing control back to the browser (a frame
      // of the script run, the bundle's parse among them): how long the page froze at worst.
      await page.addInitScript(() => {
        window.ardentixLongest = 0;
        new PerformanceObserver((list) => {
          for (const e of list.getEntries()) window.ardentixLongest = Math.max(window.ardentixLongest, e.duration);
        }).observe({ type: "longtask", buffered: true });
      });
      const started = process.hrtime.bigint();
      await page.goto(`${origin}/?script=${encodeURIComponent(text)}`);
      await page.waitForFunction(() => window.Module && window.Module.ardentixOutcome, null, { timeout: 600000, polling: 100 });
      times[name] = Number(process.hrtime.bigint() - started) / 1e9;
      longest[name] = await page.evaluate(() => window.ardentixLongest);
      const outcome = await page.evaluate(() => window.Module.ardentixOutcome);
      await context.close();
      if (!outcome.ok) throw new Error(`browser ${name}: ${outcome.error}`);
    }
  } finally {
    await browser.close();
    portal.kill("SIGTERM");
  }
  return times;
}

function gzipped(file) { return zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length; }

try {
  const sizes = {};
  for (const f of ["ardentix-app.wasm", "ardentix-app.js", "ardentix-app.data", "index.html"])
    sizes[f] = { raw: fs.statSync(path.join(args["web-root"], f)).size, gz: gzipped(path.join(args["web-root"], f)) };
  let total = 0;
  for (const [f, s] of Object.entries(sizes)) {
    console.log(`size: ${f} ${(s.raw / 1048576).toFixed(2)} MiB, gzipped ${(s.gz / 1048576).toFixed(2)} MiB`);
    total += s.gz;
  }
  console.log(`size: download ${(total / 1048576).toFixed(2)} MiB gzipped, budget 3 MiB`);

  const desktop = {};
  for (const [name, text] of Object.entries(scripts)) desktop[name] = desktopRun(name, text);
  const browser = await browserRuns();
  const frame = (t) => (t.viewing - t.inView) / frames * 1000;
  const open = (t) => t.inView - t.opened;
  console.log(`desktop: ${frame(desktop).toFixed(2)} ms a frame with the model in view, 3D open ${open(desktop).toFixed(2)} s`);
  console.log(`browser: ${frame(browser).toFixed(2)} ms a frame with the model in view, 3D open ${open(browser).toFixed(2)} s`);
  console.log(`browser: the page's longest task ${longest.opened.toFixed(0)} ms before the 3D button, ` +
              `${longest.inView.toFixed(0)} ms up to the model textured (the bundle's parse runs in one frame)`);
  ratioLine("browser / desktop frame time (demo model in view)", frame(browser) / frame(desktop), "<=", 3);
  ratioLine("browser / desktop 3D open (button to model textured)", open(browser) / open(desktop), "<=", 3);
  ratioLine("web download gzipped / budget of 3 MiB", total / budgetBytes, "<=", 1);
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
