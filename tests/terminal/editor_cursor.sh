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
  idle
  cursor_hidden || fail "$term: the menu shows the cursor"
  # From the menu's hidden cursor straight onto a tab byte.
  key c e
  wait_for "1,1 "
  idle
  cursor_shown || fail "$term: no cursor over a tab byte"
  key End
  wait_for "1,10 "
  idle
  cursor_shown || fail "$term: no cursor after the text"
  key IC
  wait_for "Ins"
  idle
  cursor_shown || fail "$term: no cursor in insert mode"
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
