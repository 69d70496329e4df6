/*
 * Runs the string filter, the file size lookup and the byte movers against small fixed inputs. The
 * filter cases form a table checked through both forms of strfilt(), the sizes come from files
 * made in a temporary directory, and the movers work on one local array.
 */
#include "screen/util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../../tests/support/tempdir.h"

using namespace tarn;

namespace {

struct FiltCase {
    const char* src;
    unsigned flags;
    const char* want;
};

TEST(Strfilt, FlagSteps) {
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
        {"  event time  22:00   02:00 ", 0x38, "event time 22:00 02:00"},
        {" begin Event  ", 0x78, "BEGIN EVENT"},
        // Steps apply in order: upper case then lower case leaves lower case.
        {"Mixed", 64 + 128, "mixed"},
        // 256 and above set all eight steps.
        {" A b1 ", 256, ""},
        {"", 255, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strfilt(c.src, c.flags), c.want) << '"' << c.src << "\" flags " << c.flags;
        char buf[64];
        EXPECT_STREQ(strfilt(buf, c.src, c.flags), c.want);
    }
}

TEST(Filesize, FilesHiddenFilesAndDirectories) {
    tarn::test::TempDir t;
    t.write("A.DAT", std::string(198 * 3, 'x'));
    t.write(".hidden", "12345");
    t.mkdir("SUB");
    uint32_t size = 7;
    // The file was written as A.DAT, so the lookup has to match without regard to case; 198 * 3
    // bytes make 594.
    EXPECT_EQ(filesize((t / "a.dat").c_str(), size), 0);
    EXPECT_EQ(size, 594u);
    EXPECT_EQ(filesize((t / ".hidden").c_str(), size), 0);
    EXPECT_EQ(size, 5u);
    // A known value is set first, so that the last check shows both failed lookups left size
    // alone.
    size = 7;
    EXPECT_NE(filesize((t / "SUB").c_str(), size), 0);
    EXPECT_NE(filesize((t / "none.dat").c_str(), size), 0);
    EXPECT_EQ(size, 7u);
}

TEST(ByteMovers, RevmovAndBytfill) {
    char buf[] = "abcdef";
    // Move "abcd" two places up within one buffer, from its last byte down.
    revmov(4, buf + 3, buf + 5);
    // Copying upward from the first byte would have read a and b again and given ababab.
    EXPECT_STREQ(buf, "ababcd");
    bytfill(2, '-', buf);
    EXPECT_STREQ(buf, "--abcd");
}

}  // namespace
