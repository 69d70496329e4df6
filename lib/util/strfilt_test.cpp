/*
 * Runs one table of cases through both forms of strfilt, so that the returned string and the
 * buffer copy are held to the same expected text.
 */
#include "util/strfilt.h"

#include <gtest/gtest.h>

using namespace tarn;

namespace {

struct FiltCase {
    const char* src;
    unsigned flags;
    const char* want;
};

TEST(Strfilt, FlagSteps) {
    // With flags 6 the letters step leaves letters and blanks, and the digits step then removes
    // the letters: the five blanks of the source remain.
    const FiltCase cases[] = {
        {"  Ab 1  2c ", 0, "  Ab 1  2c "},
        {"  Ab 1  2c ", 1, "Ab12c"},
        {"  Ab 1  2c!", 2, "  Ab   c"},
        {"  Ab 1  2c!", 4, "   1  2"},
        {"  Ab 1  2c!", 6, "     "},  // 2 + 4 keeps only blanks
        {"  a b  ", 8, "a b  "},
        {"42   ", 16, "42"},
        {"    ", 16, ""},
        {"a   b  c", 32, "a b c"},
        {"  a   b  ", 56, "a b"},
        {"abc 12 xyZ", 64, "ABC 12 XYZ"},
        {"ABC 12 xyZ", 128, "abc 12 xyz"},
        {"  event time  22:00   02:00 ", kFiltTidy, "event time 22:00 02:00"},
        {" begin Event  ", kFiltTidy | kFiltUpper, "BEGIN EVENT"},
        // Steps apply in order: upper case then lower case leaves lower case.
        {"Mixed", 64 + 128, "mixed"},
        // 256 and above set all eight steps.
        {" A b1 ", 256, ""},
        {"", 255, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strfilt(c.src, c.flags), c.want) << '"' << c.src << "\" flags " << c.flags;
        // Must hold the longest source of the table and its NUL, since strfilt is not told the
        // size.
        char buf[64];
        EXPECT_STREQ(strfilt(buf, c.src, c.flags), c.want);
    }
}

}  // namespace
