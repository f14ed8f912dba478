// The browser build end to end: the stand-in serves the web build and the demo content, headless
// Chromium (the machine's own, driven by playwright-core) opens the page with the desktop's demo
// tour as its script, and the page sends its dumps, screenshots and outcome back to the stand-in.
// Checks: the script ran to its end, the states say signed in / model loaded / textures in, and
// the screenshots show what they should (not blank, the model's colours in the 3D views).
//
// Then by hand, as a phone's user: a second page taps the sign-in fields and types through the
// page's text input (what a phone's keyboard fills), taps through to the 3D view, turns, pinches and
// pans it with real touch events of one and two fingers (the DevTools protocol), and opens the VR
// view, whose picture must show the model twice, side by side. The camera must move as it does in
// the desktop build (--desktop-app) under the same gestures given by its script.
//
//   node tests/web/browser-tour.mjs --portal BIN --content-tool BIN --web-root DIR --script FILE --out DIR
//        [--desktop-app BIN] [--by-hand-only 1]   (the second page alone)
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

// --- gestures: the same finger paths for the page (CSS pixels from the top-left, 1280 x 720 at a
// pixel ratio of 1) and for the desktop's script (pixels from the bottom-left) ---
const steps = (from, to, n) => Array.from({ length: n + 1 }, (_, i) => from.map((p, f) => [
  p[0] + (to[f][0] - p[0]) * i / n, p[1] + (to[f][1] - p[1]) * i / n]));
const gestures = {
  orbit: steps([[540, 420]], [[760, 420]], 10),                       // one finger to the right
  pinch: steps([[600, 420], [680, 420]], [[440, 420], [840, 420]], 10),  // two fingers spreading
  pan: steps([[560, 340], [720, 340]], [[560, 480], [720, 480]], 10),    // two fingers down together
};
const threeDCamera = "CameraRigs/ThreeDViewerRig/ThreeDCamera";

function desktopGestureScript() {
  const lines = ["wait-frames 10", "wait-until session-settled timeout 60", "type EmailField demo@ardentix.test",
                 "type PasswordField demo-password-1", "click SignInButton", "wait-until panel 1 timeout 60",
                 "click SelectButton", "wait-until panel 2 timeout 20", "click ThreeDButton",
                 "wait-until model-ready timeout 120", "wait-until textures-idle timeout 120", "wait-seconds 1",
                 "dump gesture-0.json"];
  Object.values(gestures).forEach((route, g) => {
    const at = (points) => points.map(([x, y]) => `${Math.round(x)} ${720 - Math.round(y)}`).join(" ");
    lines.push(`touch down ${at(route[0])}`, "wait-frames 2");
    for (const points of route.slice(1)) lines.push(`touch move ${at(points)}`, "wait-frames 2");
    lines.push(`touch up ${at(route[route.length - 1])}`, "wait-seconds 1", `dump gesture-${g + 1}.json`);
  });
  return lines.join("\n") + "\nquit\n";
}

// The 3D camera's pose in a state dump.
function cameraPose(state) {
  const c = (state.cameras || []).find((cam) => cam.path === threeDCamera);
  return c ? { position: c.position, euler: c.euler } : null;
}
const sub = (a, b) => a.map((v, i) => v - b[i]);
const length = (v) => Math.hypot(...v);
const cosine = (a, b) => a.reduce((s, v, i) => s + v * b[i], 0) / Math.max(1e-9, length(a) * length(b));
const angle = (a, b) => ((a - b) % 360 + 540) % 360 - 180;
// The camera's right, up and forward axes from its angles (degrees; turned about z, then x, then y).
function axes(euler) {
  const [x, y] = euler.map((d) => d * Math.PI / 180);
  return [[Math.cos(y), 0, -Math.sin(y)],
          [Math.sin(y) * Math.sin(x), Math.cos(x), Math.cos(y) * Math.sin(x)],
          [Math.sin(y) * Math.cos(x), -Math.sin(x), Math.cos(y) * Math.cos(x)]];
}
const dot = (a, b) => a.reduce((s, v, i) => s + v * b[i], 0);
// How one gesture moved the camera: the position's change along the camera's own axes before it
// (right, up, forward) and the change of the three angles.
const moved = (before, after) => {
  const move = sub(after.position, before.position);
  return { move: axes(before.euler).map((axis) => dot(move, axis)),
           turn: after.euler.map((e, i) => angle(e, before.euler[i])) };
};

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

  const sandbox = process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [];
  browser = await chromium.launch({
    executablePath: chromiumPath, headless: true,
    args: [...sandbox, "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist"],
  });
  if (!args["by-hand-only"]) await tour(origin);
  await byHand(origin);
} catch (e) {
  check(false, `the run: ${e.message}`);
} finally {
  if (browser) await browser.close().catch(() => {});
  if (portal) portal.kill("SIGTERM");
}

// --- the first page: the demo tour's script ---
async function tour(origin) {
  const script = fs.readFileSync(args.script, "utf8");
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
  const errors = fs.readFileSync(consoleFile, "utf8").split("\n")
    .filter((l) => /^\[(error|pageerror)\]|^\[warning\] \[(error|exception)/.test(l));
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

  // The layout configurator's copies wear their items' saved material changes (as the stand-in
  // gives them) at the end of the tour, after they were selected and let go again.
  if (sent.includes("layout.json")) {
    const layout = JSON.parse(fs.readFileSync(path.join(results, "layout.json"), "utf8"));
    const shown = new Map(((layout.materials || {}).list || []).map((r) => [r.path, (r.materials || []).map((m) => m.name)]));
    const modelOf = new Map(fs.readdirSync(path.join(content, "models")).map((id) => {
      const model = JSON.parse(fs.readFileSync(path.join(content, "models", id, "model.json"), "utf8"));
      return [model.key, id];
    }));
    const copies = ((layout.configurator || {}).floors || []).flatMap((f) => f.copies || []);
    check(copies.length >= 2, `layout.json: the copies dragged onto the plan are there (${copies.length})`);
    let expected = 0;
    for (const copy of copies) {
      const item = JSON.parse(fs.readFileSync(path.join(content, "library-items", String(copy.item), "item.json"), "utf8"));
      const changesFile = path.join(content, "models", modelOf.get(item.key) || "none", "changes.json");
      const record = fs.existsSync(changesFile) ? JSON.parse(fs.readFileSync(changesFile, "utf8")) : {};
      const version = (item.versions && item.versions[0] && item.versions[0].version) || "1.0.0";
      const changes = ((record.versions && record.versions[version]) || record.default || {}).materials || [];
      for (const change of changes) {
        expected++;
        const meshes = [...shown.entries()].filter(([p]) => p.endsWith(`/${copy.name}/${change.mainMeshId}`));
        check(meshes.length > 0 && meshes.every(([, names]) => names.length > 0 && names.every((n) => n === change.Id)),
              `layout.json: ${item.name} (${copy.name}) shows its saved material ${change.Id} on ${change.mainMeshId} ` +
              `(${meshes.map(([, names]) => names.join("+")).join(", ") || "no such mesh"})`);
      }
    }
    check(expected > 0, `layout.json: at least one copy has saved material changes to show (${expected})`);
  } else {
    check(false, "layout.json was sent back");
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
}

// --- the second page: keyboard, touches, VR ---
async function byHand(origin) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1, hasTouch: true });
  const page = await context.newPage();
  const consoleFile = path.join(out, "console-by-hand.log");
  fs.writeFileSync(consoleFile, "");
  page.on("console", (m) => fs.appendFileSync(consoleFile, `[${m.type()}] ${m.text()}\n`));
  page.on("pageerror", (e) => fs.appendFileSync(consoleFile, `[pageerror] ${e.message}\n`));
  const cdp = await context.newCDPSession(page);
  const start = "wait-frames 10\nwait-until session-settled timeout 60\nsign-out\nwait-frames 5\n";
  await page.goto(`${origin}/?script=${encodeURIComponent(start)}`);
  await page.waitForFunction(() => window.Module && window.Module.ardentixOutcome, null, { timeout: 300000, polling: 200 });
  const started = await page.evaluate(() => window.Module.ardentixOutcome);
  check(started.ok, `the second page reached the sign-in screen${started.ok ? "" : ": " + started.error}`);
  if (!started.ok) return;
  // From here the page runs on the wall clock, as for a person.
  const widget = (name) => page.evaluate((n) => window.Module.ardentixWidget(n), name);
  const state = () => page.evaluate(() => window.Module.ardentixState());
  const until = async (what, test, seconds = 60, now = null) => {
    const end = Date.now() + seconds * 1000;
    for (;;) {
      if (await test()) return true;
      if (Date.now() > end) { check(false, `${what} within ${seconds} s${now ? ` (${await now()})` : ""}`); return false; }
      await page.waitForTimeout(100);
    }
  };
  const touch = (type, points) => cdp.send("Input.dispatchTouchEvent",
    { type, touchPoints: points.map(([x, y], id) => ({ x, y, id, radiusX: 4, radiusY: 4, force: 1 })) });
  const tap = async (name) => {
    const w = await widget(name);
    if (!w.found || !w.active) { check(false, `${name} is on screen to tap`); return false; }
    const at = [w.rect.x + w.rect.width / 2, w.rect.y + w.rect.height / 2];
    await touch("touchStart", [at]);
    await page.waitForTimeout(60);
    await touch("touchEnd", []);
    return true;
  };
  const drag = async (route) => {
    await touch("touchStart", route[0]);
    for (const points of route.slice(1)) { await page.waitForTimeout(33); await touch("touchMove", points); }
    await page.waitForTimeout(33);
    await touch("touchEnd", []);
    await page.waitForTimeout(1000);
  };
  const inputState = () => page.evaluate(() => {
    const input = document.getElementById("text-input");
    return { focused: document.activeElement === input, type: input.type, inputMode: input.inputMode, value: input.value };
  });

  // The keyboard: a tap on a field focuses the page's input (a phone shows its keyboard for it);
  // what the keyboard types arrives in the field.
  const email = (await widget("EmailField")).text;
  check(email === "demo@ardentix.test", `the e-mail field holds the demo account (${email})`);
  await tap("EmailField");
  if (await until("the tapped e-mail field has the page's text input focused",
                  async () => (await inputState()).focused && (await widget("EmailField")).focused, 10)) {
    const input = await inputState();
    check(input.inputMode === "email" && input.type === "text" && input.value === email,
          `the text input is an e-mail input holding the field's text (${input.inputMode}, ${input.type}, "${input.value}")`);
    // A word as a phone's keyboard inserts it; an e-mail field refuses the "á", in the page's
    // input too.
    for (let i = 0; i < 5; i++) await page.keyboard.press("Backspace");
    await page.keyboard.insertText(".exámple");
    await until("the field shows what was typed into the page's input, without what it refuses",
                async () => (await widget("EmailField")).text === "demo@ardentix.exmple" &&
                            (await inputState()).value === "demo@ardentix.exmple", 10,
                async () => `field "${(await widget("EmailField")).text}", input "${(await inputState()).value}"`);
    await page.screenshot({ path: path.join(out, "keyboard.png") });
    // The caret moved in the page's input moves the field's: a key typed after it lands there.
    await page.keyboard.press("Home");
    await page.keyboard.type("x");
    await until("a key after the caret was moved lands at the start of the field",
                async () => (await widget("EmailField")).text === "xdemo@ardentix.exmple", 10,
                async () => `field "${(await widget("EmailField")).text}"`);
    await page.keyboard.press("Backspace");
    await page.keyboard.press("End");
    for (let i = 0; i < 7; i++) await page.keyboard.press("Backspace");
    await page.keyboard.type(".test");          // key by key
    await until("the field is back to the demo account after keys",
                async () => (await widget("EmailField")).text === email, 10,
                async () => `field "${(await widget("EmailField")).text}"`);
  }
  await tap("PasswordField");
  if (await until("the tapped password field has the text input focused", async () => (await widget("PasswordField")).focused, 10)) {
    const input = await inputState();
    check(input.focused && input.type === "password", `the text input is a password input (${input.type})`);
  }
  await tap("SignInButton");
  await until("signed in after tapping Sign in", async () => (await state()).panel?.index === 1, 60,
              async () => JSON.stringify((await state()).panel));
  check(!(await inputState()).focused, "the text input lets go of the focus once no field is edited");

  // Through the catalogue to the 3D view by touch.
  await page.waitForTimeout(1000);
  await tap("SelectButton");
  await until("the project panel after tapping a project", async () => (await state()).panel?.index === 2, 20);
  await page.waitForTimeout(1000);
  await tap("ThreeDButton");
  const settled = (s) => s.modelReady === true && s.textures && !s.textures.downloading && s.textures.queued === 0 &&
                         s.textures.inProgress === 0;
  if (!(await until("the model is ready and textured after tapping 3D", async () => settled(await state()), 180))) return;
  await page.waitForTimeout(1500);

  // Gestures with real touch points, each against the same gesture on the desktop.
  const first = await state(), firstAt = Date.now();
  const poses = [cameraPose(first)];
  for (const route of Object.values(gestures)) { await drag(route); poses.push(cameraPose(await state())); }
  const last = await state();
  console.log(`     the page drew ${((last.frame - first.frame) / ((Date.now() - firstAt) / 1000)).toFixed(1)} frames a second during the gestures`);
  await page.screenshot({ path: path.join(out, "gestures.png") });
  check(poses.every(Boolean), "the state dump has the 3D camera after each gesture");
  let desktop = null;
  if (args["desktop-app"] && poses.every(Boolean)) {
    const dir = path.join(out, "desktop-gestures");
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, "gestures.script"), desktopGestureScript());
    const run = spawnSync(path.resolve(args["desktop-app"]), ["--headless", "--script", "gestures.script", "--data-dir", "data",
                                                "--portal-url", origin, "--model-service-url", `${origin}/lumeo/api/`,
                                                "--width", "1280", "--height", "720"],
                          { cwd: dir, encoding: "utf8", timeout: 600000, env: { ...process.env, MESA_SHADER_CACHE_DISABLE: "true" } });
    check(run.status === 0, `the desktop build ran the same gestures${run.status === 0 ? "" : ": " +
          (run.error ? run.error.message : `${run.stdout || ""}${run.stderr || ""}`.slice(-400))}`);
    if (run.status === 0)
      desktop = [0, 1, 2, 3].map((i) => cameraPose(JSON.parse(fs.readFileSync(path.join(dir, `gesture-${i}.json`), "utf8"))));
  }
  if (poses.every(Boolean)) {
    const names = Object.keys(gestures);
    const fmt = (v) => v.map((x) => x.toFixed(3)).join(", ");
    if (desktop) {
      check(length(sub(poses[0].position, desktop[0].position)) < 0.05,
            `the 3D view starts where the desktop's does (${fmt(poses[0].position)} / ${fmt(desktop[0].position)})`);
    }
    names.forEach((name, g) => {
      const web = moved(poses[g], poses[g + 1]);
      console.log(`     ${name}: camera moved by (${fmt(web.move)}) along its right, up, forward; turned by (${fmt(web.turn)}) degrees`);
      check(length(web.move) > 0.05, `${name}: the camera moved (${length(web.move).toFixed(3)})`);
      if (name === "orbit") check(Math.abs(web.turn[1]) > 1, `orbit: the camera turned about the up axis (${web.turn[1].toFixed(2)} degrees)`);
      else check(Math.max(...web.turn.map(Math.abs)) < 0.5, `${name}: the camera kept its direction (${fmt(web.turn)})`);
      if (!desktop) return;
      const ref = moved(desktop[g], desktop[g + 1]);
      console.log(`     ${name} on the desktop: moved by (${fmt(ref.move)}), turned by (${fmt(ref.turn)}) degrees`);
      // Only the zoom's size is the same at any pace: the pan step grows with the frame time,
      // and the orbit step with the game time per real second between finger moves (touch
      // times are real, the desktop's script runs on the virtual clock). So the directions are
      // compared for all three, the size for the pinch (it differs by the screens' densities).
      const ratio = length(web.move) / Math.max(1e-9, length(ref.move));
      const sized = name === "pinch";
      check(cosine(web.move, ref.move) > 0.9 && (!sized || (ratio > 1 / 3 && ratio < 3)),
            `${name}: the camera moved as on the desktop, seen from the camera (direction cosine ${cosine(web.move, ref.move).toFixed(3)}, length ratio ${ratio.toFixed(2)})`);
      if (name === "orbit") {
        check(Math.sign(web.turn[1]) === Math.sign(ref.turn[1]),
              `orbit: it turned the same way as on the desktop (${web.turn[1].toFixed(2)} / ${ref.turn[1].toFixed(2)} degrees)`);
      }
    });
  }

  // VR: back to the project, "Open in VR"; the picture holds the model twice, side by side.
  await tap("HeaderBackButton");
  await until("the project's buttons after the back button", async () => (await widget("VRButton")).active, 30,
              async () => JSON.stringify((await state()).panel));
  await page.waitForTimeout(1000);
  await tap("VRButton");
  if (!(await until("the model is ready in VR", async () => (await state()).modelReady === true, 120))) return;
  await page.waitForTimeout(2000);
  await page.screenshot({ path: path.join(out, "vr-single.png") });
  // "VR glasses": the view for a phone in a headset, one picture per eye.
  await tap("VRGlassesButton");
  await page.waitForTimeout(3000);
  const vrShot = path.join(out, "vr.png");
  await page.screenshot({ path: vrShot });
  const vr = readPng(vrShot);
  const halves = [[0, 0.15, 0.5, 0.85], [0.5, 0.15, 1, 0.85]].map((r) => colourStats(vr, r));
  check(halves.every((h) => h.distinct >= 40 && h.dominant < 0.8),
        `vr.png: each half shows a scene (${halves.map((h) => `${h.distinct} colours, ${(h.dominant * 100).toFixed(0)}% one`).join("; ")})`);
  // The two eyes see the same scene from a little apart: the halves are alike, far more than the
  // left half is like the picture's middle strip turned half a screen.
  const diff = (dx) => {
    let sum = 0, n = 0;
    for (let y = Math.round(vr.height * 0.15); y < vr.height * 0.85; y += 2)
      for (let x = 0; x < vr.width / 2; x += 2) {
        const a = (y * vr.width + x) * 3, b = (y * vr.width + ((x + dx) % vr.width)) * 3;
        for (let k = 0; k < 3; k++) sum += Math.abs(vr.pixels[a + k] - vr.pixels[b + k]);
        n += 3;
      }
    return sum / n;
  };
  const twin = diff(vr.width / 2), offset = diff(vr.width / 4);
  check(twin < 25 && twin < offset * 0.6,
        `vr.png: the two halves are two eye views of the same scene (mean difference ${twin.toFixed(1)}, a quarter screen apart ${offset.toFixed(1)})`);
  const eyes = ((await state()).cameras || []).length;
  console.log(`     VR: ${eyes} camera(s) in the state dump`);

  const errors = fs.readFileSync(consoleFile, "utf8").split("\n")
    .filter((l) => /^\[(error|pageerror)\]|^\[warning\] \[(error|exception)/.test(l));
  check(errors.length === 0, `no errors in the second page's console${errors.length ? ": " + errors.slice(0, 3).join(" | ") : ""}`);
  await context.close();
}

console.log(`${failures.length === 0 ? "browser tour passed" : `browser tour: ${failures.length} check(s) failed`}; pictures and states in ${out}`);
process.exit(failures.length === 0 ? 0 : 1);
