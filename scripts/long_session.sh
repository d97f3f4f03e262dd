#!/usr/bin/env bash
# The long session, run by hand (not in CI): the relay benchmark's rooms of
# four (eight by default) for a while, then a crew of four playing through the
# real room session (the crew end-to-end stack: local services, two room
# servers, four headless games). Each minute it prints the memory (RSS) and
# open files of the relay and of the services, which should stay flat after
# the warm-up; the benchmark reports messages lost and players dropped, the
# crew run that no member was dropped and that every profile banked its hunt.
#
#   scripts/long_session.sh [--relay-minutes N] [--crew-minutes N] [--rooms N]
#                                            (defaults 20, 10 and 8; 0 skips a part)
set -euo pipefail
cd "$(dirname "$0")/.."

relay_minutes=20
crew_minutes=10
rooms=8
while [ $# -gt 0 ]; do
  case "$1" in
    --relay-minutes) relay_minutes="${2:-}"; shift 2 ;;
    --crew-minutes) crew_minutes="${2:-}"; shift 2 ;;
    --rooms) rooms="${2:-}"; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "long_session: unknown option $1 (see --help)." >&2; exit 2 ;;
  esac
done
for v in "$relay_minutes" "$crew_minutes"; do
  if ! [[ "$v" =~ ^[0-9]{1,2}$ ]] || [ "$v" -gt 60 ]; then
    echo "long_session: minutes go from 0 to 60." >&2
    exit 2
  fi
done
if ! [[ "$rooms" =~ ^[0-9]{1,2}$ ]] || [ "$rooms" -lt 1 ] || [ "$rooms" -gt 64 ]; then
  echo "long_session: --rooms takes 1 to 64." >&2
  exit 2
fi

build=build/dev
cmake --build --preset dev -j 8 --target bench_room_relay test_e2e tavrik_local_services tavrik_server \
  tavrik_crew_client tavrik_resources

# "<RSS> kB, <n> open files" of a process.
figures() {
  local rss fds
  rss="$(sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$1/status" 2>/dev/null)"
  fds="$(find "/proc/$1/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)"
  echo "${rss:-?} kB, $fds open files"
}

if [ "$relay_minutes" -gt 0 ]; then
  echo "long_session: the relay benchmark, $rooms rooms of four for $relay_minutes min"
  log="$(mktemp)"
  ALSOFT_DRIVERS=null "$build/bench/bench_room_relay" --seconds $((relay_minutes * 60)) --rooms "$rooms" >"$log" 2>&1 &
  bench=$!
  minute=0
  while kill -0 "$bench" 2>/dev/null; do
    for _ in $(seq 1 60); do
      kill -0 "$bench" 2>/dev/null || break
      sleep 1
    done
    kill -0 "$bench" 2>/dev/null || break
    minute=$((minute + 1))
    # The benchmark's own children: the relay and the services (and the raw echo).
    for child in $(ps --ppid "$bench" -o pid= 2>/dev/null); do
      args="$(tr '\0' ' ' <"/proc/$child/cmdline" 2>/dev/null || true)"
      case "$args" in
        *--relay-child*) echo "  minute $minute  relay     $(figures "$child")" ;;
        *tavrik_local_services*) echo "  minute $minute  services  $(figures "$child")" ;;
      esac
    done
  done
  code=0
  wait "$bench" || code=$?
  grep -E "lost|dropped|RSS|latency|per core" "$log" || true
  rm -f "$log"
  [ "$code" = 0 ] || { echo "long_session: the relay benchmark ended with $code." >&2; exit 1; }
fi

if [ "$crew_minutes" -gt 0 ]; then
  echo "long_session: a crew of four through the room session for $crew_minutes min"
  TAVRIK_LONG_SESSION_MINUTES="$crew_minutes" ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy \
    "$build/tests/test_e2e" --gtest_also_run_disabled_tests --gtest_filter='CrewLongSession.*'
fi
