#!/usr/bin/env bash
# The browser build end to end in headless Chromium on the software renderer,
# served the way players get it: by the local website services over HTTPS on
# the API's own origin, from the folder of shipped files only. The page loads
# to the shore menu, signing in at /login links the game's account, Enter
# presses DIVE IN, the shark swims, a graphics choice and the autosave survive
# a reload, the page transport carries a cloud upload, a stand-in gamepad
# dives, steers, pauses and resumes, the lobby overlay creates a room that the
# page joins over wss through the services' front on a relay room server
# started here (which admits the browser member), a native ENet member (a
# headless copy of the game) joins it by its code and both see each other,
# and the console stays free of errors; then the engine's browser WebSocket
# client talks to a loopback echo server. Before the browser starts, the
# services are asked for the build folder's leftovers, which they must not
# serve.
#   tests/web/run.sh [WEB_BUILD]   WEB_BUILD defaults to build/web (its site/
#                                  folder is served by the services, probe/ by
#                                  a plain static server)
# The services binary is $TAVRIK_SERVICES_BIN, or the first built one of
# build/dev and build/asan; the relay room server ($TAVRIK_SERVER_BIN) and the
# native room member, a headless copy of the game ($TAVRIK_CREW_CLIENT_BIN),
# come from the same build by default. The services listen on the website
# port that build names (a room server talks to no other). Screenshots, logs
# and a summary (summary.json) go to $TAVRIK_WEB_OUT (default build/web/check).
# A certificate authority, the services' database, the room server's secret,
# the native member's user folder and the browser profile are made for the run in a temporary folder and removed with everything this
# script started. When a dev build of the desktop program is there, its
# --timing figures are written beside the summary (desktop-timing.txt) for
# comparison.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
web="${1:-$root/build/web}"
site="$web/site"
app="$web/app"
out="${TAVRIK_WEB_OUT:-$root/build/web/check}"
for page in site/tavrikon.html probe/websocket_probe.html; do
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
# The room server and the native room member come from the same build.
native="$(dirname "$(dirname "$services")")"
room_server="${TAVRIK_SERVER_BIN:-$native/app/tavrik_server}"
crew_client="${TAVRIK_CREW_CLIENT_BIN:-$native/tools/tavrik_crew_client}"
for bin in "$room_server" "$crew_client"; do
  if [ ! -x "$bin" ]; then
    echo "web check: $bin is not built (cmake --build --preset <preset> --target tavrik_server tavrik_crew_client)." >&2
    exit 2
  fi
done
# A room server talks only to the website its build names, so the services
# listen on that build's local website port (and the page is served there).
cache="$native/CMakeCache.txt"
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$cache" 2>/dev/null | head -n 1; }
environment="$(cache_value TAVRIK_ENVIRONMENT)"
website="$(cache_value TAVRIK_WEBSITE_BASE)"
website="${website%/}"
if ! [[ "$website" =~ ^https://127\.0\.0\.1:([0-9]+)$ ]] || [ -z "$environment" ]; then
  echo "web check: $room_server talks to ${website:-an unknown website}, not to local services on 127.0.0.1." >&2
  exit 2
fi
services_port="${BASH_REMATCH[1]}"
command -v chromium >/dev/null || { echo "web check: chromium is missing (scripts/setup-web.sh)." >&2; exit 2; }
if [ ! -d "$here/node_modules/chrome-remote-interface" ]; then
  (cd "$here" && npm install --no-audit --no-fund --loglevel=error >/dev/null)
fi
mkdir -p "$out"
rm -f "$out"/*.png "$out"/summary.json
run="$(mktemp -d)"
pids=()
stop_started() {
  # The native room member is started by the check itself, which records it.
  # (only while that id is still the member's: the check may have ended it)
  if [ -s "$run/native-member.pid" ]; then
    member="$(cat "$run/native-member.pid")"
    if grep -qa tavrik_crew_client "/proc/$member/cmdline" 2>/dev/null; then pids+=("$member"); fi
  fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
cleanup() {
  stop_started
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

# The services, with one registered room server whose plain WebSocket
# listener they front over wss:// for the page.
ws_port="$(free_port)"
room_udp="$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')"
room_web="$(free_port)"
room_id="web-check-1"
umask 077
openssl rand -base64 48 | tr -d '\n' >"$run/$room_id.secret"
umask 022
# The port is fixed by the build; another run (the crew test, say) may hold
# it for a while, so a start that finds it taken is tried again.
started=0
port_wait_from=$SECONDS
for attempt in $(seq 1 30); do
  "$services" --port "$services_port" --db "$run/services.db" --tls-cert "$run/server.pem" --tls-key "$run/server.key" \
    --web-root "$site" --ws-port "$ws_port" --server "$room_id" --secret-file "$run/$room_id.secret" \
    --web-port "$room_web" >"$out/services.log" 2>&1 &
  services_pid=$!
  if wait_for_line "$out/services.log" "listening" 15 "$services_pid"; then
    pids+=("$services_pid")
    started=1
    break
  fi
  kill "$services_pid" 2>/dev/null || true
  wait "$services_pid" 2>/dev/null || true
  if [ "$attempt" = 1 ]; then echo "web check: port $services_port is taken; waiting for it (up to 150 s)" >&2; fi
  sleep 5
done
port_wait=$((SECONDS - port_wait_from))
if [ "$started" != 1 ]; then
  echo "web check: the local services did not start:" >&2
  cat "$out/services.log" >&2
  exit 1
fi
base="https://127.0.0.1:$services_port"
env GAME_SERVER_ENVIRONMENT="$environment" GAME_SERVER_PORT="$room_udp" GAME_SERVER_WEB_PORT="$room_web" \
  GAME_SERVER_WEBSOCKET_BIND=127.0.0.1 GAME_SERVER_API_BASE_URL="$base" \
  GAME_REALTIME_SERVER_AUTH_SECRET_FILE="$run/$room_id.secret" GAME_SERVER_ID="$room_id" \
  GAME_SERVER_REGION=local GAME_SERVER_PUBLIC_ENDPOINT="enet://127.0.0.1:$room_udp" \
  GAME_SERVER_CA_BUNDLE="$run/ca.pem" GAME_SERVER_DRAIN_FILE="$run/$room_id.drain" \
  "$room_server" >"$out/room-server.log" 2>&1 &
pids+=($!)
if ! wait_for_line "$out/room-server.log" "heartbeat_ok" 20 "${pids[-1]}"; then
  echo "web check: the room server did not come online:" >&2
  cat "$out/room-server.log" >&2
  exit 1
fi

# ---- the services serve what ships and nothing of the build folder beside it
status=0
served() {  # path -> HTTP status of a GET, the path sent as it is
  curl -s -o /dev/null -w '%{http_code}' --path-as-is --cacert "$run/ca.pem" "$base$1" || true
}
site_check() {  # expected status, path, what
  local got
  got="$(served "$2")"
  if [ "$got" = "$1" ]; then
    echo "ok   $3 ($2: $got)"
  else
    echo "FAIL $3 ($2: $got, not $1)"
    status=1
  fi
}
expected="index.html orvane_page_requests.js tavrikon.data tavrikon.html tavrikon.js tavrikon.wasm"
listed="$(cd "$site" && find . -mindepth 1 -printf '%P\n' | sort | tr '\n' ' ' | sed 's/ $//')"
if [ "$listed" = "$expected" ]; then
  echo "ok   the site folder holds the shipped files only ($listed)"
else
  echo "FAIL the site folder holds the shipped files only ($listed, not $expected)"
  status=1
fi
for name in $expected; do site_check 200 "/$name" "a shipped file is served"; done
site_check 200 "/" "the site's root is the page"
for leftover in "$app"/cmake_install.cmake "$app"/*.a "$(find "$app" -name '*.o' -print -quit)"; do
  [ -f "$leftover" ] || continue
  rel="${leftover#"$app"/}"
  site_check 404 "/$rel" "a build leftover is not served"
  site_check 400 "/../app/$rel" "a path out of the site is refused"
done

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
node "$here/browser_check.mjs" --url "$base/tavrikon.html" --base "$base" --db "$run/services.db" \
  --app "$site" --room-server "$room_id" --crew-client "$crew_client" --services-bin "$services" --ca "$run/ca.pem" \
  --run "$run" --probe "http://127.0.0.1:$http_port/probe/websocket_probe.html" --cdp-port "$cdp_port" --out "$out" || status=$?

echo "web check: ${SECONDS} s so far, ${port_wait} s of them starting the services (waiting for port $services_port)"

# ---- beside it, the desktop program's start and voyage-load moments on this
# machine, for comparison (figures only; skipped without a dev build or Xvfb),
# with the services stopped as before they started (the desktop build talks
# to the same website port)
stop_started
desktop="$root/build/dev/app/tavrikon"
if [ -x "$desktop" ] && command -v xvfb-run >/dev/null 2>&1; then
  TAVRIK_USER_DIR="$run/desktop-user" ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy \
    timeout 20 xvfb-run -a -s "-screen 0 1280x720x24" "$desktop" --timing 2>&1 | grep '^timing:' >"$out/desktop-timing.txt" || true
  echo "web check: the desktop program's timing beside it: $out/desktop-timing.txt"
  grep -E 'shore menu drawn|first hunt frame' "$out/desktop-timing.txt" || true
fi
exit "$status"
