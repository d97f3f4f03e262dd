#!/usr/bin/env bash
# Starts a local online stack for crew play: the local website services (also
# the browsers' wss:// front of the rooms) and one or more room servers, all on
# loopback, and stops them all on Ctrl-C.
#
#   scripts/online.sh [--servers N]          start (N room servers, default 1)
#   scripts/online.sh --approve CODE [--account N] [--name NAME]
#                                            approve a game's link code
#
# Its certificates, secrets and database are made on first use under
# build/dev/online-local (private keys and secrets readable by the owner only)
# and kept for the next start, so linked accounts stay linked. Nothing secret
# is printed. It supervises the room servers: one that ends (a drain, failed
# heartbeats, a crash) is started again after a short pause; one that fails
# its start-up checks again and again waits twice as long each time (up to a
# minute) before the next try.
#
# For tests: TAVRIK_ONLINE_BUILD names a build folder to run as it is built
# (nothing is built), TAVRIK_ONLINE_STATE the folder of the state, and
# TAVRIK_ONLINE_RESTART_PAUSE the pause in seconds before a restart (2).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

servers=1
approve=""
account=1
name=""
while [ $# -gt 0 ]; do
  case "$1" in
    --servers) servers="${2:-}"; shift 2 ;;
    --approve) approve="${2:-}"; shift 2 ;;
    --account) account="${2:-}"; shift 2 ;;
    --name) name="${2:-}"; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "online: unknown option $1 (see --help)." >&2; exit 2 ;;
  esac
done
if ! [[ "$servers" =~ ^[1-8]$ ]]; then
  echo "online: --servers takes a number from 1 to 8." >&2
  exit 2
fi

build="${TAVRIK_ONLINE_BUILD:-$root/build/dev}"
state="${TAVRIK_ONLINE_STATE:-$build/online-local}"
services_bin="$build/services/tavrik_local_services"
server_bin="$build/app/tavrik_server"

# ---- approving a link code: the one-shot administration of the same database
if [ -n "$approve" ]; then
  if ! [[ "$approve" =~ ^[A-Za-z0-9-]{1,32}$ ]] || ! [[ "$account" =~ ^[1-9][0-9]{0,14}$ ]]; then
    echo "online: --approve takes the game's link code and --account a positive number." >&2
    exit 2
  fi
  if [ ! -x "$services_bin" ] || [ ! -f "$state/services.db" ]; then
    echo "online: start the stack first (scripts/online.sh)." >&2
    exit 1
  fi
  args=(--db "$state/services.db" --approve-pairing "$approve" --account-id "$account")
  [ -n "$name" ] && args+=(--display-name "$name")
  exec "$services_bin" "${args[@]}"
fi

# ---- build what is missing
if [ -z "${TAVRIK_ONLINE_BUILD:-}" ]; then
  bash scripts/setup.sh
  cmake --preset dev >/dev/null
  cmake --build --preset dev -j "$(nproc)" --target tavrik_local_services tavrik_server tavrikon tavrik_resources
fi

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" | head -n 1; }
base="$(cache_value TAVRIK_WEBSITE_BASE)"
base="${base%/}"
environment="$(cache_value TAVRIK_ENVIRONMENT)"
if ! [[ "$base" =~ ^https://127\.0\.0\.1:([0-9]+)$ ]]; then
  echo "online: this build talks to $base, not to local services on 127.0.0.1." >&2
  echo "        Configure it with -DTAVRIK_WEBSITE_BASE=https://127.0.0.1:8787 to play online locally." >&2
  exit 1
fi
port="${BASH_REMATCH[1]}"

# ---- certificates and secrets, made once
umask 077
mkdir -p "$state/logs"
chmod 700 "$state"
if [ ! -s "$state/ca.pem" ] || [ ! -s "$state/server.pem" ] || [ ! -s "$state/server.key" ]; then
  echo "online: making a certificate authority for 127.0.0.1 in $state"
  ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' >"$state/ext.cnf"
  openssl req -x509 "${ec[@]}" -keyout "$state/ca.key" -out "$state/ca.pem" -days 825 \
    -subj "/CN=Tavrikon Local Services CA" >/dev/null 2>&1
  openssl req "${ec[@]}" -keyout "$state/server.key" -out "$state/server.csr" -subj "/CN=127.0.0.1" >/dev/null 2>&1
  openssl x509 -req -in "$state/server.csr" -CA "$state/ca.pem" -CAkey "$state/ca.key" -CAcreateserial \
    -out "$state/server.pem" -days 825 -extfile "$state/ext.cnf" >/dev/null 2>&1
  rm -f "$state/server.csr" "$state/ext.cnf"
fi
chmod 600 "$state/ca.key" "$state/server.key"
chmod 644 "$state/ca.pem" "$state/server.pem"
for i in $(seq 1 "$servers"); do
  secret="$state/local-$i.secret"
  if [ ! -s "$secret" ]; then
    # 48 random bytes as 64 base64 characters: above the 48-character minimum.
    openssl rand -base64 48 | tr -d '\n' >"$secret"
  fi
  chmod 600 "$secret"
done

# ---- start, and stop everything this script started on Ctrl-C
pids=()
server_pids=()
stopped=0
stop_all() {
  trap - INT TERM EXIT
  [ "$stopped" = 1 ] && return 0
  stopped=1
  local all=("${pids[@]}" "${server_pids[@]}")
  for pid in "${all[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${all[@]}"; do wait "$pid" 2>/dev/null || true; done
  echo
  echo "online: stopped."
}
trap 'stop_all; exit 130' INT TERM
trap stop_all EXIT

wait_for_line() {  # file, text, seconds, pid
  local deadline=$((SECONDS + $3))
  while [ $SECONDS -lt $deadline ]; do
    grep -q "$2" "$1" 2>/dev/null && return 0
    kill -0 "$4" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# The services are also the browsers' wss:// front of the room servers, on
# the next port, with the same certificate.
ws_port=$((port + 1))
services_args=(--port "$port" --db "$state/services.db" --tls-cert "$state/server.pem" --tls-key "$state/server.key"
  --ws-port "$ws_port")
for i in $(seq 1 "$servers"); do
  services_args+=(--server "local-$i" --secret-file "$state/local-$i.secret" --web-port $((27114 + i)))
done
# Each process runs in a session of its own, so that Ctrl-C reaches only this
# script, which then stops them in order.
setsid "$services_bin" "${services_args[@]}" >"$state/logs/services.log" 2>&1 &
pids+=($!)
if ! wait_for_line "$state/logs/services.log" "listening" 15 "${pids[0]}"; then
  echo "online: the local services did not start (are ports $port and $ws_port in use?):" >&2
  cat "$state/logs/services.log" >&2
  exit 1
fi
echo "online: website services   $base   (log: $state/logs/services.log)"
echo "online: browser room front wss://127.0.0.1:$ws_port/tavrik/ws/<server id>"

# Room server i: started with its environment in a session of its own; its
# pid goes to server_pids[i].
start_server() {
  local i=$1 udp=$((27014 + $1)) web=$((27114 + $1))
  rm -f "$state/local-$i.drain"
  setsid env GAME_SERVER_ENVIRONMENT="$environment" GAME_SERVER_PORT="$udp" GAME_SERVER_WEB_PORT="$web" \
    GAME_SERVER_WEBSOCKET_BIND=127.0.0.1 GAME_SERVER_API_BASE_URL="$base" \
    GAME_REALTIME_SERVER_AUTH_SECRET_FILE="$state/local-$i.secret" GAME_SERVER_ID="local-$i" \
    GAME_SERVER_REGION=local GAME_SERVER_PUBLIC_ENDPOINT="enet://127.0.0.1:$udp" \
    GAME_SERVER_CA_BUNDLE="$state/ca.pem" GAME_SERVER_DRAIN_FILE="$state/local-$i.drain" \
    "$server_bin" >>"$state/logs/local-$i.log" 2>&1 &
  server_pids[i]=$!
}
for i in $(seq 1 "$servers"); do
  : >"$state/logs/local-$i.log"
  start_server "$i"
  if ! wait_for_line "$state/logs/local-$i.log" "heartbeat_ok" 20 "${server_pids[i]}"; then
    echo "online: room server local-$i did not come online (are UDP $((27014 + i)) and TCP $((27114 + i)) free?):" >&2
    cat "$state/logs/local-$i.log" >&2
    exit 1
  fi
  echo "online: room server local-$i   ENet UDP 127.0.0.1:$((27014 + i)), WebSocket 127.0.0.1:$((27114 + i))" \
    "(browsers: wss://127.0.0.1:$ws_port/tavrik/ws/local-$i)   (log: $state/logs/local-$i.log)"
done

cat <<EOF

Play against it (each copy of the game with its own user folder is its own player):
  TAVRIK_WEBSITE_CA_FILE=$state/ca.pem scripts/play.sh
  TAVRIK_WEBSITE_CA_FILE=$state/ca.pem TAVRIK_USER_DIR=/tmp/tavrik-player-2 build/dev/app/tavrikon
In the game open Online, choose Link account, then approve the link code it shows:
  scripts/online.sh --approve <LINK-CODE> --account <any number> [--name <display name>]
(or open $base/account/pair?code=<LINK-CODE> in a browser that trusts $state/ca.pem).
Play in a browser that trusts $state/ca.pem (the web build, served by the services):
  $base/   (sign in at $base/login; rooms connect through wss://127.0.0.1:$ws_port)
Drain room server N: touch $state/local-N.drain
Press Ctrl-C to stop everything.
EOF

# Runs until Ctrl-C, or until the services end by themselves. This script
# is the room servers' supervisor: a room server that ends (0 after a drain,
# 78 after failed registry heartbeats, anything else after a crash) has its
# drain file removed and is started again after a short pause, so new rooms
# find a server again within a few seconds. One that fails a start-up check
# (exit code 2: its settings, secret, CA bundle or ports) will most likely
# fail the same way until someone mends it, so each failure in a row doubles
# the pause, up to a minute; a server that started and ended otherwise is
# back to the short pause. The loop does not sleep through a pause, so
# Ctrl-C, the other servers and the services are still watched.
services_pid="${pids[0]}"
restart_pause="${TAVRIK_ONLINE_RESTART_PAUSE:-2}"
max_pause=60
declare -a pause_of due
for i in $(seq 1 "$servers"); do pause_of[i]=$restart_pause; due[i]=0; done
while :; do
  if ! kill -0 "$services_pid" 2>/dev/null; then
    echo "online: the website services ended by themselves; see $state/logs/services.log." >&2
    exit 1
  fi
  for i in $(seq 1 "$servers"); do
    if [ "${due[i]}" -gt 0 ]; then
      [ $SECONDS -lt "${due[i]}" ] && continue
      due[i]=0
      start_server "$i"
      echo "online: room server local-$i started again (log: $state/logs/local-$i.log)." >&2
      continue
    fi
    pid="${server_pids[i]}"
    kill -0 "$pid" 2>/dev/null && continue
    code=0
    wait "$pid" 2>/dev/null || code=$?
    case "$code" in
      0) why="after a drain" ;;
      2) why="it failed a start-up check; see its log" ;;
      78) why="the website did not answer its heartbeats" ;;
      *) why="it crashed" ;;
    esac
    if [ "$code" = 2 ]; then
      pause=${pause_of[i]}
      next=$((pause * 2))
      pause_of[i]=$((next > max_pause ? max_pause : next))
    else
      pause=$restart_pause
      pause_of[i]=$restart_pause
    fi
    echo "online: room server local-$i ended (exit code $code: $why); starting it again in ${pause} s." >&2
    due[i]=$((SECONDS + pause))
  done
  sleep 1
done
