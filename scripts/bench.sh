#!/bin/sh
# Builds the benchmarks (Release) in build-bench/ and runs them.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DTARN_BENCH=ON -DTARN_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench
echo "== gateway scale"
./build-bench/bin/gateway_scale "$(pwd)/build-bench/bin/tovenet"
echo "== bsolink scale"
./build-bench/bin/bsolink_scale "$(pwd)/build-bench/bin/bsolink"
echo "== what survives a crash costs (fsync, in a folder on the disk)"
./build-bench/bin/durability_cost "$(pwd)/build-bench/bin/tovenet" "$(pwd)/build-bench/bench/libnosync.so" "$(pwd)/build-bench"
echo "== crunch against gzip (whole processes)"
./bench/crunch_vs_gzip.sh "$(pwd)/build-bench/bin/crunch"
echo "== crunch codec in memory"
./build-bench/bin/crunch_bench --benchmark_min_time=0.05
echo "== nodelist databases"
./build-bench/bin/nodelist_bench
echo "== nodelist compile against crashlist (whole processes)"
./bench/nodelist_vs_crashlist.sh "$(pwd)/build-bench/bin/tarnedit"
echo "== the speed table: every row side by side (whole processes, ratios)"
python3 ./bench/speed_table.py "$(pwd)/build-bench/bin"
