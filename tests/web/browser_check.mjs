// Drives the browser build in headless Chromium over the DevTools protocol, as
// the local website services serve it, and checks what a player would see:
// signing in on the website's /login page, the page loads to the shore menu
// (checked by the picture's pixel statistics) and the game's account client
// reports the website session linked, Enter presses the focused DIVE IN,
// holding D swims the shark, the autosave is written to the browser's storage
// and survives a reload (the menu then offers CONTINUE), the cloud-save client
// uploads the save through the page's own requests (the services' database
// then holds it for the signed-in account; the cookie session is honoured only
// with the marker header), and nothing reaches the console as an error. Prints
// the figures measured (load time, download sizes, frame time) and writes
// summary.json.
//
// Then the probe page runs the engine's browser WebSocket client against an
// echo server on loopback (subprotocol, text and binary messages, a clean close).
//
//   node browser_check.mjs --url URL --base ORIGIN --db SERVICES_DB --app APP_DIR
//                          --probe PROBE_URL --cdp-port PORT --out DIR
import CDP from "chrome-remote-interface";
import ws from "ws";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { execFileSync } from "node:child_process";

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, v, i, all) => (i % 2 === 0 ? [...pairs, [v.replace(/^--/, ""), all[i + 1]]] : pairs), []));
const URL_ = args.url;
const OUT = args.out;
const SAVE_FILE = "/home/web_user/.local/share/tavrikon/tavrik_coastal_voyage.json";
const ACCOUNT_ID = 4242;
const DISPLAY_NAME = "Browser Check";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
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

  // ---- 0: the download, raw and as gzip would send it
  const sizes = {};
  // What a player's browser fetches: the page, its scripts, the program and its packed files.
  for (const name of fs.readdirSync(args.app).sort()) {
    const file = path.join(args.app, name);
    if (!fs.statSync(file).isFile() || !/\.(html|js|wasm|data)$/.test(name)) continue;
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
  console.log(`web check: ${failures.length === 0 ? "passed" : failures.length + " failed"}`);
  process.exit(failures.length === 0 ? 0 : 1);
}

main().catch((e) => {
  console.error(`web check: ${e.message}`);
  process.exit(1);
});
