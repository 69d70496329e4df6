#!/bin/sh
# The demo installation from a folder far longer than a subject's 49
# characters: scripts/demo.sh makes it and tarnedit compiles its tarn.ini
# (keys from a pipe); a file request and a courier delivery written there
# carry their whole paths, short through the drive letter C:.
#   demo_test.sh SOURCE_DIR BUILD_DIR LONG_FOLDER
set -eu
src=$1
build=$2
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
d=$t/$3/demo
fail() { echo "FAILED: $*" >&2; exit 1; }
printf 'cc' | TARN_BUILD=$build "$src/scripts/demo.sh" "$d" > "$t/demo.out"
[ -s "$d/tarn.cfg" ] || fail "tarn.cfg was not compiled"
grep -q "TARN_DRIVE_C='$d'" "$t/demo.out" || fail "the demo does not tell what C: stands for"
export TARN_DRIVE_C=$d
(cd "$d" && "$build/bin/quern" -FR -N 100/5 DEMO02 FILES > /dev/null) || fail "quern refused the request"
[ -f "$d/mail/00640005.REQ" ] || fail "no request file in mail/"
"$build/tools/hostgen" read "$d/mail/1.HTM" | grep -qF 'C:\MAIL\00640005.REQ' ||
  fail "the request message does not carry C:\\MAIL\\00640005.REQ"
printf 'news\r\n' > "$d/files/NEWS.TXT"
printf 'C:\\FILES\\NEWS.TXT DEMO02\n' > "$d/news.lst"
(cd "$d" && "$build/bin/courier" N news.lst) | grep -q "Sent NEWS.TXT to DEMO02" || fail "courier sent nothing"
"$build/tools/hostgen" read "$d/mail/2.HTM" | grep -qF 'C:\FILES\NEWS.TXT' || fail "the attach message lost its path"
echo "the demo works from $d"
