// What shows the video memory and delivers keys. The screen layer above is
// the only user; nothing else in the suite knows which console runs.
//
//  - the terminal console (ncursesw) when standard input and output are
//    terminals;
//  - the quiet console when standard output is not a terminal: nothing is
//    drawn, keys come from standard input when that is not a terminal (Esc
//    at its end, a few times; see Waiting);
//  - the headless console for tests: scripted keys, a virtual clock, and the
//    cells left in video memory to be read back.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace tarn {

// The text screen: 25 rows of 80 cells, each a character and an attribute
// byte; also the smallest terminal the full screen is drawn on.
inline constexpr int kRows = 25, kCols = 80, kCells = kRows * kCols;
inline constexpr int kLastRow = kRows - 1, kLastCol = kCols - 1;

}  // namespace tarn

namespace tarn::screen {

struct CursorShape {
    bool hidden = false;
    int start = 6, end = 7;
};

class Console {
public:
    virtual ~Console() = default;
    // True when the console shows the screen on a terminal.
    virtual bool draws() const = 0;
    virtual bool mono() const { return false; }
    // Shows the 80 x 25 cells (character and attribute bytes) and the cursor.
    virtual void present(const uint8_t* cells, int row, int col, const CursorShape& shape) = 0;
    // Waits at most ms milliseconds (0: only looks) for a key; true when one
    // is waiting. Sleeps; never spins.
    virtual bool wait_key(int ms) = 0;
    // Takes the waiting key, or waits for one. Key codes as in keys.h.
    virtual int16_t take_key() = 0;
    virtual void bell() = 0;
    // Sleeps ms milliseconds; keys arriving meanwhile stay queued.
    virtual void pause(int ms);
    // Gives the terminal back, before the program prints on standard output;
    // the next present takes it again.
    virtual void suspend() {}
    // Gives the terminal back for good: cleared, cursor visible.
    virtual void shutdown() {}
};

// The console in use; chosen on first use from what standard input and
// output are.
Console& console();

// Installs a console (the previous one is shut down).
void set_console(std::unique_ptr<Console> c);

// Before printing on standard output: restores the terminal.
void suspend();

// At the end of the program (also run at exit and on fatal signals).
void shutdown();

// "Clear the screen" of the line-printing programs: clears the terminal
// when standard output is one, without taking the screen over; prints
// nothing otherwise.
void clear_terminal();

// Names what the program waits for while it reads keys inside the scope of
// a Waiting (a question, a box, a form); the innermost one counts. A
// scripted run whose keys ran out where Esc does not lead on ends with one
// line on standard error that names it.
class Waiting {
public:
    explicit Waiting(std::string what);
    ~Waiting();
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

private:
    std::string previous_;
};

// What the innermost Waiting names, or "".
const std::string& waiting_for();

// The lines of a box as one name for Waiting: each without its surrounding
// blanks, empty ones left out, joined by one blank.
std::string lines_named(const char* const* lines, int n);

// Keys from a pipe or a file that has ended are read as Esc, so that a
// scripted run goes its way out; this many of them at most. The next read
// ends the program with status 1 and the line on standard error.
inline constexpr int kEscsAfterInput = 8;

// Milliseconds of the monotonic clock, the time the consoles feed their key
// decoders with.
int64_t monotonic_ms();

class HeadlessConsole : public Console {
public:
    HeadlessConsole();
    ~HeadlessConsole() override;

    bool draws() const override { return false; }
    void present(const uint8_t*, int, int, const CursorShape&) override { ++presents; }
    bool wait_key(int ms) override;
    int16_t take_key() override;
    void bell() override { ++bells; }
    void pause(int ms) override { now_ms += ms; }

    // Queues keys; a key with a time arrives when the virtual clock reaches it.
    void push(int16_t code) { keys_.push_back({0, code}); idle_ms_ = 0; }
    void push(std::initializer_list<int16_t> codes) {
        for (int16_t c : codes) push(c);
    }
    template <class Seq>
    void push_all(const Seq& codes) {
        for (auto c : codes) push(int16_t(c));
    }
    void push_at(int64_t at_ms, int16_t code) { keys_.push_back({at_ms, code}); }
    void push_text(const char* s) {
        for (; *s; ++s) push(int16_t(uint8_t(*s)));
    }
    std::size_t keys_left() const { return keys_.size(); }

    // The virtual clock in milliseconds since the start of the day it shows
    // (the clock reads 2026-12-22 at start).
    int64_t now_ms = 12 * 3600 * 1000;
    // Reads made after the script ran out (each answered with Esc).
    int exhausted = 0;
    int bells = 0;
    int presents = 0;

private:
    struct Timed {
        int64_t at;
        int16_t code;
    };
    std::deque<Timed> keys_;
    int64_t idle_ms_ = 0;  // virtual time waited on an empty script
};

// Installs a fresh headless console and returns it; for tests.
HeadlessConsole& use_headless();

}  // namespace tarn::screen
