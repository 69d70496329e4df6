#!/bin/sh
# The road of one message through a small installation, step by step:
#   a message written on the board -> tovenet exports it (a TOVE message and
#   a FidoNet packet) -> stasher holds and releases mail -> courier sends a
#   file -> a FidoNet tosser unpacks the packet -> the far side's reply comes
#   back as a TOVE message -> tovenet imports it onto the board.
# After every step it prints which files changed and what they hold, and it
# stops with status 1 when a step did not do what it should.
#
#   scripts/demo-mail.sh [FOLDER]     (default: demo-mail/, made afresh)
# TARN_BUILD names a build folder that already holds the programs (the test
# uses it); without it the programs are built in build/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/build-programs.sh"
build_programs tovenet courier stasher tarnedit hostgen >/dev/null
bin=$build/bin
hostgen=$build/tools/hostgen
d=${1:-$root/demo-mail}
rm -rf "$d"
mkdir -p "$d/sys" "$d/mail" "$d/msgs" "$d/files" "$d/fido"
d=$(cd "$d" && pwd)
export TARN_CLOCK="2026-12-24 12:00:00"
# The installation names its folders with the drive letter C:, which stands
# for $d: a packet's or a file's path in a subject stays short however deep
# $d lies (a subject holds 49 characters).
export TARN_DRIVE_C="$d"

step() { printf '\n=== %s\n' "$*"; }
fail() { printf 'FAILED: %s\n' "$*" >&2; exit 1; }
expect() {  # expect DESCRIPTION COMMAND...
  what=$1; shift
  "$@" || fail "$what"
}
snapshot() {
  (cd "$d" && find . -type f ! -path './fido/*' | sort | while read -r f; do
     printf '%s %s\n' "$f" "$(cksum < "$f" | tr ' ' '-')"
   done) > "$d/.snap.new"
  if [ -f "$d/.snap" ]; then
    join -a1 -a2 -e- -o 0,1.2,2.2 "$d/.snap" "$d/.snap.new" | while read -r f old new; do
      case "$f" in ./.snap*) continue ;; esac
      if [ "$old" = "-" ]; then echo "  new:     ${f#./}"
      elif [ "$new" = "-" ]; then echo "  gone:    ${f#./}"
      elif [ "$old" != "$new" ]; then echo "  changed: ${f#./}"
      fi
    done
  fi
  mv "$d/.snap.new" "$d/.snap"
}
tovenet() {  # a gateway run in the board's text folder; 1 is its status after a run
  set +e
  (cd "$d/msgs" && GANNET="$d/sys" TXT="$d/msgs" "$bin/tovenet" > "$d/tovenet.out")
  rc=$?
  set -e
  expect "tovenet ends with status 1 after a run (was $rc)" test "$rc" -eq 1
}
message() { echo "  ${1#$d/}:"; "$hostgen" read "$1" | sed 's/^/    /'; }
mailtoss() { ls "$d/mail" | grep -i '\.htm$' | sort -n; }

step "1. The system folder: tarn.ini compiled by tarnedit (keys from a pipe)"
cat > "$d/sys/tarn.ini" <<INI
address     DEMO01          ; this system's TOVE address
name        Demo Sysop
BBS name    The Demo Board
zone 2
net 250
node 17
email path  C:\\MAIL\\
MESSAGE QUALITY LEVEL 3
INI
cat > "$d/sys/NODELIST.TXT" <<'NL'
;A small FidoNet nodelist
Zone,2,Demo_Zone,Somewhere,Zone_Coordinator,44-1-000,9600,CM,XA
Host,100,Demo_Net,Somewhere,Net_Host,44-1-100,9600,CM
,5,Fido_Five,Somewhere,Fido_Sysop,44-1-555,9600,CM,XA
,7,Fido_Seven,Somewhere,Seven_Sysop,44-1-777,9600,CM
NL
snapshot
(cd "$d/sys" && printf 'cc' | "$bin/tarnedit" && printf 'ncNODELIST.TXT\r' | "$bin/tarnedit")
snapshot
expect "tarn.cfg was written" test -s "$d/sys/tarn.cfg"
expect "the FidoNet nodelist was compiled" test -s "$d/sys/rezevavo.dat"

step "2. The board's files (made by hostgen: no program of the suite creates them)"
"$hostgen" init "$d/sys" "$d/msgs" area=1 net=250 node=17
printf 'Hello from the Demo Board!\nThis message goes out through the gateway.\n' |
  "$hostgen" post "$d/msgs" from="Demo Sysop" to="Fido Sysop" subject="Hello" net=100 node=5
snapshot
"$hostgen" show "$d/msgs" | sed 's/^/  /'

step "3. tovenet: the export pass (the destination 100/5 runs a FidoNet mailer)"
tovenet
snapshot
pkt=$(ls "$d/mail" | grep -i '\.pkt$' || true)
expect "a packet was written" test -n "$pkt"
for n in $(mailtoss); do message "$d/mail/$n"; done
"$hostgen" show "$d/msgs" | sed 's/^/  /'
"$hostgen" show "$d/msgs" | grep -q exported || fail "the board's message is not marked exported"

step "4. stasher: hold every message not for the group NORTH, then bring them back"
printf 'NORTH DEMO02\n' > "$d/sys/stasher.ctl"
snapshot
(cd "$d/sys" && "$bin/stasher" NORTH) | sed 's/^/  /'
echo "  after stasher NORTH:"
snapshot
expect "the carrier message is held" test -n "$(ls "$d/mail" | grep '\.###$')"
(cd "$d/sys" && "$bin/stasher" /R)
echo "  after stasher /R:"
snapshot
expect "nothing stays held after /R" test -z "$(ls "$d/mail" | grep '\.###$' || true)"

step "5. courier: send a file to the TOVE system DEMO02"
printf 'Demo news\r\n' > "$d/files/NEWS.TXT"
printf 'C:\\FILES\\NEWS.TXT DEMO02\n' > "$d/sys/news.lst"
snapshot
(cd "$d/sys" && "$bin/courier" C news.lst) | sed 's/^/  /'
snapshot
expect "courier wrote a marker file" test -f "$d/sys/NEWS.TXT"

step "6. The far side: a FidoNet tosser unpacks the packet"
if command -v crashmail > /dev/null 2>&1; then
  f=$d/fido
  mkdir -p "$f/inb" "$f/outb" "$f/tmp" "$f/pkt" "$f/netmail" "$f/bad"
  cp "$d/mail/$pkt" "$f/inb/$(echo "$pkt" | tr 'A-Z' 'a-z')"
  # The tosser's folders are named from its own folder: its configuration
  # keeps paths only up to a length of its own.
  cat > "$f/cm.prefs" <<PREFS
SYSOP "Fido Sysop"
LOGFILE "crashmail.log"
LOGLEVEL 6
DUPEFILE "dupes" 200
DUPEMODE IGNORE
INBOUND "inb"
OUTBOUND "outb"
TEMPDIR "tmp"
CREATEPKTDIR "tmp"
PACKETDIR "pkt"
STATSFILE "stats"
DEFAULTZONE 2
AKA 2:100/5.0
DOMAIN "FidoNet"
NETMAIL "NETMAIL" 2:100/5.0 MSG "netmail"
AREA "BAD" 2:100/5.0 MSG "bad"
PREFS
  (cd "$f" && crashmail SETTINGS cm.prefs TOSS > toss.out 2>&1) || fail "the tosser refused the packet"
  msg=$(ls "$f/netmail" | grep '\.msg$' | head -n 1)
  expect "the tosser stored the message" test -n "$msg"
  echo "  netmail/$msg at 2:100/5:"
  tr '\r\000' '\n\n' < "$f/netmail/$msg" | grep -a -e 'Hello' -e 'gateway' -e 'Via' | sed 's/^/    | /'
else
  echo "  (crashmail is not installed: the packet stays in mail/$pkt)"
fi

step "7. The reply comes back as a TOVE message for this system (hostgen plays the far side's mailer, leaving it in the message folder)"
n=$(( $(mailtoss | tail -n 1 | sed 's/\..*//') + 1 ))
printf 'Hello back from 100/5.\nThe packet arrived.\n' |
  "$hostgen" tove "$d/mail/$n.HTM" from="Fido Sysop" to="Demo Sysop" subject="Re: Hello" \
    orig=441555 dest=DEMO01
snapshot
message "$d/mail/$n.HTM"

step "8. tovenet: the import pass puts the reply on the board"
tovenet
snapshot
expect "the reply left the message store" test ! -f "$d/mail/$n.HTM"
"$hostgen" show "$d/msgs" | sed 's/^/  /'
"$hostgen" show "$d/msgs" | grep -q 'Re: Hello' || fail "the reply is not on the board"
"$hostgen" show "$d/msgs" | grep -q 'from FidoNet 100/5' || fail "the reply's FidoNet origin is missing"

printf '\nThe message went out and its reply came back.\n'
