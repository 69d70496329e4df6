#include "shell/shell.h"
#include "nodelist/nodelist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "support/tempdir.h"
#include "screen/keys.h"
#include "screen/screen_testing.h"

using namespace tarn;
using namespace tarn::test;

namespace {

TEST(Background, Picture) {
    auto p = edit::background_picture();
    ASSERT_EQ(p.size(), 4008u);
    auto ch = [&](int r, int c) { return p[8 + 2 * (r * 80 + c)]; };
    auto at = [&](int r, int c) { return p[8 + 2 * (r * 80 + c) + 1]; };
    EXPECT_EQ(ch(0, 0), 0xB0);
    EXPECT_EQ(at(0, 0), 0x77);
    EXPECT_EQ(ch(0, 1), 0xB1);
    EXPECT_EQ(at(0, 1), 0x07);
    EXPECT_EQ(ch(5, 7), 0xB0);  // (5 + 7) mod 3 = 0
    EXPECT_EQ(ch(11, 3), 0xC9);
    EXPECT_EQ(ch(22, 39), 0xBC);
    EXPECT_EQ(at(11, 20), 0x70);
    EXPECT_EQ(at(15, 20), 0x07);
    EXPECT_EQ(ch(14, 6), 'T');
    EXPECT_EQ(ch(18, 5), 't');
    // The shades run diagonally: row 0 starts light, row 1 medium.
    std::string row0, row1;
    for (int c = 0; c < 6; ++c) row0 += char(ch(0, c)), row1 += char(ch(1, c));
    EXPECT_EQ(row0, "\xB0\xB1\xB2\xB0\xB1\xB2");
    EXPECT_EQ(row1, "\xB1\xB2\xB0\xB1\xB2\xB0");
    EXPECT_EQ(at(0, 3), 0x77);
    EXPECT_EQ(at(1, 3), 0x07);
    // The box's shadow darkens the shades and keeps them.
    EXPECT_EQ(ch(23, 1), 0xB0);
    EXPECT_EQ(ch(23, 2), 0xB1);
    EXPECT_EQ(ch(12, 1), 0xB1);
    EXPECT_EQ(at(23, 1), 0x08);
    EXPECT_EQ(at(12, 2), 0x08);
    EXPECT_EQ(at(23, 37), 0x08);
    EXPECT_EQ(at(23, 38), 0x07);
}

TEST(Shell, QuitPathsAndTheScreenLeftBehind) {
    TempDir t;
    InFolder here(t);
    ASSERT_TRUE(here.ok());
    for (int16_t k : {int16_t(keys::kEsc), int16_t('q'), int16_t('Q'), int16_t(keys::kEnter)}) {
        auto& con = screen::use_headless();
        while (win_top) win_close(win_top);
        con.push(k);
        EXPECT_EQ(edit::run(), 0);
        EXPECT_EQ(row_text(0), std::string(80, ' '));
        EXPECT_EQ(attr_at(12, 40), 0x07);
        EXPECT_EQ(video_state.cursor, 0);
        EXPECT_FALSE(cursor_shape().hidden);
        EXPECT_EQ(con.exhausted, 0);
    }
}

// Puts the program's own nodelist compiler back however the test ends.
struct CompilerSwap {
    explicit CompilerSwap(edit::NodelistCompiler c) { edit::set_nodelist_compiler(c); }
    ~CompilerSwap() { edit::set_nodelist_compiler(edit::action_compile_nodelist); }
};

TEST(Shell, MainScreenAndCompileSecondaryPrompt) {
    TempDir t;
    InFolder here(t);
    ASSERT_TRUE(here.ok());
    static std::vector<std::string> names;
    static std::vector<uint8_t> during;
    names.clear();
    during.clear();
    CompilerSwap swap([](const char* name) {
        names.push_back(name);
        during.assign(vram, vram + 4000);
    });
    auto& con = screen::use_headless();
    while (win_top) win_close(win_top);
    // Nodelist / Compile Secondary, a name, Enter; then again with nothing.
    con.push({'n', 'c'});
    con.push_text("NODELIST.233");
    con.push({keys::kEnter});
    con.push({'n', 'c', keys::kEnter, keys::kEsc});
    EXPECT_EQ(edit::run(), 0);
    // The name as typed, then an empty name, which still compiles.
    EXPECT_EQ(names, (std::vector<std::string>{"NODELIST.233", ""}));
    ASSERT_EQ(during.size(), 4000u);
    auto row = [&](int r, int a, int b) {
        std::string s;
        for (int c = a; c <= b; ++c) s += char(during[2 * (r * 80 + c)]);
        return s;
    };
    // While the compiler runs the prompt window is gone, the bar is there.
    EXPECT_EQ(row(2, 30, 49), " TARN System Editor ");
    EXPECT_EQ(row(3, 55, 62), "Nodelist");
    EXPECT_EQ(during[2 * (3 * 80 + 55) + 1], 0x71);
    EXPECT_EQ(row(14, 6, 33), "To operate this program, use");
    EXPECT_EQ(during[2 * (10 * 80 + 14)], 0xB0);  // no prompt window left
}

// tarnedit with its keys from a pipe, run whole: a run whose keys end where
// Esc leads out ends with status 0, one whose keys end in a question, box or
// form Esc does not close ends with status 1 and one line on standard error
// that names it; none hangs.
TEST(ScriptedRuns, EveryRunEndsAndSaysWhere) {
    TempDir t;
    t.write("tarn.ini", "address OWN1\r\nname Sysop\r\nzone 2\r\nnet 100\r\nnode 1\r\n");
    t.write("NODELIST.TXT", "Zone,2,Zone_Two,Here,Coordinator,44-1-000,9600,CM\r\n"
                            "Host,100,Net_Host,Here,Host_Sysop,44-1-100,9600,CM\r\n"
                            ",5,Five,Here,Fido_Sysop,44-1-555,9600,CM\r\n");
    t.write("nodelist.dat", std::string(198, '\0'));
    auto run = [&](const std::string& keys, std::string& err) {
        t.write("keys", keys);
        std::string cmd = "cd '" + t.path() + "' && timeout 60 " TARNEDIT_BIN
                          " < keys > /dev/null 2> err; echo $? > rc";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        err = t.read("err");
        return std::stoi(t.read("rc"));
    };
    std::string err;
    ASSERT_EQ(run("ncNODELIST.TXT\r", err), 0);
    ASSERT_TRUE(t.exists("rezevavo.dat"));
    t.mkdir("NODELIST.BPL");  // the index cannot be written: a box says so
    struct Case {
        const char* keys;
        const char* where;  // nullptr: the run ends through Esc with status 0
    } cases[] = {
        {"", nullptr},
        {"cc", nullptr},
        {"np", nullptr},
        {"ns", nullptr},
        {"ce", "Are You Sure (Y/N)?"},
        {"nc", "Filename ?"},
        {"npa", "the record form"},
        {"npeX", "the record form"},
        {"npe\n", "Record has been Modified ! Save changes ?"},
        {"npf", "the name to find"},
        {"nsf", "By <N>ame or <A>ddress ?"},
        {"nsfa\r9/9\r", "Address Not Found, Press Return"},
        {"nsfn\rnobody\r", "Name Not Found, Press Return"},
        {"nsa", "[F]ido or [T]OVE System ?"},
        {"nsaf\r\r", "Add to Linker.CTL <y/N> ?"},
        {"ip", "NODELIST.BPL not written: DOS error 5; the old index is kept."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.keys);
        int rc = run(c.keys, err);
        if (!c.where) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(err, std::string("tarnedit: the keys ended at \"") + c.where + "\"\n");
        }
    }
    // Nothing a run stopped in wrote anything.
    EXPECT_EQ(t.read("nodelist.dat"), std::string(198, '\0'));
    EXPECT_FALSE(t.exists("linker.ctl"));
}

// Run as another user (root runs the tests): a file that user may read but
// not write is shown and never replaced, one it may not read is never
// offered for creation (the editor asks for another name instead).
TEST(ScriptedRuns, AnotherUsersFilesAreNeverReplaced) {
    if (geteuid() != 0 ||
        std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true 2> /dev/null") != 0)
        GTEST_SKIP() << "needs root and setpriv";
    TempDir t;
    ASSERT_EQ(chmod(t.path().c_str(), 0777), 0);
    struct Case {
        int mode;
        const char* keys;
        const char* where;
    } cases[] = {
        {0644, "cex\x1bs", "Are You Sure (Y/N)?"},  // Esc s: Alt-S from a pipe
        {0600, "ce", "Enter file name :"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.mode);
        t.write("TARN.INI", "address OWN1\r\n");
        ASSERT_EQ(chmod((t / "TARN.INI").c_str(), mode_t(c.mode)), 0);
        t.write("keys", c.keys);
        std::string cmd = "cd '" + t.path() +
                          "' && timeout 60 setpriv --reuid=65534 --regid=65534 --clear-groups " TARNEDIT_BIN
                          " < keys > /dev/null 2> err; echo $? > rc";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_EQ(t.read("rc"), "1\n");
        EXPECT_EQ(t.read("err"), std::string("tarnedit: the keys ended at \"") + c.where + "\"\n");
        EXPECT_EQ(t.read("TARN.INI"), "address OWN1\r\n");
        EXPECT_FALSE(t.exists("TARN.bak"));
    }
}

// The editor's save, watched by strace: the file is never renamed away or
// deleted (it is only ever replaced, by a rename onto it), the backup is in
// place before that rename, and both are forced to the disk before and after
// their renames.
TEST(ScriptedRuns, ASaveNeverLeavesTheFileMissing) {
    if (std::system("strace -o /dev/null true 2> /dev/null") != 0) GTEST_SKIP() << "no strace";
    TempDir t;
    t.write("tarn.ini", "old\r\n");
    t.write("keys", "cex\x1bs");  // Configuration / Edit, x, Alt-S
    std::string cmd = "cd '" + t.path() +
                      "' && strace -f -o trace -e trace=rename,renameat,renameat2,unlink,"
                      "unlinkat,fsync,fdatasync " TARNEDIT_BIN " < keys > /dev/null 2> err";
    std::system(cmd.c_str());
    ASSERT_EQ(t.read("tarn.ini"), "xld\r\n");
    ASSERT_EQ(t.read("TARN.bak"), "old\r\n");
    // The names each call acted on: "fsync", or the call and its last path.
    std::vector<std::string> calls;
    std::istringstream trace(t.read("trace"));
    for (std::string line; std::getline(trace, line);) {
        std::vector<std::string> quoted;
        for (std::size_t a = line.find('"'); a != std::string::npos; a = line.find('"', a + 1)) {
            std::size_t b = line.find('"', a + 1);
            if (b == std::string::npos) break;
            quoted.push_back(line.substr(a + 1, b - a - 1));
            a = b;
        }
        if (line.find("fsync(") != std::string::npos || line.find("fdatasync(") != std::string::npos)
            calls.push_back("fsync");
        else if (line.find("unlink") != std::string::npos && !quoted.empty())
            calls.push_back("unlink " + quoted.back());
        else if (line.find("rename") != std::string::npos && quoted.size() == 2)
            calls.push_back("rename " + quoted[0] + " " + quoted[1]);
    }
    std::ptrdiff_t onto_file = -1, onto_backup = -1;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const std::string& c = calls[i];
        SCOPED_TRACE(c);
        EXPECT_EQ(c.find(" tarn.ini "), std::string::npos);  // never renamed away
        EXPECT_NE(c, "unlink tarn.ini");
        if (c.rfind("rename ", 0) == 0 && c.size() > 9 && c.substr(c.size() - 9) == " tarn.ini")
            onto_file = std::ptrdiff_t(i);
        if (c.rfind("rename ", 0) == 0 && c.size() > 9 && c.substr(c.size() - 9) == " TARN.bak")
            onto_backup = std::ptrdiff_t(i);
    }
    ASSERT_GE(onto_file, 1);
    ASSERT_GE(onto_backup, 1);
    EXPECT_LT(onto_backup, onto_file);
    for (std::ptrdiff_t r : {onto_backup, onto_file}) {
        EXPECT_EQ(calls[std::size_t(r - 1)], "fsync");
        ASSERT_LT(std::size_t(r + 1), calls.size());
        EXPECT_EQ(calls[std::size_t(r + 1)], "fsync");
    }
}

}  // namespace
