// The entries of the text editor's prompts: num_input and line_input, each
// ended by the keys of an exit-key mask.

#include <algorithm>
#include <cstring>

#include "screen/keys.h"
#include "screen/video.h"
#include "screen/widget_state.h"
#include "screen/widgets.h"
#include "util/text.h"

namespace tarn {

bool is_exit_key(int mask, int key) {
    static const int kKeyOfBit[11] = {keys::kEnter, keys::kPgDn, keys::kPgUp, keys::kTab,
                                      keys::kShiftTab, keys::kHome, keys::kEnd, keys::kLeft,
                                      keys::kRight, keys::kUp, keys::kDown};
    for (int b = 0; b < 11; ++b)
        if ((mask & (1 << b)) && kKeyOfBit[b] == key) return true;
    return false;
}

namespace {

// The longest text line_input takes: a screenful.
constexpr int kLineMaxLength = kCells;

// The cursor shape of the fields: lines 6-7, 12-13 on a monochrome display.
void field_cursor_shape() {
    if (ismono())
        curtype(0, 12, 13);
    else
        curtype(0, 6, 7);
}

}  // namespace

// --- num_input ------------------------------------------------------------------------

int NumEntry::value() const { return text::leading_number(digits); }

Step apply_key(NumEntry& s, int key) {
    s.echo = NumEntry::kNoEcho;
    if (is_exit_key(s.mask, key)) {
        s.result = key;
        return Step::kDone;
    }
    if (s.endchar != 0 && key == s.endchar) {
        s.echo = NumEntry::kEchoInPlace;
        s.result = key;
        return Step::kDone;
    }
    bool del = (key == keys::kBackspace && (s.delmode == 0 || s.delmode == 2)) ||
               (key == keys::kDel && (s.delmode == 1 || s.delmode == 2));
    if (del && s.count > 0) {
        s.digits[--s.count] = 0;
        s.echo = NumEntry::kErase;
        return Step::kGoOn;
    }
    if (key == '-' && s.count == 0) {
        s.digits[s.count++] = '-';
        s.echo = NumEntry::kEcho;
        return Step::kGoOn;
    }
    int typed = s.count - (s.digits[0] == '-' ? 1 : 0);
    if (key >= '0' && key <= '9' && typed < s.ndigits) {
        s.digits[s.count++] = char(key);
        s.echo = NumEntry::kEcho;
        if (typed + 1 == s.ndigits && s.autoexit) {
            s.result = kNumFull;
            return Step::kDone;
        }
        return Step::kGoOn;
    }
    // A key the key reader refused has had its beep.
    return key == 0 ? Step::kGoOn : Step::kRefused;
}

int num_input(int ndigits, int mask, int endchar, int beep_on, int delmode, int& value,
              int noautoexit, int min, int max) {
    if (ndigits < 1 || ndigits > 6) return kNumBadDigits;
    if (max < min) return kNumBadRange;
    NumEntry e;
    e.ndigits = ndigits;
    e.mask = mask;
    e.endchar = endchar;
    e.delmode = delmode;
    e.autoexit = noautoexit == 0;
    for (;;) {
        int k = getkey(0);
        Step step = apply_key(e, k);
        switch (e.echo) {
            case NumEntry::kNoEcho: break;
            case NumEntry::kEcho: wrtch(1, k); curadv(); break;
            case NumEntry::kEchoInPlace: wrtch(1, k); break;
            case NumEntry::kErase: curleft(); wrtch(1, ' '); break;
        }
        if (step == Step::kDone) break;
        if (step == Step::kRefused && beep_on) beep_short();
    }
    value = e.value();
    if (min != max) {
        if (value < min) return kNumBelowMin;
        if (value > max) return kNumAboveMax;
    }
    return e.result;
}

// --- line_input -------------------------------------------------------------------------

int LineEdit::size() const { return int(strnlen(buf, std::size_t(maxlen))); }

// In the last position the character is stored and shown; the line is then
// full: the edit ends with kLineFull, or with block_full the key is refused.
Step LineEdit::type(int key) {
    int n = size();
    if (key < 0) return Step::kRefused;
    if (insert && n >= maxlen) return Step::kRefused;
    // A full line given to edit (or End on one) leaves the cursor past its
    // last position: nothing can be typed there.
    if (pos >= maxlen) return Step::kRefused;
    if (insert) {
        std::memmove(buf + pos + 1, buf + pos, std::size_t(n - pos + 1));
        buf[pos] = char(key);
    } else {
        buf[pos] = char(key);
        if (pos >= n) buf[pos + 1] = '\0';
    }
    dirty = true;
    if (pos >= maxlen - 1) {
        if (!block_full) {
            result = kLineFull;
            return Step::kDone;
        }
        return Step::kRefused;
    }
    ++pos;
    if (pos - first >= width) ++first;
    return Step::kGoOn;
}

// The end character is stored at the cursor and ends the text.
Step LineEdit::end_char(int key) {
    if (pos - first >= width) ++first;
    buf[pos] = char(key);
    buf[pos + 1] = '\0';
    dirty = true;
    result = key;
    return Step::kDone;
}

Step LineEdit::left() {
    if (pos == 0) return Step::kRefused;
    if (pos == first) {
        --first;
        dirty = true;
    }
    --pos;
    return Step::kGoOn;
}

// Past the last character only while the text is shorter than maxlen - 1.
Step LineEdit::right() {
    int n = size();
    if (!(pos < n - 1 || (pos == n - 1 && n < maxlen - 1))) return Step::kRefused;
    ++pos;
    if (pos - first >= width) {
        ++first;
        dirty = true;
    }
    return Step::kGoOn;
}

Step LineEdit::backspace() {
    if (!(delmode == 2 || delmode == -1) || pos == 0) return Step::kRefused;
    int n = size();
    std::memmove(buf + pos - 1, buf + pos, std::size_t(n - pos + 1));
    --pos;
    // At the left edge of a scrolled view the view follows the cursor.
    if (pos < first) first = pos;
    dirty = true;
    return Step::kGoOn;
}

Step LineEdit::del() {
    int n = size();
    if (!(delmode == 1 || delmode == 2) || pos >= n) return Step::kRefused;
    std::memmove(buf + pos, buf + pos + 1, std::size_t(n - pos));
    dirty = true;
    return Step::kGoOn;
}

Step apply_key(LineEdit& s, int key) {
    s.dirty = false;
    if (is_exit_key(s.mask, key)) {
        s.result = key;
        return Step::kDone;
    }
    if (s.endchar != 0 && key == s.endchar) return s.end_char(key);
    switch (key) {
        case keys::kTab: case keys::kPgDn: case keys::kDown: case keys::kPgUp: case keys::kUp:
        case keys::kShiftTab:
            return Step::kGoOn;
        case keys::kEsc:
            s.buf[0] = '\0';
            s.pos = s.first = 0;
            s.dirty = true;
            return Step::kGoOn;
        case keys::kIns:
            s.insert = !s.insert;
            return Step::kGoOn;
        case keys::kHome:
            s.pos = s.first = 0;
            s.dirty = true;
            return Step::kGoOn;
        case keys::kEnd:
            s.pos = s.size();
            s.first = std::max(0, s.pos - (s.width - 1));
            s.dirty = true;
            return Step::kGoOn;
        case keys::kLeft: return s.left();
        case keys::kRight: return s.right();
        case keys::kBackspace: return s.backspace();
        case keys::kDel: return s.del();
        default: return s.type(key);
    }
}

int line_input(int maxlen, int start_empty, int mask, int endchar, int beep_on, int delmode,
               char* buf, int block_full, int fg, int bg, int width) {
    if (maxlen < 1 || maxlen > kLineMaxLength) return kLineBadLength;
    LineEdit e;
    e.buf = buf;
    e.maxlen = maxlen;
    e.width = width < 1 ? 1 : width;
    e.mask = mask;
    e.endchar = endchar;
    e.delmode = delmode;
    e.block_full = block_full != 0;
    int row, col;
    curget(row, col);
    auto show = [&]() {
        int n = e.size();
        for (int i = 0; i < e.width; ++i) {
            int at = e.first + i;
            curlocat(row, col + i);
            colrprtc(at < n ? uint8_t(buf[at]) : ' ', fg, bg);
        }
    };
    auto place = [&]() { curlocat(row, col + (e.pos - e.first)); };
    if (start_empty) buf[0] = '\0';
    curlocat(row, col);
    wrtchatr(e.width, ' ', fg, bg);
    if (!start_empty) {
        // The cursor after the text, on the last cell when it fills the field.
        e.pos = e.size();
        if (e.pos >= e.width) e.first = e.pos - (e.width - 1);
        show();
    }
    place();
    for (;;) {
        int k = getkey(0);
        if (k == 0) continue;
        bool was_insert = e.insert;
        Step step = apply_key(e, k);
        if (step == Step::kDone) field_cursor_shape();
        if (e.insert != was_insert) {
            if (e.insert)
                curtype(0, 0, ismono() ? 13 : 7);
            else
                field_cursor_shape();
        }
        if (e.dirty) show();
        // A full line ends with the cursor where the redraw left it.
        if (step == Step::kDone && e.result == kLineFull) return kLineFull;
        if (step == Step::kRefused && beep_on) beep_short();
        place();
        if (step == Step::kDone) return e.result;
    }
}

}  // namespace tarn
