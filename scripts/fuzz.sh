#!/bin/bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs every one of
# them for the given number of seconds (default 120), as many at once as
# there are processors. Prints, per target, its executions, the coverage it
# ended with and the time it got. Fails on any crash, hang (an input taking
# over 20 s), leak, out-of-memory or sanitizer report; what failed is kept in
# build-fuzz/artifacts/<target>/ and the log in build-fuzz/logs/<target>.log.
# Inputs that took over 10 s (on a machine busy with every target at once)
# are kept there too and named, but fail nothing.
#   scripts/fuzz.sh [seconds]       every target, that long each
#   FUZZ_TARGETS="ini keys" ...     only these
#   FUZZ_JOBS=n                     targets run at once (default and at most:
#                                   the number of processors)
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
each=${1:-120}
cpus=$(nproc)
jobs=${FUZZ_JOBS:-$cpus}
[ "$jobs" -gt "$cpus" ] && jobs=$cpus
[ "$jobs" -lt 1 ] && jobs=1
# Absolute paths: the targets change their directory while they run.
dir=$(pwd)/build-fuzz
# With TARN_WERROR=ON in the environment (CI), warnings fail the build.
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DTARN_FUZZ=ON -DTARN_TESTS=OFF \
  -DTARN_WERROR="${TARN_WERROR:-OFF}" >/dev/null
cmake --build "$dir"

targets=${FUZZ_TARGETS:-$(cat "$dir/fuzz/targets.txt")}
count=$(echo $targets | wc -w)
[ "$count" -lt "$jobs" ] && jobs=$count
rounds=$(( (count + jobs - 1) / jobs ))
echo "fuzzing $count targets, $each s each, $jobs at a time (about $((rounds * each)) s)"

run_one() {
  t=$1
  work="$dir/corpus/$t"
  art="$dir/artifacts/$t"
  mkdir -p "$work" "$art" "$dir/logs"
  rm -f "$art"/*
  dict=""
  [ -f "fuzz/$t.dict" ] && dict="-dict=$(pwd)/fuzz/$t.dict"
  seeds=""
  [ -d "fuzz/corpus/$t" ] && seeds="$(pwd)/fuzz/corpus/$t"
  # A target's own flags (a larger -max_len), after the common ones.
  opts=""
  [ -f "fuzz/$t.options" ] && opts=$(cat "fuzz/$t.options")
  # New inputs go to the work corpus; the seeds in the repository stay.
  status=0
  start=$(date +%s)
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$dir/fuzz/${t}_fuzz" -max_total_time="$each" -timeout=20 -rss_limit_mb=2048 \
      -max_len=8192 -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$art/" \
      $opts $dict "$work" $seeds >"$dir/logs/$t.log" 2>&1 || status=$?
  took=$(( $(date +%s) - start ))
  log="$dir/logs/$t.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  # The coverage of the last status line: edges (cov) and features (ft).
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
  found=$(ls "$art" | grep -v '^slow-unit-' | tr '\n' ' ' || true)
  slow=$(ls "$art" | grep -c '^slow-unit-' || true)
  if [ "$status" -ne 0 ] || [ -n "$found" ]; then
    echo "FAIL $t (exit $status) after $took s: ${found}see $log"
    return 1
  fi
  note=""
  [ "$slow" -gt 0 ] && note="  ($slow slow input(s) in $art)"
  printf 'ok   %-18s %10s runs  %-22s %5s s%s\n' "$t" "${runs:-?}" "${cov:-cov: ?}" "$took" "$note"
}

failed=0
running=0
for t in $targets; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
