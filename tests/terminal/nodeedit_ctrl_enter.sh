#!/bin/sh
# Ctrl-Enter ends the record editor's form where the terminal reports it as
# a key of its own: tmux with its extended-keys option, asked by tarnedit
# (modifyOtherKeys), passes it on as "CSI 27;5;13~". Plain Enter only moves
# to the next field.
set -eu
TARNEDIT=$1
. "$(dirname "$0")/tmux_lib.sh"

start_in_tmux "$work" "$TARNEDIT"
tm set-option -s extended-keys on
wait_for "TARN System Editor"
key n p
wait_for "Press H for Help"
key a
tm send-keys -t t -l "Gate"
key Enter
tm send-keys -t t -l "Gate System"
idle
has_size "$work/nodelist.dat" 0 || fail "Enter ended the form"
key C-Enter
wait_size "$work/nodelist.dat" 198
grep -qa "Gate System" "$work/nodelist.dat" || fail "the record is not the form's"
key Escape
wait_for "To operate this program, use"
key q
wait_gone "TARN System Editor"
echo ok
