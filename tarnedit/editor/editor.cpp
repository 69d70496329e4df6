#include "editor/editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dosserv/dosserv.h"
#include "editor/store.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/timing.h"
#include "screen/video.h"
#include "screen/widgets.h"
#include "screen/window.h"

namespace tarn::edit {

namespace {

// The keys the editor takes.
using keys::kBackspace, keys::kTab, keys::kEnter, keys::kEsc, keys::kShiftTab, keys::kHome,
    keys::kUp, keys::kPgUp, keys::kLeft, keys::kRight, keys::kEnd, keys::kDown, keys::kPgDn,
    keys::kIns, keys::kDel, keys::kCtrlLeft, keys::kCtrlRight, keys::kCtrlEnd, keys::kCtrlHome;
// Its commands: Alt with a letter.
constexpr int16_t kAltR = keys::alt('R'), kAltT = keys::alt('T'), kAltS = keys::alt('S'),
                  kAltD = keys::alt('D'), kAltF = keys::alt('F'), kAltL = keys::alt('L');

// The input widgets' arguments the prompts use.
constexpr int kExitOnEnter = 1;      // exit-key mask: Enter ends the edit
constexpr int kBackspaceAndDel = 2;  // delmode: both keys delete
constexpr int kAnswerLength = 80;    // file names and the search text

// Results of loading a file with its "not found" dialogue.
constexpr int kLoaded = 0, kLoadNoMemory = -1, kLoadEsc = -2, kLoadDeclined = -3;

// The rows a file created from the editor starts with.
constexpr int kNewFileRows = 25;

// The narrowest status line: under a narrower window it is widened to this,
// centred, and its indicators end where a framed window's would.
constexpr int kStatusWidth = 28;

enum class Next { Stay, Leave };

class Editor {
public:
    Editor(const char* name, int top, int left, int bottom, int right, const EditSettings& s);
    int run();

private:
    // --- geometry and drawing
    bool geometry_ok() const;
    void draw_frame_and_title();
    void clear_area();
    void draw_row(int i);
    void draw_text();
    void blank_status();
    void message(const char* text);
    std::string status_text() const;
    void draw_status_items();
    void poll_locks();
    void place_cursor() { curlocat(area_top_ + crow_, area_left_ + ccol_); }
    void shape_for_cursor();
    void normal_shape();
    void restore_screen();

    // --- keys and prompts
    int read_key();
    int ask_yes_no(bool esc_too);
    void ask_text(const char* prompt, int width, bool start_empty, std::string& answer);
    static void pause(int seconds, int hundredths) { delay(0, 0, seconds, hundredths); }

    // --- files
    int load(const std::string& name);
    void save_with_messages();

    // --- the view
    int row() const { return off_ / R_; }
    int col() const { return off_ % R_; }
    int32_t base() const { return int32_t(row()) * R_; }
    int tab() const { return std::max(1, tab_width); }
    void reset_view();
    int right();
    int left();
    int up();
    int down();
    void go_col(int target);
    void go_to(int32_t p);
    void at_file_end();

    // --- the cursor's row
    uint8_t cell(int x) const { return store_.at(base() + x); }
    void put_cell(int x, uint8_t v) { store_.set(base() + x, v); }
    bool is_tab(int x) const { return x >= 0 && x < L_ && cell(x) == kTabByte; }
    bool on_stop(int x) const { return x % tab() == 0; }
    bool insert_at(int x, uint8_t c);
    void delete_at(int x);
    void realign_run(int x, int limit);
    void blank_tab_before(int x);
    void delete_at_tab(int x);
    bool row_reloads_as_is() const;
    std::vector<uint8_t> row_cells() const {
        std::vector<uint8_t> v(std::size_t(L_ > 0 ? L_ : 0));
        for (int x = 0; x < L_; ++x) v[std::size_t(x)] = cell(x);
        return v;
    }
    void set_row_cells(const std::vector<uint8_t>& v) {
        for (int x = 0; x < L_; ++x) put_cell(x, v[std::size_t(x)]);
    }
    int tab_start(int x) const;

    // --- commands
    Next dispatch(int k);
    void type(int k);
    void enter();
    void del();
    void backspace();
    void tab_key();
    void end_key();
    void word_right();
    void word_left();
    void page_up();
    void page_down();
    void text_end();
    void delete_row();
    Next leave_question();
    Next load_another();
    void rename_output();
    void find_text();
    int32_t search(int32_t from) const;
    void set_tab_width();

    EditSettings s_;
    bool editable_;
    int t_, l_, b_, r_;
    bool framed_;
    // The text area: its top left cell, its height H_ and width W_.
    int area_top_ = 0, area_left_ = 0, H_ = 0, W_ = 0;
    int st_left_ = 0, st_width_ = 0, anchor_ = 0;
    bool widened_ = false;
    // R_: the bytes of a row in the store (the longest line and its end
    // byte); L_: the longest line.
    int R_, L_;
    // Why the text in the store may not be edited, though the settings
    // allow it (it could not be saved back as it was read); empty when it may.
    std::string read_only_;

    TextStore store_;
    int32_t off_ = 0;
    int crow_ = 0, ccol_ = 0, vs_ = 0, hs_ = 0;
    bool insert_ = false, name_changed_ = false, redraw_ = false;
    std::string name_, search_;

    std::unique_ptr<uint8_t[]> saved_, saved_status_;
    Shadow* shadow_ = nullptr;
    int orow_ = 0, ocol_ = 0;
};

Editor::Editor(const char* name, int top, int left, int bottom, int right, const EditSettings& s)
    : s_(s),
      editable_(s.editable != 0),
      t_(top),
      l_(left),
      b_(bottom),
      r_(right),
      framed_(s.frame != 0),
      R_(s.max_len + 1),
      L_(s.max_len),
      store_(s.max_len + 1),
      name_(name ? std::string(name).substr(0, kAnswerLength) : std::string()) {
    if (framed_) {
        area_top_ = t_ + 1, area_left_ = l_ + 1;
        H_ = b_ - t_ - 2, W_ = r_ - l_ - 1;
    } else {
        area_top_ = t_, area_left_ = l_;
        H_ = b_ - t_, W_ = r_ - l_ + 1;
    }
    int S = r_ - l_ + 1;
    if (S < kStatusWidth) {
        widened_ = true;
        st_width_ = kStatusWidth;
        st_left_ = l_ - (kStatusWidth - S) / 2;
        if (st_left_ < 0) st_left_ = l_;
        st_left_ = std::min(st_left_, kCols - kStatusWidth);
        anchor_ = st_left_ + kStatusWidth - 2;
    } else {
        st_width_ = S;
        st_left_ = l_;
        anchor_ = st_left_ + W_;
    }
}

bool Editor::geometry_ok() const {
    return s_.max_len >= 1 && t_ >= 0 && l_ >= 0 && b_ <= kRows - 1 && r_ <= kCols - 1 &&
           H_ >= 1 && W_ >= 1;
}

// --- Drawing --------------------------------------------------------------------

void Editor::draw_frame_and_title() {
    int n = int(name_.size());
    if (framed_) {
        drawbox(t_, l_, b_ - 1, r_, s_.status_fg, s_.status_bg, s_.frame);
        n = std::clamp(n, 0, std::max(0, W_ - 2));
        curlocat(t_, l_ + 1 + (W_ - n) / 2);
    } else if (r_ - l_ + 1 >= 16) {
        n = std::clamp(n, 0, std::max(0, anchor_ - 12 - (l_ + 11)));
        curlocat(b_, l_ + 11);
    } else {
        return;
    }
    if (n > 0) colrprtb(name_.c_str(), s_.status_fg, s_.status_bg, n);
}

void Editor::clear_area() {
    scroll(0, s_.text_fg, s_.text_bg, area_top_, area_left_, area_top_ + H_ - 1,
           area_left_ + W_ - 1, 0);
}

// Screen row i of the text area shows W bytes of row vs + i from column hs;
// tab bytes show as blanks. Rows past the end of the text stay blank.
void Editor::draw_row(int i) {
    curlocat(area_top_ + i, area_left_);
    int32_t p = int32_t(vs_ + i) * R_ + hs_;
    if (p >= store_.end() - 1) {
        wrtchatr(W_, ' ', s_.text_fg, s_.text_bg);
        return;
    }
    int n = std::min(W_, R_ - 1 - hs_);
    std::vector<char> bytes(std::size_t(std::max(n, 1)));
    for (int k = 0; k < n; ++k) bytes[std::size_t(k)] = char(store_.at(p + k));
    editprtb(bytes.data(), s_.text_fg, s_.text_bg, n);
    if (n < W_) wrtchatr(W_ - n, ' ', s_.text_fg, s_.text_bg);
}

void Editor::draw_text() {
    clear_area();
    for (int i = 0; i < H_; ++i) {
        if (int32_t(vs_ + i) * R_ + hs_ >= store_.end() - 1) break;
        draw_row(i);
    }
    redraw_ = false;
}

void Editor::blank_status() {
    curlocat(b_, st_left_);
    wrtchatr(st_width_, ' ', s_.status_fg, s_.status_bg);
    // The lock indicators went with the line; they come back at the next key.
    capslk_sw = numlk_sw = 0;
}

void Editor::message(const char* text) {
    blank_status();
    printat(text, s_.status_fg, s_.status_bg, b_, st_left_);
    // "Saving...", "Searching...": shown while the work runs.
    screen_flush();
}

// The status line's text without its trailing blanks.
std::string Editor::status_text() const {
    std::string s;
    for (int c = st_left_; c < st_left_ + st_width_ && c < kCols; ++c)
        s += char(vram[2 * (b_ * kCols + c)]);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void Editor::draw_status_items() {
    curlocat(b_, st_left_);
    wrtchatr(8, ' ', s_.status_fg, s_.status_bg);
    char pos[32];
    std::snprintf(pos, sizeof pos, "%d,%d", row() + 1, col() + 1);
    printat(pos, s_.status_fg, s_.status_bg, b_, st_left_);
    printat(insert_ ? "Ins" : "   ", s_.status_fg, s_.status_bg, b_, anchor_ - 11);
    // Why the text cannot be changed stays in sight, where there is room.
    int room = anchor_ - 11 - (st_left_ + 9) - 1;
    if (!read_only_.empty() && int(read_only_.size()) <= room)
        printat(read_only_.c_str(), s_.status_fg, s_.status_bg, b_, st_left_ + 9);
}

void Editor::poll_locks() {
    int caps = capslock_on(), num = numlock_on();
    if (caps == capslk_sw && num == numlk_sw) return;
    int row, col;
    curget(row, col);
    if (caps != capslk_sw)
        printat(caps ? "Caps" : "    ", s_.status_fg, s_.status_bg, b_, anchor_ - 7);
    if (num != numlk_sw)
        printat(num ? "NL" : "  ", s_.status_fg, s_.status_bg, b_, anchor_ - 2);
    capslk_sw = caps, numlk_sw = num;
    curlocat(row, col);
}

void Editor::shape_for_cursor() {
    bool mono = ismono();
    if (insert_)
        curtype(0, 0, mono ? 13 : 7);
    else if (store_.at(off_) == kTabByte)
        curtype(0, mono ? 7 : 3, mono ? 13 : 7);
    else
        normal_shape();
}

void Editor::normal_shape() { ismono() ? curtype(0, 12, 13) : curtype(0, 6, 7); }

void Editor::restore_screen() {
    if (shadow_) shadow_drop(shadow_);
    shadow_ = nullptr;
    if (saved_status_) rstwindo(b_, st_left_, b_, st_left_ + kStatusWidth - 1, saved_status_.get());
    rstwindo(t_, l_, b_, r_, saved_.get());
    normal_shape();
    curlocat(orow_, ocol_);
    saved_.reset();
    saved_status_.reset();
    store_.clear();
}

// --- Keys and prompts -------------------------------------------------------------

// One key, filtered as the toolkit's key reader does for text: extended keys
// as negative scan codes; Backspace, Enter, Esc, 9-13 and 32-126 as they are;
// anything else beeps and gives 0. The lock indicators follow the keyboard
// while it waits.
int Editor::read_key() {
    poll_locks();
    while (!kbd_ready()) {
        screen::console().wait_key(100);
        poll_locks();
    }
    int code;
    if (kbd_read(code)) return -code;
    if (code == kBackspace || code == kEnter || code == kEsc || (code >= 9 && code <= 13) ||
        (code >= 32 && code <= 126))
        return code;
    beep();
    return 0;
}

// y or Y gives 'y', n or N 'n', Esc (when asked for) kEsc; other keys are
// ignored.
int Editor::ask_yes_no(bool esc_too) {
    normal_shape();
    screen::Waiting waiting(status_text());
    for (;;) {
        int k = read_key();
        if (k == 'y' || k == 'Y') return 'y';
        if (k == 'n' || k == 'N') return 'n';
        if (esc_too && k == kEsc) return kEsc;
    }
}

void Editor::ask_text(const char* prompt, int width, bool start_empty, std::string& answer) {
    message(prompt);
    char buf[kAnswerLength + 1] = {};
    if (!start_empty) std::snprintf(buf, sizeof buf, "%s", answer.c_str());
    normal_shape();
    screen::Waiting waiting(status_text());
    // Enter ends the answer, and so does a character typed in its last
    // position; Esc only empties it.
    line_input(kAnswerLength, start_empty ? 1 : 0, kExitOnEnter, 0, 1, kBackspaceAndDel, buf, 0,
               s_.status_fg, s_.status_bg, std::max(1, width));
    answer = buf;
}

// --- Files --------------------------------------------------------------------------

// Loads name into the store; a file that does not exist may be created.
// The store is replaced only by a text that loaded whole. A text that could
// not be saved back as it was read is shown, not edited, and the status
// line says why.
int Editor::load(const std::string& name) {
    TextStore fresh(R_);
    std::string why;
    int st = load_text(name.c_str(), tab(), fresh, &why);
    if (st == kTextOk) {
        store_.swap(fresh);
        read_only_ = s_.editable ? why : std::string();
        editable_ = s_.editable != 0 && why.empty();
        if (!editable_) insert_ = false;
        if (!read_only_.empty()) message(read_only_.c_str());
        return kLoaded;
    }
    if (st == kTextNoMemory) return kLoadNoMemory;
    if (st != kTextMissing) {
        // It is there: never offered for creation, the text kept.
        message(st == kTextNotRegular ? "Not a regular file!" : "Cannot read file!");
        pause(2, 0);
        blank_status();
        return kLoadDeclined;
    }
    message("File not found!");
    pause(2, 0);
    message("Create (Y/N/ESC) ? ");
    int answer = ask_yes_no(true);
    blank_status();
    if (answer == 'n') return kLoadDeclined;
    if (answer == kEsc) return kLoadEsc;
    TextStore empty(R_);
    for (int i = 0; i < kNewFileRows; ++i)
        if (!empty.push_blank_row()) return kLoadNoMemory;
    empty.set_rows(kNewFileRows);
    store_.swap(empty);
    read_only_.clear();
    editable_ = s_.editable != 0;
    // The file exists from now on. One made meanwhile is left as it is.
    int16_t h;
    if (dos::creatnew(name.c_str(), 0, h) == dos::kOk) dos::closefil(h);
    return kLoaded;
}

void Editor::save_with_messages() {
    message("Saving...");
    bool backup = s_.keep_backup == 1 && !name_changed_;
    int st = save_text(name_, store_, tab(), backup);
    // The name is on disk only once a save succeeded.
    if (st == 0) name_changed_ = false;
    message(st == 0 ? "File Saved!" : "File Error!");
    pause(2, 0);
    blank_status();
}

// --- The cursor primitives: 0 moved inside the area, 1 scrolled, -1 no move.

int Editor::right() {
    if (col() >= L_ - 1) return -1;  // the last character column
    if (ccol_ < W_ - 1) {
        ++ccol_, ++off_;
        return 0;
    }
    if (hs_ < R_ - W_ - 1) {
        ++hs_, ++off_;
        redraw_ = true;
        return 1;
    }
    return -1;
}

int Editor::left() {
    if (ccol_ > 0) {
        --ccol_, --off_;
        return 0;
    }
    if (hs_ > 0) {
        --hs_, --off_;
        redraw_ = true;
        return 1;
    }
    return -1;
}

int Editor::up() {
    if (crow_ > 0) {
        --crow_, off_ -= R_;
        return 0;
    }
    if (vs_ > 0) {
        --vs_, off_ -= R_;
        redraw_ = true;
        return 1;
    }
    return -1;
}

int Editor::down() {
    if (crow_ < H_ - 1) {
        ++crow_, off_ += R_;
        return 0;
    }
    if (vs_ < store_.rows() - H_) {
        ++vs_, off_ += R_;
        redraw_ = true;
        return 1;
    }
    return -1;
}

void Editor::reset_view() {
    off_ = 0;
    crow_ = ccol_ = vs_ = hs_ = 0;
    redraw_ = true;
}

void Editor::go_col(int target) {
    while (col() < target && right() != -1) {
    }
    while (col() > target && left() != -1) {
    }
}

// Puts the cursor on offset p, scrolling so that it shows: on the bottom row
// (right column) when it lies past the first screenful, else unscrolled.
void Editor::go_to(int32_t p) {
    off_ = p;
    int rw = p / R_, cl = p % R_;
    if (rw >= H_) vs_ = rw - H_ + 1, crow_ = H_ - 1;
    else vs_ = 0, crow_ = rw;
    if (cl >= W_) hs_ = cl - W_ + 1, ccol_ = W_ - 1;
    else hs_ = 0, ccol_ = cl;
    redraw_ = true;
}

void Editor::at_file_end() {
    message("At file end!");
    beep();
    pause(0, 50);
    blank_status();
}

// --- Editing the cursor's row -----------------------------------------------------

// Inserts c at column x: the row's characters from x move one column right
// into its trailing blanks. False when the row has none left.
bool Editor::insert_at(int x, uint8_t c) {
    if (cell(L_ - 1) != ' ') return false;
    int last = L_ - 1;
    while (last >= x && cell(last) == ' ') --last;
    for (int k = last; k >= x; --k) put_cell(k + 1, cell(k));
    put_cell(x, c);
    return true;
}

// Deletes the byte at column x: the rest of the row moves one column left
// and its last character column becomes a blank.
void Editor::delete_at(int x) {
    if (x >= L_) {
        beep();
        return;
    }
    for (int k = x; k < L_ - 1; ++k) put_cell(k, cell(k + 1));
    put_cell(L_ - 1, ' ');
}

// Lays the tab run at x, or the next one after it, out again as the tabs it
// stands for: ceil(n / T) tabs from where the run starts, the first reaching
// the next tab stop and every further one a whole tab width. So the text
// behind a tab goes back onto the stop it stood on when an edit before the
// run moved it, and a saved and reloaded line looks as it did. Bytes come
// out at the run's end (at most limit of them) or go in there while the row
// has room.
void Editor::realign_run(int x, int limit) {
    int s = x;
    while (s < L_ && !is_tab(s)) ++s;
    if (s >= L_) return;
    if (s == x)
        while (s > 0 && is_tab(s - 1)) --s;
    int e = s;
    while (is_tab(e)) ++e;
    if (e >= L_) return;
    const int T = tab();
    int target = s - s % T + T * ((e - s + T - 1) / T);
    for (int n = std::min(e - target, limit); n > 0; --n) delete_at(target);
    for (int p = e; p < target && p < L_; ++p)
        if (!insert_at(p, kTabByte)) break;
}

// The tab bytes in front of x back to the previous tab stop become blanks,
// so that what stands at x keeps its column.
void Editor::blank_tab_before(int x) {
    if (on_stop(x)) return;
    for (int p = x - 1; p >= x - x % tab(); --p)
        if (is_tab(p)) put_cell(p, ' ');
}

// Deleting at a tab byte at x: the run goes (one tab's worth of it at
// most), what is left of that tab in front of x turns into blanks, and the
// next run makes up for the columns.
void Editor::delete_at_tab(int x) {
    if (x >= L_) {
        beep();
        return;
    }
    if (x == L_ - 1) {
        put_cell(x, ' ');
        return;
    }
    int d = 0;
    while (is_tab(x) && d < tab()) delete_at(x), ++d;
    blank_tab_before(x);
    realign_run(x, tab() - d);
}

// True when the cursor's row, saved and loaded again, comes back cell for
// cell: every tab still reaches its stop and the line still fits the row.
// An edit that would break this is taken back, so that no save can make a
// line longer than the row or move its text off its stops.
bool Editor::row_reloads_as_is() const {
    const int T = tab();
    int i = 0, run = 0;
    for (int x = 0; x < L_; ++x) {
        uint8_t c = cell(x);
        if (c == kTabByte) {
            // As saved: the first byte of every group of T in a run is a tab.
            if (run++ % T != 0) continue;
            for (int want = T - i % T; want > 0; --want, ++i)
                if (i >= L_ || cell(i) != kTabByte) return false;
        } else {
            run = 0;
            if (i >= L_ || cell(i) != c) {
                // Trailing blanks are not saved; what follows them must be.
                if (c != ' ') return false;
                for (int k = x; k < L_; ++k)
                    if (cell(k) != ' ') return false;
                return true;
            }
            ++i;
        }
    }
    return true;
}

// The first column of the tab character that covers column x of a tab run:
// the run's start, or the tab stop at or before x.
int Editor::tab_start(int x) const {
    while (x > 0 && is_tab(x - 1) && !on_stop(x)) --x;
    return x;
}

// --- Commands -----------------------------------------------------------------------

void Editor::type(int k) {
    int x = col();
    uint8_t c = uint8_t(k);
    if (!insert_) {
        if (is_tab(x)) {
            delete_at_tab(x);
            insert_at(x, c);
            realign_run(x + 1, tab());
            redraw_ = true;
        } else {
            put_cell(x, c);
        }
        right();
        return;
    }
    const std::vector<uint8_t> before = row_cells();
    bool done;
    if (is_tab(x)) {
        // The character takes the place of one tab byte; the rest of the
        // run still reaches its stop. On the last byte of a tab nothing of
        // that tab would be left: it is laid out again behind the character.
        bool last_of_tab = x + 1 >= L_ || on_stop(x + 1);
        put_cell(x, c);
        blank_tab_before(x);
        done = !last_of_tab || insert_at(x + 1, kTabByte);
        if (done && last_of_tab) realign_run(x + 1, tab());
    } else {
        done = insert_at(x, c);
        if (done) realign_run(x + 1, tab());
    }
    if (done && row_reloads_as_is()) {
        right();
        redraw_ = true;
        return;
    }
    set_row_cells(before);
    message("No room on line!");
    pause(1, 0);
    blank_status();
    beep();
}

void Editor::enter() {
    if (!insert_ || !editable_) {
        if (row() >= store_.rows() - 1) return at_file_end();
        go_col(0);
        down();
        return;
    }
    // Enter inside a tab splits the row in front of that tab: the whole tab
    // goes to the new row, and no half of it is left to count as another.
    go_col(tab_start(col()));
    int n = row();
    if (!store_.open_row_after(n)) {
        message("Not enough memory!");
        beep();
        return;
    }
    // The rest of the row from the cursor moves to the start of the new row.
    int32_t to = int32_t(n + 1) * R_;
    for (int k = 0; k < L_ - col(); ++k) {
        store_.set(to + k, store_.at(off_ + k));
        store_.set(off_ + k, ' ');
    }
    // The split adds one row to the count; the blank row an empty file
    // shows was never counted, and is not now.
    store_.set_rows(store_.rows() + 1);
    go_col(0);
    down();
    realign_run(col(), tab());
    redraw_ = true;
}

void Editor::del() {
    int x = col();
    if (is_tab(x)) {
        delete_at_tab(x);
    } else {
        delete_at(x);
        realign_run(x, tab());
    }
}

void Editor::backspace() {
    if (col() == 0) return;
    if (is_tab(col() - 1)) {
        left();
        while (col() > 0 && is_tab(col() - 1) && !on_stop(col())) left();
        delete_at_tab(col());
    } else {
        left();
        delete_at(col());
        realign_run(col(), tab());
    }
}

void Editor::tab_key() {
    int k = tab() - col() % tab();
    if (insert_) {
        // The tab goes in only when all of it fits and the text behind it
        // still does; else the row stays as it was and only the cursor moves.
        const std::vector<uint8_t> before = row_cells();
        int at = col(), put = 0;
        while (put < k && insert_at(at, kTabByte)) ++put;
        if (put == k && k != tab()) realign_run(at + k, tab());
        if (put != k || !row_reloads_as_is()) {
            set_row_cells(before);
            beep();
        }
        for (int i = 0; i < k && right() != -1; ++i) {
        }
        redraw_ = true;
    } else {
        for (int i = 0; i < k && right() != -1; ++i) {
        }
    }
}

void Editor::end_key() {
    int last = -1;
    for (int x = 0; x < L_; ++x)
        if (cell(x) != ' ') last = x;
    go_col(std::min(last + 1, L_ - 1));
}

void Editor::word_right() {
    while (cell(col()) != ' ' && right() != -1) {
    }
    while (cell(col()) == ' ' && right() != -1) {
    }
}

void Editor::word_left() {
    if (col() == 0) return;
    if (cell(col() - 1) == ' ') {
        while (col() > 0 && cell(col() - 1) == ' ' && left() != -1) {
        }
    }
    while (col() > 0 && cell(col() - 1) != ' ' && left() != -1) {
    }
}

void Editor::page_up() {
    if (vs_ == 0) {
        off_ -= int32_t(crow_) * R_;
        crow_ = 0;
        return;
    }
    int d = std::min(vs_, H_);
    vs_ -= d;
    off_ -= int32_t(d) * R_;
    redraw_ = true;
}

void Editor::page_down() {
    int m = std::max(0, store_.rows() - H_ - vs_);
    if (m > 0) {
        int d = std::min(m, H_);
        vs_ += d;
        off_ += int32_t(d) * R_;
        redraw_ = true;
        return;
    }
    // The last rows are all on the screen: down to the last of them.
    while (crow_ < H_ - 1 && row() < store_.rows() - 1) ++crow_, off_ += R_;
}

void Editor::text_end() {
    int rows = store_.rows();
    vs_ = std::max(0, rows - H_);
    hs_ = 0;
    ccol_ = 0;
    crow_ = rows < H_ ? std::max(0, rows - 1) : H_ - 1;
    off_ = int32_t(vs_ + crow_) * R_;  // the start of the last row
    redraw_ = true;
}

void Editor::delete_row() {
    if (store_.rows() == 0) {
        message("No rows left!");
        pause(0, 50);
        beep();
        blank_status();
        return;
    }
    if (base() == store_.end() - R_) {
        for (int x = 0; x < L_; ++x) put_cell(x, ' ');
    } else {
        store_.remove_row(row());
        store_.set_rows(store_.rows() - 1);
    }
    redraw_ = true;
}

Next Editor::leave_question() {
    message("Are You Sure (Y/N)?");
    if (ask_yes_no(false) == 'n') {
        blank_status();
        return Next::Stay;
    }
    if (!editable_) return Next::Leave;
    message("Save (Y/N)?: ");
    if (ask_yes_no(false) == 'y') save_with_messages();
    return Next::Leave;
}

Next Editor::load_another() {
    reset_view();
    if (editable_) {
        message("Save (Y/N)?: ");
        if (ask_yes_no(false) == 'y') save_with_messages();
    }
    std::string previous = name_;
    ask_text("Enter file name : ", W_ - 17, true, name_);
    message("Loading...");
    switch (load(name_)) {
        case kLoaded:
            if (read_only_.empty()) {
                message("File Load Successful!");
            } else {
                message(read_only_.c_str());
                pause(2, 0);
            }
            name_changed_ = false;  // the file is on disk
            draw_frame_and_title();
            break;
        case kLoadNoMemory:
            // The text in the store is still the previous file's.
            message("Not enough memory for file!");
            pause(2, 0);
            name_ = previous;
            draw_frame_and_title();
            break;
        case kLoadDeclined:
            name_ = previous;
            break;
        default:
            return Next::Leave;
    }
    draw_text();
    blank_status();
    return Next::Stay;
}

void Editor::rename_output() {
    ask_text("Enter new output name : ", W_ - 25, true, name_);
    if (dos::filexist(name_.c_str())) {
        message("File already exists!");
        // The next save keeps that file as its backup first.
        name_changed_ = false;
    } else {
        // There is nothing to keep: the next save skips the backup step.
        name_changed_ = true;
        message("Name changed !");
    }
    draw_frame_and_title();
    pause(2, 0);
    blank_status();
}

// The first occurrence of the search text at or after from, or -1. A row's
// 0 byte matches nothing, so a match never spans two rows.
int32_t Editor::search(int32_t from) const {
    const int32_t n = int32_t(search_.size());
    if (n == 0) return -1;
    for (int32_t p = std::max<int32_t>(from, 0); p + n <= store_.end(); ++p) {
        int32_t k = 0;
        while (k < n && store_.at(p + k) == uint8_t(search_[std::size_t(k)])) ++k;
        if (k == n) return p;
    }
    return -1;
}

void Editor::find_text() {
    ask_text("Enter the text to find : ", W_ - 24, false, search_);
    message("Searching...");
    int32_t p = search(off_);
    while (p >= 0) {
        go_to(p);
        draw_text();
        message("Search for more (Y/N)?");
        place_cursor();
        if (ask_yes_no(false) == 'n') {
            blank_status();
            return;
        }
        message("Searching...");
        int32_t next = search(p < store_.end() ? p + 1 : p);
        if (next < 0) break;
        p = next;
    }
    message("Text not found!!");
    pause(2, 0);
    blank_status();
}

void Editor::set_tab_width() {
    message("Enter The desired tab size : ");
    normal_shape();
    screen::Waiting waiting(status_text());
    int value = 0;
    num_input(3, kExitOnEnter, 0, 1, kBackspaceAndDel, value, 0, 0, 100);
    if (value == 0)
        tab_width = 8;
    else if (value >= 1 && value <= 100)
        tab_width = value;
    message("Reload the file to use new tab size!");
    pause(4, 0);
    blank_status();
}

Next Editor::dispatch(int k) {
    switch (k) {
        case kEsc: return leave_question();
        case kAltL: return load_another();
        case kAltS: if (editable_) save_with_messages(); break;
        case kAltR: if (editable_) rename_output(); break;
        case kAltF: find_text(); break;
        case kAltT: set_tab_width(); break;
        case kAltD: if (editable_) delete_row(); break;
        case kIns: if (editable_) insert_ = !insert_; break;
        case kDel: if (editable_) del(); break;
        case kBackspace: if (editable_) backspace(); break;
        case kTab: tab_key(); break;
        case kShiftTab: {
            int n = col() % tab();
            if (n == 0) n = tab();
            for (int i = 0; i < n && left() != -1; ++i) {
            }
            break;
        }
        case kEnter: enter(); break;
        case kLeft: left(); break;
        case kRight: right(); break;
        case kUp: up(); break;
        case kDown:
            if (row() >= store_.rows() - 1) at_file_end();
            else down();
            break;
        case kHome: go_col(0); break;
        case kEnd: end_key(); break;
        case kPgUp: page_up(); break;
        case kPgDn: page_down(); break;
        case kCtrlHome: reset_view(); break;
        case kCtrlEnd: text_end(); break;
        case kCtrlLeft: word_left(); break;
        case kCtrlRight: word_right(); break;
        default:
            // Extended keys without a command do nothing; the characters
            // left (32-126 and 10-12) are typed into the text.
            if (k > 0 && editable_) type(k);
    }
    return Next::Stay;
}

int Editor::run() {
    curget(orow_, ocol_);
    if (!geometry_ok()) return kEditBadArgument;
    if (widened_) {
        saved_status_.reset(new (std::nothrow) uint8_t[kStatusWidth * 2]);
        if (!saved_status_) return kEditNoScreenMemory;
        savwindo(b_, st_left_, b_, st_left_ + kStatusWidth - 1, saved_status_.get());
    }
    saved_.reset(new (std::nothrow) uint8_t[std::size_t((r_ - l_ + 1) * (b_ - t_ + 1) * 2)]);
    if (!saved_) return kEditNoScreenMemory;
    savwindo(t_, l_, b_, r_, saved_.get());
    if (framed_) draw_frame_and_title();
    clear_area();
    shadow_ = shadow_make(t_, l_, b_ - t_ + 1, r_ - l_ + 1);
    blank_status();
    if (name_.empty()) ask_text("Enter file name : ", W_ - 25, true, name_);
    for (;;) {
        message("Loading...");
        int st = load(name_);
        pause(2, 0);
        if (st == kLoaded) break;
        if (st == kLoadEsc) {
            restore_screen();
            return kEditCancelled;
        }
        if (st == kLoadNoMemory) {
            message("Not enough memory for file!");
            pause(2, 0);
        }
        ask_text("Enter file name : ", W_ - 25, true, name_);
    }
    blank_status();
    reset_view();
    draw_text();
    draw_frame_and_title();
    for (;;) {
        if (redraw_) draw_text();
        draw_status_items();
        shape_for_cursor();
        place_cursor();
        int k = read_key();
        if (k == 0) continue;
        if (dispatch(k) == Next::Leave) break;
        if (redraw_)
            draw_text();
        else
            draw_row(crow_);
    }
    restore_screen();
    return kEditDone;
}

}  // namespace

int edit_file(const char* name, int top, int left, int bottom, int right, EditSettings settings) {
    Editor e(name, top, left, bottom, right, settings);
    return e.run();
}

void action_edit_config() {
    edit_file("TARN.INI", 5, 10, 20, 70, kMenuEditSettings);
    cursor_off();
}

void action_edit_events() {
    edit_file("EVENT.INI", 5, 10, 20, 70, kMenuEditSettings);
    cursor_off();
}

}  // namespace tarn::edit
