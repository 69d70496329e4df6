#!/bin/sh
# tarnedit in a real terminal: the main screen, moving along the bar and into
# pull-downs with the arrow keys, both compilers, and quitting with Esc and
# with q, the terminal left clean each time.
set -eu
TARNEDIT=$1
DEMO=$2
. "$(dirname "$0")/tmux_lib.sh"
cp "$DEMO/tarn.ini" "$DEMO/event.ini" "$work/"
mkdir -p "$work/mail"

start_in_tmux "$work" "$TARNEDIT"
wait_for "TARN System Editor"
screen_text | grep -qF "Quit" || fail "no menu bar"
screen_text | grep -qF "To operate this program, use" || fail "no help box"
screen_text | grep -qF "░▒▓" || fail "no shaded background"

# Right to Configuration, Enter opens its pull-down, Right moves on to
# Events (dropped mode), Left back, Enter on Compile.
key Right Enter
wait_for "│Compile│"
key Right
wait_for "│Edit   │"
key Left Enter
wait_size "$work/tarn.cfg" 1992
# Events / Compile by hot keys; the demo schedule passes the daily test.
key e c
wait_size "$work/event.dat" $((5 * 58))
idle
screen_text | grep -qF "No event scheduled" && fail "the demo schedule has a gap"
# Down on the bar beeps and opens nothing; Esc ends the program.
key Down Escape
wait_gone "TARN System Editor"
wait_until "the cursor shown" cursor_shown
wait_until "the normal screen" normal_screen
[ -z "$(screen_text | tr -d ' \n')" ] || fail "screen not cleared"

cleanup_tmux
TMUX_SOCK="$TMUX_SOCK-2"
printf 'Zone,2,Z,L,Zone_Sysop,1-1,300\r\nHost,250,H,L,Host_Sysop,1-2,300\r\n,17,N,L,Node_Sysop,1-3,300\r\n' > "$work/NODELIST.122"
start_in_tmux "$work" "$TARNEDIT"
wait_for "TARN System Editor"
# Nodelist / Compile Secondary: the prompt, the compiler picture, its counts.
key n
wait_for "Compile Secondary"
key c
wait_for "Filename ?"
tm send-keys -t t -l "nodelist.122"
key Enter
wait_for "Listwright"
wait_for "Processed 3 Addressable Systems."
[ "$(stat -c %s "$work/rezevavo.dat")" = 144 ] || fail "rezevavo.dat"
screen_text | sed -n 10p | grep -q "║ *2 *║ *║ *║ *║ *250 *║ *║ *17 *║" || fail "the running numbers"
key Space
wait_gone "Listwright"
wait_for "To operate this program, use"
key q
wait_gone "TARN System Editor"
wait_until "the cursor shown after q" cursor_shown
echo ok
