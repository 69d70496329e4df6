// Console selection, the headless console and the quiet console.

#include "screen/console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "dosserv/dosserv.h"
#include "screen/keys.h"

namespace tarn::screen {

std::unique_ptr<Console> make_terminal_console();  // console_term.cpp

int64_t monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

namespace {

std::unique_ptr<Console> g_console;

// Standard output is not a terminal: draw nothing. Keys come from standard
// input when it is a file or a pipe; once it ends every read gives Esc, so
// an interactive program run from a script ends instead of hanging.
class QuietConsole : public Console {
public:
    QuietConsole() : from_stdin_(!::isatty(0)) {}
    bool draws() const override { return false; }
    void present(const uint8_t*, int, int, const CursorShape&) override {}
    bool wait_key(int ms) override {
        if (!pending_.empty()) return true;
        // Without input every key read gives Esc at once, so whatever
        // waits for keys goes its way out instead of waiting for ever.
        if (!from_stdin_ || ended_) return true;
        int64_t until = monotonic_ms() + ms;
        for (;;) {
            int16_t code;
            int64_t now = monotonic_ms();
            if (decoder_.next(now, code)) {
                pending_.push_back(code);
                return true;
            }
            int esc = decoder_.wait_ms(now);
            int left = int(until - now);
            if (left <= 0 && esc < 0) return false;
            if (left < 0) left = 0;
            if (esc > left) left = esc;  // a sequence begun is waited for
            pollfd p{0, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) continue;
            unsigned char buf[256];
            ssize_t n = ::read(0, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // The keys end here; a failed read is told, as it cuts
                // short what the keys would have done.
                if (n < 0) std::fprintf(stderr, "cannot read the keys from standard input: %s\n", std::strerror(errno));
                decoder_.flush();
                ended_ = true;
                while (decoder_.next(now, code)) pending_.push_back(code);
                return !pending_.empty();
            }
            for (ssize_t i = 0; i < n; ++i) decoder_.feed(buf[i], monotonic_ms());
        }
    }
    int16_t take_key() override {
        while (pending_.empty()) {
            if ((!from_stdin_ || ended_) && pending_.empty()) return esc_after_input();
            wait_key(1000);
        }
        int16_t k = pending_.front();
        pending_.pop_front();
        return k;
    }
    void bell() override {}

private:
    // The input has ended: Esc, so that what Esc closes closes; once Esc
    // has been read kEscsAfterInput times the program waits where Esc does
    // not lead on, and would wait for ever.
    int16_t esc_after_input() {
        if (++escs_ <= kEscsAfterInput) return keys::kEsc;
        const std::string& where = waiting_for();
        std::fprintf(stderr, "%s: the keys ended %s%s%s\n", program_invocation_short_name,
                     where.empty() ? "while it waited for a key" : "at \"", where.c_str(),
                     where.empty() ? "" : "\"");
        std::exit(1);
    }

    bool from_stdin_;
    int escs_ = 0;
    bool ended_ = false;
    keys::Decoder decoder_{true};
    std::deque<int16_t> pending_;
};

HeadlessConsole* g_headless = nullptr;

dos::ClockReading headless_clock() {
    int64_t ms = g_headless ? g_headless->now_ms : 0;
    int64_t day_ms = ms % (24 * 3600 * 1000);
    int days = int(ms / (24 * 3600 * 1000));
    // Day 0 is 2026-12-22; the tests never run the clock for long.
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 22 + days;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900,
            tm.tm_mon + 1,
            tm.tm_mday,
            int(day_ms / 3600000),
            int(day_ms / 60000 % 60),
            int(day_ms / 1000 % 60),
            int(day_ms / 10 % 100)};
}

void at_exit() { shutdown(); }

std::string g_waiting;

}  // namespace

void Console::pause(int ms) {
    if (ms <= 0) return;
    timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

Console& console() {
    if (!g_console) {
        if (::isatty(0) && ::isatty(1))
            g_console = make_terminal_console();
        if (!g_console) g_console = std::make_unique<QuietConsole>();
        static bool registered = false;
        if (!registered) {
            registered = true;
            std::atexit(at_exit);
        }
    }
    return *g_console;
}

void set_console(std::unique_ptr<Console> c) {
    if (g_console) g_console->shutdown();
    g_console = std::move(c);
}

void suspend() {
    if (g_console) g_console->suspend();
}

void shutdown() {
    if (g_console) g_console->shutdown();
}

Waiting::Waiting(std::string what) : previous_(std::move(what)) { g_waiting.swap(previous_); }

Waiting::~Waiting() { g_waiting.swap(previous_); }

const std::string& waiting_for() { return g_waiting; }

std::string lines_named(const char* const* lines, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        std::string_view l = lines[i] ? lines[i] : "";
        while (!l.empty() && l.front() == ' ') l.remove_prefix(1);
        while (!l.empty() && l.back() == ' ') l.remove_suffix(1);
        if (l.empty()) continue;
        if (!out.empty()) out += ' ';
        out += l;
    }
    return out;
}

HeadlessConsole::HeadlessConsole() {
    g_headless = this;
    dos::set_clock_source(headless_clock);
}

HeadlessConsole::~HeadlessConsole() {
    if (g_headless == this) {
        g_headless = nullptr;
        dos::set_clock_source(nullptr);
    }
}

bool HeadlessConsole::wait_key(int ms) {
    if (!keys_.empty() && keys_.front().at <= now_ms) return true;
    if (!keys_.empty() && keys_.front().at <= now_ms + ms) {
        now_ms = keys_.front().at;
        return true;
    }
    now_ms += ms;
    // A script that ran dry while the program polls: after a virtual hour a
    // key is "waiting", and reading it gives the Esc of an exhausted script.
    if (keys_.empty() && (idle_ms_ += ms) > 3600 * 1000) return true;
    return false;
}

int16_t HeadlessConsole::take_key() {
    if (keys_.empty()) {
        // A widget that ignores Esc would wait for ever on a script that ran
        // dry: stop the test instead of hanging it.
        if (++exhausted > 1000) {
            std::fprintf(stderr, "headless console: key script exhausted\n");
            std::abort();
        }
        return keys::kEsc;
    }
    if (keys_.front().at > now_ms) now_ms = keys_.front().at;
    int16_t k = keys_.front().code;
    keys_.pop_front();
    return k;
}

HeadlessConsole& use_headless() {
    auto c = std::make_unique<HeadlessConsole>();
    HeadlessConsole& ref = *c;
    set_console(std::move(c));
    return ref;
}

}  // namespace tarn::screen
