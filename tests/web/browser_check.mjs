// Drives the browser build in headless Chromium over the DevTools protocol, as
// the local website services serve it, and checks what a player would see:
// signing in on the website's /login page, the page loads to the shore menu
// (checked by the picture's pixel statistics) and the game's account client
// reports the website session linked, Enter presses the focused DIVE IN,
// holding D swims the shark, the autosave is written to the browser's storage
// and survives a reload (the menu then offers CONTINUE), as does a graphics
// choice made in the pause dialog, the cloud-save client uploads the save
// through the page's own requests (the services' database then holds it for
// the signed-in account; the cookie session is honoured only with the marker
// header), a stand-in standard gamepad (a script run before the page answers
// navigator.getGamepads) presses CONTINUE with A, swims with the left stick
// and pauses and resumes with Start, tapped more briefly than a frame lasts
// here; the lobby overlay's Online toggle, mode card and Create hunt make a
// room that the page joins over wss through the services' front on the relay
// room server, the room server admits the page's member (its admission
// ticket is consumed), a native ENet member (tavrik_crew_client) joins by the
// code the page shows and each side sees the other; and nothing reaches the
// console as an error. Prints the figures measured (load time, download
// sizes, frame time, room timings) and writes summary.json.
//
// Then the probe page runs the engine's browser WebSocket client against an
// echo server on loopback (subprotocol, text and binary messages, a clean close).
//
//   node browser_check.mjs --url URL --base ORIGIN --db SERVICES_DB --app SITE_DIR
//                          --room-server ID --crew-client BIN --services-bin BIN --ca CA_PEM
//                          --run TEMP_DIR --probe PROBE_URL --cdp-port PORT --out DIR
import CDP from "chrome-remote-interface";
import ws from "ws";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { execFileSync, spawn } from "node:child_process";

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, v, i, all) => (i % 2 === 0 ? [...pairs, [v.replace(/^--/, ""), all[i + 1]]] : pairs), []));
const URL_ = args.url;
const OUT = args.out;
const SAVE_FILE = "/home/web_user/.local/share/tavrikon/tavrik_coastal_voyage.json";
const ACCOUNT_ID = 4242;
// Where the controls the check clicks are drawn in the 1280 × 720 page.
const LOW_PRESET = { x: 327, y: 598 };
const ONLINE_TOGGLE = { x: 70, y: 34 };
const CREATE_HUNT = { x: 380, y: 196 };
const DISPLAY_NAME = "Browser Check";

const MEMBER_ACCOUNT_ID = 4343;
const MEMBER_NAME = "Native Member";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The native room member: a headless copy of the game with its own user
// folder, driven by lines appended to its command file, talking ENet to the
// room server. Its account is linked by pairing, approved on the services'
// database as the website's approval would.
class NativeMember {
  constructor() {
    this.dir = path.join(args.run, "native-member");
    fs.mkdirSync(this.dir, { recursive: true });
    this.commands = path.join(this.dir, "commands.txt");
    fs.writeFileSync(this.commands, "");
    this.lines = [];
    this.process = spawn(args["crew-client"], ["--commands", this.commands], {
      env: { ...process.env, TAVRIK_USER_DIR: path.join(this.dir, "user"), TAVRIK_WEBSITE_CA_FILE: args.ca,
             ALSOFT_DRIVERS: "null", SDL_AUDIODRIVER: "dummy" },
      stdio: ["ignore", "pipe", fs.openSync(path.join(args.out, "native-member.err"), "w")] });
    // The script that started this check stops it too, should this one die first.
    fs.writeFileSync(path.join(args.run, "native-member.pid"), String(this.process.pid));
    let partial = "";
    this.process.stdout.on("data", (chunk) => {
      partial += chunk.toString();
      const whole = partial.split("\n");
      partial = whole.pop();
      for (const line of whole) {
        this.lines.push(line);
        fs.appendFileSync(path.join(args.out, "native-member.log"), line + "\n");
        if (line.startsWith("LINK_CODE ")) this.approve(line.slice("LINK_CODE ".length).trim());
      }
    });
    this.exited = new Promise((r) => this.process.once("exit", r));
  }
  send(line) {
    if (line === "quit") this.quitSent = true;
    fs.appendFileSync(this.commands, line + "\n");
  }
  approve(code) {
    execFileSync(args["services-bin"], ["--db", args.db, "--approve-pairing", code, "--account-id", String(MEMBER_ACCOUNT_ID),
                                        "--display-name", MEMBER_NAME], { stdio: "ignore" });
  }
  // The first line from `from` on that passes the test.
  async waitLine(what, test, timeoutMs, from = 0) {
    const start = Date.now();
    while (Date.now() - start < timeoutMs) {
      for (let i = from; i < this.lines.length; i++) if (test(this.lines[i])) return this.lines[i];
      await sleep(100);
    }
    throw new Error(`timed out waiting for the native member's ${what} (${this.lines.slice(-5).join(" | ")})`);
  }
  async report() {
    const from = this.lines.length;
    this.send("report");
    const line = await this.waitLine("report", (l) => l.startsWith("REPORT "), 5000, from);
    return JSON.parse(line.slice("REPORT ".length));
  }
  async stop() {
    if (this.process.exitCode !== null || this.process.signalCode !== null) return;
    if (!this.quitSent) this.send("quit");
    const timer = setTimeout(() => this.process.kill("SIGTERM"), 25000);
    await this.exited;
    clearTimeout(timer);
  }
}
const failures = [];
const summary = {};
function check(ok, what) {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) failures.push(what);
}

// ---- a small PNG reader (8-bit RGB / RGBA, no interlace): enough for screenshots
function decodePng(buffer) {
  let pos = 8;
  let width = 0, height = 0, colorType = 0;
  const idat = [];
  while (pos < buffer.length) {
    const len = buffer.readUInt32BE(pos);
    const type = buffer.toString("ascii", pos + 4, pos + 8);
    const data = buffer.subarray(pos + 8, pos + 8 + len);
    if (type === "IHDR") {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      colorType = data[9];
      if (data[8] !== 8 || data[12] !== 0) throw new Error("unsupported PNG");
    } else if (type === "IDAT") idat.push(data);
    pos += 12 + len;
  }
  const channels = colorType === 6 ? 4 : 3;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = v & 255;
    }
  }
  return { width, height, channels, pixels };
}

// Mean and spread of the luminance, and how many distinct colours (in steps of 8).
function pictureStats(png) {
  const { width, height, channels, pixels } = png;
  let sum = 0, sum2 = 0;
  const colours = new Set();
  let bright = 0;
  const n = width * height;
  for (let i = 0; i < n; i++) {
    const r = pixels[i * channels], g = pixels[i * channels + 1], b = pixels[i * channels + 2];
    const l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    sum += l;
    sum2 += l * l;
    if (l > 200) bright++;
    colours.add(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
  }
  const mean = sum / n;
  return { width, height, mean: +mean.toFixed(1), spread: +Math.sqrt(sum2 / n - mean * mean).toFixed(1),
           colours: colours.size, bright_share: +(bright / n).toFixed(4) };
}

async function main() {
  const client = await CDP({ port: Number(args["cdp-port"]), host: "127.0.0.1" });
  const { Page, Runtime, Log, Input, Emulation } = client;
  const errors = [];
  const warnings = [];
  Runtime.consoleAPICalled(({ type, args: a }) => {
    const text = a.map((x) => x.value ?? x.description ?? "").join(" ");
    if (type === "error" || type === "assert") errors.push(`console.${type}: ${text}`);
    if (type === "warning") warnings.push(text);
  });
  Runtime.exceptionThrown(({ exceptionDetails }) => {
    errors.push(`exception: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
  });
  Log.entryAdded(({ entry }) => {
    if (entry.level === "error") errors.push(`log: ${entry.text} ${entry.url ?? ""}`);
  });
  await Promise.all([Page.enable(), Runtime.enable(), Log.enable(), client.Network.enable()]);
  await Emulation.setDeviceMetricsOverride({ width: 1280, height: 720, deviceScaleFactor: 1, mobile: false });
  // The moment each phase is first seen, on the page's own clock.
  await Page.addScriptToEvaluateOnNewDocument({ source: `
    window.__tavrikSeen = {};
    (function watch() {
      const s = window.Module && window.Module.tavrikState;
      if (s && !(s.phase in window.__tavrikSeen)) window.__tavrikSeen[s.phase] = performance.now();
      requestAnimationFrame(watch);
    })();` });

  // A stand-in for one standard-mapped gamepad: the DevTools protocol cannot
  // plug in a pad, so navigator.getGamepads answers with the pad this check
  // sets (window.__tavrikPad), once it is "plugged in" with gamepadconnected.
  await Page.addScriptToEvaluateOnNewDocument({ source: `
    window.__tavrikPad = { connected: false, axes: [0, 0, 0, 0], buttons: new Array(17).fill(0), timestamp: 0 };
    Object.defineProperty(Navigator.prototype, "getGamepads", { configurable: true, value: function () {
      const p = window.__tavrikPad;
      if (!p.connected) return [null, null, null, null];
      return [{ id: "Tavrikon check pad (STANDARD GAMEPAD)", index: 0, connected: true, mapping: "standard",
                timestamp: p.timestamp, axes: p.axes.slice(),
                buttons: p.buttons.map((v) => ({ pressed: v >= 0.5, touched: v > 0, value: v })) },
              null, null, null];
    } });
    window.__tavrikPadSet = (axes, buttons) => {
      const p = window.__tavrikPad;
      if (axes) p.axes = axes.slice();
      if (buttons) for (const [i, v] of Object.entries(buttons)) p.buttons[Number(i)] = v;
      p.timestamp = performance.now();
    };
    window.__tavrikPadPlug = () => {
      window.__tavrikPad.connected = true;
      const e = new Event("gamepadconnected");
      Object.defineProperty(e, "gamepad", { value: navigator.getGamepads()[0] });
      window.dispatchEvent(e);
    };` });

  const evaluate = async (expression) => {
    const r = await Runtime.evaluate({ expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails)
      throw new Error(`${expression.slice(0, 80)}: ${r.exceptionDetails.exception?.description ?? r.exceptionDetails.text}`);
    return r.result.value;
  };
  const state = () => evaluate("window.Module && window.Module.tavrikState ? window.Module.tavrikState : null");
  const waitFor = async (what, test, timeoutMs) => {
    const start = Date.now();
    while (Date.now() - start < timeoutMs) {
      let s = null;
      try {
        s = await state();
      } catch (e) {
        // The page is between documents (a reload): ask again.
      }
      if (s && test(s)) return s;
      await sleep(100);
    }
    throw new Error(`timed out waiting for ${what}`);
  };
  const screenshot = async (name) => {
    const { data } = await Page.captureScreenshot({ format: "png" });
    const file = path.join(OUT, name);
    fs.writeFileSync(file, Buffer.from(data, "base64"));
    return pictureStats(decodePng(Buffer.from(data, "base64")));
  };
  const click = async (x, y) => {
    await Input.dispatchMouseEvent({ type: "mouseMoved", x, y });
    await sleep(50);
    await Input.dispatchMouseEvent({ type: "mousePressed", x, y, button: "left", buttons: 1, clickCount: 1 });
    await sleep(50);
    await Input.dispatchMouseEvent({ type: "mouseReleased", x, y, button: "left", buttons: 0, clickCount: 1 });
    await sleep(150);
  };
  const room = () => evaluate("window.Module && window.Module.tavrikRoom ? window.Module.tavrikRoom : null");
  const graphics = () => evaluate("window.Module && window.Module.tavrikGraphics ? window.Module.tavrikGraphics : null");
  const waitForRoom = async (what, test, timeoutMs) => {
    const start = Date.now();
    let r = null;
    while (Date.now() - start < timeoutMs) {
      r = await room();
      if (r && test(r)) return r;
      await sleep(100);
    }
    throw new Error(`timed out waiting for ${what} (${JSON.stringify(r)})`);
  };
  // The pad's standard buttons: 0 A (bottom), 1 B, 9 Start; axis 0 the left stick's x.
  const PAD_A = 0, PAD_START = 9;
  const padSet = (axes, buttons) => evaluate(`window.__tavrikPadSet(${JSON.stringify(axes)}, ${JSON.stringify(buttons ?? null)})`);
  // A quick tap (100 ms), often shorter than one frame of the software
  // renderer here: the press must still reach the game. The frames drawn
  // while it was held are kept for the summary.
  const padTaps = [];
  const padPress = async (button) => {
    const before = (await state()).frames;
    await padSet(null, { [button]: 1 });
    await sleep(100);
    await padSet(null, { [button]: 0 });
    padTaps.push((await state()).frames - before);
    await sleep(300);
  };
  const key = async (type, code, keyText, vk) => {
    await Input.dispatchKeyEvent({ type, code, key: keyText, windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk,
                                   text: type === "keyDown" && keyText.length === 1 ? keyText : undefined });
  };

  // The saves the services hold for the signed-in account (read from their database).
  const cloudSaves = () => {
    const out = execFileSync("python3", ["-c", `
import json, sqlite3, sys
db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True)
rows = db.execute("SELECT revision, device_id, bundle FROM saves WHERE account_id = ?", (int(sys.argv[2]),)).fetchall()
print(json.dumps([{"revision": r[0], "device_id": r[1], "files": sorted(json.loads(r[2]).get("files", {}).keys())} for r in rows]))
`, args.db, String(ACCOUNT_ID)]);
    return JSON.parse(out.toString());
  };
  const logLines = (pattern) => warnings.filter((w) => pattern.test(w));

  // The native room member starts now and links its account while the page
  // is checked, so that it is ready when the page's room is.
  const member = new NativeMember();
  process.on("exit", () => member.process.kill("SIGKILL"));
  await member.waitLine("start", (l) => l === "READY", 30000);
  member.send("link");

  // ---- 0: the download, raw and as gzip would send it
  const sizes = {};
  // What a player's browser fetches: the page, its scripts, the program and its packed files.
  for (const name of fs.readdirSync(args.app).sort()) {
    const file = path.join(args.app, name);
    if (!fs.statSync(file).isFile() || !/\.(html|js|wasm|data)$/.test(name)) continue;
    if (name === "index.html") continue;  // the same page under the site root's name
    const data = fs.readFileSync(file);
    sizes[name] = { raw: data.length, gzip: zlib.gzipSync(data, { level: 9 }).length };
  }
  const total = Object.values(sizes).reduce((t, x) => ({ raw: t.raw + x.raw, gzip: t.gzip + x.gzip }), { raw: 0, gzip: 0 });
  summary.download_bytes = { total, files: sizes };

  // ---- 1: a visitor signs in on the website's own page
  await Page.navigate({ url: `${args.base}/login` });
  await sleep(500);
  await evaluate(`(async () => {
    for (let i = 0; i < 100 && !document.querySelector("input[name=account_id]"); i++)
      await new Promise((r) => setTimeout(r, 50));
    const form = document.querySelector("form[action='/login']");
    form.querySelector("input[name=account_id]").value = "${ACCOUNT_ID}";
    form.querySelector("input[name=display_name]").value = "${DISPLAY_NAME}";
    form.requestSubmit();
    return true;
  })()`);
  // The form posts as a person's browser would (the page's policy allows no script requests).
  let signedIn = "";
  for (let i = 0; i < 100 && !/signed in/i.test(signedIn); i++) {
    await sleep(100);
    try {
      signedIn = await evaluate("location.pathname === '/login' && document.title + ' ' + document.body.innerText");
    } catch (e) {
      signedIn = "";  // between documents
    }
  }
  check(/You are signed in/.test(signedIn), `signing in at /login is accepted (${JSON.stringify(signedIn)})`);
  await screenshot("signed-in.png");
  const cookies = (await client.Network.getCookies({ urls: [args.base] })).cookies;
  check(cookies.some((c) => c.httpOnly && c.secure), "the website's session cookie is set (HttpOnly, Secure)");

  // ---- 2: the page loads to the shore menu and the game's account is linked
  await Page.navigate({ url: URL_ });
  let s = await waitFor("the shore menu", (x) => x.phase === "menu", 180000);
  await sleep(1500);
  const seen = await evaluate("window.__tavrikSeen");
  summary.load_to_menu_s = +(seen.menu / 1000).toFixed(2);
  check(s.first_button === "DIVE IN", `a fresh profile's menu offers DIVE IN (${s.first_button})`);
  const menu = await screenshot("menu.png");
  summary.menu_picture = menu;
  check(menu.width === 1280 && menu.height === 720, "the screenshot is 1280 × 720");
  check(menu.spread > 12 && menu.colours > 200 && menu.bright_share > 0.002,
        `the menu draws a picture with text, not a blank canvas (${JSON.stringify(menu)})`);
  const loadingHidden = await evaluate("document.getElementById('loading').classList.contains('done')");
  check(loadingHidden, "the loading line is gone once the menu shows");
  const linkedLine = new RegExp(`website session linked: account ${ACCOUNT_ID}\\b`);
  for (let i = 0; i < 200 && logLines(linkedLine).length === 0; i++) await sleep(100);
  check(logLines(linkedLine).length === 1,
        `the game's account client reports the website session linked (${logLines(/website session/).join(" | ") || "no line"})`);

  // ---- 3: Enter presses the focused DIVE IN; the hunt starts
  const pressAt = Date.now();
  await key("keyDown", "Enter", "Enter", 13);
  await key("keyUp", "Enter", "Enter", 13);
  s = await waitFor("the hunt", (x) => x.phase === "hunt", 180000);
  summary.dive_to_hunt_s = +((Date.now() - pressAt) / 1000).toFixed(2);
  const huntStart = Date.now();
  await sleep(1000);

  // ---- 4: holding D swims the shark along the coast
  const before = await state();
  await key("keyDown", "KeyD", "d", 68);
  await sleep(2500);
  await key("keyUp", "KeyD", "d", 68);
  const after = await state();
  const moved = Math.hypot(after.shark_x - before.shark_x, after.shark_y - before.shark_y);
  summary.shark_moved_m = +moved.toFixed(2);
  check(moved > 2, `holding D swims the shark (${moved.toFixed(2)} m, x ${before.shark_x.toFixed(1)} → ${after.shark_x.toFixed(1)})`);
  check(after.sound === true, "sound started (the browser's OpenAL on Web Audio)");
  const hunt = await screenshot("hunt.png");
  summary.hunt_picture = hunt;
  check(hunt.spread > 8 && hunt.colours > 200, `the hunt draws (${JSON.stringify(hunt)})`);

  // ---- 5: frame time of the hunt at the default "high" preset
  const f0 = await state();
  const frames = await evaluate(`new Promise((done) => {
    const times = []; const t0 = performance.now();
    (function tick(t) { times.push(t); if (t - t0 < 5000) requestAnimationFrame(tick); else done(times); })(t0);
  })`);
  const f1 = await state();
  const intervals = frames.slice(1).map((t, i) => t - frames[i]);
  summary.hunt_frame_interval_ms = +(intervals.reduce((a, b) => a + b, 0) / intervals.length).toFixed(2);
  summary.hunt_frames_per_s = +((f1.frames - f0.frames) / 5).toFixed(1);
  summary.hunt_frame_work_ms = +f1.frame_ms.toFixed(2);

  // ---- 6: the autosave reaches the browser's storage and survives a reload
  const waitMs = 13000 - (Date.now() - huntStart);
  if (waitMs > 0) await sleep(waitMs);
  await waitFor("the storage write-back", () => true, 1000);
  const stored = await evaluate(`(async () => {
    for (let i = 0; i < 50; i++) {
      const st = Module.tavrikStorage;
      if (st && !st.syncing && !st.again) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    const folder = ${JSON.stringify(path.posix.dirname(SAVE_FILE))};
    return { exists: Module.FS.analyzePath(${JSON.stringify(SAVE_FILE)}).exists, error: Module.tavrikStorage.error,
             folder: Module.FS.analyzePath(folder).exists ? Module.FS.readdir(folder).filter((n) => n[0] !== ".") : null };
  })()`);
  await screenshot("hunt-after-autosave.png");
  check(stored.exists && stored.error === 0, `the hunt's autosave is written (${JSON.stringify(stored)})`);

  // ---- 6b: a graphics choice made in the pause dialog goes to its own file in the user folder
  await key("keyDown", "Escape", "Escape", 27);
  await key("keyUp", "Escape", "Escape", 27);
  await sleep(800);
  await screenshot("pause.png");
  await click(LOW_PRESET.x, LOW_PRESET.y);
  const chosen = await evaluate(`(async () => {
    for (let i = 0; i < 50; i++) {
      const st = Module.tavrikStorage;
      if (Module.tavrikGraphics.preset === "low" && st && !st.syncing && !st.again) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    const g = Module.tavrikGraphics;
    return { ...g, exists: Module.FS.analyzePath(g.file).exists };
  })()`);
  await screenshot("pause-low.png");
  summary.graphics_choice = chosen;
  check(chosen.preset === "low" && chosen.error === "" && chosen.exists &&
        chosen.file === `${path.posix.dirname(SAVE_FILE)}/tavrik_graphics.cfg`,
        `choosing Low in the pause dialog writes the graphics file in the user folder (${JSON.stringify(chosen)})`);
  await key("keyDown", "Escape", "Escape", 27);
  await key("keyUp", "Escape", "Escape", 27);
  await sleep(300);

  // ---- 7: the cloud-save client uploads the changed save through the page transport
  let uploaded = [];
  const uploadStart = Date.now();
  while (Date.now() - uploadStart < 45000) {
    uploaded = cloudSaves();
    if (uploaded.length > 0 && uploaded[0].files.length > 0) break;
    await sleep(500);
  }
  summary.cloud_upload = { after_s: +((Date.now() - uploadStart) / 1000).toFixed(1), saves: uploaded };
  check(uploaded.length === 1 && uploaded[0].revision >= 1 &&
        uploaded[0].files.some((f) => f.endsWith("tavrik_coastal_voyage.json")),
        `the cloud save reached the services for account ${ACCOUNT_ID} (${JSON.stringify(uploaded)})`);
  // ---- 8: the save survives a page reload
  await Page.reload({ ignoreCache: false });
  s = await waitFor("the shore menu after the reload", (x) => x.phase === "menu", 180000);
  check(s.first_button === "CONTINUE", `after a reload the menu offers CONTINUE (${s.first_button})`);
  const reloaded = await evaluate(`Module.FS.analyzePath(${JSON.stringify(SAVE_FILE)}).exists`);
  check(reloaded, "the save file is there after the reload");
  await sleep(1000);
  summary.reload_picture = await screenshot("menu-after-reload.png");
  const kept = await graphics();
  check(kept && kept.preset === "low", `the graphics choice is kept across the reload (${JSON.stringify(kept)})`);

  // ---- 8b: a standard-mapped gamepad: A presses the focused menu button,
  // the left stick swims, Start pauses and resumes, as on the desktop
  await evaluate("window.__tavrikPadPlug()");
  await sleep(300);
  await padPress(PAD_A);
  s = await waitFor("the hunt after the pad's A on CONTINUE", (x) => x.phase === "hunt", 60000);
  check(true, "the pad's A presses the focused CONTINUE: the hunt starts");
  await sleep(500);
  const swim = async (ms) => {
    const a = await state();
    await padSet([1, 0, 0, 0]);
    await sleep(ms);
    await padSet([0, 0, 0, 0]);
    await sleep(200);
    const b = await state();
    return { dx: b.shark_x - a.shark_x, dy: b.shark_y - a.shark_y, moved: Math.hypot(b.shark_x - a.shark_x, b.shark_y - a.shark_y) };
  };
  const stick = await swim(1500);
  check(stick.moved > 2 && stick.dx > 0, `the left stick pushed right swims the shark (${JSON.stringify(stick)})`);
  await padPress(PAD_START);
  await sleep(300);
  await screenshot("pad-paused.png");
  const paused = await swim(800);
  check(paused.moved < 0.3, `Start pauses the hunt: the stick then swims nothing (${JSON.stringify(paused)})`);
  await padPress(PAD_START);
  await sleep(300);
  const resumed = await swim(1000);
  check(resumed.moved > 1, `Start again resumes it: the stick swims again (${JSON.stringify(resumed)})`);
  summary.gamepad = { stick, paused, resumed, frames_during_taps: padTaps };

  // ---- 8c: a room created from the lobby overlay, joined over wss through the
  // services' front on the relay room server
  await click(ONLINE_TOGGLE.x, ONLINE_TOGGLE.y);
  let r = await waitForRoom("the lobby overlay", (x) => x.open, 5000);
  await screenshot("lobby-choose.png");
  await key("keyDown", "Enter", "Enter", 13);
  await key("keyUp", "Enter", "Enter", 13);
  r = await waitForRoom("the public hunts", (x) => x.stage === "browse", 5000);
  await sleep(200);
  await screenshot("lobby-browse.png");
  const roomStart = Date.now();
  await click(CREATE_HUNT.x, CREATE_HUNT.y);
  r = await waitForRoom("the page's room", (x) => x.stage === "room" && x.live && /CONNECTED/.test(x.hunters), 30000);
  summary.room_create_to_live_s = +((Date.now() - roomStart) / 1000).toFixed(2);
  await screenshot("lobby-room.png");
  const code = (r.room.match(/^ROOM (\S+)$/) || [])[1];
  check(code && r.members === 1 && /^1 \/ \d+ HUNTERS/.test(r.hunters),
        `the page hosts a live room and shows it (${JSON.stringify(r)})`);
  // The room server admitted the page's member: it consumed the admission
  // ticket the page presented over wss (the services record it).
  const admissions = () => JSON.parse(execFileSync("python3", ["-c", `
import json, sqlite3, sys
db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True)
rows = db.execute("SELECT account_id, server_id, consumed_unix IS NOT NULL, disconnected_unix IS NOT NULL FROM allocations ORDER BY created_unix").fetchall()
print(json.dumps([{"account_id": r[0], "server_id": r[1], "admitted": bool(r[2]), "disconnected": bool(r[3])} for r in rows]))
`, args.db]).toString());
  const admittedPage = admissions().filter((a) => a.account_id === ACCOUNT_ID);
  check(admittedPage.length === 1 && admittedPage[0].server_id === args["room-server"] && admittedPage[0].admitted &&
        !admittedPage[0].disconnected,
        `the room server ${args["room-server"]} admitted the page's member (${JSON.stringify(admittedPage)})`);

  // The native member joins the page's room by its code, over ENet.
  const linked = await (async () => {
    const start = Date.now();
    while (Date.now() - start < 30000) {
      const rep = await member.report();
      if (rep.linked && !rep.busy) return rep;
      await sleep(300);
    }
    return member.report();
  })();
  check(linked.linked, `the native member's account is linked (${JSON.stringify(linked)})`);
  const joinStart = Date.now();
  const fromLine = member.lines.length;
  member.send(`join ${code} pve`);
  const started = await member.waitLine("start in the room", (l) => l.startsWith("STARTED "), 30000, fromLine);
  r = await waitForRoom("the member on the page", (x) => x.members === 2, 15000);
  summary.room_join_to_seen_s = +((Date.now() - joinStart) / 1000).toFixed(2);
  await screenshot("room-hunt.png");
  // The room's corner toggle opens the room view over the crew hunt.
  await click(ONLINE_TOGGLE.x, ONLINE_TOGGLE.y);
  r = await waitForRoom("the room view over the crew hunt", (x) => x.open && x.stage === "room", 5000);
  await sleep(500);
  await screenshot("lobby-room-two.png");
  check(/^2 \/ \d+ HUNTERS\s+\S\s+CONNECTED$/.test(r.hunters), `the page shows the native member in its room (${r.hunters})`);
  let memberView = await member.report();
  for (let i = 0; i < 30 && memberView.players.length < 2; i++) {
    await sleep(200);
    memberView = await member.report();
  }
  const memberStart = JSON.parse(started.slice("STARTED ".length));
  check(memberView.active && !memberView.host && memberView.players.length === 2 &&
        memberView.players.includes(memberView.id) && memberView.players.some((id) => id !== memberView.id),
        `the native member is in the page's room with the page's member (${JSON.stringify({ start: memberStart, players: memberView.players, id: memberView.id })})`);
  const admittedBoth = admissions();
  check(admittedBoth.filter((a) => a.admitted && a.server_id === args["room-server"]).length === 2,
        `the room server admitted both members (${JSON.stringify(admittedBoth)})`);
  summary.room = { code, page: r, member: memberView.players };
  // The member leaves (its exit is awaited at the end); the page's room goes on.
  member.send("quit");

  // ---- 9: the browser WebSocket client against a loopback echo server
  const echo = new ws.Server({ host: "127.0.0.1", port: 0,
                                     handleProtocols: (offered) => ([...offered].includes("tavrik-probe") ? "tavrik-probe" : false) });
  await new Promise((r) => echo.once("listening", r));
  const seenByServer = [];
  echo.on("connection", (socket) => {
    socket.on("message", (data, isBinary) => {
      // ws 7 gives text as a string and binary as a Buffer (later versions say so in isBinary).
      const binary = isBinary ?? typeof data !== "string";
      seenByServer.push(binary ? `binary:${data.length}` : `text:${data.toString()}`);
      socket.send(data, { binary });
    });
  });
  const address = `ws://127.0.0.1:${echo.address().port}/probe`;
  await Page.navigate({ url: `${args.probe}?ws=${encodeURIComponent(address)}` });
  const start = Date.now();
  let probe = null;
  while (Date.now() - start < 30000) {
    try {
      probe = await evaluate("window.Module && window.Module.probeResult ? window.Module.probeResult : null");
    } catch (e) {
      probe = null;  // still navigating
    }
    if (probe && probe.done) break;
    await sleep(100);
  }
  summary.websocket_probe = { probe, server: seenByServer };
  check(probe && probe.opened && probe.subprotocol === "tavrik-probe",
        `the browser WebSocket client opens with the offered subprotocol (${JSON.stringify(probe)})`);
  check(probe && probe.first === "hello from the browser build" && probe.second_size === 4 &&
        seenByServer.join(",") === "text:hello from the browser build,binary:4",
        `text and binary messages go out and come back (${seenByServer.join(",")})`);
  check(probe && probe.closed && probe.error === "", "the client closes cleanly, with no error");
  await new Promise((r) => echo.close(r));

  // ---- 10: no console errors on the way
  check(errors.length === 0, `no console errors${errors.length ? ": " + errors.join(" | ") : ""}`);
  // The game's own error log lines go to the console as warnings.
  const gameErrors = warnings.filter((w) => /^ERROR\b/.test(w));
  check(gameErrors.length === 0, `the game logs no errors${gameErrors.length ? ": " + gameErrors.join(" | ") : ""}`);
  summary.console_errors = errors;
  summary.console_warnings = warnings;
  summary.failures = failures;
  fs.writeFileSync(path.join(OUT, "summary.json"), JSON.stringify(summary, null, 2) + "\n");
  console.log(JSON.stringify(summary, null, 2));
  await client.close();
  await member.stop();
  console.log(`web check: ${failures.length === 0 ? "passed" : failures.length + " failed"}`);
  process.exit(failures.length === 0 ? 0 : 1);
}

main().catch((e) => {
  console.error(`web check: ${e.message}`);
  process.exit(1);
});
