# Helpers for tests that run a program in a real terminal under tmux: a
# private tmux server per test, an 80 x 25 window, keys sent as a terminal
# sends them, the screen read back from the terminal itself. Nothing waits
# blind: each wait polls for what it expects and fails, naming it, after its
# time limit.

# The test's own scratch folder, $work. The tmux servers keep their sockets
# in it too; at exit the servers are stopped and the folder removed.
work=$(mktemp -d)
export TMUX_TMPDIR="$work"
TMUX_SOCK="tarn-test-$$"
tm() { tmux -L "$TMUX_SOCK" -f /dev/null "$@"; }
cleanup_tmux() { tm kill-server >/dev/null 2>&1 || true; }
trap 'cleanup_tmux; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

fail() { echo "FAIL: $*" >&2; echo "--- screen ---" >&2; tm capture-pane -p -t t >&2 || true; exit 1; }

# start_in_tmux DIR COMMAND...: runs the command in DIR in a UTF-8 xterm.
start_in_tmux() {
  dir=$1; shift
  tm new-session -d -s t -x 80 -y 25 -c "$dir" \
    "env TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 $*; sleep 30"
  tm set-option -t t remain-on-exit on >/dev/null
}

# wait_until WHAT COMMAND...: polls the command every 50 ms until it
# succeeds; fails after $limit seconds (10 unless set) naming WHAT.
limit=10
wait_until() {
  what=$1; shift
  n=0
  until "$@"; do
    n=$((n + 1)); [ $n -gt $((limit * 20)) ] && fail "not within $limit s: $what"
    sleep 0.05
  done
}

shows() { tm capture-pane -p -t t | grep -qF -- "$1"; }
hides() { ! shows "$1"; }
has_size() { [ "$(stat -c %s "$1" 2>/dev/null)" = "$2" ]; }
# wait_for TEXT: until the screen shows TEXT. wait_gone TEXT: until it does not.
wait_for() { wait_until "the screen showing: $1" shows "$1"; }
wait_gone() { wait_until "the screen no longer showing: $1" hides "$1"; }
# wait_size FILE BYTES: until FILE exists with that size.
wait_size() { wait_until "$1 of $2 bytes" has_size "$1" "$2"; }

# The program has read all its input: the pane's terminal holds no unread byte.
input_read() {
  perl -e 'use Fcntl; sysopen(my $t, $ARGV[0], O_RDONLY | O_NOCTTY | O_NONBLOCK) or exit 2;
           my $n = pack("L", 0); ioctl($t, 0x541B, $n) or exit 2;  # FIONREAD
           exit(unpack("L", $n) == 0 ? 0 : 1)' "$(tm display-message -p -t t '#{pane_tty}')"
}
# The program waits for a key: its input read, itself asleep in poll, twice
# 50 ms apart (a key tmux has yet to pass on is caught by the second look).
in_poll() {
  p=$(pgrep -P "$(tm display-message -p -t t '#{pane_pid}')" | head -n 1)
  [ -n "$p" ] && [ "$(cat "/proc/$p/wchan" 2>/dev/null)" = do_sys_poll ] && input_read
}
waits_for_key() { in_poll && sleep 0.05 && in_poll; }
# idle: until the program has done all it was asked and waits for a key.
idle() { wait_until "the program waiting for a key" waits_for_key; }

# key NAME...: sends tmux key names one at a time; after each, once the
# program has read it, 60 ms pass so that a lone Esc (taken as Esc after
# 50 ms) is not read as the start of the next key.
key() { for k in "$@"; do tm send-keys -t t "$k"; wait_until "the key $k read" input_read; sleep 0.06; done; }
# raw HEX...: sends bytes as they stand, the same way.
raw() { tm send-keys -t t -H "$@"; wait_until "the bytes $* read" input_read; sleep 0.06; }

screen_text() { tm capture-pane -p -t t; }
screen_escapes() { tm capture-pane -p -e -t t; }
cursor_visible() { tm display-message -p -t t '#{cursor_flag}'; }
alternate_on() { tm display-message -p -t t '#{alternate_on}'; }
cursor_shown() { [ "$(cursor_visible)" = 1 ]; }
cursor_hidden() { ! cursor_shown; }
normal_screen() { [ "$(alternate_on)" = 0 ]; }
