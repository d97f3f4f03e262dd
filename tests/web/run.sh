#!/usr/bin/env bash
# The browser build end to end in headless Chromium on the software renderer:
# the page loads, the shore menu draws, Enter presses DIVE IN, the shark
# swims, the autosave survives a reload, and the console stays free of errors;
# then the engine's browser WebSocket client talks to a loopback echo server.
#   tests/web/run.sh [WEB_BUILD]   WEB_BUILD defaults to build/web (its app/
#                                  and probe/ folders are served)
# Screenshots and a summary (summary.json) go to $TAVRIK_WEB_OUT (default
# build/web/check). Serves APP_DIR on a free loopback port and stops
# everything it started when it ends.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
web="${1:-$root/build/web}"
app="$web/app"
out="${TAVRIK_WEB_OUT:-$root/build/web/check}"
for page in app/tavrikon.html probe/websocket_probe.html; do
  if [ ! -f "$web/$page" ]; then
    echo "web check: $web/$page is missing; build it with scripts/web.sh." >&2
    exit 2
  fi
done
command -v chromium >/dev/null || { echo "web check: chromium is missing (scripts/setup-web.sh)." >&2; exit 2; }
if [ ! -d "$here/node_modules/chrome-remote-interface" ]; then
  (cd "$here" && npm install --no-audit --no-fund --loglevel=error >/dev/null)
fi
mkdir -p "$out"
profile="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$profile" 2>/dev/null || true
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }
http_port="$(free_port)"
python3 -m http.server "$http_port" --bind 127.0.0.1 --directory "$web" >"$out/http.log" 2>&1 &
pids+=($!)
cdp_port="$(free_port)"
chromium --headless=new --no-sandbox --no-first-run --no-default-browser-check \
  --use-gl=angle --use-angle=swiftshader --enable-unsafe-swiftshader --ignore-gpu-blocklist \
  --autoplay-policy=no-user-gesture-required --window-size=1280,720 \
  --user-data-dir="$profile" --remote-debugging-address=127.0.0.1 --remote-debugging-port="$cdp_port" \
  about:blank >"$out/chromium.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  if curl -sf "http://127.0.0.1:$cdp_port/json/version" >/dev/null 2>&1 && \
     curl -sf "http://127.0.0.1:$http_port/app/tavrikon.html" >/dev/null 2>&1; then
    break
  fi
  sleep 0.1
done
node "$here/browser_check.mjs" --url "http://127.0.0.1:$http_port/app/tavrikon.html" \
  --probe "http://127.0.0.1:$http_port/probe/websocket_probe.html" --cdp-port "$cdp_port" --out "$out"
