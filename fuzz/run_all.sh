#!/usr/bin/env bash
# Builds the fuzz preset and runs every harness (or the ones named) for a
# fixed time on its seed corpus and dictionary.
#   fuzz/run_all.sh [seconds per harness] [harness ...]
# FUZZ_PARALLEL=2 runs two harnesses at a time; FUZZ_BUILD_JOBS sets the
# build's jobs (default 2). Inputs found along the way go to
# build/fuzz/corpus/<harness>/ (the seeds in fuzz/corpus are only read);
# crashes, leaks and inputs slower than 1 s go to build/fuzz/findings/<harness>/.
# Exits non-zero when any harness found something.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
[ $# -gt 0 ] && shift
parallel="${FUZZ_PARALLEL:-1}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-2}" --target tavrik_fuzzers

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do n="$(basename "$f" .cpp)"; names+=("${n%_fuzz}"); done
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_one() {
  local n="$1"
  local work="build/fuzz/corpus/$n" findings="build/fuzz/findings/$n" log="build/fuzz/logs/$n.log"
  mkdir -p "$work" "$findings" "$(dirname "$log")"
  local args=(-max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 -print_final_stats=1
              -artifact_prefix="$findings/")
  [ -f "fuzz/dict/$n.dict" ] && args+=(-dict="fuzz/dict/$n.dict")
  local status=0
  local seeds=(); [ -d "fuzz/corpus/$n" ] && seeds=("fuzz/corpus/$n")
  "build/fuzz/fuzz/fuzz_$n" "${args[@]}" "$work" "${seeds[@]}" >"$log" 2>&1 || status=$?
  local last execs rate
  last="$(grep -E '^#[0-9]+' "$log" | tail -1 || true)"
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
  printf '%-22s %s  execs %s  exec/s %s  %s\n' "$n" "$([ $status -eq 0 ] && echo ok || echo FOUND)" \
    "${execs:-?}" "${rate:-?}" "$(echo "$last" | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)"
  if [ $status -ne 0 ]; then
    grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -5 | sed 's/^/    /'
    return 1
  fi
}

failed=0
pids=()
for n in "${names[@]}"; do
  if [ ! -x "build/fuzz/fuzz/fuzz_$n" ]; then echo "no harness named $n" >&2; failed=1; continue; fi
  run_one "$n" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$parallel" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || failed=1; done
exit $failed
