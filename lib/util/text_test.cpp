/*
 * Holds the text helpers to tables of inputs and expected results. The rows concentrate on the
 * edges: empty texts, bytes above 127, ends that count as NUL, and numbers that wrap at 32 or 64
 * bits.
 */
#include "util/text.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace tarn::text;

TEST(Text, CaseIsAsciiOnly) {
    EXPECT_EQ(uppered("Net 2:250/1 z"), "NET 2:250/1 Z");
    EXPECT_EQ(lowered("TXT1.SYS"), "txt1.sys");
    // Code page bytes and key codes pass unchanged.
    EXPECT_EQ(uppered("\x82\xE9"), "\x82\xE9");
    // An int argument picks the int overload, which does not narrow the code to a byte.
    EXPECT_EQ(upper(-72), -72);
    EXPECT_EQ(upper(int('q')), int('Q'));
}

TEST(Text, BlindComparisons) {
    struct Case {
        std::string_view a, b;
        bool equal, begins;
        std::size_t found;
    };
    // Each row checks three functions, with b as the prefix and the needle. "Mary Doe" holds "DOE"
    // at 5 without beginning with it. The brackets and braces lie 32 codes apart, just as the two
    // letter cases do, so folding by one bit alone would wrongly make them equal.
    const Case cases[] = {
        {"John Doe", "JOHN DOE", true, true, 0},
        {"John Doe", "john", false, true, 0},
        {"John", "John Doe", false, false, std::string_view::npos},
        {"Mary Doe", "DOE", false, false, 5},
        {"", "", true, true, 0},
        {"abc", "", false, true, 0},
        {"[\\]", "{|}", false, false, std::string_view::npos},  // not letters
    };
    for (const auto& c : cases) {
        EXPECT_EQ(equal_blind(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(begins_blind(c.a, c.b), c.begins) << c.a << " / " << c.b;
        EXPECT_EQ(find_blind(c.a, c.b), c.found) << c.a << " / " << c.b;
    }
}

TEST(Text, PrefixBlindCountsTheEndAsNul) {
    struct Case {
        std::string_view a, b;
        std::size_t n;
        bool same;
    };
    // The text with a NUL inside needs its length given, or the view would end at the NUL. Its x
    // is not compared, because both texts have ended by then.
    const Case cases[] = {
        {"CLUBhouse", "club", 4, true},   {"CLUBhouse", "club", 5, false},
        {"ab", "AB", 3, true},            {"ab", "ABC", 3, false},
        {"abX", "ABY", 2, true},          {std::string_view("a\0x", 3), "A", 3, true},
        {"", "", 5, true},                {"x", "y", 0, true},
    };
    for (const auto& c : cases) EXPECT_EQ(prefix_blind(c.a, c.b, c.n), c.same) << c.a << " / " << c.b;
}

TEST(Text, LeadingNumber) {
    // 2 to the 32nd is 4294967296, so 4294967396 leaves 100, and 4294967295 has the bits of -1.
    const std::pair<std::string_view, int32_t> cases[] = {
        {"42", 42},         {" \t-17xyz", -17},  {"+8", 8},          {"", 0},
        {"abc", 0},         {"- 5", 0},          {"0012", 12},       {"4294967295", -1},
        {"4294967396", 100},  // wraps at 32 bits
    };
    for (auto [s, v] : cases) EXPECT_EQ(leading_number(s), v) << s;
    // With a stop, digits are taken only while the magnitude is below it.
    EXPECT_EQ(leading_number("4294967396", 1000000), 4294967);
    // Leading zeros leave the magnitude at 0 and so do not use up the stop.
    EXPECT_EQ(leading_number("-0000123", 100), -123);
    EXPECT_EQ(leading_number("999999", 1000000), 999999);
    // A magnitude of 0 is not below a stop of 0, so no digit is taken.
    EXPECT_EQ(leading_number("7", 0), 0);
}

TEST(Text, LeadingLong) {
    // The magnitude of INT64_MIN fits only the unsigned type it is built in. 18446744073709551617
    // is 2 to the 64th plus 1, which leaves 1.
    const std::pair<std::string_view, int64_t> cases[] = {
        {" -17xyz", -17},
        {"4294967396", 4294967396},  // past 32 bits
        {"-9223372036854775808", INT64_MIN},
        {"18446744073709551617", 1},  // wraps at 64 bits
        {"x1", 0},
    };
    for (auto [s, v] : cases) EXPECT_EQ(leading_long(s), v) << s;
}
