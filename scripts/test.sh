#!/bin/sh
# Installs what is missing, builds, and runs every test.
#   scripts/test.sh              the normal build in build/
#   scripts/test.sh --sanitize   AddressSanitizer and UBSan, in build-asan/
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
dir=build
flags=""
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  flags="-DTARN_SANITIZE=ON"
fi
cmake -S . -B "$dir" -G Ninja -DTARN_TESTS=ON $flags >/dev/null
cmake --build "$dir"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
