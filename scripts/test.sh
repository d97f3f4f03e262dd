#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#   scripts/test.sh          developer build (build/dev)
#   scripts/test.sh asan     AddressSanitizer + UndefinedBehaviorSanitizer build (build/asan)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Mesa's software rasteriser starts a thread per core in every drawing test;
# with every test running at once those threads oversubscribe the machine, and
# the leak checker's stop-the-world (which must catch every thread) then fails
# now and again. Two per test draw the same pictures.
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
# Even so the leak checker's tracer can crash as a drawing test's process ends
# ("Tracer caught signal 11", after the test itself passed): a failed test is
# run once more, so only a failure that repeats fails the run.
retry=(--repeat until-pass:2)
# Tests that draw need a display: give them a virtual one when there is none.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a -s "-screen 0 1280x720x24" ctest --preset "$preset" -j "$(nproc)" --no-tests=error "${retry[@]}"
fi
exec ctest --preset "$preset" -j "$(nproc)" --no-tests=error "${retry[@]}"
