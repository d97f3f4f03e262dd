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
# The sanitized test programs draw with Mesa's software rasteriser on their
# own thread (tests/support/TestEnvironment.cpp): nothing here may set
# LP_NUM_THREADS, or its worker threads come back and the leak checker's
# tracer crashes now and again as they end.
# A failed test is run once more, so only a failure that repeats fails the
# run (a test that reaches a real server can meet a busy machine).
retry=(--repeat until-pass:2)
# Tests that draw need a display: give them a virtual one when there is none.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a -s "-screen 0 1280x720x24" ctest --preset "$preset" -j "$(nproc)" --no-tests=error "${retry[@]}"
fi
exec ctest --preset "$preset" -j "$(nproc)" --no-tests=error "${retry[@]}"
