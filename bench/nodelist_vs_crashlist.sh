#!/bin/sh
# The FidoNet nodelist compile, whole process against whole process: a
# scripted tarnedit (Nodelist / Compile Secondary, keys from a pipe) against
# crashlist (Debian's crashmail) on the same 10 MB nodelist, alternating
# runs in one session.
#   bench/nodelist_vs_crashlist.sh TARNEDIT [RUNS]
# The list is made from the real zone 1-4 list by renumbered copies; the
# benchmark skips when ../shared/data is absent.
set -eu
TARNEDIT=$(realpath "$1")
RUNS=${2:-7}
here=$(cd "$(dirname "$0")" && pwd)
src=${TARN_NODELIST:-$here/../../shared/data/nodelists/fidonet-z2-2014-122.txt}
if [ ! -r "$src" ]; then
  echo "no nodelist at $src: skipped"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Copies of the list with the zone numbers moved on by 10 per copy, to
# 10 000 000 bytes; a Ctrl-Z line is left out so the copies go on past it.
awk -v limit=10000000 '
  { lines[n++] = $0 }
  END {
    written = 0
    for (copy = 0; written < limit; copy++)
      for (i = 0; i < n; i++) {
        line = lines[i]
        if (substr(line, 1, 1) == "\032") continue
        if (substr(line, 1, 5) == "Zone,") {
          rest = substr(line, 6); c = index(rest, ",")
          line = "Zone," (substr(rest, 1, c - 1) + 10 * copy) substr(rest, c)
        }
        print line
        written += length(line) + 1
      }
  }' "$src" > NODELIST.001
echo "NODELIST.001" > cmnodelist.prefs
size=$(stat -c %s NODELIST.001)

now_ns() { date +%s%N; }
# One scripted compile: n c opens the prompt, the name and Enter compile,
# the end of the keys closes the picture and leaves the program.
tarnedit_once() {
  printf 'ncNODELIST.001\r' | "$TARNEDIT" > /dev/null 2>&1
}
crashlist_once() { crashlist . > /dev/null 2>&1; }

have_crashlist=1
command -v crashlist > /dev/null 2>&1 || have_crashlist=0

tarnedit_once  # warms the page cache for both
[ -s rezevavo.dat ] || { echo "tarnedit wrote no rezevavo.dat"; exit 1; }
records=$(( $(stat -c %s rezevavo.dat) / 48 ))

ours=""; theirs=""
i=0
while [ $i -lt "$RUNS" ]; do
  t0=$(now_ns); tarnedit_once; t1=$(now_ns)
  ours="$ours $(( (t1 - t0) / 1000 ))"
  if [ $have_crashlist = 1 ]; then
    t0=$(now_ns); crashlist_once; t1=$(now_ns)
    theirs="$theirs $(( (t1 - t0) / 1000 ))"
  fi
  i=$((i + 1))
done

# min, median and max of a list of microseconds, in seconds.
stats() {
  echo "$1" | tr ' ' '\n' | grep . | sort -n | awk '
    { v[NR] = $1 }
    END { printf "min %.3f s, median %.3f s, max %.3f s", v[1] / 1e6, v[int((NR + 1) / 2)] / 1e6, v[NR] / 1e6 }'
}
median() { echo "$1" | tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf 'nodelist of %s bytes, %s records, %s runs each\n' "$size" "$records" "$RUNS"
printf 'tarnedit compile (whole process): %s\n' "$(stats "$ours")"
if [ $have_crashlist = 1 ]; then
  printf 'crashlist (whole process):        %s\n' "$(stats "$theirs")"
  awk -v a="$(median "$ours")" -v b="$(median "$theirs")" \
    'BEGIN { printf "tarnedit takes %.2f of crashlist'"'"'s time (median against median)\n", a / b }'
else
  echo "crashlist is not installed: no comparison"
fi
