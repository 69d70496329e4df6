#!/bin/sh
# Two FidoNet systems on this machine, talking binkp over 127.0.0.1:
#   this system, 2:250/17, runs the board, tovenet, courier, quern, bsolink
#   and binkd; the far system, 2:100/5, runs binkd and the crashmail tosser.
# The road: a message written on the board -> tovenet -> bsolink -> a binkd
# session -> the far inbound -> crashmail tosses it; a file sent with
# courier and a request made with quern arrive there too. The far side's
# reply (written with crashwrite, packed by crashmail) comes back in a
# second session -> bsolink -> a TOVE message -> tovenet puts it on the
# board, and a reply to it is routed back to 2:100/5.
# Each step prints what it did; the script stops with status 1 when a step
# did not do what it should, and status 77 when binkd or crashmail is
# missing.
#
#   scripts/demo-fidonet.sh [FOLDER]     (default: demo-fidonet/, made afresh)
# TARN_BUILD names a build folder that already holds the programs.
# BINKD_PORT chooses the far side's port (default: a free one).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/build-programs.sh"
build_programs tovenet courier quern bsolink tarnedit hostgen >/dev/null
binkd=$(command -v binkd || ls /usr/sbin/binkd 2>/dev/null || true)
if [ -z "$binkd" ] || ! command -v crashmail > /dev/null 2>&1; then
  echo "binkd or crashmail is not installed (scripts/install-deps.sh installs them)"
  exit 77
fi
bin=$build/bin
hostgen=$build/tools/hostgen
d=${1:-$root/demo-fidonet}
rm -rf "$d"
mkdir -p "$d/sys" "$d/mail" "$d/msgs" "$d/files" "$d/outb" "$d/inb" "$d/tmp" "$d/far"
d=$(cd "$d" && pwd)
f=$d/far
mkdir -p "$f/inb" "$f/outb" "$f/tmp" "$f/pkt" "$f/netmail" "$f/bad" "$f/files"
export TARN_CLOCK="2027-01-02 12:00:00"
far_pid=""
cleanup() { [ -n "$far_pid" ] && kill "$far_pid" 2>/dev/null; wait 2>/dev/null || true; }
trap cleanup EXIT INT TERM

step() { printf '\n=== %s\n' "$*"; }
fail() { printf 'FAILED: %s\n' "$*" >&2; [ -f "$d/binkd.log" ] && tail -n 30 "$d/binkd.log" >&2; exit 1; }
expect() { what=$1; shift; "$@" || fail "$what"; }
show() { (cd "$1" && find . -type f | sort | sed "s|^\.|  ${1#$d/}|"); }
tovenet() {
  set +e
  (cd "$d/msgs" && GANNET="$d/sys" TXT="$d/msgs" "$bin/tovenet" > "$d/tovenet.out")
  rc=$?
  set -e
  expect "tovenet ends with status 1 after a run (was $rc)" test "$rc" -eq 1
}
bsolink() { (cd "$d/sys" && "$bin/bsolink" "$@") | sed 's/^/  /'; }

port=${BINKD_PORT:-$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' 2>/dev/null || echo 24554)}

step "1. This system (2:250/17): tarn.ini and the FidoNet nodelist compiled by tarnedit"
cat > "$d/sys/tarn.ini" <<INI
address     DEMO01
name        Demo Sysop
BBS name    The Demo Board
zone 2
net 250
node 17
email path  $d/mail/
MESSAGE QUALITY LEVEL 3
INI
cat > "$d/sys/NODELIST.TXT" <<'NL'
Zone,2,Demo_Zone,Somewhere,Zone_Coordinator,44-1-000,9600,CM
Host,100,Demo_Net,Somewhere,Net_Host,44-1-100,9600,CM
,5,Fido_Five,Somewhere,Fido_Sysop,44-1-555,9600,CM,IBN
NL
(cd "$d/sys" && printf 'cc' | "$bin/tarnedit" > /dev/null && printf 'ncNODELIST.TXT\r' | "$bin/tarnedit" > /dev/null)
expect "tarn.cfg was written" test -s "$d/sys/tarn.cfg"
cat > "$d/sys/bsolink.ctl" <<CTL
; binkd's folders (the same as in binkd.cfg) and the default zone
Outbound $d/outb
Inbound  $d/inb
Zone     2
CTL
cat > "$d/binkd.cfg" <<CFG
domain fidonet $d/outb 2
address 2:250/17@fidonet
sysname "The Demo Board"
sysop "Demo Sysop"
location "Here"
nodeinfo 115200,TCP,BINKP
inbound $d/inb
inbound-nonsecure $d/inb
temp-inbound $d/tmp
log $d/binkd.log
loglevel 6
conlog 0
kill-old-bsy 12h
node 2:100/5@fidonet 127.0.0.1:$port - -
CFG
echo "  sys/bsolink.ctl and binkd.cfg:"; sed 's/^/    /' "$d/sys/bsolink.ctl" "$d/binkd.cfg"

step "2. The far system (2:100/5): binkd listening on 127.0.0.1:$port, crashmail"
cat > "$f/binkd.cfg" <<CFG
domain fidonet $f/outb 2
address 2:100/5@fidonet
sysname "Fido Five"
sysop "Fido Sysop"
location "There"
nodeinfo 115200,TCP,BINKP
iport $port
bindaddr 127.0.0.1
inbound $f/inb
inbound-nonsecure $f/inb
temp-inbound $f/tmp
log $f/binkd.log
loglevel 6
conlog 0
pid-file $f/binkd.pid
node 2:250/17@fidonet 127.0.0.1 - -
CFG
cat > "$f/cm.prefs" <<PREFS
SYSOP "Fido Sysop"
LOGFILE "$f/crashmail.log"
LOGLEVEL 6
DUPEFILE "$f/dupes" 200
DUPEMODE IGNORE
INBOUND "$f/inb"
OUTBOUND "$f/outb"
TEMPDIR "$f/tmp"
CREATEPKTDIR "$f/tmp"
PACKETDIR "$f/pkt"
STATSFILE "$f/stats"
DEFAULTZONE 2
AKA 2:100/5.0
DOMAIN "FidoNet"
NODE 2:250/17 "" "" PACKNETMAIL
ROUTE "2:250/17.*" "2:250/17.0" 2:100/5.0
NETMAIL "NETMAIL" 2:100/5.0 MSG "$f/netmail"
AREA "BAD" 2:100/5.0 MSG "$f/bad"
PREFS
"$binkd" -s "$f/binkd.cfg" > "$f/binkd.out" 2>&1 &
far_pid=$!
for i in $(seq 50); do
  grep -q 'servmgr\|listening\|started' "$f/binkd.log" 2>/dev/null && break
  sleep 0.1
done
echo "  far binkd runs as process $far_pid"

session() {  # one binkp session from this system to the far one, bounded
  rm -f "$d/outb"/*.bsy "$d/outb"/*.ilo 2>/dev/null || true
  timeout 60 "$binkd" -p -P 2:100/5 "$d/binkd.cfg" > "$d/binkd.out" 2>&1 || fail "the binkd session failed"
}

step "3. A message written on the board to 2:100/5, exported by tovenet"
"$hostgen" init "$d/sys" "$d/msgs" area=1 net=250 node=17
printf 'Hello from the Demo Board!\nThis message travels by binkp.\n' |
  "$hostgen" post "$d/msgs" from="Demo Sysop" to="Fido Sysop" subject="Hello" net=100 node=5
tovenet
show "$d/mail"

step "4. courier sends a file to 2:100/5; quern requests one from it"
printf 'Demo news\r\n' > "$d/files/NEWS.TXT"
printf '%s/files/NEWS.TXT 441555\n' "$d" > "$d/sys/news.lst"
(cd "$d/sys" && "$bin/courier" N news.lst) | sed 's/^/  /'
(cd "$d/sys" && "$bin/quern" -FR -N 100/5 441555 FILES.TXT) | sed 's/^/  /'
show "$d/mail"

step "5. bsolink hands the mail to binkd's outbound"
bsolink out
show "$d/outb"
expect "a flow file for 2:100/5" test -s "$d/outb/00640005.flo"
expect "a request file for 2:100/5" test -s "$d/outb/00640005.req"
sed 's/^/  flo | /' "$d/outb/00640005.flo"
expect "the message store holds no carrier any more" test -z "$(ls "$d/mail" | grep -i '\.pkt$' || true)"

step "6. A binkd session: this system calls 2:100/5"
session
show "$f/inb"
expect "the far side received the netmail packet" test -n "$(ls "$f/inb" | grep -i '\.pkt$' || true)"
expect "the far side received the file sent with courier" test -f "$f/inb/NEWS.TXT"
expect "the far side received the request" test -n "$(ls "$f/inb" | grep -i '\.req$' || true)"
expect "the outbound was emptied" test ! -f "$d/outb/00640005.flo"

step "7. crashmail tosses the packet into the far netmail area"
crashmail SETTINGS "$f/cm.prefs" TOSS > "$f/toss.out" 2>&1 || fail "crashmail refused the packet"
msg=$(ls "$f/netmail" | grep '\.msg$' | head -n 1)
expect "crashmail stored the message" test -n "$msg"
tr '\r\000' '\n\n' < "$f/netmail/$msg" | grep -a -e 'Hello' -e 'binkp' | sed 's/^/  | /'
tr '\r\000' '\n\n' < "$f/netmail/$msg" | grep -aq 'This message travels by binkp.' || fail "the text did not arrive intact"

step "8. The far side replies: crashwrite writes it, crashmail packs it for 2:250/17"
printf 'Hello back from 2:100/5.\nThe packet arrived.\n' > "$f/reply.txt"
crashwrite DIR "$f/inb" FROMNAME "Fido Sysop" FROMADDR 2:100/5 TONAME "Demo Sysop" TOADDR 2:250/17 \
  SUBJECT "Re: Hello" TEXT "$f/reply.txt" PKTFROMADDR 2:100/5 PKTTOADDR 2:100/5 > "$f/write.out" 2>&1 ||
  fail "crashwrite failed"
crashmail SETTINGS "$f/cm.prefs" TOSS > "$f/toss2.out" 2>&1 || fail "crashmail could not pack the reply"
show "$f/outb"
expect "crashmail packed the reply for 2:250/17" test -n "$(ls "$f/outb" | grep '^00fa0011' || true)"

step "9. A second session brings the reply; bsolink takes it in"
session
show "$d/inb"
bsolink in
expect "the packet left the inbound" test -z "$(ls "$d/inb" | grep -i '\.pkt$' || true)"
show "$d/mail"

step "10. tovenet imports the reply onto the board"
tovenet
"$hostgen" show "$d/msgs" | sed 's/^/  /'
"$hostgen" show "$d/msgs" | grep -q 'Re: Hello' || fail "the reply is not on the board"
"$hostgen" show "$d/msgs" | grep -q 'from FidoNet 100/5' || fail "the reply's FidoNet origin is missing"

step "11. A reply to it on the board goes back to 2:100/5"
printf 'And back again.\n' |
  "$hostgen" post "$d/msgs" from="Demo Sysop" to="Fido Sysop" subject="Re: Re: Hello" net=100 node=5
tovenet
bsolink out
expect "the answer is queued for 2:100/5" test -s "$d/outb/00640005.flo"
sed 's/^/  flo | /' "$d/outb/00640005.flo"

printf '\nThe message went out by binkp, its reply came back onto the board.\n'
