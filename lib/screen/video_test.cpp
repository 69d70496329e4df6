/*
 * Draws through the text-screen functions and then reads characters, attributes and the cursor
 * back from the 80 by 25 cell buffer. The screen and keyboard tests start with fresh_screen();
 * after that their statements build on each other, because vram, video_state and the queued keys
 * carry over from one to the next. Attribute packing and scr_unpack are checked on plain values
 * and vectors, without a screen. Refused calls are tested for their return code and, in several
 * places, for leaving their target untouched.
 */
#include "screen/video.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "screen/keys.h"
#include "screen/screen_testing.h"

using namespace tarn;
using namespace tarn::test;

namespace {

// The cursor word holds the row in its high byte and the column in its low byte, so row 5, column
// 10 is 0x050A.
int crow() { return video_state.cursor >> 8; }
int ccol() { return video_state.cursor & 0xFF; }

TEST(Video, AttributesFromColours) {
    EXPECT_EQ(make_attr(15, 1), 0x1F);
    EXPECT_EQ(make_attr(7, 0), 0x07);
    // 20 is 16 + 4: the 16 becomes the blink bit 0x80, background 2 gives 0x20, and 4 stays as the
    // foreground.
    EXPECT_EQ(make_attr(20, 2), 0xA4);  // 16-31 blink
    EXPECT_EQ(make_attr(14, 9), 0x1E);  // backgrounds fold to 0-7
}

TEST(Video, StringWritersRunOnAndPlaceTheCursor) {
    fresh_screen();
    std::string s(100, 'x');
    for (int i = 0; i < 100; ++i) s[i] = char('0' + i % 10);
    // Row 3 has 10 cells left from column 70, row 4 takes 80, and the last 10 characters end at
    // row 5, column 9, so the cursor lands on column 10.
    printat(s.c_str(), 14, 1, 3, 70);
    EXPECT_EQ(row_text(3, 70, 79), "0123456789");
    EXPECT_EQ(row_text(4), s.substr(10, 80));
    EXPECT_EQ(row_text(5, 0, 10), "0123456789 ");
    EXPECT_EQ(attr_at(5, 9), 0x1E);
    EXPECT_EQ(attr_at(5, 10), 0x07);
    EXPECT_EQ(crow(), 5);
    EXPECT_EQ(ccol(), 10);

    // Past the last row the cursor goes to row 24, column 0; no scrolling.
    printat("abcdef", 7, 0, 24, 77);
    EXPECT_EQ(row_text(24, 77, 79), "abc");
    EXPECT_EQ(crow(), 24);
    EXPECT_EQ(ccol(), 0);
    EXPECT_EQ(row_text(3, 70, 72), "012");

    curlocat(0, 0);
    // The last argument caps the count and the result is the number written: 3 of "hello", then
    // the 2 that "hi" has. The second call continues at column 3.
    EXPECT_EQ(colrprtn("hello", 2, 0, 3), 3);
    EXPECT_EQ(colrprtn("hi", 2, 0, 9), 2);
    EXPECT_EQ(row_text(0, 0, 5), "helhi ");
    curlocat(1, 0);
    editprtb("a\tb", 7, 0, 3);
    EXPECT_EQ(row_text(1, 0, 3), "a b ");
}

TEST(Video, CuradvScrollsAtTheBottomRight) {
    fresh_screen();
    printat("top", 7, 0, 0, 0);
    printat("second", 7, 0, 1, 0);
    curlocat(24, 0);
    colrprtc('Z', 7, 3);  // the new bottom row takes this cell's attribute
    curlocat(24, 79);
    // Writing in the last cell moves the cursor past the screen, which scrolls everything up one
    // row: "top" is lost and Z goes from row 24 to 23. The new row has attribute 0x37, left at
    // column 0 by the Z.
    colrprta('!', 7, 0);
    EXPECT_EQ(row_text(0, 0, 5), "second");
    EXPECT_EQ(row_text(23, 0, 0), "Z");
    EXPECT_EQ(row_text(23, 79, 79), "!");
    EXPECT_EQ(row_text(24), std::string(80, ' '));
    EXPECT_EQ(attr_at(24, 40), 0x37);
    EXPECT_EQ(crow(), 24);
    EXPECT_EQ(ccol(), 0);
}

TEST(Video, CursorMovesAndShape) {
    fresh_screen();
    curlocat(0, 0);
    EXPECT_EQ(curleft(), -1);
    EXPECT_EQ(curup(), -1);
    EXPECT_EQ(curdown(), 0);
    curlocat(24, 5);
    EXPECT_EQ(curdown(), -1);
    // A refused shape leaves the old one in place: the start line is still 6.
    EXPECT_EQ(curtype(0, 14, 15), -1);
    EXPECT_EQ(cursor_shape().start, 6);
    EXPECT_EQ(curtype(0, 0, 13), 0);
    EXPECT_EQ(cursor_shape().end, 13);
    cursor_off();
    EXPECT_TRUE(cursor_shape().hidden);
    cursor_on();
    EXPECT_FALSE(cursor_shape().hidden);
    EXPECT_EQ(cursor_shape().start, 6);
}

TEST(Video, TeletypeAndFormattedOutput) {
    fresh_screen();
    curlocat(2, 0);
    colrprtf(1, 10, 0, "a\tb\nc%d", 5);
    // The tab runs to the next multiple of 8, so b lands in column 8; the newline continues at
    // column 0 of row 3.
    EXPECT_EQ(row_text(2, 0, 9), "a       b ");
    EXPECT_EQ(row_text(3, 0, 2), "c5 ");
    EXPECT_EQ(attr_at(3, 0), 0x0A);
    curlocat(0, 0);
    wrtchtty(8);  // nothing at the top-left
    EXPECT_EQ(crow() * 100 + ccol(), 0);
    curlocat(1, 0);
    wrtchtty(8);
    // Backspace in column 0 goes to the end of the row above: row 0, column 79.
    EXPECT_EQ(crow() * 100 + ccol(), 79);
    // The 152-byte buffer keeps at most 151 characters.
    curlocat(10, 0);
    std::string big(200, 'q');
    colrprtf(0, 7, 0, "%s", big.c_str());
    // 151 characters from row 10, column 0 fill that row and 71 cells of the next, columns 0 to
    // 70.
    EXPECT_EQ(ch_at(11, 70), 'q');
    EXPECT_EQ(ch_at(11, 71), ' ');
}

TEST(Video, Erasechr) {
    fresh_screen();
    fill_pattern();
    EXPECT_EQ(erasechr(25, 0, 3), -1);
    EXPECT_EQ(erasechr(0, 80, 3), -2);
    // The count runs on into the next row: columns 78 and 79 of row 0, then 0 and 1 of row 1.
    EXPECT_EQ(erasechr(0, 78, 4), 4);
    EXPECT_EQ(row_text(0, 78, 79), "  ");
    EXPECT_EQ(row_text(1, 0, 2), "  E");
    EXPECT_EQ(erasechr(0, 1, -5), 2);  // stops at the top-left corner
    EXPECT_EQ(row_text(0, 0, 2), "  C");
    EXPECT_EQ(erasechr(24, 78, 10), 2);
    // Erasing blanks the character but keeps the attribute that the pattern gave cell 1999.
    EXPECT_EQ(attr_at(24, 79), 1999 % 128);
}

TEST(Video, Rectangles) {
    fresh_screen();
    fill_pattern();
    std::vector<uint8_t> before(vram, vram + 4000);
    EXPECT_EQ(paintattr(20, 0, 25, 5, 1, 2), -1);
    EXPECT_EQ(paintattr(0, 75, 1, 80, 1, 2), -1);
    EXPECT_EQ(std::memcmp(before.data(), vram, 4000), 0);
    EXPECT_EQ(paintattr(1, 1, 2, 3, 15, 4), 0);
    EXPECT_EQ(attr_at(2, 3), 0x4F);
    EXPECT_EQ(ch_at(2, 3), before[2 * (2 * 80 + 3)]);

    // Refused in turn: more lines than the one-row window has, a left column beyond the right one,
    // and a bottom row of 25.
    EXPECT_EQ(scroll(2, 7, 0, 5, 0, 5, 10, 0), -1);
    EXPECT_EQ(scroll(1, 7, 0, 5, 11, 5, 10, 0), -1);
    EXPECT_EQ(scroll(1, 7, 0, 0, 0, 25, 10, 0), -1);
    fill_pattern();
    std::string row6 = row_text(6, 10, 20);
    EXPECT_EQ(scroll(1, 7, 1, 5, 10, 8, 20, 0), 0);
    EXPECT_EQ(row_text(5, 10, 20), row6);
    EXPECT_EQ(row_text(8, 10, 20), std::string(11, ' '));
    EXPECT_EQ(attr_at(8, 10), 0x17);
    EXPECT_EQ(scroll(1, 7, 2, 5, 10, 8, 20, 1), 0);
    EXPECT_EQ(row_text(6, 10, 20), row6);
    EXPECT_EQ(row_text(5, 10, 20), std::string(11, ' '));

    clrscrn();
    drawbox(2, 2, 5, 7, 15, 1, -2);
    EXPECT_EQ(ch_at(2, 2), 0xC9);
    EXPECT_EQ(ch_at(2, 3), 0xCD);
    EXPECT_EQ(ch_at(2, 7), 0xBB);
    EXPECT_EQ(ch_at(3, 2), 0xBA);
    EXPECT_EQ(ch_at(5, 7), 0xBC);
    EXPECT_EQ(ch_at(3, 3), ' ');
    wborder(10, 0, 12, 2, 7, 0, 0);
    EXPECT_EQ(row_text(10, 0, 2), "\xDA\xC4\xBF");
    EXPECT_EQ(row_text(12, 0, 2), "\xC0\xC4\xD9");
    drawbox(14, 5, 16, 5, 7, 0, '*');
    // A box whose left and right columns are equal still draws two columns, 5 and 6.
    EXPECT_EQ(row_text(14, 5, 6), "**");

    // Save, restore and swap a rectangle.
    fill_pattern();
    std::vector<uint8_t> buf(3 * 4 * 2), other(3 * 4 * 2, 0);
    savwindo(1, 76, 3, 79, buf.data());
    std::string r1 = row_text(1, 76, 79);
    for (std::size_t i = 0; i < other.size(); i += 2) other[i] = '.', other[i + 1] = 0x70;
    swpwindo(1, 76, 3, 79, other.data());
    EXPECT_EQ(row_text(2, 76, 79), "....");
    // The swap hands back what the screen held, so other now equals the earlier save.
    EXPECT_EQ(other, buf);
    rstwindo(1, 76, 3, 79, buf.data());
    EXPECT_EQ(row_text(1, 76, 79), r1);
}

TEST(Video, ScrUnpack) {
    auto words = [](std::initializer_list<int> w) {
        std::vector<uint8_t> b;
        for (int x : w) b.push_back(uint8_t(x)), b.push_back(uint8_t(x >> 8));
        return b;
    };
    std::vector<uint8_t> dst(4000, 0xEE);
    auto bad = words({0x1B00, 0x0720});
    EXPECT_EQ(scr_unpack(dst.data(), dst.size(), bad.data(), bad.size()), -1);
    EXPECT_EQ(dst[0], 0xEE);
    // 0x1BFF opens and closes the image. 0x001B repeats the cell 0x0720 three times, and 0xFFFF
    // yields a literal 0x001B cell, which makes 8 bytes; the ninth is untouched.
    auto good = words({0x1BFF, 0x001B, 0x0720, 3, 0xFFFF, 0x1BFF});
    EXPECT_EQ(scr_unpack(dst.data(), dst.size(), good.data(), good.size()), 0);
    EXPECT_EQ((std::vector<uint8_t>(dst.begin(), dst.begin() + 10)),
              (std::vector<uint8_t>{0x20, 0x07, 0x20, 0x07, 0x20, 0x07, 0x1B, 0x00, 0xEE, 0xEE}));
    // A run longer than the buffer, and an image without its end marker,
    // stay inside both buffers.
    std::vector<uint8_t> small(6, 0xEE);
    auto run = words({0x1BFF, 0x001B, 0x0741, 60000});
    EXPECT_EQ(scr_unpack(small.data(), small.size(), run.data(), run.size()), 0);
    EXPECT_EQ(small, (std::vector<uint8_t>{0x41, 0x07, 0x41, 0x07, 0x41, 0x07}));
}

TEST(Keyboard, GetkeyClasses) {
    auto& con = fresh_screen();
    con.push({'a', '7', keys::kLeft, 'a', 8, 1, 200, 27});
    // Mode 2 takes the digit but turns the letter into 0 with a bell; mode 1 accepts the same
    // letter. Extended keys come back as the negated scan code.
    EXPECT_EQ(getkey(2), 0);
    EXPECT_EQ(con.bells, 1);
    EXPECT_EQ(getkey(2), 55);
    EXPECT_EQ(getkey(2), -75);
    EXPECT_EQ(getkey(1), 'a');
    EXPECT_EQ(getkey(2), 8);  // backspace always passes
    EXPECT_EQ(getkey(0), 0);  // a control character
    EXPECT_EQ(getkey(0), 0);  // 128-255
    EXPECT_EQ(getkey(0), 27);
    EXPECT_EQ(con.exhausted, 0);

    con.push({keys::kCtrlC, 'q', keys::kF1});
    int code;
    EXPECT_EQ(kbd_read(code), 1);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(menukey(code), 0);
    EXPECT_EQ(code, 'q');
    EXPECT_EQ(menukey(code), 1);
    EXPECT_EQ(code, 59);
    // With the queue empty, menukey returns -1 instead of waiting.
    EXPECT_EQ(menukey(code), -1);
    EXPECT_EQ(kbd_ready(), 0);
    EXPECT_EQ(capslock_on() + numlock_on(), 0);
}

}  // namespace
