#!/bin/sh
# Installs what is missing, builds, and runs every test.
#   scripts/test.sh              the normal build (RelWithDebInfo) in build/
#   scripts/test.sh --release    the Release build (-O3), in build-release/
#   scripts/test.sh --sanitize   AddressSanitizer and UBSan, in build-asan/
#   scripts/test.sh --ubsan      UBSan alone, in build-ubsan/: the tests that limit
#                                their address space run here, where ASan makes them skip
# With TARN_WERROR=ON in the environment, warnings fail the build.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
dir=build
flags=""
case "${1:-}" in
  "") ;;
  --release) dir=build-release; flags="-DCMAKE_BUILD_TYPE=Release" ;;
  --sanitize) dir=build-asan; flags="-DTARN_SANITIZE=ON" ;;
  --ubsan) dir=build-ubsan; flags="-DTARN_UBSAN=ON" ;;
  *) echo "usage: scripts/test.sh [--release | --sanitize | --ubsan]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja -DTARN_TESTS=ON -DTARN_WERROR="${TARN_WERROR:-OFF}" $flags >/dev/null
cmake --build "$dir"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
