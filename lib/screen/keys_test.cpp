#include "screen/keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "screen/cp437.h"

using namespace tarn;
using namespace tarn::keys;

namespace {

std::vector<int16_t> decode(const std::string& bytes, bool utf8 = true) {
    Decoder d(utf8);
    d.feed(bytes, 0);
    std::vector<int16_t> out;
    int16_t k;
    // Well after the Esc wait: everything pending is given out.
    while (d.next(1000, k)) out.push_back(k);
    return out;
}

struct Case {
    const char* bytes;
    std::vector<int16_t> keys;
};

TEST(KeyDecoder, TerminalSequences) {
    const Case cases[] = {
        {"a", {'a'}},
        {"\r", {kEnter}},
        {"\n", {kCtrlEnter}},
        {"\x7f", {kBackspace}},
        {"\x08", {kBackspace}},
        {"\t", {kTab}},
        {"\x03", {kCtrlC}},
        {"\x1b", {kEsc}},
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {kUp, kDown, kRight, kLeft}},
        {"\x1bOA\x1bOB\x1bOC\x1bOD", {kUp, kDown, kRight, kLeft}},
        {"\x1b[H\x1b[F\x1bOH\x1bOF", {kHome, kEnd, kHome, kEnd}},
        {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {kHome, kEnd, kHome, kEnd}},
        {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {kIns, kDel, kPgUp, kPgDn}},
        {"\x1bOP\x1bOQ\x1bOR\x1bOS", {-59, -60, -61, -62}},
        {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~", {-59, -63, -64, -68}},
        {"\x1b[[A\x1b[[E", {-59, -63}},
        {"\x1b[23~\x1b[24~", {kF11, kF12}},
        {"\x1b[Z", {kShiftTab}},
        {"\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F", {kCtrlLeft, kCtrlRight, kCtrlHome, kCtrlEnd}},
        {"\x1b[5;5~\x1b[6;5~", {kCtrlPgUp, kCtrlPgDn}},
        {"\x1b[1;2A\x1b[1;3B", {kUp, kDown}},  // Shift and Alt read as plain
        {"\x1b[1;2P\x1b[15;5~", {-84, -98}},   // Shift-F1, Ctrl-F5
        {"\x1bs\x1bS\x1bl\x1br\x1b" "f\x1bt\x1b" "d\x1bx", {-31, -31, -38, -19, -33, -20, -32, -45}},
        {"\x1b" "1\x1b" "0", {-120, -129}},
        {"\x1b\x1b[A", {kEsc, kUp}},
        {"\xc3\xa9", {0x82}},       // é in UTF-8 is byte 82h
        {"\xe2\x94\x80", {0xC4}},   // a box-drawing line
        {"q\x1b", {'q', kEsc}},
        // Keys reported with their modifiers: modifyOtherKeys, kitty.
        {"\x1b[27;5;13~\x1b[13;5u\x1b[13;69u", {kCtrlEnter, kCtrlEnter, kCtrlEnter}},
        {"\x1b[27;2;13~\x1b[13u\x1b[13;3u", {kEnter, kEnter, kEnter}},
        {"\x1b[27u\x1b[9;2u\x1b[27;2;9~\x1b[127;5u", {kEsc, kShiftTab, kShiftTab, kBackspace}},
        {"\x1b[115;3u\x1b[99;5u\x1b[106;5u\x1b[97;2u\x1b[49;3u", {-31, kCtrlC, kCtrlEnter, 'A', -120}},
        {"\x1b[233;1u\x1b[57399u\x1b[120:88;2u", {0x82, 'X'}},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << "bytes: " << c.bytes + 1;
}

TEST(KeyDecoder, MetaBitWithoutUtf8) {
    EXPECT_EQ(decode("\xf3", false), (std::vector<int16_t>{-31}));  // meta-s
    EXPECT_EQ(decode("\xe1", false), (std::vector<int16_t>{-30}));  // meta-a
}

TEST(KeyDecoder, LoneEscWaitsBriefly) {
    Decoder d;
    int16_t k;
    d.feed(0x1B, 100);
    EXPECT_FALSE(d.next(120, k));
    EXPECT_EQ(d.wait_ms(120), 30);
    EXPECT_TRUE(d.next(150, k));
    EXPECT_EQ(k, kEsc);
    // An arrow split over two reads within the wait stays one key.
    d.feed(0x1B, 200);
    EXPECT_FALSE(d.next(210, k));
    d.feed("[A", 215);
    EXPECT_TRUE(d.next(215, k));
    EXPECT_EQ(k, kUp);
    EXPECT_FALSE(d.next(400, k));
    // Keys typed ahead come out in order.
    d.feed("ab\x1b[Bc", 500);
    std::vector<int16_t> got;
    while (d.next(500, k)) got.push_back(k);
    EXPECT_EQ(got, (std::vector<int16_t>{'a', 'b', kDown, 'c'}));
}

TEST(Cp437, EveryByteSurvivesTheTrip) {
    for (int b = 1; b < 256; ++b) {
        char32_t u = cp437::to_unicode(uint8_t(b));
        EXPECT_EQ(cp437::from_unicode(u), b) << b;
        char a = cp437::to_ascii(uint8_t(b));
        EXPECT_TRUE(a >= 32 && a < 127) << b;
    }
    EXPECT_EQ(cp437::to_unicode(0xC9), U'\u2554');
    EXPECT_EQ(cp437::to_unicode(0xB1), U'\u2592');
    EXPECT_EQ(cp437::to_unicode(0x1A), U'\u2192');
    EXPECT_EQ(cp437::to_unicode(0x1B), U'\u2190');
    EXPECT_EQ(cp437::to_ascii(0xCD), '-');
    EXPECT_EQ(cp437::to_ascii(0xBA), '|');
    EXPECT_EQ(cp437::to_ascii(0xC9), '+');
    EXPECT_EQ(cp437::to_ascii(0x1A), '>');
}

TEST(KeyNames, Readable) {
    EXPECT_EQ(name(kUp), "Up");
    EXPECT_EQ(name(-31), "Alt-S");
    EXPECT_EQ(name(-59), "F1");
    EXPECT_EQ(name('a'), "'a'");
}

}  // namespace
