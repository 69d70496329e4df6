/*
 * Checks the windows and shadows by reading video memory directly, where each cell is a character
 * byte followed by an attribute byte. The usual pattern is to take a snapshot, open and close
 * windows, and require the same bytes again, which shows that every covered cell was given back.
 * Other tests read the fields of Window and Shadow, or compare the rows after output with expected
 * text. Shadow style is global, so tests that depend on it set it before opening a window.
 */
#include "screen/window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "screen/screen_testing.h"

using namespace tarn;
using namespace tarn::test;

namespace {

// The whole screen, 25 rows of 80 cells at two bytes each.
std::vector<uint8_t> snapshot() { return std::vector<uint8_t>(vram, vram + 4000); }

// The first cell where two screens differ, "" when they are the same.
std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    // Cell i lies at row i / 80 and column i % 80. Naming the first bad cell makes a failure
    // readable, where comparing whole snapshots would only show that they differ.
    for (int i = 0; i < 2000; ++i)
        if (got[2 * i] != want[2 * i] || got[2 * i + 1] != want[2 * i + 1]) {
            char b[80];
            std::snprintf(b, sizeof b, "row %d col %d: %02X/%02X, expected %02X/%02X", i / 80,
                          i % 80, got[2 * i], got[2 * i + 1], want[2 * i], want[2 * i + 1]);
            return b;
        }
    return "";
}

// The size counts text cells, so with a frame 8 x 30 covers 10 x 32 on the screen. The empty title
// and footer draw nothing over the frame.
Window* open_box(int row, int col, int rows, int cols, int frame = 2) {
    return win_open(row, col, rows, cols, 15, 4, frame, 15, 4, "", 15, 4, "", 15, 4);
}

TEST(Windows, OpenDrawsFrameTitleAndShadow) {
    fresh_screen();
    fill_pattern();
    auto before = snapshot();
    set_shadow(1, 8, 0, 0);
    Window* w = win_open(9, 13, 3, 52, 15, 4, 2, 14, 1, "Title", 10, 1, "Foot", 11, 1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->top, 9);
    EXPECT_EQ(w->height, 5);
    EXPECT_EQ(w->width, 54);
    EXPECT_EQ(ch_at(9, 13), 0xC9);
    EXPECT_EQ(ch_at(13, 66), 0xBC);
    // An attribute holds the background in the high four bits and the foreground in the low four:
    // frame colours 14 on 1 give 0x1E, and text colours 15 on 4 give 0x4F.
    EXPECT_EQ(attr_at(9, 13), 0x1E);
    EXPECT_EQ(row_text(9, 37, 41), "Title");  // 13 + (54 - 5) / 2 = 37
    EXPECT_EQ(attr_at(9, 37), 0x1A);
    EXPECT_EQ(row_text(13, 38, 41), "Foot");
    EXPECT_EQ(row_text(10, 14, 65), std::string(52, ' '));
    EXPECT_EQ(attr_at(10, 14), 0x4F);
    // Shadow kind 1: row 14, columns 15-68, and columns 67-68 of rows 10-13,
    // recoloured 8 on 0 with their characters kept.
    ASSERT_NE(w->shadow, nullptr);
    EXPECT_EQ(w->shadow->state, 1);
    for (int c = 15; c <= 68; ++c) {
        EXPECT_EQ(attr_at(14, c), 0x08) << c;
        EXPECT_EQ(ch_at(14, c), before[2 * (14 * 80 + c)]);
    }
    // The shadow row starts two columns in from the window's left edge and ends two past its right
    // edge, so the cells on both sides of it keep their colours.
    EXPECT_EQ(attr_at(14, 14), before[2 * (14 * 80 + 14) + 1]);
    EXPECT_EQ(attr_at(14, 69), before[2 * (14 * 80 + 69) + 1]);
    for (int r = 10; r <= 13; ++r) EXPECT_EQ(attr_at(r, 67), 0x08);
    EXPECT_EQ(attr_at(9, 67), before[2 * (9 * 80 + 67) + 1]);
    EXPECT_EQ(win_close(w), 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(win_top, nullptr);
}

TEST(Windows, ShadowsAtTheScreenEdges) {
    fresh_screen();
    set_shadow(1, 8, 0, 0);
    // Right edge at 79 or 78: the outer shadow column is off the screen.
    Window* a = open_box(2, 70, 2, 8);  // columns 70-79
    ASSERT_NE(a, nullptr);
    // The outer column would be 70 + 10 + 1 = 81, past 79. The window still opens, with a shadow
    // in state 3 that is never drawn.
    EXPECT_EQ(a->shadow->state, 3);
    Window* b = open_box(10, 69, 2, 8);  // columns 69-78
    EXPECT_EQ(b->shadow->state, 3);
    // Toggling an off-screen shadow only flips its state between 3 and 4.
    shadow_toggle(b->shadow);
    EXPECT_EQ(b->shadow->state, 4);
    Window* c = open_box(15, 68, 2, 8);  // columns 68-77, shadow to 79
    EXPECT_EQ(c->shadow->state, 1);
    EXPECT_EQ(attr_at(19, 79), 0x08);
    win_close(c);
    win_close(b);
    win_close(a);
    // The bottom row: the shadow row would be 25.
    Window* d = open_box(20, 0, 3, 10);
    // Three text rows and a frame make 5 rows, so the shadow row would be 20 + 5 = 25, one below
    // the screen.
    EXPECT_EQ(d->shadow->state, 3);
    win_close(d);

    struct Case {
        int kind, h, w;
        bool made;
    };
    // Pairs just below and exactly at the minimum size for a kind. Kind 0 makes no shadow at any
    // size, and shadow_drop accepts the null that results.
    const Case sizes[] = {{1, 1, 5, false}, {1, 2, 2, true}, {2, 1, 4, false}, {2, 1, 5, true},
                          {4, 2, 1, false}, {4, 3, 1, true}, {0, 5, 5, false}};
    for (auto s : sizes) {
        set_shadow(s.kind, 8, 0, 0);
        Shadow* sh = shadow_make(5, 5, s.h, s.w);
        EXPECT_EQ(sh != nullptr, s.made) << s.kind << " " << s.h << "x" << s.w;
        shadow_drop(sh);
    }
}

TEST(Windows, ShadowKindsGeometry) {
    struct Case {
        int kind;
        int cell_r, cell_c;    // a cell inside the shadow
        int clear_r, clear_c;  // a cell just outside it
    };
    // Rectangle rows 10-14, columns 20-39.
    const Case cases[] = {
        {1, 15, 22, 15, 21}, {1, 11, 41, 10, 41}, {2, 15, 37, 15, 38}, {3, 15, 18, 15, 38},
        {3, 14, 19, 10, 19}, {4, 11, 18, 14, 18}, {5, 9, 18, 9, 38},   {5, 13, 19, 14, 19},
        {6, 9, 22, 9, 21},   {7, 9, 41, 9, 19},   {7, 13, 40, 14, 40}, {8, 13, 41, 14, 41},
    };
    for (auto c : cases) {
        fresh_screen();
        // A nonzero character replaces what was in the cell, so the shadow can be told from the
        // blank screen by its character as well as by its colour, 0 on 7.
        set_shadow(c.kind, 0, 7, 0xB1);
        Shadow* s = shadow_make(10, 20, 5, 20);
        ASSERT_NE(s, nullptr) << c.kind;
        EXPECT_EQ(s->state, 1);
        EXPECT_EQ(ch_at(c.cell_r, c.cell_c), 0xB1) << "kind " << c.kind;
        EXPECT_EQ(attr_at(c.cell_r, c.cell_c), 0x70);
        EXPECT_EQ(ch_at(c.clear_r, c.clear_c), ' ') << "kind " << c.kind;
        // Hiding must bring back the blank, and showing must draw the character again from the
        // same object. Dropping it while shown has to restore the cells too.
        shadow_toggle(s);
        EXPECT_EQ(s->state, 2);
        EXPECT_EQ(ch_at(c.cell_r, c.cell_c), ' ');
        shadow_toggle(s);
        EXPECT_EQ(ch_at(c.cell_r, c.cell_c), 0xB1);
        shadow_drop(s);
        EXPECT_EQ(ch_at(c.cell_r, c.cell_c), ' ');
    }
}

TEST(Windows, ClosingInAnyOrderRestoresExactly) {
    fresh_screen();
    fill_pattern();
    auto empty = snapshot();
    set_shadow(1, 8, 0, 0);
    Window* a = open_box(2, 2, 8, 30);  // rows 2-11, columns 2-33
    win_printf(a, 0, "lower window");
    Window* b = open_box(6, 20, 8, 30, 1);  // rows 6-15, columns 20-51
    win_printf(b, 0, "upper window");
    auto with_ab = snapshot();

    // Closing the lower window: the upper one and its shadow stay on screen
    // unchanged, and every other cell, the lower one's included, is what it
    // was before the lower one opened.
    EXPECT_EQ(win_close(a), 0);
    EXPECT_EQ(win_top, b);
    EXPECT_EQ(b->below, nullptr);
    // The expected screen is the empty one with the upper window and its shadow copied in from the
    // earlier snapshot. That copy is valid because the upper shadow lies wholly outside the lower
    // window and its shadow, so the characters it kept are the pattern's own.
    auto expected = empty;
    auto from_ab = [&](int r, int c) {
        expected[2 * (r * 80 + c)] = with_ab[2 * (r * 80 + c)];
        expected[2 * (r * 80 + c) + 1] = with_ab[2 * (r * 80 + c) + 1];
    };
    for (int r = 6; r <= 15; ++r)
        for (int c = 20; c <= 51; ++c) from_ab(r, c);
    for (int c = 22; c <= 53; ++c) from_ab(16, c);  // the shadow's row
    for (int r = 7; r <= 15; ++r) from_ab(r, 52), from_ab(r, 53);  // and its columns
    EXPECT_EQ(attr_at(16, 40), 0x08);
    EXPECT_EQ(ch_at(6, 20), 0xDA);
    EXPECT_EQ(ch_at(2, 2), empty[2 * (2 * 80 + 2)]);
    EXPECT_EQ(first_difference(snapshot(), expected), "");
    EXPECT_EQ(win_close(b), 0);
    EXPECT_EQ(first_difference(snapshot(), empty), "");
    EXPECT_EQ(win_close(b), -1);  // no longer on the stack

    // Three windows, the middle one first.
    Window* x = open_box(1, 1, 5, 20);
    Window* y = open_box(3, 10, 5, 20);
    Window* z = open_box(5, 15, 5, 20);
    // The three windows overlap, so closing the middle one must hide the top one, take the middle
    // one out and show the top one again, with x and z then linked directly.
    EXPECT_EQ(win_close(y), 0);
    EXPECT_EQ(x->above, z);
    EXPECT_EQ(z->below, x);
    win_close(z);
    win_close(x);
    EXPECT_EQ(snapshot(), empty);
}

TEST(Windows, OutputOnlyToTheTopWindow) {
    fresh_screen();
    Window* a = open_box(2, 2, 4, 20);
    Window* b = open_box(10, 10, 4, 20);
    EXPECT_EQ(win_puts(a, "x"), -1);
    EXPECT_EQ(win_printf(a, 0, "x"), -1);
    EXPECT_EQ(win_cls(a), -1);
    EXPECT_EQ(win_sync(a), -1);
    EXPECT_EQ(win_scroll(a, 1, 0), -1);
    curlocat(0, 0);
    // Text rows run from 0 to 3, so row 4 would land on the frame. The refused call must leave the
    // hardware cursor at 0.
    EXPECT_EQ(win_gotoxy(4, 0), -1);  // the row count is one too far
    EXPECT_EQ(video_state.cursor, 0);
    EXPECT_EQ(win_gotoxy(3, 19), 0);
    // The cursor packs the row into the high byte and the column into the low one: 10 + 1 + 3 = 14
    // and 10 + 1 + 19 = 30, the 1 being the frame.
    EXPECT_EQ(video_state.cursor, (14 << 8) | 30);
    win_close(b);
    win_close(a);
}

TEST(Windows, PrintfLineCutting) {
    fresh_screen();
    curlocat(0, 0);
    Window* w = open_box(5, 5, 3, 20);
    // The leading line feed moves to text row 1, which is screen row 7, and the 11 characters
    // leave cur_col at 11.
    EXPECT_EQ(win_printf(w, 1, "\nFilename ? "), 0);
    EXPECT_EQ(w->cur_row, 1);
    EXPECT_EQ(w->cur_col, 11);
    EXPECT_EQ(video_state.cursor, 0);  // the hardware cursor is where it was
    EXPECT_EQ(row_text(7, 6, 16), "Filename ? ");

    struct Case {
        int start_col;
        const char* text;
        const char* row0;  // text row 0 afterwards (20 columns)
        const char* row1;
    };
    // The cases cover a line that fits, a cut at a blank, a hard cut at 20 columns, a line without
    // blanks dropped because it starts at column 10, tab and backspace, and a cut followed by a
    // line feed. In the tab case "a" is followed by a jump to column 8, where "b" is written and
    // then replaced by "c".
    const Case cases[] = {
        {0, "short", "short               ", "                    "},
        {0, "the quick brown fox jumps", "the quick brown fox ", "                    "},
        {0, "abcdefghijklmnopqrstuvwxyz\nnext", "abcdefghijklmnopqrst", "next                "},
        {10, "nospaceshere-long\nok", "          ", "ok                  "},
        {0, "a\tb\bc", "a       c           ", "                    "},
        {0, "one two three four five six\nX", "one two three four  ", "X                   "},
    };
    for (const auto& c : cases) {
        win_cls(w);
        w->cur_col = int16_t(c.start_col);
        win_printf(w, 1, "%s", c.text);
        // Only as many cells as row0 holds are compared, so its length decides how much of the row
        // is checked.
        EXPECT_EQ(row_text(6, 6, 25).substr(0, std::strlen(c.row0)), c.row0) << c.text;
        EXPECT_EQ(row_text(7, 6, 25), c.row1) << c.text;
    }

    // Past the last row the window scrolls up one line.
    win_cls(w);
    // The third line feed puts the position below the 3 rows; the scroll comes when "4" is about
    // to be written, and "1" leaves at the top.
    win_printf(w, 1, "1\n2\n3\n4");
    EXPECT_EQ(row_text(6, 6, 6), "2");
    EXPECT_EQ(row_text(8, 6, 6), "4");
    // Mode 0 writes what fits from the cursor and drops the rest.
    win_cls(w);
    win_gotoxy(0, 15);
    win_printf(w, 0, "%s", "123456789");
    // Five columns are left from column 15, so "6789" is dropped and the frame character at column
    // 26 survives. The position then rests at 20, one past the last column.
    EXPECT_EQ(row_text(6, 21, 26), "12345\xBA");
    EXPECT_EQ(w->cur_col, 20);
    win_close(w);
}

TEST(Windows, ShowStoredPicture) {
    fresh_screen();
    fill_pattern();
    auto before = snapshot();
    // A 2 x 3 picture.
    std::vector<uint8_t> pic = {0, 0, 0, 0, 1, 0, 2, 0};
    // Each cell is a digit and the attribute 0x1F, after the 8 header bytes that give corners 0,0
    // and 1,2.
    for (int i = 0; i < 6; ++i) pic.push_back(uint8_t('1' + i)), pic.push_back(0x1F);
    Window* w = win_shos(3, 4, pic.data(), pic.size(), 7, 1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(row_text(3, 4, 6), "123");
    EXPECT_EQ(row_text(4, 4, 6), "456");
    EXPECT_EQ(attr_at(4, 6), 0x1F);
    // The text colours come from the arguments, not from the picture's own attributes.
    EXPECT_EQ(w->text_fg, 7);
    win_close(w);
    EXPECT_EQ(snapshot(), before);
    // A full-screen picture at row 1 does not fit.
    std::vector<uint8_t> full = {0, 0, 0, 0, 24, 0, 79, 0};
    // Corners 0,0 and 24,79 describe 25 x 80 cells, 4000 bytes after the header. At row 1 the last
    // row would be 25, so it is refused, while at row 0 it fits exactly.
    full.resize(8 + 4000, 0);
    EXPECT_EQ(win_shos(1, 0, full.data(), full.size(), 7, 0), nullptr);
    EXPECT_NE(w = win_shos(0, 0, full.data(), full.size(), 7, 0), nullptr);
    win_close(w);
    EXPECT_EQ(win_shos(0, 0, full.data(), 100, 7, 0), nullptr);  // too short
}

}  // namespace
