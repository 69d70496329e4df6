#!/bin/bash
# Compares two crunch builds: every corpus file and every crunch fuzz input,
# compressed by each command with one thread by OLD and with several thread
# counts by NEW, must give the same bytes. For changes to the compressor
# that must not change its output.
#     bench/crunch_same_output.sh OLD NEW [more input files...]
set -u
old=$1 new=$2
shift 2
here=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
files=$( (find "$here/../shared/data/corpus" "$here"/fuzz/regress/crunch_* "$here"/fuzz/corpus/crunch_* -type f 2>/dev/null; for f in "$@"; do echo "$f"; done) | sort)
n=0 bad=0
for f in $files; do
    for cmd in E EF ED ES E4 EF4 ES4; do
        case $cmd in ES) counts="1 2 3 5 15" ;; *) counts="1 3" ;; esac
        rm -f "$tmp/old"
        CRUNCH_THREADS=1 "$old" "$cmd" "$f" "$tmp/old" >/dev/null 2>&1
        for t in $counts; do
            rm -f "$tmp/new"
            CRUNCH_THREADS=$t "$new" "$cmd" "$f" "$tmp/new" >/dev/null 2>&1
            n=$((n + 1))
            cmp -s "$tmp/old" "$tmp/new" || { echo "differs: $cmd, $t threads: $f"; bad=$((bad + 1)); }
        done
    done
done
echo "$n outputs compared, $bad differ"
[ "$bad" -eq 0 ]
