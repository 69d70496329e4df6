// The menu bar and its pull-downs.

#include <algorithm>
#include <vector>

#include "screen/keys.h"
#include "screen/popup.h"
#include "screen/video.h"
#include "screen/widget_state.h"
#include "screen/widgets.h"

namespace tarn {

// --- The keys ----------------------------------------------------------------------------

Step apply_key(BarChoice& s, const HotKeys& hot, int key) {
    s.command = BarChoice::kNone;
    switch (key) {
        case keys::kLeft:
            s.move(-1);
            s.command = BarChoice::kMoved;
            return Step::kGoOn;
        case keys::kRight:
        case keys::kSpace:
            s.move(1);
            s.command = BarChoice::kMoved;
            return Step::kGoOn;
        case keys::kEnter:
            s.command = BarChoice::kSelect;
            return Step::kGoOn;
        case keys::kEsc:
            return Step::kDone;
    }
    // A hot key moves the highlight there and selects the heading.
    Step hot_key_step = hot.choose(key, s.cur);
    if (hot_key_step != Step::kDone) return hot_key_step;
    s.command = BarChoice::kSelect;
    return Step::kGoOn;
}

void PulldownView::up() {
    if (row > 0) {
        --row;
    } else if (first > 0) {
        --first;
        change = kRowsDown;
    } else {
        row = last_row();
    }
}

void PulldownView::down() {
    if (current() < nitems - 1) {
        if (row < nshown - 1) {
            ++row;
        } else {
            ++first;
            change = kRowsUp;
        }
    } else {
        // From the last item to the first row, which shows item
        // nitems - nshown: no redraw.
        row = 0;
    }
}

void PulldownView::page_up() {
    if (current() == 0) return;
    change = kAll;
    if (current() < 2 * nshown) {
        first = row = 0;
    } else {
        first -= nshown;
    }
}

void PulldownView::page_down() {
    if (current() == nitems - 1) return;
    change = kAll;
    if (current() + nshown <= nitems - nshown)
        first += nshown;
    else
        end();
}

void PulldownView::home() {
    change = kAll;
    first = row = 0;
}

void PulldownView::end() {
    change = kAll;
    first = std::max(0, nitems - nshown);
    row = last_row();
}

Step apply_key(PulldownView& s, const HotKeys& hot, int key) {
    s.change = PulldownView::kSame;
    switch (key) {
        case keys::kUp: s.up(); return Step::kGoOn;
        case keys::kDown:
        case keys::kSpace: s.down(); return Step::kGoOn;
        case keys::kPgUp: s.page_up(); return Step::kGoOn;
        case keys::kPgDn: s.page_down(); return Step::kGoOn;
        case keys::kHome: s.home(); return Step::kGoOn;
        case keys::kEnd: s.end(); return Step::kGoOn;
        case keys::kLeft: s.result = kPullLeft; return Step::kDone;
        case keys::kRight: s.result = kPullRight; return Step::kDone;
        case keys::kEsc: s.result = kPullEsc; return Step::kDone;
        case keys::kEnter: s.result = s.current(); return Step::kDone;
    }
    return hot.choose(key, s.result);
}

// --- The pull-down -----------------------------------------------------------------------

namespace {

// The item rows of an open pull-down.
struct PulldownRows {
    const MenuBarEntry& e;
    int top, text_col, maxw;
    const PulldownView& v;

    int item_row(int r) const { return top + r; }
    int last_col() const { return text_col + maxw - 1; }

    void draw_item(int r) const {
        int i = v.first + r;
        if (i < e.nitems) printat(e.items[i], e.fg, e.bg, item_row(r), text_col);
    }
    void draw_all() const {
        for (int r = 0; r < v.nshown; ++r) draw_item(r);
    }
    void highlight(int r, bool on) const {
        int at = item_row(r);
        if (on)
            paintattr(at, text_col, at, last_col(), e.bg, e.fg);
        else
            paintattr(at, text_col, at, last_col(), e.fg, e.bg);
    }
    // Shows the items after the view changed.
    void redraw(PulldownView::Change change) const {
        int bottom = item_row(v.nshown - 1);
        switch (change) {
            case PulldownView::kSame:
                break;
            case PulldownView::kRowsDown:
                scroll(1, e.fg, e.bg, top, text_col, bottom, last_col(), 1);
                draw_item(0);
                break;
            case PulldownView::kRowsUp:
                scroll(1, e.fg, e.bg, top, text_col, bottom, last_col(), 0);
                draw_item(v.nshown - 1);
                break;
            case PulldownView::kAll:
                scroll(0, e.fg, e.bg, top, text_col, bottom, last_col(), 0);
                draw_all();
                break;
        }
    }
};

// Opens the pull-down of entry e under the heading at column c; returns the
// chosen item or a PulldownResult.
int pulldown(const MenuBarEntry& e, int bar_row, int c, bool framed_bar) {
    int maxw = 0;
    for (int i = 0; i < e.nitems; ++i) maxw = std::max(maxw, text_len(e.items[i]));
    int f = e.frame ? 1 : 0;
    // Kept on the screen, inside the frame's right column when there is one.
    if (f) {
        if (c + maxw > kLastCol - 2) c = kCols - 2 - maxw;
    } else if (c + maxw > kLastCol) {
        c = kCols - maxw;
    }
    if (c < 0) c = 0;
    PulldownView v;
    v.nitems = e.nitems;
    v.nshown = e.nshown < 1 ? 1 : e.nshown;
    int top = bar_row + (framed_bar ? 3 : 1);
    PopUp box(top, c, v.nshown + 2 * f, maxw + 2 * f);
    if (!box.reserve()) return kPullEsc;
    HotKeys hot;
    for (int i = 0; i < e.nitems; ++i) hot.add(e.items[i]);

    box.open(e.fg, e.bg, e.frame);
    PulldownRows rows{e, top + f, c + f, maxw, v};
    rows.draw_all();
    rows.highlight(0, true);
    for (;;) {
        int was = v.row;
        Step step = apply_key(v, hot, read_menu_key());
        if (step == Step::kDone) return v.result;
        if (step == Step::kRefused) {
            beep();
            continue;
        }
        rows.highlight(was, false);
        rows.redraw(v.change);
        rows.highlight(v.row, true);
    }
}

// The bar on the screen and what a run of it remembers.
struct BarRun {
    const MenuBarEntry* entries;
    int row, fg, bg;
    bool framed;
    std::vector<int> first, last_col;
    int& last;  // the latest pull-down's result
    BarChoice choice;
    bool dropped = false;  // a pull-down was left sideways: the next opens at once
    bool done = false;     // a heading that ends the menu was selected

    int heading_row() const { return row + (framed ? 1 : 0); }
    bool has_items(int i) const { return entries[i].nitems > 0; }

    void mark(int i, bool on) const {
        if (last_col[i] < first[i]) return;
        int r = heading_row();
        if (on)
            paintattr(r, first[i], r, last_col[i], bg, fg);
        else
            paintattr(r, first[i], r, last_col[i], fg, bg);
    }
    void move(int dir) {
        mark(choice.cur, false);
        choice.move(dir);
        mark(choice.cur, true);
    }
    // The way the latest pull-down was left.
    int sideways() const { return last == kPullLeft ? -1 : 1; }

    // The current heading is selected: its pull-down, its action, or the end.
    void select() {
        const MenuBarEntry& e = entries[choice.cur];
        if (!has_items(choice.cur)) {
            if (!e.actions) {
                done = true;
                return;
            }
            if (e.actions[0]) e.actions[0]();
            dropped = false;
            return;
        }
        last = pulldown(e, row, first[choice.cur], framed);
        if (last == kPullLeft || last == kPullRight) {
            dropped = true;
            return;
        }
        if (last >= 0 && e.actions && e.actions[last]) e.actions[last]();
        dropped = false;
    }
    // In dropped mode each heading moved onto opens its pull-down, and its
    // Left or Right moves on again.
    void follow() {
        while (dropped && has_items(choice.cur)) {
            select();
            if (!dropped) break;
            move(sideways());
        }
    }
};

// The first column of each heading: the first at 2, the others spread over
// the rest of the 80 columns, the remainder of the spread one column each
// from the second heading on. False when the headings do not fit.
bool bar_layout(const std::vector<int>& len, std::vector<int>& first, std::vector<int>& last) {
    int n = int(len.size());
    int total = 0, sum = 0;
    for (int l : len) {
        total += l + 1;
        sum += l;
    }
    if (total > kCols) return false;
    int free_space = kCols - 4 - sum;
    int gap = n > 1 ? free_space / (n - 1) : 0, extra = n > 1 ? free_space % (n - 1) : 0;
    first.assign(std::size_t(n), 0);
    last.assign(std::size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        if (i == 0) {
            first[0] = 2;
        } else {
            first[i] = last[i - 1] + gap + 1;
            if (extra > 0) {
                ++first[i];
                --extra;
            }
        }
        last[i] = first[i] + len[i] - 1;
    }
    return true;
}

}  // namespace

int menubar(const char* title, int row, int fg, int bg, const MenuBarEntry* entries, int n,
            int frame, int& last) {
    last = -1;
    if (n < 1) return kBarNoHeading;
    BarRun run{entries, row, fg, bg, frame != 0, {}, {}, last, {}};
    std::vector<int> len;
    HotKeys hot;
    for (int i = 0; i < n; ++i) {
        len.push_back(text_len(entries[i].title));
        hot.add(entries[i].title);
    }
    if (!bar_layout(len, run.first, run.last_col)) return kBarTooWide;
    run.choice.n = n;

    // A full-width bar never fits a shadow, and stays drawn after the menu.
    PopUp bar(row, 0, run.framed ? 3 : 1, kCols);
    bar.take_cursor();
    if (!bar.reserve()) return kBarNoMemory;
    bar.keep_drawn();
    bar.open(fg, bg, frame);
    if (title && *title) printat(title, fg, bg, row, (kCols - text_len(title)) / 2);
    for (int i = 0; i < n; ++i) printat(entries[i].title, fg, bg, run.heading_row(), run.first[i]);
    run.mark(0, true);
    bar.enter_menu();

    while (!run.done) {
        int was = run.choice.cur;
        Step step = apply_key(run.choice, hot, read_menu_key());
        if (step == Step::kDone) break;
        if (step == Step::kRefused) {
            beep();
            continue;
        }
        if (run.choice.cur != was) {
            run.mark(was, false);
            run.mark(run.choice.cur, true);
        }
        if (run.choice.command == BarChoice::kMoved) {
            run.follow();
        } else if (run.choice.command == BarChoice::kSelect) {
            run.select();
            if (run.dropped && !run.done) {
                run.move(run.sideways());
                run.follow();
            }
        }
    }
    return run.choice.cur;
}

}  // namespace tarn
