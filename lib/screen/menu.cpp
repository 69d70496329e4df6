// The menu bar and its pull-downs, the pop-up pick list and the message box.

#include <cstring>
#include <new>
#include <vector>

#include "screen/keys.h"
#include "screen/video.h"
#include "screen/widgets.h"
#include "screen/window.h"

namespace tarn {

namespace {

// Restores the normal cursor shape when the outermost menu ends.
void normal_cursor() {
    if (ismono())
        curtype(0, 11, 12);
    else
        curtype(0, 6, 7);
}

int text_len(const char* s) { return s ? int(std::strlen(s)) : 0; }

int upper_key(int code) { return (code >= 'a' && code <= 'z') ? code - 32 : code; }

bool all_distinct(const std::vector<int>& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i)
        for (std::size_t j = i + 1; j < keys.size(); ++j)
            if (keys[i] == keys[j]) return false;
    return true;
}

// The entry whose hot key a typed key is, or -1; only when all hot keys
// differ.
int hot_hit(const std::vector<int>& hot, bool distinct, int key) {
    if (!distinct || key <= 0) return -1;
    int want = upper_key(key);
    for (std::size_t i = 0; i < hot.size(); ++i)
        if (hot[i] == want) return int(i);
    return -1;
}

// An extended key as the negative code the tables use.
int key_of(int r, int code) { return r == 1 ? -code : code; }

void frame_box(int top, int left, int bottom, int right, int fg, int bg, int frame) {
    if (frame) drawbox(top, left, bottom, right, fg, bg, frame);
}

struct Pulldown {
    const MenuBarEntry& e;
    int top, col, maxw, f;
    int first = 0, crow = 0;

    int item_row(int r) const { return top + f + r; }
    int text_col() const { return col + f; }

    void draw_item(int r) {
        int i = first + r;
        if (i >= e.nitems) return;
        printat(e.items[i], e.fg, e.bg, item_row(r), text_col());
    }
    void draw_all() {
        for (int r = 0; r < e.nshown; ++r) draw_item(r);
    }
    void clear_items() {
        scroll(0, e.fg, e.bg, item_row(0), text_col(), item_row(e.nshown - 1),
               text_col() + maxw - 1, 0);
    }
    void highlight(bool on) {
        int r = item_row(crow);
        if (on)
            paintattr(r, text_col(), r, text_col() + maxw - 1, e.bg, e.fg);
        else
            paintattr(r, text_col(), r, text_col() + maxw - 1, e.fg, e.bg);
    }
};

// Opens the pull-down of entry e under the heading at column c; returns the
// chosen item, -1 Esc, -2 Left, -3 Right.
int pulldown(const MenuBarEntry& e, int bar_row, int c, bool framed_bar) {
    int maxw = 0;
    for (int i = 0; i < e.nitems; ++i) maxw = std::max(maxw, text_len(e.items[i]));
    int f = e.frame ? 1 : 0;
    if (f) {
        if (c + maxw > 77) c = 78 - maxw;
    } else if (c + maxw > 79) {
        c = 80 - maxw;
    }
    if (c < 0) c = 0;
    int nshown = e.nshown < 1 ? 1 : e.nshown;
    int top = bar_row + (framed_bar ? 3 : 1);
    int h = nshown + 2 * f, w = maxw + 2 * f;
    std::vector<uint8_t> save;
    try {
        save.resize(std::size_t(h) * std::size_t(w) * 2);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::vector<int> hot;
    for (int i = 0; i < e.nitems; ++i) hot.push_back(hot_key(e.items[i]));
    bool hot_ok = all_distinct(hot);

    savwindo(top, c, top + h - 1, c + w - 1, save.data());
    scroll(0, e.fg, e.bg, top, c, top + h - 1, c + w - 1, 0);
    frame_box(top, c, top + h - 1, c + w - 1, e.fg, e.bg, e.frame);
    Shadow* sh = shadow_make(top, c, h, w);

    MenuBarEntry shown = e;
    shown.nshown = nshown;
    Pulldown p{shown, top, c, maxw, f};
    p.draw_all();
    p.highlight(true);

    int result;
    for (;;) {
        int code;
        int r0 = wait_menukey(code);
        int k = key_of(r0, code);
        int cur = p.first + p.crow;
        if (k == ' ') k = keys::kDown;
        if (k == keys::kUp) {
            p.highlight(false);
            if (p.crow > 0) {
                --p.crow;
            } else if (p.first > 0) {
                scroll(1, e.fg, e.bg, p.item_row(0), p.text_col(), p.item_row(nshown - 1),
                       p.text_col() + maxw - 1, 1);
                --p.first;
                p.draw_item(0);
            } else {
                p.crow = std::min(nshown, e.nitems) - 1;
            }
            p.highlight(true);
        } else if (k == keys::kDown) {
            p.highlight(false);
            if (p.crow < nshown - 1 && cur < e.nitems - 1) {
                ++p.crow;
            } else if (cur < e.nitems - 1) {
                scroll(1, e.fg, e.bg, p.item_row(0), p.text_col(), p.item_row(nshown - 1),
                       p.text_col() + maxw - 1, 0);
                ++p.first;
                p.draw_item(nshown - 1);
            } else {
                // From the last item to the first row, which shows item
                // nitems - nshown: no redraw.
                p.crow = 0;
            }
            p.highlight(true);
        } else if (k == keys::kPgUp) {
            if (cur == 0) continue;
            p.clear_items();
            if (cur < 2 * nshown) {
                p.first = 0;
                p.crow = 0;
            } else {
                p.first -= nshown;
            }
            p.draw_all();
            p.highlight(true);
        } else if (k == keys::kPgDn) {
            if (cur == e.nitems - 1) continue;
            p.clear_items();
            if (cur + nshown <= e.nitems - nshown) {
                p.first += nshown;
            } else {
                p.first = std::max(0, e.nitems - nshown);
                p.crow = std::min(nshown, e.nitems) - 1;
            }
            p.draw_all();
            p.highlight(true);
        } else if (k == keys::kHome || k == keys::kEnd) {
            p.clear_items();
            if (k == keys::kHome) {
                p.first = 0;
                p.crow = 0;
            } else {
                p.first = std::max(0, e.nitems - nshown);
                p.crow = std::min(nshown, e.nitems) - 1;
            }
            p.draw_all();
            p.highlight(true);
        } else if (k == keys::kLeft) {
            result = -2;
            break;
        } else if (k == keys::kRight) {
            result = -3;
            break;
        } else if (k == keys::kEsc) {
            result = -1;
            break;
        } else if (k == keys::kEnter) {
            result = cur;
            break;
        } else if (k == 0) {
            // Already refused and beeped by the key reader.
        } else {
            int hit = hot_hit(hot, hot_ok, k);
            if (hit >= 0) {
                result = hit;
                break;
            }
            beep();
        }
    }
    shadow_drop(sh);
    rstwindo(top, c, top + h - 1, c + w - 1, save.data());
    return result;
}

}  // namespace

int hot_key(const char* text) {
    if (!text) return 0;
    while (*text == ' ') ++text;
    int c = uint8_t(*text);
    return c > 90 ? c - 32 : c;
}

int wait_menukey(int& code) {
    for (;;) {
        int r = menukey(code);
        if (r >= 0) return r;
        screen::console().wait_key(100);
    }
}

int menubar(const char* title, int row, int fg, int bg, const MenuBarEntry* entries, int n,
            int frame, int& last) {
    last = -1;
    if (n < 1) return -1;
    const std::size_t count = std::size_t(n);
    std::vector<int> len(count), first(count), lastc(count), hot(count);
    int total = 0, sum = 0;
    for (int i = 0; i < n; ++i) {
        len[i] = text_len(entries[i].title);
        hot[i] = hot_key(entries[i].title);
        total += len[i] + 1;
        sum += len[i];
    }
    if (total > 80) return -2;
    bool hot_ok = all_distinct(hot);
    int free_space = 76 - sum;
    int gap = n > 1 ? free_space / (n - 1) : 0, extra = n > 1 ? free_space % (n - 1) : 0;
    for (int i = 0; i < n; ++i) {
        if (i == 0) {
            first[i] = 2;
        } else {
            first[i] = lastc[i - 1] + gap + 1;
            if (extra > 0) {
                ++first[i];
                --extra;
            }
        }
        lastc[i] = first[i] + len[i] - 1;
    }

    int crow, ccol;
    curget(crow, ccol);
    cursor_off();
    int f = frame ? 1 : 0;
    int bar_rows = 1 + 2 * f;
    std::vector<uint8_t> save;
    try {
        save.resize(std::size_t(bar_rows) * 80 * 2);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    savwindo(row, 0, row + bar_rows - 1, 79, save.data());
    scroll(0, fg, bg, row, 0, row + bar_rows - 1, 79, 0);
    frame_box(row, 0, row + bar_rows - 1, 79, fg, bg, frame);
    if (title && *title) printat(title, fg, bg, row, (80 - text_len(title)) / 2);
    Shadow* sh = shadow_make(row, 0, bar_rows, 80);
    int hrow = row + f;
    for (int i = 0; i < n; ++i) printat(entries[i].title, fg, bg, hrow, first[i]);
    auto mark = [&](int i, bool on) {
        if (len[i] < 1) return;
        if (on)
            paintattr(hrow, first[i], hrow, lastc[i], bg, fg);
        else
            paintattr(hrow, first[i], hrow, lastc[i], fg, bg);
    };
    int cur = 0;
    mark(0, true);
    ++menulevel;

    bool dropped = false;
    bool done = false;
    // Selecting the current heading: its pull-down, its action, or the end.
    auto select = [&]() {
        const MenuBarEntry& e = entries[cur];
        for (;;) {
            if (e.nitems <= 0) {
                if (!e.actions) {
                    done = true;
                } else {
                    if (e.actions[0]) e.actions[0]();
                    dropped = false;
                }
                return;
            }
            int r = pulldown(e, row, first[cur], f != 0);
            last = r;
            if (r == -1) {
                dropped = false;
                return;
            }
            if (r == -2 || r == -3) {
                dropped = true;
                return;
            }
            if (e.actions && e.actions[r]) e.actions[r]();
            dropped = false;
            return;
        }
    };
    auto move = [&](int dir) {
        mark(cur, false);
        cur = (cur + dir + n) % n;
        mark(cur, true);
    };

    for (;;) {
        int code;
        int r0 = wait_menukey(code);
        int k = key_of(r0, code);
        if (k == ' ') k = keys::kRight;
        if (k == keys::kLeft || k == keys::kRight) {
            move(k == keys::kLeft ? -1 : 1);
            // In dropped mode the pull-down opens at once, and its Left or
            // Right moves on again.
            while (dropped && entries[cur].nitems > 0 && !done) {
                select();
                if (!dropped) break;
                move(last == -2 ? -1 : 1);
            }
        } else if (k == keys::kEnter) {
            select();
            while (dropped && !done) {
                move(last == -2 ? -1 : 1);
                if (entries[cur].nitems <= 0) break;
                select();
            }
        } else if (k == keys::kEsc) {
            break;
        } else if (k == 0) {
            // Refused and beeped by the key reader.
        } else {
            int hit = hot_hit(hot, hot_ok, k);
            if (hit < 0) {
                beep();
                continue;
            }
            mark(cur, false);
            cur = hit;
            mark(cur, true);
            select();
            while (dropped && !done) {
                move(last == -2 ? -1 : 1);
                if (entries[cur].nitems <= 0) break;
                select();
            }
        }
        if (done) break;
    }

    // The bar stays on the screen; its shadow record goes without restoring.
    if (sh) {
        sh->state = 0;
        shadow_drop(sh);
    }
    if (--menulevel <= 0) {
        menulevel = 0;
        normal_cursor();
    }
    curlocat(crow, ccol);
    return cur;
}

int popup_list(int row, int col, const char* const* entries, int n, int fg, int bg, int frame,
               const char* title, int title_bottom, const void* /*help*/) {
    if (n < 1) return -1;
    int maxw = text_len(title);
    std::vector<int> hot;
    for (int i = 0; i < n; ++i) {
        maxw = std::max(maxw, text_len(entries[i]));
        hot.push_back(hot_key(entries[i]));
    }
    bool hot_ok = all_distinct(hot);
    bool has_title = title && *title;
    int f = frame ? 1 : 0;
    int h, w = maxw + 2 * f, erow, trow = -1;
    if (f) {
        h = n + 2;
        erow = row + 1;
        if (has_title) trow = title_bottom ? row + n + 1 : row;
    } else if (!has_title) {
        h = n;
        erow = row;
    } else if (!title_bottom) {
        h = n + 1;
        erow = row + 1;
        trow = row;
    } else {
        h = n + 1;
        erow = row;
        trow = row + n;
    }
    std::vector<uint8_t> save;
    try {
        save.resize(std::size_t(h) * std::size_t(w) * 2);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    int crow, ccol;
    curget(crow, ccol);
    cursor_off();
    savwindo(row, col, row + h - 1, col + w - 1, save.data());
    scroll(0, fg, bg, row, col, row + h - 1, col + w - 1, 0);
    frame_box(row, col, row + h - 1, col + w - 1, fg, bg, frame);
    Shadow* sh = shadow_make(row, col, h, w);
    if (has_title) printat(title, fg, bg, trow, col + (w - text_len(title)) / 2);
    for (int i = 0; i < n; ++i) printat2(erow + i, col + f, fg, bg, entries[i]);
    int cur = 0;
    auto mark = [&](bool on) {
        int r = erow + cur;
        if (on)
            paintattr(r, col + f, r, col + f + maxw - 1, bg, fg);
        else
            paintattr(r, col + f, r, col + f + maxw - 1, fg, bg);
    };
    mark(true);
    ++menulevel;
    int result;
    for (;;) {
        int code;
        int r0 = wait_menukey(code);
        int k = key_of(r0, code);
        if (k == ' ') k = keys::kDown;
        if (k == keys::kUp || k == keys::kDown) {
            mark(false);
            cur = (cur + (k == keys::kUp ? -1 : 1) + n) % n;
            mark(true);
        } else if (k == keys::kEnter) {
            result = cur;
            break;
        } else if (k == keys::kEsc) {
            result = -1;
            break;
        } else if (k != 0) {
            int hit = hot_hit(hot, hot_ok, k);
            if (hit >= 0) {
                result = hit;
                break;
            }
            beep();
        }
    }
    shadow_drop(sh);
    rstwindo(row, col, row + h - 1, col + w - 1, save.data());
    if (--menulevel <= 0) {
        menulevel = 0;
        normal_cursor();
    }
    curlocat(crow, ccol);
    return result;
}

int msgbox(int kind, int row, int col, int frame, int fg, int bg, int bfg, int bbg,
           const char* const* lines, int nlines) {
    int crow, ccol;
    curget(crow, ccol);
    cursor_off();
    int f = frame ? 1 : 0;
    int w = f ? 31 : 29, h = nlines + 7;
    int R = col + w - 1, B = row + nlines + 6;
    std::vector<uint8_t> save;
    try {
        save.resize(std::size_t(h) * std::size_t(w) * 2);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    savwindo(row, col, B, R, save.data());

    // Explode out of the centre.
    int l = (w % 2) ? col + w / 2 - 1 : col + w / 2 - 2;
    int r = R - w / 2 - 1;
    int t = (h % 2) ? row + h / 2 - 1 : row + h / 2 - 2;
    int b = B - h / 2 - 1;
    if (l < col) l = col;
    if (t < row) t = row;
    if (r < l) r = l;
    if (b < t) b = t;
    while (l > col || r < R || t > row || b < B) {
        frame_box(t, l, b, r, fg, bg, frame);
        scroll(0, fg, bg, t, l, b, r, 0);
        l = std::max(col, l - dlg_mult);
        r = std::min(R, r + dlg_mult);
        t = std::max(row, t - dlg_mult);
        b = std::min(B, b + dlg_mult);
    }
    frame_box(row, col, B, R, fg, bg, frame);
    scroll(0, fg, bg, row + f, col + f, B - f, R - f, 0);
    Shadow* sh = shadow_make(row, col, h, w);
    for (int i = 0; i < nlines; ++i) {
        curlocat(row + f + i, col + f);
        colrprtn(lines[i], fg, bg, w - 2 * f);
    }

    struct Button {
        int first, last, label;
        const char* text;
    };
    std::vector<Button> btn;
    if (kind == 0) {
        btn = {{col + f + 2, col + f + 8, col + f + 4, "YES"}, {R - f - 7, R - f - 2, R - f - 5, "NO"}};
    } else if (kind == 1) {
        btn = {{col + f + 2, col + f + 7, col + f + 4, "OK"},
               {R - f - 11, R - f - 2, R - f - 9, "CANCEL"}};
    } else {
        btn = {{col + f + 1, col + f + 7, col + f + 3, "YES"},
               {col + f + 10, col + f + 15, col + f + 12, "NO"},
               {col + f + 18, col + f + 27, col + f + 20, "CANCEL"}};
    }
    int nb = int(btn.size());
    auto frame_button = [&](int i, bool focus) {
        if (focus)
            wborder(B - 4, btn[i].first, B - 2, btn[i].last, bbg, bfg, 1);
        else
            wborder(B - 4, btn[i].first, B - 2, btn[i].last, bfg, bbg, 0);
    };
    for (int i = 0; i < nb; ++i) {
        paintattr(B - 4, btn[i].first, B - 2, btn[i].last, bfg, bbg);
        printat(btn[i].text, bfg, bbg, B - 3, btn[i].label);
        frame_button(i, i == 0);
    }
    int focus = 0, result;
    auto refocus = [&](int to) {
        frame_button(focus, false);
        focus = (to + nb) % nb;
        frame_button(focus, true);
    };
    for (;;) {
        int code;
        int r0 = wait_menukey(code);
        int k = key_of(r0, code);
        int u = upper_key(k);
        if (k == keys::kEnter) {
            result = focus;
            break;
        } else if (k == keys::kRight || k == keys::kTab) {
            refocus(focus + 1);
        } else if (k == keys::kLeft || k == keys::kShiftTab) {
            refocus(focus - 1);
        } else if ((kind == 0 || kind == 2) && u == 'Y') {
            result = 0;
            break;
        } else if ((kind == 0 || kind == 2) && u == 'N') {
            result = 1;
            break;
        } else if (kind == 1 && u == 'O') {
            result = 0;
            break;
        } else if (kind == 1 && u == 'C') {
            result = 1;
            break;
        } else if (kind == 2 && u == 'C') {
            result = 2;
            break;
        } else if (u == 'Y' || u == 'N' || u == 'O' || u == 'C') {
            refocus(focus + 1);
        } else {
            beep();
        }
    }

    shadow_drop(sh);
    // Shrink towards the top-left, then put back what the box covered.
    int sr = row, sc = col, rr = R, bb = B;
    while (sc + dlg_mult < rr || sr + dlg_mult < bb) {
        scroll(0, fg, bg, sr, sc, bb, rr, 0);
        frame_box(sr, sc, bb, rr, fg, bg, frame);
        if (rr - dlg_mult > sc) rr -= dlg_mult;
        if (bb - dlg_mult > sr) bb -= dlg_mult;
        if (sc + dlg_mult < rr) sc += dlg_mult;
        if (sr + dlg_mult < bb) sr += dlg_mult;
        rstwindo(row, col, B, R, save.data());
    }
    rstwindo(row, col, B, R, save.data());
    normal_cursor();
    curlocat(crow, ccol);
    return result;
}

}  // namespace tarn
