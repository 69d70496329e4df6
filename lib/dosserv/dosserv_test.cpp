#include "dosserv/dosserv.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/tempdir.h"
#include "dosserv/textfile.h"

using namespace dos;
using tarn::test::TempDir;

namespace {

std::string scan_all(const std::string& pattern, int mask) {
    filstruc f;
    std::string out;
    for (int16_t st = findfrst(pattern.c_str(), mask, f); st == 0; st = findnext(f)) {
        if (!out.empty()) out += ' ';
        out += f.name();
    }
    return out;
}

TEST(Files, OpenModesAndRefusals) {
    TempDir t;
    t.write("a.txt", "hello");
    int16_t h = 1234;
    EXPECT_EQ(openfil((t / "a.txt").c_str(), 4, h), -1);
    EXPECT_EQ(h, 1234);
    EXPECT_EQ(openfil((t / "a.txt").c_str(), -1, h), -1);
    EXPECT_EQ(openfil((t / "a.txt").c_str(), 3, h), kErrInvalidAccess);
    EXPECT_EQ(h, kErrInvalidAccess);
    EXPECT_EQ(openfil((t / "missing.txt").c_str(), 0, h), 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(openfil((t / "nodir/a.txt").c_str(), 0, h), 3);
    EXPECT_EQ(openfil(t.path().c_str(), 0, h), 5);
}

TEST(Files, ReadWriteSeekRoundTrip) {
    TempDir t;
    std::string p = t / "F.DAT";
    int16_t h;
    ASSERT_EQ(creatfil(p.c_str(), 0, h), 0);
    uint32_t n;
    ASSERT_EQ(writefil(h, 5, "abcde", n), 0);
    EXPECT_EQ(n, 5u);
    int32_t pos;
    ASSERT_EQ(seekfil(h, 0, 1, pos), 0);
    EXPECT_EQ(pos, 1);
    ASSERT_EQ(writefil(h, 1, "B", n), 0);
    EXPECT_EQ(seekfil(h, 2, -1, pos), 0);
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(seekfil(h, 4, 0, pos), -1);
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(seekfil(h, 3, 0, pos), 1);
    EXPECT_EQ(closefil(h), 0);
    EXPECT_EQ(closefil(h), kErrInvalidHandle);

    // Opened by its lower-case spelling; end of file gives 0 bytes, status 0.
    ASSERT_EQ(openfil((t / "f.dat").c_str(), 0, h), 0);
    char buf[16] = {};
    ASSERT_EQ(readfil(h, 16, buf, n), 0);
    EXPECT_EQ(n, 5u);
    EXPECT_STREQ(buf, "aBcde");
    ASSERT_EQ(readfil(h, 16, buf, n), 0);
    EXPECT_EQ(n, 0u);
    closefil(h);

    // creatfil truncates; a write of no bytes cuts the file at the pointer.
    ASSERT_EQ(openfil(p.c_str(), 2, h), 0);
    seekfil(h, 0, 2, pos);
    writefil(h, 0, "", n);
    closefil(h);
    EXPECT_EQ(t.read("F.DAT"), "aB");
    ASSERT_EQ(creatfil((t / "f.dat").c_str(), 0, h), 0);
    closefil(h);
    EXPECT_EQ(t.read("F.DAT"), "");
    EXPECT_EQ(t.list(), std::vector<std::string>{"F.DAT"});
}

TEST(Files, CreateNewIsExclusiveAndCaseBlind) {
    TempDir t;
    t.write("12.htm", "old");
    int16_t h;
    EXPECT_EQ(creatnew((t / "12.HTM").c_str(), 0, h), kErrFileExists);
    EXPECT_EQ(t.read("12.htm"), "old");
    ASSERT_EQ(creatnew((t / "13.HTM").c_str(), 0, h), 0);
    closefil(h);
    EXPECT_TRUE(t.exists("13.HTM"));
}

TEST(Files, RenameNeverReplaces) {
    TempDir t;
    t.write("7.###", "held");
    t.write("7.htm", "other");
    EXPECT_EQ(renamfil((t / "7.###").c_str(), (t / "7.HTM").c_str()), kErrAccessDenied);
    EXPECT_EQ(t.read("7.###"), "held");
    EXPECT_EQ(t.read("7.htm"), "other");
    EXPECT_EQ(renamfil((t / "8.###").c_str(), (t / "8.HTM").c_str()), kErrFileNotFound);
    ASSERT_EQ(renamfil((t / "7.###").c_str(), (t / "9.HTM").c_str()), 0);
    EXPECT_EQ(t.read("9.HTM"), "held");
    EXPECT_FALSE(t.exists("7.###"));
    // A change of case of the file itself is allowed.
    ASSERT_EQ(renamfil((t / "9.HTM").c_str(), (t / "9.htm").c_str()), 0);
    EXPECT_EQ(t.list(), (std::vector<std::string>{"7.htm", "9.htm"}));
}

TEST(Files, DeleteAndDates) {
    TempDir t;
    t.write("a.txt", "x");
    t.mkdir("sub");
    EXPECT_EQ(delfil((t / "sub").c_str()), kErrAccessDenied);
    EXPECT_EQ(delfil((t / "nope").c_str()), kErrFileNotFound);
    int16_t h;
    ASSERT_EQ(openfil((t / "A.TXT").c_str(), 2, h), 0);
    uint16_t d = pack_date(1999, 12, 31), tm = pack_time(23, 58, 30);
    ASSERT_EQ(setftime(h, d, tm), 0);
    uint16_t d2, t2;
    ASSERT_EQ(getftime(h, d2, t2), 0);
    EXPECT_EQ(d2, d);
    EXPECT_EQ(t2, tm);
    closefil(h);
    filstruc f;
    ASSERT_EQ(findfrst((t / "a.txt").c_str(), 0x27, f), 0);
    EXPECT_EQ(f.date(), d);
    EXPECT_EQ(f.time(), tm);
    EXPECT_EQ(f.size(), 1u);
    EXPECT_EQ(delfil((t / "A.TXT").c_str()), 0);
    EXPECT_FALSE(t.exists("a.txt"));
}

TEST(PackedDates, Layout) {
    EXPECT_EQ(pack_date(1980, 1, 1), 0x0021);
    EXPECT_EQ(pack_date(1989, 6, 15), (9 << 9) | (6 << 5) | 15);
    EXPECT_EQ(pack_time(13, 45, 59), (13 << 11) | (45 << 5) | 29);
    int y, m, d;
    unpack_date(pack_date(2026, 12, 22), y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20261222);
}

TEST(Find, WildcardsMasksAndOrder) {
    TempDir t;
    t.write("10.HTM", "");
    t.write("3.htm", "");
    t.write("README.HTM", "");
    t.write("7.###", "");
    t.write("long-name.htm", "");
    t.write(".hidden.htm", "");
    t.mkdir("X.HTM");
    std::string dir = t.path() + "\\";
    EXPECT_EQ(scan_all(dir + "*.HTM", 0x10), "10.HTM 3.htm README.HTM X.HTM");
    EXPECT_EQ(scan_all(dir + "*.HTM", 0x27), "10.HTM 3.htm README.HTM");
    EXPECT_EQ(scan_all(dir + "*.###", 0x10), "7.###");
    EXPECT_EQ(scan_all(dir + "*.TXT", 0x10), "");
    // A name without wildcards is looked up as it stands, case-blind.
    // The name field holds 12 characters; findname gives the whole name.
    filstruc f;
    ASSERT_EQ(findfrst((dir + "LONG-NAME.HTM").c_str(), 0x10, f), 0);
    EXPECT_STREQ(f.name(), "long-name.ht");
    EXPECT_EQ(findname(f), "long-name.htm");
    // The name sits NUL-terminated at byte 30 of the find block.
    ASSERT_EQ(findfrst((dir + "3.HTM").c_str(), 0x10, f), 0);
    EXPECT_EQ(std::memcmp(f.raw + 30, "3.htm\0", 6), 0);
    EXPECT_EQ(f.attribute() & kAttrDirectory, 0);
    EXPECT_EQ(findnext(f), kErrNoMoreFiles);
    EXPECT_EQ(findfrst((t.path() + "/none/*.HTM").c_str(), 0x10, f), kErrPathNotFound);

    // What a pattern passes by for a long name: files only, no hidden ones,
    // "*.*" also takes a name without a dot; nothing without wildcards.
    t.write("Annual Report", "");
    t.mkdir("long-folder.htm");
    using names = std::vector<std::string>;
    EXPECT_EQ(findlong((dir + "*.HTM").c_str()), names{"long-name.htm"});
    EXPECT_EQ(findlong((dir + "*.*").c_str()), (names{"Annual Report", "long-name.htm"}));
    EXPECT_EQ(findlong((dir + "L?NG*").c_str()), names{"long-name.htm"});
    EXPECT_TRUE(findlong((dir + "long-name.htm").c_str()).empty());
    EXPECT_TRUE(findlong((t.path() + "/none/*.HTM").c_str()).empty());
}

// The names-only scan gives what findfrst/findnext give, for every kind of
// entry and mask, without the read-only bit.
TEST(Find, NamesAsTheScanGivesThem) {
    TempDir t;
    t.write("1.HTM", "a");
    t.write("2.htm", "b");
    ::chmod((t / "2.htm").c_str(), 0444);
    t.mkdir("3.HTM");
    ASSERT_EQ(::symlink("3.HTM", (t / "4.HTM").c_str()), 0);
    ASSERT_EQ(::symlink("1.HTM", (t / "5.HTM").c_str()), 0);
    ASSERT_EQ(::symlink("none", (t / "6.HTM").c_str()), 0);
    ASSERT_EQ(::mkfifo((t / "7.HTM").c_str(), 0644), 0);
    t.write("README.TXT", "c");
    for (const char* pattern : {"*.HTM", "*.*", "?.htm", "1.HTM", "9.HTM"}) {
        for (int mask : {0, kScanFilesAndFolders, kScanAllFiles, 0x16}) {
            std::vector<std::pair<std::string, int>> want;
            filstruc f;
            std::string path = t / pattern;
            int16_t st = findfrst(path.c_str(), mask, f);
            int16_t first = st;
            for (; st == 0; st = findnext(f)) want.emplace_back(findname(f), f.attribute() & ~kAttrReadOnly);
            std::vector<FoundName> got;
            EXPECT_EQ(findnames(path.c_str(), mask, got), first) << pattern << " " << mask;
            std::vector<std::pair<std::string, int>> seen;
            for (const FoundName& e : got) seen.emplace_back(e.name, e.attr);
            EXPECT_EQ(seen, want) << pattern << " " << mask;
        }
    }
    std::vector<FoundName> got;
    EXPECT_EQ(findnames((t / "nodir/*.HTM").c_str(), kScanFilesAndFolders, got), kErrPathNotFound);
}

TEST(Find, FileExist) {
    TempDir t;
    t.mkdir("sub");
    EXPECT_EQ(filexist((t / "*.HTM").c_str()), 0);
    t.write("1.HTM", "");
    EXPECT_EQ(filexist((t / "*.HTM").c_str()), 1);
    EXPECT_EQ(filexist((t / "1.htm").c_str()), 1);
    EXPECT_EQ(filexist((t / "sub").c_str()), 0);
    EXPECT_EQ(filexist((t / "2.HTM").c_str()), 0);
}

TEST(Find, FileSizeOfFilesHiddenFilesAndDirectories) {
    TempDir t;
    t.write("A.DAT", std::string(198 * 3, 'x'));
    t.write(".hidden", "12345");
    t.mkdir("SUB");
    uint32_t size = 7;
    EXPECT_EQ(filesize((t / "a.dat").c_str(), size), 0);
    EXPECT_EQ(size, 594u);
    EXPECT_EQ(filesize((t / ".hidden").c_str(), size), 0);
    EXPECT_EQ(size, 5u);
    size = 7;
    EXPECT_NE(filesize((t / "SUB").c_str(), size), 0);
    EXPECT_NE(filesize((t / "none.dat").c_str(), size), 0);
    EXPECT_EQ(size, 7u);
}

TEST(Find, ManyScansDoNotRunOutOfSlots) {
    TempDir t;
    t.write("1.HTM", "");
    t.write("2.HTM", "");
    filstruc abandoned[40];
    for (auto& f : abandoned) ASSERT_EQ(findfrst((t / "*.HTM").c_str(), 0x10, f), 0);
    EXPECT_EQ(scan_all(t / "*.HTM", 0x10), "1.HTM 2.HTM");
}

TEST(Env, ExactNameWholeValue) {
    ::setenv("NOTXT", "1", 1);
    ::setenv("TXT", "D:\\MSG\\", 1);
    std::string v = "unchanged";
    EXPECT_EQ(envget2("TXT", v), 0);
    EXPECT_EQ(v, "D:\\MSG\\");
    std::string longval(300, 'x');
    ::setenv("TARN_LONG_TEST", longval.c_str(), 1);
    EXPECT_EQ(envget2("TARN_LONG_TEST", v), 0);
    EXPECT_EQ(v, longval);
    ::unsetenv("TARN_NOT_SET_TEST");
    v = "unchanged";
    EXPECT_EQ(envget2("TARN_NOT_SET_TEST", v), 99);
    EXPECT_EQ(v, "unchanged");
    EXPECT_EQ(envget2("TX", v), 99);
}

TEST(Strings, StrsubStrindexStrchind) {
    char dst[10];
    EXPECT_EQ(strsub("HELLO", dst, 1, 3, 10), 3);
    EXPECT_STREQ(dst, "ELL");
    EXPECT_EQ(strsub("HELLO", dst, 1, 20, 10), -5);
    EXPECT_EQ(strsub("HELLO", dst, 7, 3, 10), -3);
    EXPECT_EQ(strsub("HELLO", dst, 5, 3, 10), 0);
    EXPECT_STREQ(dst, "");
    EXPECT_EQ(strsub("HELLO", dst, -1, 3, 10), -1);
    EXPECT_EQ(strsub("HELLO", dst, 1, 3, 0), -2);
    EXPECT_EQ(strsub("HELLO", dst, 1, -1, 10), -4);
    EXPECT_EQ(strsub("HELLO", dst, 3, 5, 10), 2);
    EXPECT_STREQ(dst, "LO");

    EXPECT_EQ(strindex("AB", "AAB"), 1);
    EXPECT_EQ(strindex("", "AAB"), -1);
    EXPECT_EQ(strindex("ABA", "ABABA"), 0);
    EXPECT_EQ(strindex("AAB", "AAAB"), 1);
    EXPECT_EQ(strindex("X", "AAB"), -1);

    EXPECT_EQ(strchind('=', "TXT=1"), 3);
    EXPECT_EQ(strchind('Q', "TXT=1"), -1);
    EXPECT_EQ(strchind('\0', "TXT=1"), 5);
    EXPECT_EQ(hiword(0x12345678u), 0x1234);
}

TEST(ByteMovers, RevmovAndBytfill) {
    char buf[] = "abcdef";
    // Move "abcd" two places up within one buffer, from its last byte down.
    revmov(4, buf + 3, buf + 5);
    EXPECT_STREQ(buf, "ababcd");
    bytfill(2, '-', buf);
    EXPECT_STREQ(buf, "--abcd");
}

TEST(Clock, FixedStartRunsOn) {
    // TARN_CLOCK is read at the first reading of the process's clock; this
    // test installs its own source instead.
    set_clock_source([] { return ClockReading{1989, 6, 15, 23, 59, 59, 90}; });
    int y, mo, d, h, mi, s, hs;
    sysidate(y, mo, d);
    sysitime(h, mi, s, hs);
    EXPECT_EQ(y, 1989);
    EXPECT_EQ(mo, 6);
    EXPECT_EQ(d, 15);
    EXPECT_EQ(h * 1000000 + mi * 10000 + s * 100 + hs, 23595990);
    set_clock_source(nullptr);
    sysidate(y, mo, d);
    EXPECT_GE(y, 2024);
}

TEST(SafeOutput, OldFileStaysUntilCommit) {
    TempDir t;
    t.write("tarn.cfg", "old");
    ::chmod((t / "tarn.cfg").c_str(), 0640);
    {
        SafeOutput out;
        ASSERT_EQ(out.open((t / "TARN.CFG").c_str(), 0600), 0);
        ASSERT_EQ(out.write("new!", 4), 0);
        EXPECT_EQ(t.read("tarn.cfg"), "old");
        // Dropped without commit: nothing changes, no temporary is left.
    }
    EXPECT_EQ(t.read("tarn.cfg"), "old");
    EXPECT_EQ(t.list(), std::vector<std::string>{"tarn.cfg"});

    ASSERT_EQ(savefil((t / "TARN.CFG").c_str(), "new!", 4, 0600), 0);
    EXPECT_EQ(t.read("tarn.cfg"), "new!");
    EXPECT_EQ(t.list(), std::vector<std::string>{"tarn.cfg"});
    struct stat sb;
    ::stat((t / "tarn.cfg").c_str(), &sb);
    EXPECT_EQ(sb.st_mode & 0777, 0640u);  // the replaced file's permissions

    ASSERT_EQ(savefil((t / "secret.cfg").c_str(), "s", 1, 0600), 0);
    ::stat((t / "secret.cfg").c_str(), &sb);
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
    EXPECT_EQ(savefil((t / "nodir/x").c_str(), "s", 1), kErrPathNotFound);
}

TEST(SafeOutput, ReplacedFileKeepsOwnerAndGroup) {
    TempDir t;
    t.write("tarn.cfg", "old");
    std::string path = t / "tarn.cfg";
    // As root the file is given to another user and group; otherwise to
    // another group of this user's, the most a user may do.
    uid_t uid = uid_t(-1);
    gid_t gid = gid_t(-1);
    if (::geteuid() == 0) {
        uid = 12345;
        gid = 23456;
    } else {
        gid_t groups[64];
        int n = ::getgroups(64, groups);
        for (int i = 0; i < n; ++i)
            if (groups[i] != ::getegid()) gid = groups[i];
        if (gid == gid_t(-1)) GTEST_SKIP() << "no second group to give the file to";
    }
    ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_EQ(savefil(path.c_str(), "new!", 4, 0600), 0);
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the name
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(t.read("tarn.cfg"), "new!");
}

TEST(SafeOutput, FullDiskKeepsOldFile) {
    // /dev/full fails every write with ENOSPC; the output must not commit.
    struct stat sb;
    if (::stat("/dev/full", &sb) != 0) GTEST_SKIP() << "no /dev/full";
    TempDir t;
    t.write("event.dat", "old");
    SafeOutput out;
    ASSERT_EQ(out.open((t / "event.dat").c_str()), 0);
    // Point the temporary file's handle at /dev/full.
    int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    ::dup2(full, out.handle());
    ::close(full);
    EXPECT_EQ(out.write("abc", 3), kErrDiskFull);
    EXPECT_EQ(out.commit(), kErrDiskFull);
    EXPECT_EQ(t.read("event.dat"), "old");
    EXPECT_EQ(t.list(), std::vector<std::string>{"event.dat"});
}

TEST(SafeOutput, BufferedPiecesArriveWholeAtCommit) {
    TempDir t;
    t.write("rezevavo.dat", "old");
    std::string want;
    BufferedOutput out;
    ASSERT_EQ(out.open((t / "REZEVAVO.DAT").c_str()), 0);
    // Pieces of an odd size run across several of the buffer's writes.
    for (int i = 0; i < 30000; ++i) {
        char piece[7];
        for (int k = 0; k < 7; ++k) piece[k] = char('a' + (i + k) % 26);
        want.append(piece, 7);
        out.put(piece, 7);
    }
    EXPECT_EQ(t.read("rezevavo.dat"), "old");
    ASSERT_EQ(out.commit(), 0);
    EXPECT_EQ(t.read("rezevavo.dat"), want);
    EXPECT_EQ(t.list(), std::vector<std::string>{"rezevavo.dat"});
}

TEST(SafeOutput, NewFileNeverReplacesAndWritesThroughLinks) {
    TempDir t;
    t.write("1.htm", "first");
    std::string taken = t / "1.HTM";
    // A name taken by any letter case is refused, before and at commit.
    EXPECT_EQ(writenew(taken.c_str(), "x", 1), kErrFileExists);
    SafeOutput late;
    ASSERT_EQ(late.open_new((t / "2.HTM").c_str()), 0);
    ASSERT_EQ(late.write("late", 4), 0);
    t.write("2.htm", "won");
    EXPECT_EQ(late.commit(), kErrFileExists);
    EXPECT_EQ(t.read("2.htm"), "won");
    EXPECT_EQ(t.read("1.htm"), "first");
    EXPECT_EQ(t.list(), (std::vector<std::string>{"1.htm", "2.htm"}));

    // Replacing through a symbolic link replaces its target; the link stays.
    ::mkdir((t / "real").c_str(), 0755);
    t.write("real/tarn.ini", "old");
    ASSERT_EQ(::symlink("real/tarn.ini", (t / "tarn.ini").c_str()), 0);
    ASSERT_EQ(savefil((t / "tarn.ini").c_str(), "new", 3), 0);
    struct stat sb;
    ASSERT_EQ(::lstat((t / "tarn.ini").c_str(), &sb), 0);
    EXPECT_TRUE(S_ISLNK(sb.st_mode));
    EXPECT_EQ(t.read("real/tarn.ini"), "new");
}

TEST(SafeOutput, BatchNamesItsFilesOnlyWhenAllAreOnTheDisk) {
    TempDir t;
    t.write("1.htm", "first");
    NewFileBatch batch;
    // A name taken by any letter case is refused at once.
    EXPECT_EQ(batch.add((t / "1.HTM").c_str(), "x", 1), kErrFileExists);
    for (const char* n : {"2.HTM", "3.HTM", "4.HTM"}) ASSERT_EQ(batch.add((t / n).c_str(), n, 5), 0);
    EXPECT_EQ(batch.size(), 3u);
    EXPECT_EQ(batch.bytes(), 15u);
    // Nothing is under its name before the commit: only the temporaries.
    EXPECT_EQ(t.list().size(), 4u);
    EXPECT_FALSE(t.exists("2.HTM"));
    // A name taken since the add is never replaced: 3.HTM goes to another
    // name the caller gives, 4.HTM to none (it is given up).
    t.write("3.htm", "won");
    t.write("4.HTM", "won too");
    std::vector<std::size_t> asked;
    EXPECT_EQ(batch.commit([&](std::size_t i) -> std::string {
        asked.push_back(i);
        return i == 1 && asked.size() == 1 ? t / "9.HTM" : "";
    }), kErrFileExists);
    EXPECT_EQ(asked, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(batch.status(0), 0);
    EXPECT_EQ(batch.status(1), 0);
    EXPECT_EQ(batch.status(2), kErrFileExists);
    EXPECT_TRUE(batch.target(2).empty());
    EXPECT_EQ(t.read("2.HTM"), "2.HTM");
    EXPECT_EQ(t.read("9.HTM"), "3.HTM");
    EXPECT_EQ(t.read("3.htm"), "won");
    EXPECT_EQ(t.read("4.HTM"), "won too");
    EXPECT_EQ(t.list(), (std::vector<std::string>{"1.htm", "2.HTM", "3.htm", "4.HTM", "9.HTM"}));

    // A batch thrown away leaves nothing.
    {
        NewFileBatch gone;
        ASSERT_EQ(gone.add((t / "5.HTM").c_str(), "x", 1), 0);
    }
    EXPECT_EQ(t.list().size(), 5u);
}

TEST(SafeOutput, SetIsRenamedOnlyWhenEveryFileIsComplete) {
    TempDir t;
    for (const char* n : {"a.dat", "b.dat", "c.dat"}) t.write(n, "old");
    {
        OutputSet set;
        int16_t st;
        for (const char* n : {"a.dat", "b.dat", "c.dat"}) {
            set.add((t / n).c_str(), -1, st).write("new", 3);
            ASSERT_EQ(st, 0);
        }
        // The last one fails (a full disk): none of the three changes.
        int full = ::open("/dev/full", O_WRONLY);
        if (full < 0) GTEST_SKIP() << "no /dev/full";
        ::dup2(full, set[2].handle());
        ::close(full);
        set[2].write("more", 4);
        EXPECT_EQ(set.commit(), kErrDiskFull);
    }
    for (const char* n : {"a.dat", "b.dat", "c.dat"}) EXPECT_EQ(t.read(n), "old");
    EXPECT_EQ(t.list().size(), 3u);
    OutputSet set;
    int16_t st;
    for (const char* n : {"a.dat", "b.dat", "c.dat"}) set.add((t / n).c_str(), -1, st).write(n, 1);
    ASSERT_EQ(set.commit(), 0);
    EXPECT_EQ(t.read("a.dat") + t.read("b.dat") + t.read("c.dat"), "abc");
    EXPECT_EQ(t.list().size(), 3u);
}

TEST(SafeOutput, SweepRemovesOnlyDeadRunsTemporaries) {
    TempDir t;
    // A child that has ended gives a process number nobody owns now.
    pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ASSERT_GT(dead, 0);
    int ignored;
    ::waitpid(dead, &ignored, 0);
    std::string mine = ".tarn.cfg." + std::to_string(::getpid()) + ".Ab12Cd";
    std::string gone = ".tarn.cfg." + std::to_string(dead) + ".Xy34Zw";
    std::string other = ".00010002.PKT." + std::to_string(dead) + ".Qq56Rr";
    for (const std::string& n : {mine, gone, other, std::string("tarn.cfg"), std::string(".profile")})
        t.write(n, "x");
    auto removed = sweeptemps(t.path().c_str(),
                              [](const std::string& name) { return name == "tarn.cfg"; });
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], t / gone);
    EXPECT_EQ(sweeptemps(t.path().c_str()).size(), 1u);  // every kind
    EXPECT_EQ(t.list(), (std::vector<std::string>{".profile", mine, "tarn.cfg"}));
    EXPECT_EQ(syncdir(t.path().c_str()), 0);
    EXPECT_EQ(syncdir((t / "tarn.cfg").c_str()), 0);
    EXPECT_EQ(syncdir((t / "nodir/x").c_str()), kErrPathNotFound);
}

TEST(SafeOutput, TemporaryNamesTheProcessWritingIt) {
    TempDir t;
    // The parent's number is known before the fork; the child's temporary
    // must carry its own, or a sweep by the parent would take it for live
    // and one by the child for dead.
    SafeOutput before;
    ASSERT_EQ(before.open((t / "A.TXT").c_str()), 0);
    pid_t child = ::fork();
    if (child == 0) {
        SafeOutput out;
        if (out.open((t / "B.TXT").c_str()) != 0) ::_exit(2);
        std::string prefix = ".B.TXT." + std::to_string(::getpid()) + ".";
        for (const std::string& n : t.list())
            if (n.rfind(prefix, 0) == 0) ::_exit(0);
        ::_exit(1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string mine = ".A.TXT." + std::to_string(::getpid()) + ".";
    EXPECT_EQ(t.list().front().rfind(mine, 0), 0u) << t.list().front();
}

TEST(Files, ReadAtWriteNewAndCutBack) {
    TempDir t;
    std::string p = t / "0000FFFF.REQ";
    ASSERT_EQ(writenew(p.c_str(), "FILES.LST", 9), 0);
    EXPECT_EQ(t.read("0000FFFF.REQ"), "FILES.LST");
    // An existing file, in any letter case, is left alone.
    EXPECT_EQ(writenew((t / "0000ffff.req").c_str(), "other", 5), kErrFileExists);
    EXPECT_EQ(t.read("0000FFFF.REQ"), "FILES.LST");
    EXPECT_EQ(writenew((t / "nodir/x.req").c_str(), "x", 1), kErrPathNotFound);

    char buf[16] = {};
    uint32_t got = 99;
    ASSERT_EQ(readat(p.c_str(), 6, buf, sizeof buf, got), 0);
    EXPECT_EQ(std::string(buf, got), "LST");  // fewer at the end of the file
    EXPECT_EQ(readat((t / "missing.txt").c_str(), 0, buf, sizeof buf, got), kErrFileNotFound);
    EXPECT_EQ(got, 0u);

    ASSERT_EQ(cutfil(p.c_str(), 5), 0);
    EXPECT_EQ(t.read("0000FFFF.REQ"), "FILES");
    int16_t h;
    ASSERT_EQ(openfil(p.c_str(), kReadWrite, h), 0);
    ASSERT_EQ(cutfil(h, 2), 0);
    uint32_t n;
    ASSERT_EQ(writefil(h, 2, "EL", n), 0);  // the pointer stands at the new end
    closefil(h);
    EXPECT_EQ(t.read("0000FFFF.REQ"), "FIEL");
    EXPECT_EQ(cutfil((t / "missing.txt").c_str(), 0), kErrFileNotFound);
}

TEST(Files, ScannedFilesReadAndDeleteByTheNamesOfTheScan) {
    TempDir t;
    t.write("1.HTM", "one");
    t.write("2.htm", "two");
    t.mkdir("3.HTM");
    // The folder's names are kept before the deletions.
    ASSERT_TRUE(filexist((t / "1.htm").c_str()));
    {
        ScannedFiles f(t.path() + "/");
        std::string got;
        ASSERT_EQ(f.readall("1.HTM", got), 0);
        EXPECT_EQ(got, "one");
        // Another spelling than the folder's is looked up as any path.
        ASSERT_EQ(f.readall("2.HTM", got), 0);
        EXPECT_EQ(got, "two");
        EXPECT_EQ(f.readall("3.HTM", got), kErrAccessDenied);
        EXPECT_EQ(f.readall("9.HTM", got), kErrFileNotFound);

        EXPECT_EQ(f.delfil("1.HTM"), 0);
        EXPECT_EQ(f.delfil("1.HTM"), kErrFileNotFound);
        EXPECT_EQ(f.delfil("2.HTM"), 0);
        EXPECT_EQ(f.delfil("3.HTM"), delfil((t / "3.HTM").c_str()));
        EXPECT_EQ(f.delfil("1.HTM"), kErrFileNotFound);
        f.finish();
        // The kept names followed the deletions: the names are free again.
        EXPECT_FALSE(filexist((t / "1.htm").c_str()));
        int16_t h;
        ASSERT_EQ(creatnew((t / "1.HTM").c_str(), 0, h), 0);
        closefil(h);
        EXPECT_EQ(f.delfil("1.HTM"), 0);
    }
    EXPECT_FALSE(filexist((t / "1.HTM").c_str()));
    EXPECT_FALSE(t.exists("2.htm"));
    EXPECT_TRUE(t.exists("3.HTM"));
    int16_t h;
    ASSERT_EQ(creatnew((t / "1.htm").c_str(), 0, h), 0);
    closefil(h);
}

TEST(TextFiles, TextModeBothWays) {
    TempDir t;
    t.write("in.txt", std::string("one\r\ntwo\rthree\nfour\x1A" "after"));
    TextReader r;
    ASSERT_EQ(r.open((t / "IN.TXT").c_str()), 0);
    std::string line;
    ASSERT_TRUE(r.getline(line));
    EXPECT_EQ(line, "one");
    ASSERT_TRUE(r.getline(line));
    EXPECT_EQ(line, "two\rthree");
    ASSERT_TRUE(r.getline(line));
    EXPECT_EQ(line, "four");
    EXPECT_FALSE(r.getline(line));
    r.close();

    // gets keeps the line end and cuts long lines at n - 1 characters.
    t.write("long.txt", "abcdefgh\r\nxy\r\n");
    ASSERT_EQ(r.open((t / "long.txt").c_str()), 0);
    char buf[6];
    ASSERT_TRUE(r.gets(buf, 6));
    EXPECT_STREQ(buf, "abcde");
    ASSERT_TRUE(r.gets(buf, 6));
    EXPECT_STREQ(buf, "fgh\n");
    ASSERT_TRUE(r.gets(buf, 6));
    EXPECT_STREQ(buf, "xy\n");
    EXPECT_FALSE(r.gets(buf, 6));

    TextWriter w;
    ASSERT_EQ(w.open((t / "out.txt").c_str(), false), 0);
    w.put("a\nb\n");
    EXPECT_EQ(w.close(), 0);
    ASSERT_EQ(w.open((t / "OUT.TXT").c_str(), true), 0);
    w.put("c");
    EXPECT_EQ(w.close(), 0);
    EXPECT_EQ(t.read("out.txt"), "a\r\nb\r\nc");
}

}  // namespace
