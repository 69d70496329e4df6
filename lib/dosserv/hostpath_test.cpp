#include "dosserv/hostpath.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "support/tempdir.h"

using dos::host::translate;
using tarn::test::TempDir;

namespace {

struct MatchCase {
    const char* pattern;
    const char* name;
    bool match;
};

TEST(WildMatch, DosRules) {
    const MatchCase cases[] = {
        {"*.HTM", "12.HTM", true},     {"*.HTM", "12.htm", true},
        {"*.*", "README", true},       {"*.*", "a.b", true},
        {"*", "README", true},         {"*", "12.HTM", false},
        {"?.HTM", "1.HTM", true},      {"?.HTM", "12.HTM", false},
        {"??.HTM", "1.HTM", true},     {"1*.HTM", "10.HTM", true},
        {"1*X.HTM", "1.HTM", true},    {"*.###", "7.###", true},
        {"*.H?M", "3.HXM", true},      {"ABC.*", "abc", true},
        {"NODELIST.*", "nodelist.233", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dos::host::wild_match(c.pattern, c.name), c.match)
            << c.pattern << " vs " << c.name;
}

TEST(Valid83, Names) {
    const std::pair<const char*, bool> cases[] = {
        {"12.HTM", true},        {"README", true},   {"a", true},
        {"ABCDEFGH.IJK", true},  {"7.###", true},    {"ABCDEFGHI", false},
        {"A.BCDE", false},       {"a.b.c", false},   {".hidden", false},
        {"A.", false},           {"with space", false}, {"", false},
        {".", false},            {"..", false},      {"a+b.txt", false},
    };
    for (auto [name, ok] : cases) EXPECT_EQ(dos::host::valid_83(name), ok) << name;
}

TEST(Translate, CaseBlindComponents) {
    TempDir t;
    t.write("srv/bbs/mail/12.HTM", "x");
    t.write("srv/bbs/mail/nodelist.dat", "y");
    // An upper-cased configured path with a trailing backslash reaches the
    // lower-case folders; a lower-case name finds the upper-case file.
    std::string root = t.path();
    EXPECT_EQ(translate(root + "/SRV/BBS/MAIL\\12.htm"), root + "/srv/bbs/mail/12.HTM");
    EXPECT_EQ(translate(root + "\\SRV\\\\BBS//MAIL\\NODELIST.DAT"), root + "/srv/bbs/mail/nodelist.dat");
    // A component that does not exist is used as written, and so is the rest.
    EXPECT_EQ(translate(root + "/SRV/NEW/Sub\\X.HTM"), root + "/srv/NEW/Sub/X.HTM");
    EXPECT_EQ(translate(root + "/srv/bbs/mail/13.HTM"), root + "/srv/bbs/mail/13.HTM");
}

TEST(Translate, ExactMatchFirstThenFirstInByteOrder) {
    TempDir t;
    t.write("d/Mail", "upper");
    t.write("d/mail", "lower");
    t.write("d/MAIl", "mixed");
    std::string d = t / "d";
    EXPECT_EQ(translate(d + "/mail"), d + "/mail");
    EXPECT_EQ(translate(d + "/Mail"), d + "/Mail");
    // No exact entry: the first in byte order ("MAIl" < "Mail" < "mail").
    EXPECT_EQ(translate(d + "/MAIL"), d + "/MAIl");
}

TEST(Translate, KeptNamesStandOnlyWhileTheFolderIsUnchanged) {
    TempDir t;
    t.write("d/a.txt", "a");
    std::string d = t / "d";
    dos::host::Entry e;
    EXPECT_EQ(translate(d + "/A.TXT", e), d + "/a.txt");  // the names are read and kept
    EXPECT_EQ(e, dos::host::Entry::Present);
    EXPECT_EQ(translate(d + "/B.TXT", e), d + "/B.TXT");
    EXPECT_EQ(e, dos::host::Entry::Absent);
    // Another program adds a name and sets the folder's modification time
    // back: the change time still tells that the kept names are old.
    struct stat before;
    ASSERT_EQ(::stat(d.c_str(), &before), 0);
    t.write("d/b.txt", "b");
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, d.c_str(), times, 0), 0);
    EXPECT_EQ(translate(d + "/B.TXT", e), d + "/b.txt");
    EXPECT_EQ(e, dos::host::Entry::Present);
    // The library's own changes are followed without reading the folder.
    dos::host::note_change(d + "/C.txt", true);
    EXPECT_EQ(translate(d + "/c.TXT", e), d + "/C.txt");
    EXPECT_EQ(e, dos::host::Entry::Present);
    dos::host::note_change(d + "/C.txt", false);
    EXPECT_EQ(translate(d + "/c.TXT", e), d + "/c.TXT");
    EXPECT_EQ(e, dos::host::Entry::Absent);
}

TEST(Translate, DriveLetters) {
    TempDir t;
    t.write("dosc/tarn/tarn.cfg", "c");
    ::setenv("TARN_DRIVE_C", (t / "dosc").c_str(), 1);
    EXPECT_EQ(translate("C:\\TARN\\TARN.CFG"), t / "dosc/tarn/tarn.cfg");
    EXPECT_EQ(translate("c:\\TARN\\TARN.CFG"), t / "dosc/tarn/tarn.cfg");
    ::unsetenv("TARN_DRIVE_C");
    ::unsetenv("TARN_DRIVE_D");
    // Without a setting the drive is dropped.
    EXPECT_EQ(translate("D:\\"), "/");
    EXPECT_EQ(translate("D:" + t.path() + "/DOSC"), t / "dosc");
}

TEST(Translate, RelativePaths) {
    EXPECT_EQ(translate("txt1.sys"), "txt1.sys");
    EXPECT_EQ(translate(""), ".");
    EXPECT_EQ(translate("./a\\b"), "./a/b");
}

TEST(ErrorCodes, FromErrno) {
    EXPECT_EQ(dos::host::dos_error(ENOENT), 2);
    EXPECT_EQ(dos::host::dos_error(ENOTDIR), 3);
    EXPECT_EQ(dos::host::dos_error(EMFILE), 4);
    EXPECT_EQ(dos::host::dos_error(EACCES), 5);
    EXPECT_EQ(dos::host::dos_error(EBADF), 6);
    EXPECT_EQ(dos::host::dos_error(0), 99);
}

}  // namespace
