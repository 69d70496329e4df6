#!/bin/sh
# The screen layer in a real terminal: keys as a terminal sends them reach
# the program as BIOS codes, it draws the right characters and colours, and
# the terminal is left as it was, after a normal end and after a signal.
set -eu
KEYTEST=$1
. "$(dirname "$0")/tmux_lib.sh"

start_in_tmux "$work" "$KEYTEST $work/keys.log"
wait_for "Press keys"

# Box drawing, shades and arrows in UTF-8, the title on the frame.
screen_text | grep -qF "╔" || fail "no double frame"
screen_text | grep -qF "═ Keys ═" || fail "no title on the frame"
screen_text | grep -qF "╔═╗ ░▒▓ →←" || fail "code page 437 characters"
# The bottom-right cell is drawn.
[ "$(screen_text | sed -n 25p | cut -c80)" = "#" ] || fail "bottom-right cell"

# Colours: the codes window is bright white on red.
screen_escapes | grep -q "41m" || fail "no red background"

key Up M-s BTab Escape F1 Down
raw 1b 4f 41            # Up in the SS3 form
raw 1b 5b 31 3b 35 44   # Ctrl-Left
key C-Left a Enter
raw 1b                  # a lone Esc
logged() { [ "$(wc -l < "$work/keys.log")" = "$1" ]; }
wait_until "12 codes logged" logged 12
wait_for "-115 Ctrl-Left"
key q
wait_gone "Press keys"
expected="-72 -31 -15 27 -59 -80 -72 -115 -115 97 13 27 113"
got=$(tr '\n' ' ' < "$work/keys.log" | sed 's/ $//')
[ "$got" = "$expected" ] || fail "codes: got '$got', want '$expected'"

# After the end: the screen cleared, the cursor visible, the normal screen.
wait_until "the cursor shown" cursor_shown
wait_until "the normal screen" normal_screen

# A fatal signal restores the terminal too.
cleanup_tmux
TMUX_SOCK="$TMUX_SOCK-2"  # a fresh server: the old one may still be going down
start_in_tmux "$work" "$KEYTEST"
wait_for "Press keys"
pid=$(pgrep -n -f "^$KEYTEST\$" || true)
[ -n "$pid" ] || fail "program not found"
kill -TERM "$pid"
wait_gone "Press keys"
wait_until "the cursor shown after a signal" cursor_shown
wait_until "the normal screen after a signal" normal_screen
echo "ok"
