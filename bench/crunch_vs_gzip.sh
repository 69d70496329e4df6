#!/bin/sh
# crunch against gzip on the standard corpus, whole processes as a user runs
# them, in one run. For every file and in total: the compressed size of
# gzip -6 and of each crunch command, and each command's speed relative to
# gzip -6 (compression) and gunzip (expansion); above 1 is faster. Each time
# is the mean of several runs in a row (more for small files). Skips when the
# corpus is absent.
#   bench/crunch_vs_gzip.sh <crunch> [corpus folder] [commands]
# CRUNCH_THREADS is passed on to crunch (default: every processor).
set -eu
CRUNCH=$1
CORPUS=${2:-$(dirname "$0")/../../shared/data/corpus}
COMMANDS=${3:-E EF ED ES}
[ -d "$CORPUS" ] || { echo "no corpus at $CORPUS: skipped"; exit 0; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
files=$(find "$CORPUS" -type f ! -name '*.md' | sort)

now() { date +%s%N; }
# mean <reps> <command...>: mean nanoseconds of one run
mean() {
  reps=$1; shift
  t0=$(now)
  i=0
  while [ $i -lt "$reps" ]; do "$@"; i=$((i + 1)); done
  t1=$(now)
  echo $(( (t1 - t0) / reps ))
}
gz_c() { gzip -6 -c "$1" > "$tmp/g.gz"; }
gz_d() { gunzip -c "$tmp/g.gz" > "$tmp/g.out"; }

# One record per file: name bytes gzbytes gzc gzd, then per command: bytes c d
for f in $files; do
  size=$(stat -c %s "$f")
  reps=$(( 4000000 / (size + 50000) ))
  [ $reps -lt 3 ] && reps=3
  [ $reps -gt 40 ] && reps=40
  gzip -6 -c "$f" > "$tmp/g.gz"
  rec="$(basename "$f") $size $(stat -c %s "$tmp/g.gz") $(mean $reps gz_c "$f") $(mean $reps gz_d)"
  for cmd in $COMMANDS; do
    "$CRUNCH" "$cmd" "$f" "$tmp/c.cr"
    "$CRUNCH" D "$tmp/c.cr" "$tmp/c.out"
    cmp -s "$f" "$tmp/c.out" || { echo "round trip of $cmd failed on $f" >&2; exit 1; }
    rec="$rec $(stat -c %s "$tmp/c.cr") $(mean $reps "$CRUNCH" "$cmd" "$f" "$tmp/c.cr")"
    rec="$rec $(mean $reps "$CRUNCH" D "$tmp/c.cr" "$tmp/c.out")"
  done
  echo "$rec"
done | awk -v cmds="$COMMANDS" '
BEGIN { n = split(cmds, cmd, " ") }
function head() {
  printf "%-16s %9s %9s", "file", "bytes", "gzip -6"
  for (k = 1; k <= n; k++) printf " | %-4s %9s %5s %5s", cmd[k], "bytes", "pack", "unpk"
  printf "\n"
}
function row(name, size, gz, gc, gd, b, c, d,    k) {
  printf "%-16s %9d %9d", name, size, gz
  for (k = 1; k <= n; k++) printf " | %-4s %9d %5.2f %5.2f", cmd[k], b[k], gc / c[k], gd / d[k]
  printf "\n"
}
NR == 1 { head() }
{
  for (k = 1; k <= n; k++) { b[k] = $(3 + 3 * k); c[k] = $(4 + 3 * k); d[k] = $(5 + 3 * k) }
  row($1, $2, $3, $4, $5, b, c, d)
  ts += $2; tg += $3; tgc += $4; tgd += $5
  for (k = 1; k <= n; k++) { tb[k] += b[k]; tc[k] += c[k]; td[k] += d[k]
    if (min[k] == "" || $4 / c[k] < min[k]) { min[k] = $4 / c[k]; minf[k] = $1 } }
  files++
}
END {
  row("total", ts, tg, tgc, tgd, tb, tc, td)
  printf "(%d files; pack: speed against gzip -6, unpk: against gunzip, above 1 is faster;\n", files
  printf " totals add the times of all files; slowest pack:"
  for (k = 1; k <= n; k++) printf " %s %.2f (%s)", cmd[k], min[k], minf[k]
  printf ")\n"
}'
