#!/bin/sh
# The FidoNet nodelist browser in a real terminal, through the main menu: a
# nodelist compiled first, the browser screen, moving, finding by name, and
# adding the shown system to nodelist.dat and linker.ctl.
set -eu
TARNEDIT=$1
. "$(dirname "$0")/tmux_lib.sh"
printf 'Zone,2,Z,L,Zone_Sysop,1-1,300\r\nHost,250,H,L,Host_Sysop,1-2,300\r\n,17,N,L,Node_Sysop,1-3,300\r\n' > "$work/NODELIST.122"
: > "$work/nodelist.dat"

start_in_tmux "$work" "$TARNEDIT"
wait_for "TARN System Editor"
key n c
wait_for "Filename ?"
tm send-keys -t t -l "nodelist.122"
key Enter
wait_for "Processed 3 Addressable Systems."
key Space
wait_for "To operate this program, use"

key n s
wait_for "RezeVavo Database Viewing System"
wait_for "Zone Sysop"
key Right
wait_for "Host Sysop"
# Find by name: N, then the start of the name.
key f n Enter
wait_for "Enter Name"
tm send-keys -t t -l "node"
key Enter
wait_for "Node Sysop"
# Add: a Fido system, the session type FSC001 by its hot key, and linker.ctl.
key a
wait_for "[F]ido or [T]OVE System ?"
key f Enter
wait_for "Session Type"
key f
wait_for "Add to Linker.CTL <y/N> ?"
key y Enter
wait_for "Added to TOVE Nodelist, press Return"
key Enter
wait_gone "Added to TOVE Nodelist"
[ "$(stat -c %s "$work/nodelist.dat")" = 198 ] || fail "no record added"
grep -qa "Node Sysop" "$work/nodelist.dat" || fail "the record lacks the sysop"
[ "$(od -An -c "$work/linker.ctl" | tr -s ' ')" = " 2 5 0 / 1 7 1 3 \r \n" ] ||
  fail "linker.ctl: $(od -c "$work/linker.ctl")"

key Escape
wait_gone "RezeVavo Database Viewing System"
wait_for "To operate this program, use"
key q
wait_gone "TARN System Editor"
echo ok
