#!/bin/sh
# Builds the expander's libFuzzer target with clang and runs it for a bounded
# time (seconds, default 60), seeded with small compressed files.
set -eu
cd "$(dirname "$0")/.."
secs=${1:-60}
mkdir -p build-fuzz/corpus
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Icrunch crunch/fuzz/expand_fuzz.cpp crunch/codec.cpp crunch/huffman.cpp -o build-fuzz/expand_fuzz
# Seeds: each method on a small text.
printf 'the quick brown fox jumps over the lazy dog, the quick brown fox\n' > build-fuzz/seed.txt
if [ -x build/bin/crunch ]; then
  for c in E EF ED ES ES4; do build/bin/crunch $c build-fuzz/seed.txt build-fuzz/corpus/seed.$c; done
fi
./build-fuzz/expand_fuzz -max_total_time="$secs" -max_len=4096 -rss_limit_mb=1024 build-fuzz/corpus
