#include "screen/keys.h"

#include <cstdio>

#include "screen/cp437.h"
#include "util/text.h"

namespace tarn::keys {

namespace {

// Alt with the digits, indexed by the digit.
constexpr int16_t kAltDigit[10] = {-129, -120, -121, -122, -123, -124, -125, -126, -127, -128};

enum Mod { kPlain, kShift, kCtrl, kAlt };

Mod mod_of(int param) {
    // xterm: 1 + (shift 1 | alt 2 | ctrl 4).
    if (param < 2) return kPlain;
    int m = param - 1;
    if (m & 4) return kCtrl;
    if (m & 2) return kAlt;
    return kShift;
}

// A cursor-block key with its modifier. Shift and Alt with these keys have
// no code of their own that the programs use; they read as the plain key.
int16_t cursor_key(char final, Mod m) {
    int16_t plain = 0, ctrl = 0;
    switch (final) {
        case 'A': plain = kUp; ctrl = kCtrlUp; break;
        case 'B': plain = kDown; ctrl = kCtrlDown; break;
        case 'C': plain = kRight; ctrl = kCtrlRight; break;
        case 'D': plain = kLeft; ctrl = kCtrlLeft; break;
        case 'H': plain = kHome; ctrl = kCtrlHome; break;
        case 'F': plain = kEnd; ctrl = kCtrlEnd; break;
        default: return 0;
    }
    return m == kCtrl ? ctrl : plain;
}

// F1-F12 with a modifier; n is 1-12.
int16_t function_key(int n, Mod m) {
    if (n >= 11) {
        static const int16_t base[4][2] = {{-133, -134}, {-135, -136}, {-137, -138}, {-139, -140}};
        return base[m][n - 11];
    }
    static const int16_t first[4] = {-59, -84, -94, -104};
    return int16_t(first[m] - (n - 1));
}

// The "~" keys by their number.
int16_t tilde_key(int n, Mod m) {
    switch (n) {
        case 1: case 7: return m == kCtrl ? kCtrlHome : kHome;
        case 4: case 8: return m == kCtrl ? kCtrlEnd : kEnd;
        case 2: return kIns;
        case 3: return kDel;
        case 5: return m == kCtrl ? kCtrlPgUp : kPgUp;
        case 6: return m == kCtrl ? kCtrlPgDn : kPgDn;
        case 11: case 12: case 13: case 14: case 15: return function_key(n - 10, m);
        case 17: case 18: case 19: case 20: case 21: return function_key(n - 11, m);
        case 23: case 24: return function_key(n - 12, m);
        default: return 0;
    }
}

int16_t control_char(uint8_t b) {
    switch (b) {
        case 0x00: return kCtrlC;  // Ctrl-@: character and scan code 0 read as -3
        case 0x03: return kCtrlC;
        case 0x7F: return kBackspace;
        default: return int16_t(b);
    }
}

// A key reported with its modifier as its own sequence: xterm's
// modifyOtherKeys ("CSI 27;m;k~") and the kitty keyboard protocol
// ("CSI k;m u"). k is the key's Unicode code point, m the xterm modifier
// number. Gives 0 for keys without a code (the kitty protocol's own
// function keys).
int16_t reported_key(int k, int param) {
    // Shift 1, Alt 2, Ctrl 4; Caps Lock and Num Lock (64, 128) do not count.
    int m = param < 2 ? 0 : (param - 1) & 7;
    bool shift = m & 1, alt = m & 2, ctrl = m & 4;
    switch (k) {
        case 13: return ctrl ? kCtrlEnter : kEnter;
        case 9: return shift ? kShiftTab : kTab;
        case 27: return kEsc;
        case 8: case 127: return kBackspace;
        default: break;
    }
    if (k < 32) return control_char(uint8_t(k));
    if (k < 127) {
        char c = char(k);
        if (ctrl && letter_scan(c)) return control_char(uint8_t(c & 0x1F));
        if (alt && letter_scan(c)) return keys::alt(c);
        if (alt && c >= '0' && c <= '9') return kAltDigit[c - '0'];
        if (shift && c >= 'a' && c <= 'z') return int16_t(c - 'a' + 'A');
        return int16_t(k);
    }
    int c = cp437::from_unicode(char32_t(k));
    return c > 0 ? int16_t(c) : 0;
}

}  // namespace

std::string name(int16_t code) {
    static const std::pair<int16_t, const char*> named[] = {
        {kBackspace, "Backspace"}, {kTab, "Tab"}, {kCtrlEnter, "Ctrl-Enter"},
        {kEnter, "Enter"}, {kEsc, "Esc"}, {kSpace, "Space"}, {kCtrlC, "Ctrl-C"},
        {kShiftTab, "Shift-Tab"}, {kHome, "Home"}, {kUp, "Up"}, {kPgUp, "PgUp"},
        {kLeft, "Left"}, {kRight, "Right"}, {kEnd, "End"}, {kDown, "Down"}, {kPgDn, "PgDn"},
        {kIns, "Ins"}, {kDel, "Del"}, {kCtrlLeft, "Ctrl-Left"}, {kCtrlRight, "Ctrl-Right"},
        {kCtrlEnd, "Ctrl-End"}, {kCtrlHome, "Ctrl-Home"}, {kCtrlPgUp, "Ctrl-PgUp"},
        {kCtrlPgDn, "Ctrl-PgDn"}, {kCtrlUp, "Ctrl-Up"}, {kCtrlDown, "Ctrl-Down"},
        {kF11, "F11"}, {kF12, "F12"},
    };
    for (auto& [c, n] : named)
        if (c == code) return n;
    char buf[32];
    if (code <= kF1 && code >= kF10) {
        std::snprintf(buf, sizeof buf, "F%d", kF1 - code + 1);
        return buf;
    }
    if (code < 0) {
        for (char c = 'A'; c <= 'Z'; ++c)
            if (-code == letter_scan(c)) return std::string("Alt-") + c;
        std::snprintf(buf, sizeof buf, "scan %d", -code);
        return buf;
    }
    if (code > 32 && code < 127) {
        std::snprintf(buf, sizeof buf, "'%c'", char(code));
        return buf;
    }
    std::snprintf(buf, sizeof buf, "char %d", code);
    return buf;
}

void Decoder::feed(uint8_t byte, int64_t now_ms) {
    if (buf_.empty()) first_at_ = now_ms;
    buf_ += char(byte);
    parse(false);
}

bool Decoder::next(int64_t now_ms, int16_t& code) {
    if (ready_.empty() && !buf_.empty() && now_ms - first_at_ >= kEscWaitMs) parse(true);
    if (ready_.empty()) return false;
    code = ready_.front();
    ready_.pop_front();
    return true;
}

int Decoder::wait_ms(int64_t now_ms) const {
    if (buf_.empty()) return -1;
    int64_t left = first_at_ + kEscWaitMs - now_ms;
    return left < 0 ? 0 : int(left);
}

void Decoder::flush() {
    while (!buf_.empty()) parse(true);
}

void Decoder::parse(bool timed_out) {
    while (!buf_.empty()) {
        uint8_t b = uint8_t(buf_[0]);
        if (b == 0x1B) {
            if (!parse_escape(timed_out)) return;
        } else if (b >= 0x80) {
            if (utf8_) {
                if (!parse_utf8(timed_out)) return;
            } else {
                // The meta bit: Alt with the key.
                buf_.erase(0, 1);
                char c = char(b & 0x7F);
                if (letter_scan(c))
                    emit(alt(c));
                else if (c >= '0' && c <= '9')
                    emit(kAltDigit[c - '0']);
                else
                    emit(int16_t(b));
            }
        } else {
            buf_.erase(0, 1);
            emit(control_char(b));
        }
        timed_out = false;
    }
}

// Returns false when more bytes are needed.
bool Decoder::parse_escape(bool timed_out) {
    if (buf_.size() == 1) {
        if (!timed_out) return false;
        buf_.clear();
        emit(kEsc);
        return true;
    }
    char second = buf_[1];
    if (second == '[' || second == 'O') {
        // CSI: parameters 0x30-0x3F, then one final byte 0x40-0x7E. The Linux
        // console's F1-F5 are "[[" and a letter.
        std::size_t i = 2;
        if (second == '[' && buf_.size() > 2 && buf_[2] == '[') {
            if (buf_.size() < 4) {
                if (!timed_out) return false;
                buf_.erase(0, 1);
                emit(kEsc);
                return true;
            }
            char f = buf_[3];
            buf_.erase(0, 4);
            if (f >= 'A' && f <= 'E') emit(function_key(f - 'A' + 1, kPlain));
            return true;
        }
        while (i < buf_.size() && uint8_t(buf_[i]) >= 0x30 && uint8_t(buf_[i]) <= 0x3F) ++i;
        if (i >= buf_.size()) {
            if (!timed_out) return false;
            // A sequence cut short: the Esc stands alone, the rest is typed text.
            buf_.erase(0, 1);
            emit(kEsc);
            return true;
        }
        std::string params = buf_.substr(2, i - 2);
        char final = buf_[i];
        buf_.erase(0, i + 1);
        int p1 = 0, p2 = 0, p3 = 0;
        std::size_t semi = params.find(';');
        std::string_view numbers(params);
        p1 = text::leading_number(numbers.substr(0, semi));
        if (semi != std::string::npos) {
            std::string_view rest = numbers.substr(semi + 1);
            p2 = text::leading_number(rest);
            std::size_t semi2 = rest.find(';');
            if (semi2 != std::string_view::npos) p3 = text::leading_number(rest.substr(semi2 + 1));
        }
        if (second == '[' && ((final == '~' && p1 == 27) || final == 'u')) {
            // modifyOtherKeys: 27;modifier;key. The kitty protocol:
            // key;modifier, its text and event fields (":") not used.
            int16_t code = final == 'u' ? reported_key(p1, p2) : reported_key(p3, p2);
            if (code) emit(code);
            return true;
        }
        // SS3 may carry the modifier as its only parameter ("O5A").
        Mod m = mod_of(semi != std::string::npos ? p2 : (second == 'O' ? p1 : 0));
        int16_t code = 0;
        if (final == '~') {
            code = tilde_key(p1, mod_of(p2));
        } else if (final == 'Z') {
            code = kShiftTab;
        } else if (final >= 'P' && final <= 'S') {
            code = function_key(final - 'P' + 1, m);
        } else if (second == 'O' && final == 'M') {
            code = kEnter;  // keypad Enter in application mode
        } else {
            code = cursor_key(final, m);
        }
        if (code) emit(code);
        return true;
    }
    uint8_t b = uint8_t(second);
    buf_.erase(0, 2);
    if (letter_scan(char(b)))
        emit(alt(char(b)));
    else if (b >= '0' && b <= '9')
        emit(kAltDigit[b - '0']);
    else if (b == 0x1B) {
        // Esc Esc: the first one stands alone; the second may begin a key.
        emit(kEsc);
        buf_.insert(buf_.begin(), char(0x1B));
    } else {
        emit(kEsc);
        emit(control_char(b));
    }
    return true;
}

bool Decoder::parse_utf8(bool timed_out) {
    uint8_t b = uint8_t(buf_[0]);
    std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (len == 1) {  // a stray continuation byte
        buf_.erase(0, 1);
        return true;
    }
    if (buf_.size() < len) {
        if (!timed_out) return false;
        buf_.erase(0, 1);
        return true;
    }
    char32_t u = b & (0xFF >> (len + 1));
    for (std::size_t i = 1; i < len; ++i) u = u << 6 | (uint8_t(buf_[i]) & 0x3F);
    buf_.erase(0, len);
    int c = cp437::from_unicode(u);
    if (c > 0) emit(int16_t(c));
    return true;
}

}  // namespace tarn::keys
