#!/bin/sh
# The TOVE nodelist record editor in a real terminal, through the main menu:
# the form on an empty list, adding a record, the help, editing and saving,
# deleting, and the main screen given back with the cursor hidden.
set -eu
TARNEDIT=$1
. "$(dirname "$0")/tmux_lib.sh"
size() { stat -c %s "$work/nodelist.dat"; }

start_in_tmux "$work" "$TARNEDIT"
wait_for "TARN System Editor"
key n
wait_for "Compile Secondary"
key p
wait_for "Press H for Help"
screen_text | grep -qF "Name ............" || fail "no form"
screen_text | grep -qF "Session Type (0,1,2,3,4) ...." || fail "no session type label"
[ "$(size)" = 0 ] || fail "nodelist.dat not created empty"

# A: the new form, a name, Ctrl-Enter (a line feed) ends it and saves.
key a
tm send-keys -t t -l "Fido Gate"
key C-j
sleep 0.3
[ "$(size)" = 198 ] || fail "the added record was not written"
screen_text | grep -qF "Fido Gate" || fail "the added record is not shown"

key h
wait_for "Move to First Record"
key x
wait_gone "Move to First Record"

# E: Tab to the System field, type, Ctrl-Enter, and OK in the question.
key e Tab
tm send-keys -t t -l "Gate System"
key C-j
wait_for "Record has been Modified"
key Enter
wait_gone "Record has been Modified"
grep -qa "Gate System" "$work/nodelist.dat" || fail "the edit was not saved"

key d
wait_gone "Fido Gate"
[ "$(size)" = 0 ] || fail "the only record was not deleted"
[ ! -e "$work/node.\$\$\$" ] || fail "the temporary list was left behind"

key Escape
wait_gone "Press H for Help"
wait_for "To operate this program, use"
[ "$(cursor_visible)" = "0" ] || fail "cursor shown on the main screen"
key q
wait_gone "TARN System Editor"
echo ok
