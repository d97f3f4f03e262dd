// Drives the browser build in headless Chromium over the DevTools protocol and
// checks what a player would see: the page loads to the shore menu (checked by
// the picture's pixel statistics), Enter presses the focused DIVE IN, holding
// D swims the shark, the autosave is written to the browser's storage and
// survives a reload (the menu then offers CONTINUE), and nothing reaches the
// console as an error. Prints the figures measured and writes summary.json.
//
// Then the probe page runs the engine's browser WebSocket client against an
// echo server on loopback (subprotocol, text and binary messages, a clean close).
//
//   node browser_check.mjs --url URL --probe PROBE_URL --cdp-port PORT --out DIR
import CDP from "chrome-remote-interface";
import ws from "ws";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, v, i, all) => (i % 2 === 0 ? [...pairs, [v.replace(/^--/, ""), all[i + 1]]] : pairs), []));
const URL_ = args.url;
const OUT = args.out;
const SAVE_FILE = "/home/web_user/.local/share/tavrikon/tavrik_coastal_voyage.json";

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
  await Promise.all([Page.enable(), Runtime.enable(), Log.enable()]);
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
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.text}`);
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

  // ---- 1: the page loads to the shore menu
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

  // ---- 2: Enter presses the focused DIVE IN; the hunt starts
  const pressAt = Date.now();
  await key("keyDown", "Enter", "Enter", 13);
  await key("keyUp", "Enter", "Enter", 13);
  s = await waitFor("the hunt", (x) => x.phase === "hunt", 180000);
  summary.dive_to_hunt_s = +((Date.now() - pressAt) / 1000).toFixed(2);
  const huntStart = Date.now();
  await sleep(1000);

  // ---- 3: holding D swims the shark along the coast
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

  // ---- 4: frame time of the hunt at the default "high" preset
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

  // ---- 5: the autosave reaches the browser's storage and survives a reload
  const waitMs = 13000 - (Date.now() - huntStart);
  if (waitMs > 0) await sleep(waitMs);
  await waitFor("the storage write-back", () => true, 1000);
  const stored = await evaluate(`(async () => {
    for (let i = 0; i < 50; i++) {
      const st = Module.tavrikStorage;
      if (st && !st.syncing && !st.again) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    return { exists: Module.FS.analyzePath(${JSON.stringify(SAVE_FILE)}).exists, error: Module.tavrikStorage.error };
  })()`);
  check(stored.exists && stored.error === 0, `the hunt's autosave is written (${JSON.stringify(stored)})`);
  await Page.reload({ ignoreCache: false });
  s = await waitFor("the shore menu after the reload", (x) => x.phase === "menu", 180000);
  check(s.first_button === "CONTINUE", `after a reload the menu offers CONTINUE (${s.first_button})`);
  const reloaded = await evaluate(`Module.FS.analyzePath(${JSON.stringify(SAVE_FILE)}).exists`);
  check(reloaded, "the save file is there after the reload");
  await sleep(1000);
  summary.reload_picture = await screenshot("menu-after-reload.png");

  // ---- 6: the browser WebSocket client against a loopback echo server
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

  // ---- 7: no console errors on the way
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
