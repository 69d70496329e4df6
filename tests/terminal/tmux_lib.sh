# Helpers for tests that run a program in a real terminal under tmux: a
# private tmux server per test, an 80 x 25 window, keys sent as a terminal
# sends them, the screen read back from the terminal itself.

TMUX_SOCK="tarn-test-$$-$(date +%s%N)"
tm() { tmux -L "$TMUX_SOCK" -f /dev/null "$@"; }
cleanup_tmux() { tm kill-server >/dev/null 2>&1 || true; }
trap cleanup_tmux EXIT

# The test's own scratch folder, $work, removed with the tmux server at exit.
work=$(mktemp -d)
trap 'cleanup_tmux; rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; echo "--- screen ---" >&2; tm capture-pane -p -t t >&2 || true; exit 1; }

# start_in_tmux DIR COMMAND...: runs the command in DIR in a UTF-8 xterm.
start_in_tmux() {
  dir=$1; shift
  tm new-session -d -s t -x 80 -y 25 -c "$dir" \
    "env TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 $*; sleep 30"
  tm set-option -t t remain-on-exit on >/dev/null
}

# wait_for TEXT [SECONDS]: until the screen shows TEXT.
wait_for() {
  n=0; limit=$(( ${2:-10} * 20 ))
  while ! tm capture-pane -p -t t | grep -qF -- "$1"; do
    n=$((n + 1)); [ $n -gt $limit ] && fail "screen never showed: $1"
    sleep 0.05
  done
}

# wait_gone TEXT [SECONDS]: until the screen no longer shows TEXT.
wait_gone() {
  n=0; limit=$(( ${2:-10} * 20 ))
  while tm capture-pane -p -t t | grep -qF -- "$1"; do
    n=$((n + 1)); [ $n -gt $limit ] && fail "screen still shows: $1"
    sleep 0.05
  done
}

# key NAME...: sends tmux key names one at a time, with a pause after each
# so that an Esc is not taken as the start of the next key.
key() { for k in "$@"; do tm send-keys -t t "$k"; sleep 0.15; done; }
# raw HEX...: sends bytes as they stand.
raw() { tm send-keys -t t -H "$@"; sleep 0.15; }

screen_text() { tm capture-pane -p -t t; }
screen_escapes() { tm capture-pane -p -e -t t; }
cursor_visible() { tm display-message -p -t t '#{cursor_flag}'; }
alternate_on() { tm display-message -p -t t '#{alternate_on}'; }
