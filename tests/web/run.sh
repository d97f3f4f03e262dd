#!/usr/bin/env bash
# The browser build end to end in headless Chromium on the software renderer,
# served the way players get it: by the local website services over HTTPS on
# the API's own origin. The page loads to the shore menu, signing in at /login
# links the game's account, Enter presses DIVE IN, the shark swims, the
# autosave survives a reload, the page transport carries a cloud upload, and
# the console stays free of errors; then the engine's browser WebSocket client
# talks to a loopback echo server.
#   tests/web/run.sh [WEB_BUILD]   WEB_BUILD defaults to build/web (its app/
#                                  folder is served by the services, probe/ by
#                                  a plain static server)
# The services binary is $TAVRIK_SERVICES_BIN, or the first built one of
# build/dev and build/asan. Screenshots and a summary (summary.json) go to
# $TAVRIK_WEB_OUT (default build/web/check). A certificate authority, the
# services' database and the browser profile are made for the run in a
# temporary folder and removed with everything this script started. When a
# dev build of the desktop program is there, its --timing figures are written
# beside the summary (desktop-timing.txt) for comparison.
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
services="${TAVRIK_SERVICES_BIN:-}"
if [ -z "$services" ]; then
  for preset in dev asan; do
    if [ -x "$root/build/$preset/services/tavrik_local_services" ]; then
      services="$root/build/$preset/services/tavrik_local_services"
      break
    fi
  done
fi
if [ -z "$services" ] || [ ! -x "$services" ]; then
  echo "web check: tavrik_local_services is not built (cmake --build --preset dev --target tavrik_local_services)." >&2
  exit 2
fi
command -v chromium >/dev/null || { echo "web check: chromium is missing (scripts/setup-web.sh)." >&2; exit 2; }
if [ ! -d "$here/node_modules/chrome-remote-interface" ]; then
  (cd "$here" && npm install --no-audit --no-fund --loglevel=error >/dev/null)
fi
mkdir -p "$out"
rm -f "$out"/*.png "$out"/summary.json
run="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$run" 2>/dev/null || true
}
trap cleanup EXIT

# ---- a certificate authority and a server certificate for 127.0.0.1, for this run only
umask 077
ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' >"$run/ext.cnf"
openssl req -x509 "${ec[@]}" -keyout "$run/ca.key" -out "$run/ca.pem" -days 2 \
  -subj "/CN=Tavrikon Browser Check CA" >/dev/null 2>&1
openssl req "${ec[@]}" -keyout "$run/server.key" -out "$run/server.csr" -subj "/CN=127.0.0.1" >/dev/null 2>&1
openssl x509 -req -in "$run/server.csr" -CA "$run/ca.pem" -CAkey "$run/ca.key" -CAcreateserial \
  -out "$run/server.pem" -days 2 -extfile "$run/ext.cnf" >/dev/null 2>&1
umask 022
# Chromium accepts this run's server key and no other untrusted one: the
# exception names the key's SPKI digest (it applies only with this profile).
spki="$(openssl x509 -in "$run/server.pem" -pubkey -noout | openssl pkey -pubin -outform der |
        openssl dgst -sha256 -binary | base64)"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }
wait_for_line() {  # file, text, seconds, pid
  local deadline=$((SECONDS + $3))
  while [ $SECONDS -lt $deadline ]; do
    grep -q "$2" "$1" 2>/dev/null && return 0
    kill -0 "$4" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

services_port="$(free_port)"
"$services" --port "$services_port" --db "$run/services.db" --tls-cert "$run/server.pem" --tls-key "$run/server.key" \
  --web-root "$app" >"$out/services.log" 2>&1 &
pids+=($!)
if ! wait_for_line "$out/services.log" "listening" 15 "${pids[-1]}"; then
  echo "web check: the local services did not start:" >&2
  cat "$out/services.log" >&2
  exit 1
fi
base="https://127.0.0.1:$services_port"

http_port="$(free_port)"
python3 -m http.server "$http_port" --bind 127.0.0.1 --directory "$web" >"$out/http.log" 2>&1 &
pids+=($!)
cdp_port="$(free_port)"
chromium --headless=new --no-sandbox --no-first-run --no-default-browser-check \
  --use-gl=angle --use-angle=swiftshader --enable-unsafe-swiftshader --ignore-gpu-blocklist \
  --autoplay-policy=no-user-gesture-required --window-size=1280,720 \
  --ignore-certificate-errors-spki-list="$spki" \
  --user-data-dir="$run/profile" --remote-debugging-address=127.0.0.1 --remote-debugging-port="$cdp_port" \
  about:blank >"$out/chromium.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  if curl -sf "http://127.0.0.1:$cdp_port/json/version" >/dev/null 2>&1 && \
     curl -sf --cacert "$run/ca.pem" "$base/tavrikon.html" >/dev/null 2>&1 && \
     curl -sf "http://127.0.0.1:$http_port/probe/websocket_probe.html" >/dev/null 2>&1; then
    break
  fi
  sleep 0.1
done
status=0
node "$here/browser_check.mjs" --url "$base/tavrikon.html" --base "$base" --db "$run/services.db" \
  --app "$app" --probe "http://127.0.0.1:$http_port/probe/websocket_probe.html" --cdp-port "$cdp_port" --out "$out" || status=$?

# ---- beside it, the desktop program's start and voyage-load moments on this
# machine, for comparison (figures only; skipped without a dev build or Xvfb)
desktop="$root/build/dev/app/tavrikon"
if [ -x "$desktop" ] && command -v xvfb-run >/dev/null 2>&1; then
  TAVRIK_USER_DIR="$run/desktop-user" ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy \
    timeout 20 xvfb-run -a -s "-screen 0 1280x720x24" "$desktop" --timing 2>&1 | grep '^timing:' >"$out/desktop-timing.txt" || true
  echo "web check: the desktop program's timing beside it: $out/desktop-timing.txt"
  grep -E 'shore menu drawn|first hunt frame' "$out/desktop-timing.txt" || true
fi
exit "$status"
