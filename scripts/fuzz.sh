#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each of them
# for its share of a time budget (seconds, default 120), a few at once.
# Fails on any crash, hang, leak, out-of-memory or sanitizer report; what
# failed is kept in build-fuzz/artifacts/<target>/ and the log in
# build-fuzz/logs/<target>.log.
#   scripts/fuzz.sh [seconds]       every target
#   FUZZ_TARGETS="ini keys" ...     only these
#   FUZZ_JOBS=n                     targets run at once (default 4, at most
#                                   the number of processors)
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
budget=${1:-120}
jobs=${FUZZ_JOBS:-4}
cpus=$(nproc)
[ "$jobs" -gt "$cpus" ] && jobs=$cpus
# Absolute paths: the targets change their directory while they run.
dir=$(pwd)/build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DTARN_FUZZ=ON -DTARN_TESTS=OFF >/dev/null
cmake --build "$dir"

targets=${FUZZ_TARGETS:-$(cat "$dir/fuzz/targets.txt")}
count=$(echo $targets | wc -w)
[ "$count" -lt "$jobs" ] && jobs=$count
# The targets run in rounds of $jobs; each round gets its share of the budget.
rounds=$(( (count + jobs - 1) / jobs ))
each=$((budget / rounds))
[ "$each" -lt 1 ] && each=1
echo "fuzzing $count targets, $each s each, $jobs at a time"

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
  # New inputs go to the work corpus; the seeds in the repository stay.
  status=0
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$dir/fuzz/${t}_fuzz" -max_total_time="$each" -timeout=10 -rss_limit_mb=2048 \
      -max_len=8192 -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$art/" \
      $dict "$work" $seeds >"$dir/logs/$t.log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/logs/$t.log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/logs/$t.log")
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$art")" ]; then
    echo "FAIL $t (exit $status): $(ls "$art" | tr '\n' ' ')see $dir/logs/$t.log"
    return 1
  fi
  echo "ok   $t: ${runs:-?} runs in $each s, ${rate:-?}/s"
}

failed=0
set -- $targets
while [ $# -gt 0 ]; do
  pids=""
  n=0
  while [ $# -gt 0 ] && [ "$n" -lt "$jobs" ]; do
    run_one "$1" &
    pids="$pids $!"
    n=$((n + 1))
    shift
  done
  for p in $pids; do wait "$p" || failed=1; done
done
exit $failed
