// The terminal console: the only place that knows a terminal exists. It
// draws video memory with ncursesw and decodes the bytes the terminal sends.
//
// Keys are read from standard input directly, not through ncurses' keypad
// translation: the decoder knows the BIOS codes the programs want, a lone
// Esc acts after its own short wait (not ncurses' second), and nothing typed
// ahead is lost.

#include "screen/console.h"
#include "screen/cp437.h"
#include "screen/keys.h"
#include "screen/terminal.h"

#define _XOPEN_SOURCE_EXTENDED 1
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>


// ncurses and terminfo macros that collide with ordinary words.
#undef timeout
#undef clear
#undef erase
#undef scroll
#undef bell
#undef lines
#undef columns

namespace tarn::screen {

namespace {

// What a fatal signal needs to put the terminal back without calling
// anything that is not safe in a signal handler.
termios g_saved_tio;
bool g_have_tio = false;
char g_restore[256];
std::size_t g_restore_len = 0;
volatile sig_atomic_t g_active = 0;
volatile sig_atomic_t g_resized = 0;

void on_fatal(int sig) {
    if (g_active) {
        if (g_restore_len) {
            ssize_t w = ::write(1, g_restore, g_restore_len);
            (void)w;
        }
        if (g_have_tio) ::tcsetattr(0, TCSAFLUSH, &g_saved_tio);
        g_active = 0;
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void on_winch(int) { g_resized = 1; }

void add_cap(const char* cap) {
    char* s = tigetstr(const_cast<char*>(cap));
    if (!s || s == reinterpret_cast<char*>(-1)) return;
    std::size_t n = std::strlen(s);
    if (g_restore_len + n >= sizeof g_restore) return;
    std::memcpy(g_restore + g_restore_len, s, n);
    g_restore_len += n;
}

// Whether a terminal's control string sets private mode 25 (the cursor
// shown), as in "\E[?25h" or "\E[?12;25h".
bool shows_cursor(const char* s) {
    for (const char* p = std::strstr(s, "\033[?"); p; p = std::strstr(p + 1, "\033[?")) {
        bool has25 = false;
        int n = 0;
        const char* q = p + 3;
        for (;; ++q) {
            if (*q >= '0' && *q <= '9') {
                n = n * 10 + (*q - '0');
                continue;
            }
            has25 = has25 || n == 25;
            n = 0;
            if (*q != ';') break;
        }
        if (*q == 'h' && has25) return true;
    }
    return false;
}

// CGA colour numbers to curses colours (CGA: blue 1, green 2, cyan 3, red 4,
// magenta 5, brown 6, grey 7).
constexpr short kCgaToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The terminal is smaller than the screen: a notice instead of the screen,
// its words wrapped to the width there is.
void draw_size_notice(int rows, int cols) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "This screen needs a terminal of %d x %d characters; this one is %d x %d. "
                  "Enlarge the terminal to go on, or press Esc to leave.",
                  kCols, kRows, cols, rows);
    attrset(A_NORMAL);
    wclear(stdscr);
    int r = 0, c = 0;
    for (const char* p = text; *p && r < rows;) {
        const char* e = p;
        while (*e && *e != ' ') ++e;
        int len = int(e - p);
        if (c > 0 && c + 1 + len > cols) {
            ++r;
            c = 0;
            if (r >= rows) break;
        }
        if (c > 0) mvaddch(r, c++, ' ');
        for (int i = 0; i < len && c < cols; ++i) mvaddch(r, c++, chtype(uint8_t(p[i])));
        p = *e ? e + 1 : e;
    }
    curs_set(0);
    refresh();
}

class TerminalConsole final : public Console {
public:
    bool start() {
        std::setlocale(LC_ALL, "");
        const char* cs = nl_langinfo(CODESET);
        utf8_ = cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
        decoder_ = keys::Decoder(utf8_);
        g_have_tio = ::tcgetattr(0, &g_saved_tio) == 0;
        screen_ = newterm(nullptr, stdout, stdin);
        if (!screen_) return false;
        set_term(screen_);
        raw();
        noecho();
        nonl();
        keypad(stdscr, FALSE);
        meta(stdscr, TRUE);
        intrflush(stdscr, FALSE);
        leaveok(stdscr, FALSE);
        scrollok(stdscr, FALSE);
        if (has_colors() && start_color() == OK) {
            colours_ = COLORS;  // known only once colours are started
            init_pairs();
        }
        mono_ = colours_ == 0;
        // The tall cursor needs a very-visible capability that also shows
        // the cursor; screen's and tmux's only stop the blink ("\E[34l"),
        // and after a hidden cursor would leave it hidden.
        const char* vv = tigetstr(const_cast<char*>("cvvis"));
        very_visible_ = vv && vv != reinterpret_cast<char*>(-1) && shows_cursor(vv);
        choose_key_reports();
        g_restore_len = 0;
        add_restore(keys_off_);
        add_cap("sgr0");
        add_cap("cnorm");
        add_cap("clear");
        add_cap("rmcup");
        for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE})
            std::signal(sig, on_fatal);
        std::signal(SIGWINCH, on_winch);
        g_active = 1;
        active_ = true;
        send(keys_on_);
        std::memset(shown_, 0xFF, sizeof shown_);  // everything differs at first
        return true;
    }

    ~TerminalConsole() override { shutdown(); }

    bool draws() const override { return true; }
    bool mono() const override { return mono_; }

    void present(const uint8_t* cells, int row, int col, const CursorShape& shape) override {
        if (!screen_) return;
        if (!active_) {
            // Back from a suspend: take the terminal again and draw it all.
            reset_prog_mode();
            active_ = true;
            g_active = 1;
            send(keys_on_);
            std::memset(shown_, 0xFF, sizeof shown_);
            clearok(stdscr, TRUE);
        }
        if (cells != last_cells_) std::memcpy(last_cells_, cells, sizeof last_cells_);
        last_row_ = row;
        last_col_ = col;
        last_shape_ = shape;
        have_last_ = true;
        take_resize();
        if (too_small_) {
            if (!notice_shown_) draw_size_notice(LINES, COLS);
            notice_shown_ = true;
            cursor_vis_ = 0;
            return;
        }
        int rows = kRows, cols = kCols;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                int i = 2 * (r * kCols + c);
                if (shown_[i] == cells[i] && shown_[i + 1] == cells[i + 1]) continue;
                shown_[i] = cells[i];
                shown_[i + 1] = cells[i + 1];
                draw_cell(r, c, cells[i], cells[i + 1]);
            }
        }
        int vis = shape.hidden ? 0 : (shape.end - shape.start >= 3 && very_visible_ ? 2 : 1);
        if (vis != cursor_vis_) {
            // A shape the terminal cannot show is shown as the normal one.
            if (curs_set(vis) == ERR && vis == 2) curs_set(1);
            cursor_vis_ = vis;
        }
        if (row >= 0 && row < rows && col >= 0 && col < cols) move(row, col);
        refresh();
    }

    bool wait_key(int ms) override {
        if (!ready_.empty()) return true;
        int64_t until = monotonic_ms() + ms;
        for (;;) {
            int16_t code;
            if (g_resized && have_last_) present(last_cells_, last_row_, last_col_, last_shape_);
            int64_t now = monotonic_ms();
            bool any = false;
            while (decoder_.next(now, code)) {
                // While the screen cannot be shown only Esc, the key that
                // leaves, acts.
                if (too_small_ && code != keys::kEsc) continue;
                ready_.push_back(code);
                any = true;
            }
            if (any) return true;
            int esc = decoder_.wait_ms(now);
            int left = int(until - now);
            if (left <= 0 && esc < 0) return false;
            if (left < 0) left = 0;
            if (esc > left) left = esc;
            pollfd p{0, POLLIN, 0};
            int r = ::poll(&p, 1, left);
            if (r < 0 && errno != EINTR) return false;
            if (r <= 0) continue;
            unsigned char buf[256];
            ssize_t n = ::read(0, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // The terminal went away: Esc ends whatever waits for keys.
                ready_.push_back(keys::kEsc);
                return true;
            }
            for (ssize_t i = 0; i < n; ++i) decoder_.feed(buf[i], monotonic_ms());
        }
    }

    int16_t take_key() override {
        while (!wait_key(1000)) {
        }
        int16_t k = ready_.front();
        ready_.pop_front();
        return k;
    }

    void bell() override {
        if (screen_) beep();
    }

    void suspend() override {
        if (!screen_ || !active_) return;
        send(keys_off_);
        def_prog_mode();
        endwin();
        active_ = false;
        g_active = 0;
    }

    void shutdown() override {
        if (!screen_) return;
        if (!active_) {
            reset_prog_mode();
            active_ = true;
        }
        // Leave the terminal clean: cleared, attributes reset, cursor shown.
        attrset(A_NORMAL);
        wclear(stdscr);
        curs_set(1);
        refresh();
        send(keys_off_);
        endwin();
        delscreen(screen_);
        screen_ = nullptr;
        active_ = false;
        g_active = 0;
        if (g_have_tio) ::tcsetattr(0, TCSAFLUSH, &g_saved_tio);
    }

private:
    // Ctrl-Enter is its own key only where the terminal reports keys with
    // their modifiers, which it does when asked: xterm (and what runs as one,
    // tmux with its extended-keys option) by modifyOtherKeys level 1, which
    // changes nothing but the keys that would otherwise read as others; kitty
    // and foot by the kitty protocol's "disambiguate" level. Terminals of
    // other types are not asked.
    void choose_key_reports() {
        const char* t = std::getenv("TERM");
        std::string term = t ? t : "";
        auto starts = [&](const char* p) { return term.rfind(p, 0) == 0; };
        if (term == "xterm-kitty" || starts("foot")) {
            keys_on_ = "\033[>1u";
            keys_off_ = "\033[<u";
        } else if (starts("xterm") || starts("tmux")) {
            keys_on_ = "\033[>4;1m";
            keys_off_ = "\033[>4m";
        }
    }
    static void send(const std::string& s) {
        if (s.empty()) return;
        std::fflush(stdout);
        ssize_t w = ::write(1, s.data(), s.size());
        (void)w;
    }
    static void add_restore(const std::string& s) {
        if (g_restore_len + s.size() >= sizeof g_restore) return;
        std::memcpy(g_restore + g_restore_len, s.data(), s.size());
        g_restore_len += s.size();
    }

    // After a change of the terminal's size: ncurses takes the new size, and
    // everything is drawn anew.
    void take_resize() {
        if (g_resized) {
            g_resized = 0;
            endwin();
            refresh();
            std::memset(shown_, 0xFF, sizeof shown_);
            clearok(stdscr, TRUE);
            cursor_vis_ = -1;
            notice_shown_ = false;
        }
        bool small = LINES < kRows || COLS < kCols;
        if (too_small_ && !small) {
            wclear(stdscr);
            std::memset(shown_, 0xFF, sizeof shown_);
        }
        too_small_ = small;
    }

    void init_pairs() {
        if (colours_ >= 16 && COLOR_PAIRS >= 129) {
            for (int bg = 0; bg < 8; ++bg)
                for (int fg = 0; fg < 16; ++fg)
                    init_pair(short(1 + bg * 16 + fg), short(fg < 8 ? kCgaToCurses[fg] : kCgaToCurses[fg - 8] + 8),
                              kCgaToCurses[bg]);
            pairs16_ = true;
        } else {
            // Eight colours: bright foregrounds are drawn bold. Pair 0 is the
            // terminal's own grey on black, so it stands for CGA 7 on 0, and
            // the pair that would be 7 on 0 takes black on black.
            for (int bg = 0; bg < 8; ++bg)
                for (int fg = 0; fg < 8; ++fg) {
                    int p = bg * 8 + fg;
                    if (p == 7) continue;
                    if (p == 0) p = 7;
                    if (p < COLOR_PAIRS) init_pair(short(p), kCgaToCurses[fg], kCgaToCurses[bg]);
                }
        }
    }

    void draw_cell(int r, int c, uint8_t ch, uint8_t attr) {
        int fg = attr & 15, bg = (attr >> 4) & 7;
        attr_t a = A_NORMAL;
        short pair = 0;
        if (pairs16_) {
            pair = short(1 + bg * 16 + fg);
        } else if (colours_) {
            int p = bg * 8 + (fg & 7);
            pair = short(p == 7 ? 0 : p == 0 ? 7 : p);
            if (fg & 8) a |= A_BOLD;
        } else {
            // Monochrome terminal: light on dark, reversed when the background
            // is lighter than the foreground, bold for bright.
            if (bg > (fg & 7)) a |= A_REVERSE;
            if (fg & 8) a |= A_BOLD;
        }
        if (attr & 0x80) a |= A_BLINK;
        wchar_t w[2] = {0, 0};
        if (utf8_) {
            w[0] = wchar_t(cp437::to_unicode(ch));
        } else {
            w[0] = wchar_t(uint8_t(cp437::to_ascii(ch)));
        }
        cchar_t cc;
        setcchar(&cc, w, a, pair, nullptr);
        // The bottom-right cell is drawn too: ncurses reports an error for
        // it when the terminal would scroll, but places the character.
        mvadd_wch(r, c, &cc);
    }

    SCREEN* screen_ = nullptr;
    bool utf8_ = true;
    bool mono_ = false;
    bool active_ = false;
    bool pairs16_ = false;
    bool very_visible_ = false;
    std::string keys_on_, keys_off_;  // asks the terminal to report modified keys, and stops
    int colours_ = 0;
    int cursor_vis_ = -1;
    uint8_t shown_[kCells * 2];
    bool too_small_ = false, notice_shown_ = false;
    bool have_last_ = false;
    uint8_t last_cells_[kCells * 2] = {};
    int last_row_ = 0, last_col_ = 0;
    CursorShape last_shape_;
    keys::Decoder decoder_;
    std::deque<int16_t> ready_;
};

}  // namespace

void clear_terminal() {
    if (!::isatty(1)) return;
    static bool ready = false, ok = false;
    if (!ready) {
        ready = true;
        int err = 0;
        ok = setupterm(nullptr, 1, &err) == OK;
    }
    std::fflush(stdout);
    if (ok) {
        char* s = tigetstr(const_cast<char*>("clear"));
        if (s && s != reinterpret_cast<char*>(-1)) putp(s);
    }
    std::fflush(stdout);
}

std::string terminal_unusable(const char* program) {
    // Keys from a pipe or a file: a scripted run, nothing is drawn.
    if (!::isatty(0)) return "";
    const std::string p = program;
    const std::string pipe_hint =
        "  or give the keys through a pipe with the output redirected, for example\n"
        "  printf 'q' | " + p + " > /dev/null\n";
    const std::string term_hint = "  Set TERM to the terminal's type (for example TERM=xterm-256color),\n" + pipe_hint;
    if (!::isatty(1))
        return p + ": standard output is not a terminal, so the screen cannot be shown\n"
                   "while the keys come from the terminal.\n"
                   "  Run it with standard output on the terminal,\n" + pipe_hint;
    const char* term = std::getenv("TERM");
    if (!term || !*term)
        return p + ": TERM is not set, so the terminal's type is unknown and the screen\n"
                   "cannot be drawn.\n" + term_hint;
    // Looks the type up without taking the terminal over, then forgets it.
    TERMINAL* before = cur_term;
    int err = 0;
    bool known = setupterm(term, 1, &err) == OK;
    bool moves = false;
    if (known) {
        char* cup = tigetstr(const_cast<char*>("cup"));
        moves = cup && cup != reinterpret_cast<char*>(-1);
        del_curterm(cur_term);
    }
    set_curterm(before);
    const std::string named = p + ": the terminal type \"" + term + "\" (TERM) ";
    if (!known) return named + "is not known here, so the screen\ncannot be drawn.\n" + term_hint;
    if (!moves) return named + "cannot move the cursor, which the\nfull screen needs.\n" + term_hint;
    return "";
}

std::unique_ptr<Console> make_terminal_console() {
    auto c = std::make_unique<TerminalConsole>();
    if (!c->start()) return nullptr;
    return c;
}

}  // namespace tarn::screen
