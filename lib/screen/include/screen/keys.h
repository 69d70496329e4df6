// Key codes of the toolkit and the decoder that turns what a terminal sends
// into them.
//
// Ordinary characters are their code 1-255 (code page 437), extended keys the
// negative of their BIOS scan code.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace tarn::keys {

inline constexpr int16_t kBackspace = 8, kTab = 9, kCtrlEnter = 10, kEnter = 13, kEsc = 27,
                         kSpace = 32;
inline constexpr int16_t kCtrlC = -3, kShiftTab = -15, kF1 = -59, kF10 = -68, kHome = -71,
                         kUp = -72, kPgUp = -73, kLeft = -75, kRight = -77, kEnd = -79,
                         kDown = -80, kPgDn = -81, kIns = -82, kDel = -83, kCtrlLeft = -115,
                         kCtrlRight = -116, kCtrlEnd = -117, kCtrlPgDn = -118,
                         kCtrlHome = -119, kCtrlPgUp = -132, kF11 = -133, kF12 = -134,
                         kCtrlUp = -141, kCtrlDown = -145;

// BIOS scan codes of the letter keys a-z.
inline constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                            36, 37, 38, 50, 49, 24, 25, 16, 19,
                                            31, 20, 22, 47, 17, 45, 21, 44};

// The BIOS scan code of a letter (a-z or A-Z), 0 for anything else.
constexpr int letter_scan(char c) {
    if (c >= 'a' && c <= 'z') return kLetterScan[c - 'a'];
    if (c >= 'A' && c <= 'Z') return kLetterScan[c - 'A'];
    return 0;
}

// Alt with a letter: the negative scan code of the letter (Alt-S is -31).
constexpr int16_t alt(char letter) { return int16_t(-letter_scan(letter)); }

// A readable name of a key code ("Up", "Alt-S", "F1", "'a'"), for tests and
// the key test program.
std::string name(int16_t code);

// Turns the bytes a terminal sends into key codes. It is fed bytes with the
// time they arrived and hands out whole keys; an Esc not followed by more of
// a sequence within the wait becomes Esc.
//
// Understood: ordinary characters (UTF-8 when utf8 is set, mapped to code
// page 437; else bytes with the meta bit as Alt), DEL and Ctrl-H as
// Backspace, CR as Enter, LF as Ctrl-Enter, Ctrl-C; CSI and SS3 sequences for
// the arrows, Home, End, PgUp, PgDn, Ins, Del, F1-F12 with Shift, Ctrl or Alt
// modifiers (xterm style "1;5A" and "5;5~"), the Linux console's F1-F5
// ("[[A"); Shift-Tab ("[Z"); Esc before a letter or digit as Alt with it;
// keys reported with their modifiers by xterm's modifyOtherKeys
// ("[27;5;13~") and the kitty keyboard protocol ("[13;5u"), so that
// Ctrl-Enter there is Ctrl-Enter.
//
// Other terminals cannot deliver Shift or Ctrl with Tab, Enter or
// Backspace distinctly, nor Caps Lock and Num Lock states.
class Decoder {
public:
    static constexpr int kEscWaitMs = 50;

    explicit Decoder(bool utf8 = true) : utf8_(utf8) {}

    void feed(uint8_t byte, int64_t now_ms);
    void feed(const std::string& bytes, int64_t now_ms) {
        for (char c : bytes) feed(uint8_t(c), now_ms);
    }

    // The next complete key, in the order typed. A lone Esc is complete once
    // kEscWaitMs have passed since it arrived.
    bool next(int64_t now_ms, int16_t& code);

    // Milliseconds until a pending Esc would be given out, or -1.
    int wait_ms(int64_t now_ms) const;

    // Gives out what is pending at once (end of input).
    void flush();

private:
    void parse(bool timed_out);
    bool parse_escape(bool timed_out);
    bool parse_utf8(bool timed_out);
    void emit(int16_t code) { ready_.push_back(code); }

    bool utf8_;
    std::string buf_;
    int64_t first_at_ = 0;
    std::deque<int16_t> ready_;
};

}  // namespace tarn::keys
