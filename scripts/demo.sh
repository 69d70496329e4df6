#!/bin/sh
# Installs what the programs need, builds them (no tests, no benchmarks),
# prepares the demo installation in demo/ and starts tarnedit there. Leave it
# with Esc (or q) on the menu bar.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh build
cmake -S . -B build -G Ninja -DTARN_TESTS=OFF >/dev/null
cmake --build build --target tarnedit tovenet courier stasher rozaduru quern crunch
root=$(pwd)
mkdir -p demo/mail demo/files
for f in tarn.ini event.ini; do
  [ -f "demo/$f" ] || cp "share/demo/$f" "demo/$f"
done
cd demo && exec "$root/build/bin/tarnedit"
