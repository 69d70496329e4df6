#!/bin/sh
# Every program answers --help and --version before anything else: usage text
# or one version line on standard output, exit status 0, and no file of the
# installation it would otherwise work on changes (not even its time stamp).
#   info_options_test.sh BUILD_DIR
set -eu
build=$1
bin=$build/bin
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
mkdir -p "$d/mail" "$d/term"
cat > "$d/tarn.ini" <<INI
address OWN1
email path $d/mail/
INI
(cd "$d" && printf 'cc' | "$bin/tarnedit" > /dev/null)
[ -s "$d/tarn.cfg" ] || { echo "the installation was not made"; exit 1; }
rm "$d/tarn.ini"
# A message every utility would act on, and the control files that select it.
"$build/tools/hostgen" tove "$d/mail/1.HTM" from="USER ONE" to="USER TWO" subject="s" \
  orig=OTHER dest=FAR < /dev/null
printf 'USER TWO,ELSEWHERE\n' > "$d/rozaduru.ctl"
printf 'NORTH NEAR\n' > "$d/stasher.ctl"
printf '%s/mail/1.HTM FAR\n' "$d" > "$d/list"
snapshot() { (cd "$d" && find . -path ./term -prune -o -type f -printf '%p %s %T@ %m\n' | sort; \
              cat mail/* | cksum); }
before=$(snapshot)
fail=0
for p in tarnedit tovenet courier stasher rozaduru quern crunch bsolink; do
  for opt in --help --version; do
    set +e
    out=$(cd "$d" && GANNET="$d" TXT="$d" "$bin/$p" "$opt" 2> "$d/term/err" < /dev/null)
    rc=$?
    set -e
    [ "$rc" -eq 0 ] || { echo "$p $opt: exit status $rc"; fail=1; }
    [ -s "$d/term/err" ] && { echo "$p $opt wrote on standard error: $(cat "$d/term/err")"; fail=1; }
    case "$opt" in
      --help)
        first=$(printf '%s\n' "$out" | head -n 1)
        case "$first" in "Usage: $p"*) ;; *) echo "$p --help begins: $first"; fail=1 ;; esac
        for word in "Exit status" "$p("; do
          printf '%s' "$out" | grep -q -F "$word" || { echo "$p --help does not mention $word"; fail=1; }
        done ;;
      --version)
        [ "$out" = "$p (TARN) 1.0" ] || { echo "$p --version: $out"; fail=1; } ;;
    esac
    now=$(snapshot)
    [ "$now" = "$before" ] || { echo "$p $opt changed the installation"; fail=1; before=$now; }
  done
done
exit $fail
