#!/bin/sh
# crunch against gzip on the standard corpus, whole processes as a user runs
# them, in one run: sizes, and the speeds of each command relative to
# gzip -6 (compression) and gunzip (expansion). Skips when the corpus is
# absent.
#   bench/crunch_vs_gzip.sh <crunch> [corpus folder]
set -eu
CRUNCH=$1
CORPUS=${2:-$(dirname "$0")/../../shared/data/corpus}
[ -d "$CORPUS" ] || { echo "no corpus at $CORPUS: skipped"; exit 0; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# All corpus files into one list; times are summed over them.
files=$(find "$CORPUS" -type f ! -name '*.md' | sort)
total=0
for f in $files; do total=$((total + $(stat -c %s "$f"))); done
now() { date +%s.%N; }
time_cmd() {  # time_cmd <repeat> <command...>: seconds for all files
  reps=$1; shift
  t0=$(now)
  i=0
  while [ $i -lt "$reps" ]; do
    for f in $files; do "$@" "$f"; done
    i=$((i + 1))
  done
  t1=$(now)
  echo "$t0 $t1 $reps" | awk '{printf "%.4f", ($2 - $1) / $3}'
}
gz_c() { gzip -6 -c "$1" > "$tmp/$(basename "$1").gz"; }
gz_d() { gunzip -c "$tmp/$(basename "$1").gz" > /dev/null; }
R=3
tg=$(time_cmd $R gz_c)
tgd=$(time_cmd $R gz_d)
gsize=0
for f in $files; do gsize=$((gsize + $(stat -c %s "$tmp/$(basename "$f").gz"))); done
printf "%-8s %12s %8s %14s %14s\n" command bytes ratio "pack speed" "unpack speed"
printf "%-8s %12d %8.3f %14s %14s\n" "gzip -6" "$gsize" "$(echo "$gsize $total" | awk '{print $1/$2}')" "1.00" "1.00"
for cmd in E EF ED ES; do
  cr_c() { "$CRUNCH" "$cmd" "$1" "$tmp/$(basename "$1").cr"; }
  cr_d() { "$CRUNCH" D "$tmp/$(basename "$1").cr" "$tmp/out"; }
  tc=$(time_cmd $R cr_c)
  td=$(time_cmd $R cr_d)
  size=0
  for f in $files; do size=$((size + $(stat -c %s "$tmp/$(basename "$f").cr"))); done
  printf "%-8s %12d %8.3f %14.2f %14.2f\n" "$cmd" "$size" "$(echo "$size $total" | awk '{print $1/$2}')" \
    "$(echo "$tg $tc" | awk '{print $1/$2}')" "$(echo "$tgd $td" | awk '{print $1/$2}')"
done
echo "(speeds relative to gzip -6 and gunzip: above 1 is faster; input $total bytes in $(echo $files | wc -w) files)"
