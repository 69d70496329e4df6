#!/bin/sh
# cmake --install puts the eight programs into PREFIX/bin and the manual
# pages into PREFIX/share/man; every page renders without a warning.
#   install_test.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
fail=0
for p in tarnedit tovenet courier stasher rozaduru quern crunch bsolink; do
  [ -x "$prefix/bin/$p" ] || { echo "missing program: bin/$p"; fail=1; }
done
extra=$(ls "$prefix/bin" | grep -v -x -e tarnedit -e tovenet -e courier -e stasher \
          -e rozaduru -e quern -e crunch -e bsolink || true)
[ -z "$extra" ] || { echo "installed beyond the programs: $extra"; fail=1; }
for p in tarnedit tovenet courier stasher rozaduru quern crunch bsolink; do
  [ -f "$prefix/share/man/man1/$p.1" ] || { echo "missing page: man1/$p.1"; fail=1; }
done
for f in tarn.ini event.ini stasher.ctl rozaduru.ctl courier.list linker.ctl bsolink.ctl; do
  [ -f "$prefix/share/man/man5/$f.5" ] || { echo "missing page: man5/$f.5"; fail=1; }
done
if command -v man > /dev/null 2>&1; then
  for page in "$prefix"/share/man/man*/*; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null || true)
    [ -z "$warnings" ] || { echo "$page: $warnings"; fail=1; }
  done
  MANPATH="$prefix/share/man" man -w tarnedit > /dev/null || { echo "man tarnedit not found"; fail=1; }
fi
exit $fail
