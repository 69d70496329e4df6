#!/bin/sh
# The TOVE nodelist record editor in a real terminal, through the main menu:
# the form on an empty list, adding a record, the help, editing and saving,
# deleting, and the main screen given back with the cursor hidden.
set -eu
TARNEDIT=$1
. "$(dirname "$0")/tmux_lib.sh"

start_in_tmux "$work" "$TARNEDIT"
wait_for "TARN System Editor"
key n
wait_for "Compile Secondary"
key p
wait_for "Press H for Help"
screen_text | grep -qF "Name ............" || fail "no form"
screen_text | grep -qF "Session Type (0,1,2,3,4) ...." || fail "no session type label"
wait_size "$work/nodelist.dat" 0

# A: the new form, a name, Ctrl-Enter (a line feed) ends it and saves.
key a
tm send-keys -t t -l "Fido Gate"
key C-j
wait_size "$work/nodelist.dat" 198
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
wait_until "the edit saved" grep -qa "Gate System" "$work/nodelist.dat"

key d
wait_gone "Fido Gate"
wait_size "$work/nodelist.dat" 0
[ ! -e "$work/node.\$\$\$" ] || fail "the temporary list was left behind"

key Escape
wait_gone "Press H for Help"
wait_for "To operate this program, use"
wait_until "the cursor hidden on the main screen" cursor_hidden
key q
wait_gone "TARN System Editor"
echo ok
