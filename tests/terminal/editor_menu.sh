#!/bin/sh
# The text editor in a real terminal, reached through the main menu: a line
# added to TARN.INI and saved (the old file kept as TARN.bak), a search, the
# tab size changed in EVENT.INI and left without saving.
set -eu
TARNEDIT=$1
DEMO=$2
. "$(dirname "$0")/tmux_lib.sh"
cp "$DEMO/tarn.ini" "$DEMO/event.ini" "$work/"

# Esc, Y, N: back on the main screen, nothing written.
leave_without_saving() {
  key Escape
  wait_for "Are You Sure (Y/N)?"
  key y
  wait_for "Save (Y/N)?:"
  key n
  wait_for "To operate this program, use"
}

start_in_tmux "$work" "$TARNEDIT"
wait_for "TARN System Editor"
# Configuration / Edit by hot keys.
key c e
wait_for "TARN.INI"
wait_for "1,1 "
screen_text | grep -qF "; TARN system configuration" || fail "the text is not shown"
# To the end of the last row, insert mode, a new row with a comment, save.
key C-End End IC
wait_for "Ins"
key Enter
tm send-keys -t t -l "; added by test"
key M-s
wait_for "File Saved!"
wait_gone "File Saved!"
# Find the comment again.
key C-Home M-f
wait_for "Enter the text to find :"
tm send-keys -t t -l "added by"
key Enter
wait_for "Search for more (Y/N)?"
key n
wait_gone "Search for more"
screen_text | grep -qE "[0-9]+,3 +Ins" || fail "the cursor is not on the match"
leave_without_saving
cmp -s "$DEMO/tarn.ini" "$work/TARN.bak" || fail "TARN.bak is not the old file"
[ "$(tail -n 1 "$work/tarn.ini")" = "$(printf '; added by test\r')" ] || fail "the new line was not saved"
grep -q "$(printf 'MAGIC FILES ALLFILES.LST\r')" "$work/tarn.ini" || fail "lines do not end in CR LF"

# Events / Edit: change the tab size, leave without saving.
key e e
wait_for "EVENT.INI"
key M-t
wait_for "Enter The desired tab size :"
key 4 Enter
wait_for "Reload the file to use new tab size!"
wait_gone "Reload the file"
leave_without_saving
ls "$work" | grep -qi "^event.bak$" && fail "leaving without saving wrote a backup"
cmp -s "$DEMO/event.ini" "$work/event.ini" || fail "event.ini changed"
key q
wait_gone "TARN System Editor"
wait_until "the cursor shown" cursor_shown
echo ok
