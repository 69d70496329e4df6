#!/bin/sh
# tarnedit where it cannot draw its screen: without a usable TERM, with its
# output redirected from the terminal, and in a terminal smaller than the
# screen (a notice, no key acting but Esc, the screen back once resized).
set -eu
TARNEDIT=$1
DEMO=$2
. "$(dirname "$0")/tmux_lib.sh"
cp "$DEMO/tarn.ini" "$work/"

# name | what TERM and output are | words the message must hold
while IFS='|' read -r name setup words; do
  cleanup_tmux
  TMUX_SOCK="$TMUX_SOCK-x"
  rm -f "$work/err" "$work/rc" "$work/out"
  start_in_tmux "$work" "sh -c '$setup $TARNEDIT 2> err > \${OUT:-/dev/tty}; echo \$? > rc'"
  wait_until "$name: tarnedit ending" test -s "$work/rc"
  [ "$(cat "$work/rc")" != 0 ] || fail "$name: exit status 0"
  grep -qF -- "$words" "$work/err" || { cat "$work/err" >&2; fail "$name: no word of what is wrong"; }
  grep -qF "printf 'q' | tarnedit > " "$work/err" || fail "$name: no word of the pipe that works"
  [ ! -e "$work/tarn.cfg" ] || fail "$name: a key acted"
  [ "$(alternate_on)" = "0" ] || fail "$name: alternate screen left on"
  [ "$(cursor_visible)" = "1" ] || fail "$name: cursor left hidden"
  [ -z "$(screen_text | tr -d ' \n')" ] || fail "$name: something was drawn"
done <<'CASES'
unset|unset TERM;|TERM is not set
unknown|TERM=no-such-terminal;|"no-such-terminal" (TERM) is not known
dumb|TERM=dumb;|"dumb" (TERM) cannot move the cursor
redirected|OUT=out;|standard output is not a terminal
CASES
grep -qF "TERM=xterm-256color" "$work/err" && fail "the output case names TERM"

# 60 x 20: the notice with both sizes; c c (Configuration / Compile) does
# nothing. Made large enough the screen comes back and the keys act again.
cleanup_tmux
TMUX_SOCK="$TMUX_SOCK-small"
tm new-session -d -s t -x 60 -y 20 -c "$work" \
  "env TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 $TARNEDIT; sleep 30"
tm set-option -t t remain-on-exit on > /dev/null
wait_for "80 x 25"
screen_text | grep -qF "60 x 20" || fail "the notice does not name the size there is"
screen_text | grep -qF "TARN System Editor" && fail "the cut-off screen is drawn"
key c c Enter Down Space
idle
[ ! -e "$work/tarn.cfg" ] || fail "a key acted on the hidden screen"
tm resize-window -t t -x 80 -y 25
wait_for "TARN System Editor"
wait_gone "80 x 25"
screen_text | grep -qF "Compile" && fail "a pull-down opened while the notice showed"
tm resize-window -t t -x 79 -y 30
wait_for "79 x 30"
key Escape
wait_gone "80 x 25"
wait_until "the cursor shown after Esc" cursor_shown
wait_until "the normal screen after Esc" normal_screen
[ ! -e "$work/tarn.cfg" ] || fail "Configuration / Compile ran"
echo ok
