#!/bin/sh
# Installs what the programs need, builds them (no tests, no benchmarks),
# prepares the demo installation in demo/ and starts tarnedit there. Leave it
# with Esc (or q) on the menu bar.
#
#   scripts/demo.sh [FOLDER]     (default: demo/, kept between runs)
# TARN_BUILD names a build folder that already holds the programs (the test
# uses it); without it the programs are built in build/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/build-programs.sh"
build_programs tarnedit tovenet courier stasher rozaduru quern crunch bsolink
d=${1:-$root/demo}
mkdir -p "$d/mail" "$d/files"
d=$(cd "$d" && pwd)
for f in tarn.ini event.ini; do
  [ -f "$d/$f" ] || cp "$root/share/demo/$f" "$d/$f"
done
# The demo's tarn.ini names its folders with the drive letter C:, which
# stands for the demo folder: its paths stay short wherever the clone lives.
export TARN_DRIVE_C="$d"
rc=0
(cd "$d" && "$build/bin/tarnedit") || rc=$?
echo "In $d, C: stands for the demo folder: before running the mail programs there,"
echo "  export TARN_DRIVE_C='$d'"
exit $rc
