// The fixed-width input fields: field_input, and long_input and yn_input on
// top of it.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "screen/keys.h"
#include "screen/video.h"
#include "screen/widget_state.h"
#include "screen/widgets.h"
#include "util/text.h"

namespace tarn {

namespace {

// The longest field: one line of the screen less a cell.
constexpr int kFieldMaxLength = kLastCol;

// Enter, Tab and the vertical movement keys end any field. An exitkey of 0 means there is no extra
// ending key, so code 0 never matches through it.
bool is_ending(int k, int exitkey) {
    switch (k) {
        case keys::kTab: case keys::kCtrlEnter: case keys::kEnter: case keys::kShiftTab:
        case keys::kUp: case keys::kPgUp: case keys::kDown: case keys::kPgDn:
        case keys::kCtrlEnd: case keys::kCtrlHome:
            return true;
        default:
            return exitkey != 0 && k == exitkey;
    }
}

// A zero byte counts as blank because commit writes it to the caller as a space.
bool is_blank(char c) { return c == ' ' || c == 0; }

}  // namespace

// --- The working copy ---------------------------------------------------------------

FieldEdit::FieldEdit(int len, int mode_, int kind_, const char* pic, bool autoexit_, bool upper_,
                     int exitkey_)
    : length(len), mode(mode_), kind(kind_), exitkey(exitkey_),
      picture(pic && *pic ? pic : nullptr), autoexit(autoexit_), upper(upper_) {
    // The order of the limits matters: a picture can only shorten the field, and since an empty
    // picture was already turned into null, length stays at least 1. Length 10 with picture "X999"
    // gives 4.
    if (length > kFieldMaxLength) length = kFieldMaxLength;
    if (length < 1) length = 1;
    if (picture && int(std::strlen(picture)) < length) length = int(std::strlen(picture));
}

// Reads at most length bytes, so an overlong buffer is cut. The cursor starts after the text only
// in a plain field. With autoexit it starts at 0, because in a full field a cursor at the end
// would make the first typed character finish the edit.
void FieldEdit::load(const char* buf) {
    n = int(strnlen(buf, std::size_t(length)));
    std::memcpy(text, buf, std::size_t(n));
    pos = (!picture && !autoexit) ? n : 0;
}

// An unedited field leaves the caller's bytes untouched. Otherwise up to length characters and a
// terminator are written, so buf needs room for length + 1 bytes.
void FieldEdit::commit(char* buf) const {
    if (!changed) return;
    for (int i = 0; i < n; ++i) buf[i] = text[i] ? text[i] : ' ';
    buf[n] = '\0';
}

// Whether the character c may stand at index at; for kind -1 an extended
// key is taken as its low 8 bits.
bool FieldEdit::accepts(int at, int& c) const {
    // c is a reference, so the reduced value is what type stores: 0x0141 goes in as 0x41.
    if (kind == kFieldAnyKey) {
        c &= 0xFF;
        return true;
    }
    if (kind == kFieldNumeric) {
        char rule = picture && at < int(std::strlen(picture)) ? picture[at] : 'X';
        // The first position takes a digit or a minus whatever the picture says there.
        if (at == 0) return (c >= '0' && c <= '9') || c == '-';
        if (rule == '9') return c >= '0' && c <= '9';
        // The range test comes first because isalnum and ispunct are undefined for codes outside
        // the unsigned char range, which extended keys can have.
        return c >= 32 && c < 127 && (std::isalnum(c) || std::ispunct(c) || c == ' ');
    }
    return c >= 32 && c <= 127;
}

// A blank after a non-blank, with a non-blank after it again.
bool FieldEdit::blank_inside() const {
    // The scans pass leading blanks, one word and the blanks after it; anything left is a second
    // word. "12 4" stops at index 3 of 4 and gives true, while " 12 " runs to the end and gives
    // false.
    int i = 0;
    while (i < n && is_blank(text[i])) ++i;
    while (i < n && !is_blank(text[i])) ++i;
    while (i < n && is_blank(text[i])) ++i;
    return i < n;
}

// At the end of a full field a character replaces the last one, and the
// cursor stays past the end.
Step FieldEdit::type(int key) {
    bool last_cell = pos == length && n == length;
    if (last_cell && kind != kFieldAnyKey && (key < 32 || key > 127)) return Step::kRefused;
    // With length 3 and a full text, pos is 3: the character goes to index 2 and pos remains 3.
    int at = last_cell ? length - 1 : pos;
    int c = key;
    if (!accepts(at, c)) return Step::kRefused;
    if (upper) c = text::upper(c);
    text[at] = char(c);
    changed = dirty = true;
    if (at >= n) n = at + 1;
    pos = last_cell ? length : at + 1;
    // Both conditions are needed: overwriting a character in the middle of a full field must not
    // end it. The result is the key as typed, before any change to upper case.
    if (autoexit && n == length && pos >= length) {
        result = key;
        to_commit = true;
        return Step::kDone;
    }
    return Step::kGoOn;
}

// The caller's buffer is written before the test for blanks inside a
// number, so a refused number stands there already.
Step FieldEdit::finish(int key) {
    // An empty required field is refused before to_commit is set, so the caller's buffer is not
    // written.
    if (mode == kFieldRequired && n == 0) return Step::kRefused;
    to_commit = true;
    if (kind == kFieldNumeric && blank_inside()) return Step::kRefused;
    result = key;
    return Step::kDone;
}

Step FieldEdit::backspace() {
    if (pos == 0 || n == 0) return Step::kRefused;
    if (pos >= n) {
        // At the end of the text: the character before the cursor goes.
        --pos;
        text[pos] = 0;
        n = pos;
    } else {
        // Closes the gap from the right: "ABCD" with pos 2 becomes "ACD" with pos 1.
        std::memmove(text + pos - 1, text + pos, std::size_t(n - pos));
        text[--n] = 0;
        --pos;
    }
    changed = dirty = true;
    return Step::kGoOn;
}

// Removes the character under the cursor, which stays put: "ABCD" with pos 1 becomes "ACD". On the
// last character the move is of zero bytes.
Step FieldEdit::del() {
    if (pos >= n) return Step::kRefused;
    std::memmove(text + pos, text + pos + 1, std::size_t(n - pos - 1));
    text[--n] = 0;
    changed = dirty = true;
    return Step::kGoOn;
}

// Opens a one-blank gap at the cursor to type into, as typing itself overwrites. A full field
// refuses, so no character is pushed off the end.
Step FieldEdit::ins() {
    if (n >= length) return Step::kRefused;
    if (pos > n) pos = n;
    std::memmove(text + pos + 1, text + pos, std::size_t(n - pos));
    text[pos] = ' ';
    ++n;
    changed = dirty = true;
    return Step::kGoOn;
}

Step FieldEdit::left() {
    if (pos == 0) return Step::kRefused;
    --pos;
    return Step::kGoOn;
}

// Past the end of the text a blank is appended first (not with a picture).
Step FieldEdit::right() {
    // Stops on the last cell. The position past it is reached by typing or by End, not by this
    // key.
    if (pos >= length - 1) return Step::kRefused;
    if (pos >= n) {
        if (picture) return Step::kRefused;
        text[n++] = ' ';
        // dirty stays unset because the cell already shows a blank, but the longer text must still
        // reach the caller.
        changed = true;
    }
    ++pos;
    return Step::kGoOn;
}

Step FieldEdit::home() {
    pos = 0;
    return Step::kGoOn;
}

Step FieldEdit::end() {
    pos = n;
    return Step::kGoOn;
}

// Skips blanks, then the word before them: in "AB CD" pos 5 goes to 3, then to 0. At the start it
// does nothing and is not refused.
Step FieldEdit::word_left() {
    while (pos > 0 && text[pos - 1] == ' ') --pos;
    while (pos > 0 && text[pos - 1] != ' ') --pos;
    return Step::kGoOn;
}

Step FieldEdit::word_right() {
    if (pos < n - 1) {
        int q = pos;
        while (q < n && text[q] != ' ') ++q;
        while (q < n && text[q] == ' ') ++q;
        // Moves only if another word follows. In "AB CD" pos 0 goes to 3, and from 3 the search
        // reaches the end and the cursor stays.
        if (q < n) pos = q;
    }
    return Step::kGoOn;
}

// Esc empties the field; the edit goes on.
Step FieldEdit::clear() {
    std::memset(text, 0, sizeof text);
    n = pos = 0;
    changed = dirty = true;
    return Step::kGoOn;
}

// dirty and to_commit describe this one key, while changed lasts for the whole edit. Ending keys
// are tested first, so an exitkey that also edits, such as Esc, ends the field instead.
Step apply_key(FieldEdit& s, int key) {
    s.dirty = s.to_commit = false;
    if (is_ending(key, s.exitkey)) return s.finish(key);
    switch (key) {
        case keys::kBackspace: return s.backspace();
        case keys::kDel: return s.del();
        case keys::kIns: return s.ins();
        case keys::kLeft: return s.left();
        case keys::kRight: return s.right();
        case keys::kHome: return s.home();
        case keys::kEnd: return s.end();
        case keys::kCtrlLeft: return s.word_left();
        case keys::kCtrlRight: return s.word_right();
        case keys::kEsc: return s.clear();
        default: return s.type(key);
    }
}

// --- The widgets -----------------------------------------------------------------------

int field_input(int length, char* buf, int mode, int beep_on, int autoexit, int upper,
                int exitkey, int kind, const char* picture) {
    FieldEdit f(length, mode, kind, picture, autoexit != 0, upper != 0, exitkey);
    int row, col;
    // The cursor position on entry fixes the field's first cell; all later drawing is relative to
    // it.
    curget(row, col);
    // In the other modes the caller's text is emptied at once, so leaving without typing returns
    // an empty string.
    if (mode != kFieldEdit)
        buf[0] = '\0';
    else
        f.load(buf);
    // The cells keep their colours; a zero byte of the copy shows as a blank.
    auto show = [&]() {
        // Draws the full length, not just the text, so that cells of deleted characters are
        // blanked.
        for (int i = 0; i < f.length; ++i) {
            curlocat(row, col + i);
            wrtch(1, i < f.n ? uint8_t(f.text[i] ? f.text[i] : ' ') : ' ');
        }
    };
    show();
    curlocat(row, col + f.cursor_cell());
    for (;;) {
        int k = getkey(0);
        if (k == 0) continue;  // refused and beeped by the key reader
        Step step = apply_key(f, k);
        if (f.dirty) show();
        // Tested apart from the step, since finish can ask for the write and still refuse the key.
        if (f.to_commit) f.commit(buf);
        if (step == Step::kRefused && beep_on) beep();
        curlocat(row, col + f.cursor_cell());
        if (step == Step::kDone) return f.result;
    }
}

int long_input(int length, long& value, int mode, int beep_on, int exitkey, int autoexit) {
    if (length < 1) length = 1;
    if (length > kFieldMaxLength) length = kFieldMaxLength;
    std::vector<char> buf, pic;
    try {
        // The length is limited before this, so the buffers match the field, with one byte more
        // for the terminator. If allocation fails, value is left as it was.
        buf.assign(std::size_t(length) + 1, 0);
        pic.assign(std::size_t(length) + 1, 0);
    } catch (const std::bad_alloc&) {
        return kLongNoMemory;
    }
    wrtch(length, ' ');
    if (mode == kFieldEdit) {
        // The padding is trimmed again, since blanks would count as text: 42 in a field of 5
        // becomes "42", leaving three cells free.
        std::snprintf(buf.data(), buf.size(), "%-*ld", length, value);
        std::size_t e = std::strlen(buf.data());
        while (e > 0 && buf[e - 1] == ' ') buf[--e] = 0;
    }
    // A sign or digit first, digits after.
    pic[0] = 'X';
    for (int i = 1; i < length; ++i) pic[std::size_t(i)] = '9';
    // Passing a picture also starts the cursor on the first character and stops Right from
    // appending blanks.
    int k = field_input(length, buf.data(), mode, beep_on, autoexit, 0, exitkey, kFieldNumeric,
                        pic.data());
    // Set whichever key ended the field, the exitkey included.
    value = long(text::leading_long(buf.data()));
    return k;
}

int yn_input(int& value, int beep_on, int fg, int bg, int exitkey) {
    static const char shown[] = {' ', 'Y', 'N'};
    // The value indexes the table directly, so one outside the range is shown as a blank.
    colrprtc(value >= kYnBlank && value <= kYnNo ? shown[value] : ' ', fg, bg);
    for (;;) {
        int k = getkey(0);
        if (k == 'Y' || k == 'y') {
            value = kYnYes;
            colrprtc('Y', fg, bg);
            return kYnYes;
        }
        if (k == 'N' || k == 'n') {
            value = kYnNo;
            colrprtc('N', fg, bg);
            return kYnNo;
        }
        // These keys leave with value unchanged, and the caller tells them from an answer by the
        // returned code.
        switch (k) {
            case keys::kLeft: case keys::kRight: case keys::kUp: case keys::kDown:
            case keys::kHome: case keys::kEnd: case keys::kPgUp: case keys::kPgDn:
            case keys::kTab: case keys::kShiftTab: case keys::kEnter: case keys::kCtrlEnter:
            case keys::kCtrlHome: case keys::kCtrlEnd: case keys::kCtrlPgUp:
            case keys::kCtrlPgDn:
                return k;
            default: break;
        }
        if (exitkey != 0 && k == exitkey) return k;
        // Unlike field_input, which reads on after a 0, this returns it to the caller.
        if (k == 0) return 0;
        if (beep_on) beep();
    }
}

int picture_print(const char* /*picture*/, int mode, int fg, int bg, const char* format,
                  const char* text) {
    colrprtf(mode, fg, bg, format, text);
    return 0;
}

}  // namespace tarn
