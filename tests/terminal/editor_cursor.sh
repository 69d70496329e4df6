#!/bin/sh
# The editor's cursor in a real terminal of each kind a sysop runs it in:
# never hidden while the editor waits for a key, over a tab byte and in
# insert mode too (screen and tmux have no very-visible cursor that shows a
# hidden one; there the tall shapes fall back to the normal cursor).
set -eu
TARNEDIT=$1
. "$(dirname "$0")/tmux_lib.sh"
printf '\tb\r\n' > "$work/tarn.ini"

for term in tmux-256color screen xterm-256color; do
  infocmp "$term" > /dev/null 2>&1 || { echo "no terminfo for $term: skipped"; continue; }
  tm kill-session -t t > /dev/null 2>&1 || true
  tm new-session -d -s t -x 80 -y 25 -c "$work" \
    "env TERM=$term LANG=C.UTF-8 LC_ALL=C.UTF-8 $TARNEDIT; sleep 30"
  wait_for "TARN System Editor"
  wait_until "$term: the cursor hidden on the menu" cursor_hidden
  # From the menu's hidden cursor straight onto a tab byte.
  key c e
  wait_for "1,1 "
  wait_until "$term: the cursor shown over a tab byte" cursor_shown
  key End
  wait_for "1,10 "
  wait_until "$term: the cursor shown after the text" cursor_shown
  key IC
  wait_for "Ins"
  wait_until "$term: the cursor shown in insert mode" cursor_shown
  key Escape
  wait_for "Are You Sure (Y/N)?"
  key y
  wait_for "Save (Y/N)?:"
  key n
  wait_for "To operate this program, use"
  key q
  wait_gone "TARN System Editor"
done
echo ok
