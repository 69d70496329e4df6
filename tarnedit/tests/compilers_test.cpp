// The two compilers: keyword rules on single lines, and whole runs through
// the program with the files compared byte for byte.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "compilers/eventcomp.h"
#include "compilers/inicomp.h"
#include "screen/keys.h"
#include "screen/screen_testing.h"
#include "shell/shell.h"
#include "util/strfilt.h"

using namespace tarn;
using namespace tarn::edit;
using tarn::test::TempDir;

namespace {

// A record image filled in by hand at the layout's offsets.
struct Image {
    std::string b;
    explicit Image(std::size_t n) : b(n, '\0') {}
    Image& at(std::size_t off, std::initializer_list<int> v) {
        for (int x : v) b.at(off++) = char(x);
        return *this;
    }
    Image& text(std::size_t off, const char* s) {
        for (; *s; ++s) b.at(off++) = *s;
        return *this;
    }
};

config compile_lines(std::initializer_list<const char*> lines, bool* ok = nullptr) {
    IniCompiler c;
    bool good = true;
    for (const char* l : lines) {
        std::string cut(l);
        cut = cut.substr(0, cut.find(';'));
        if (!c.line(strfilt(cut, kFiltTidy | kFiltUpper))) good = false;
    }
    c.finish();
    if (ok) *ok = good;
    return c.rec.cfg;
}

TEST(IniCompiler, KeywordRules) {
    EXPECT_EQ(compile_lines({"   bbs   name   my    board  ; a comment"}).bbs_name, "MY BOARD");
    EXPECT_EQ(compile_lines({"busy off hook"}).busy_off_hook, 1);
    config c = compile_lines({"busy off hook 1"});
    EXPECT_EQ(c.busy_off_hook, 0);
    EXPECT_EQ(c.busy, 0);
    EXPECT_EQ(compile_lines({"BUSY 7"}).busy, 7);
    EXPECT_EQ(compile_lines({"Allow Zmodem"}).allow_zmodem, 1);
    EXPECT_EQ(compile_lines({"allow zmodem yes"}).allow_zmodem, 0);
    EXPECT_EQ(compile_lines({"TIME OUT FOR MAILER CONNECT 30"}).mailer_timeout, 3000);
    EXPECT_EQ(compile_lines({"SCREEN BLANK 5"}).screen_blank, 30000);
    EXPECT_EQ(compile_lines({"dial out delay 2"}).dial_out_delay, 200);
    EXPECT_EQ(compile_lines({"carrier in delay -3"}).carrier_in_delay, -300);
    EXPECT_EQ(compile_lines({"Set FIFO Tx 17"}).fifo_tx, 0);
    EXPECT_EQ(compile_lines({"Set FIFO Tx 16"}).fifo_tx, 16);
    EXPECT_EQ(compile_lines({"Set FIFO Tx 8", "Set FIFO Tx 0"}).fifo_tx, 8);
    EXPECT_EQ(compile_lines({"email path C:\\MAIL"}).email_path, "C:\\MAIL\\");
    EXPECT_EQ(compile_lines({"email path C:\\MAIL\\"}).email_path, "C:\\MAIL\\");
    // A Linux path that ends in a slash gets no backslash after it.
    EXPECT_EQ(compile_lines({"email path /srv/bbs/mail/"}).email_path, "/SRV/BBS/MAIL/");
    EXPECT_EQ(compile_lines({"file path /srv/files"}).file_path, "/SRV/FILES\\");
    EXPECT_EQ(compile_lines({"TIME DISPLAY MILITARY OFF"}).military_time, 1);
    EXPECT_EQ(compile_lines({"LEVEL ONE SECURITY OFF"}).security_level, 1);
    EXPECT_EQ(compile_lines({"LEVEL TWO SECURITY OFF"}).security_level, 2);
    c = compile_lines({"level two security on", "SYSTEM PASSWORD secret"});
    EXPECT_EQ(c.security_level, 1);
    EXPECT_EQ(c.password_set, 1);
    EXPECT_EQ(c.system_password, "SECRET");
    EXPECT_EQ(compile_lines({"SYSTEM PASSWORD x", "level two security on"}).security_level, 2);
    EXPECT_EQ(compile_lines({"SET UNLISTED SYSTEMS TO SESSION TYPE 259"}).unlisted_session, 3);
    EXPECT_EQ(compile_lines({"MESSAGE QUALITY LEVEL 70000"}).msg_quality, int16_t(70000));
    EXPECT_EQ(compile_lines({"MDM NO DIAL TONE NO DIALTONE"}).mdm_no_dial_tone, "NO DIALTONE");
    EXPECT_EQ(compile_lines({"BBS name first", "BBS name second"}).bbs_name, "SECOND");
}

TEST(IniCompiler, Addresses) {
    config c = compile_lines({"AKA SYSTEM 1:234/5 1:234/0", "AKA SYSTEM 2:250/10.1 3:7/8"});
    EXPECT_EQ(c.akasys_zone1[1], 1);
    EXPECT_EQ(c.akasys_net1[1], 234);
    EXPECT_EQ(c.akasys_node1[1], 5);
    EXPECT_EQ(c.akasys_zone2[1], 1);
    EXPECT_EQ(c.akasys_net2[1], 234);
    EXPECT_EQ(c.akasys_node2[1], 0);
    EXPECT_EQ(c.akasys_node1[2], 10);
    EXPECT_EQ(c.akasys_zone2[2], 3);
    EXPECT_EQ(c.akasys_node2[2], 8);
    EXPECT_EQ(c.akasys_zone1[0], 0);
    // Malformed values still take an entry; scans stop at the end.
    c = compile_lines({"AKA SYSTEM 9", "AKA SYSTEM 4:5", "AKA SYSTEM 6:7/8"});
    EXPECT_EQ(c.akasys_zone1[1], 9);
    EXPECT_EQ(c.akasys_net1[2], 5);
    EXPECT_EQ(c.akasys_node1[3], 8);
    EXPECT_EQ(c.akasys_zone2[3], 0);
    c = compile_lines({"AKA ZONE 2:250/10", "AKA ZONE 3"});
    EXPECT_EQ(c.aka_zone[1], 2);
    EXPECT_EQ(c.aka_net[1], 250);
    EXPECT_EQ(c.aka_node[1], 10);
    EXPECT_EQ(c.aka_zone[2], 3);
    std::vector<std::string> many;
    for (int i = 1; i <= 12; ++i) many.push_back("AKA ZONE " + std::to_string(i) + ":1/1");
    IniCompiler comp;
    for (auto& l : many) comp.line(strfilt(l, kFiltTidy | kFiltUpper));
    EXPECT_EQ(comp.rec.cfg.aka_zone[10], 10);  // lines beyond 10 ignored
}

TEST(IniCompiler, ColoursMagicAndOverflow) {
    IniCompiler c;
    c.line(strfilt("color window 1 border 15 4", kFiltTidy | kFiltUpper));
    c.line(strfilt("color special keys fore/back 15", kFiltTidy | kFiltUpper));
    c.line(strfilt("MAGIC FILES ALLFILES.LST", kFiltTidy | kFiltUpper));
    c.line(strfilt("MAGIC FILES", kFiltTidy | kFiltUpper));
    c.line(strfilt("zone 2", kFiltTidy | kFiltUpper));
    c.line(strfilt("net 250", kFiltTidy | kFiltUpper));
    c.line(strfilt("node 17", kFiltTidy | kFiltUpper));
    EXPECT_EQ(c.rec.col.pairs[0].fore, 15);
    EXPECT_EQ(c.rec.col.pairs[0].back, 4);
    EXPECT_EQ(c.rec.col.pairs[32].fore, 15);
    EXPECT_EQ(c.rec.col.pairs[32].back, 0);
    EXPECT_EQ(c.rec.mag.entries[0].magic_name, "FILES");
    EXPECT_EQ(c.rec.mag.entries[0].magic_len, 5);
    EXPECT_EQ(c.rec.mag.entries[0].magic_target, "ALLFILES.LST");
    EXPECT_EQ(c.rec.mag.entries[1].magic_target, "");
    EXPECT_EQ(c.rec.head.zone, 2);
    EXPECT_EQ(c.rec.head.net, 250);
    EXPECT_EQ(c.rec.head.node, 17);

    bool ok;
    compile_lines({"address ABCDEFGHIJKLMN"}, &ok);
    EXPECT_TRUE(ok);
    compile_lines({"address ABCDEFGHIJKLMNO"}, &ok);
    EXPECT_FALSE(ok);
    std::string p48 = "email path " + std::string(48, 'A');
    compile_lines({p48.c_str()}, &ok);  // 48 + the backslash: 49
    EXPECT_TRUE(ok);
    std::string p49 = "email path " + std::string(49, 'A');
    compile_lines({p49.c_str()}, &ok);
    EXPECT_FALSE(ok);
    compile_lines({"MAGIC ABCDEFGHIJKLM X"}, &ok);
    EXPECT_FALSE(ok);
}

// Runs tarnedit in the temporary folder with the keys given.
void run_tarnedit(const TempDir& t, std::initializer_list<int16_t> keys,
                  screen::HeadlessConsole** out = nullptr) {
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(t.path().c_str()), 0);
    auto& con = screen::use_headless();
    while (win_top) win_close(win_top);
    con.push(keys);
    EXPECT_EQ(run(), 0);
    if (out) *out = &con;
    ASSERT_EQ(chdir(old), 0);
}

TEST(IniCompile, WholeProgramWritesByteExactFiles) {
    TempDir t;
    t.write("tarn.ini",
            "; TARN configuration\r\n"
            "address      ABC123\r\n"
            "name John Sysop\r\n"
            "BBS name The Board ; comment\r\n"
            "email path /srv/bbs/mail\r\n"
            "port 2\r\n"
            "MESSAGE QUALITY LEVEL 3\r\n"
            "SYSTEM PASSWORD Secret\r\n"
            "zone 2\r\nnet 250\r\nnode 17\r\n"
            "color window 1 border 15 4\r\n"
            "MAGIC FILES ALLFILES.LST\r\n"
            "BUSY 7\r\n"
            "\x1A" "address ignored after Ctrl-Z\r\n");
    run_tarnedit(t, {'c', 'c', keys::kEsc});
    Image cfg(1992);
    cfg.text(0, "ABC123").text(15, "JOHN SYSOP").text(35, "/SRV/BBS/MAIL\\");
    cfg.at(236, {2, 0}).text(392, "THE BOARD").at(426, {3, 0}).at(432, {1, 0});
    cfg.at(682, {1, 0}).text(684, "SECRET").at(1976, {7, 0});
    EXPECT_EQ(t.read("tarn.cfg"), cfg.b);
    EXPECT_EQ(t.read("color.cfg"), Image(66).at(0, {15, 4}).b);
    Image sys(128);
    sys.at(0, {1, 0, 1, 0, 1, 0, 1, 0, 10, 0}).text(10, "THE BOARD").text(40, "JOHN SYSOP");
    sys.text(60, "ABC123").text(88, "TD000000000");
    EXPECT_EQ(t.read("tove.Sys"), sys.b);
    Image head(128);
    head.at(0, {111, 0, 1, 0, 67, 0}).text(10, "THE BOARD").text(70, "JOHN SYSOP");
    head.at(90, {2, 0, 250, 0, 17, 0}).at(114, {0x08, 0x80});
    EXPECT_EQ(t.read("header"), head.b);
    EXPECT_EQ(t.read("magic.sys"), Image(270).text(0, "FILES").at(13, {5}).text(14, "ALLFILES.LST").b);
    // The password file is the owner's alone.
    struct stat sb;
    ::stat((t / "tarn.cfg").c_str(), &sb);
    EXPECT_EQ(sb.st_mode & 077, 0u);
    EXPECT_EQ(t.list(), (std::vector<std::string>{"color.cfg", "header", "magic.sys", "tarn.cfg",
                                                  "tarn.ini", "tove.Sys"}));

    // Compiling twice gives the same files; an empty tarn.ini the empty ones.
    run_tarnedit(t, {'c', 'c', 'c', 'c', keys::kEsc});
    EXPECT_EQ(t.read("tarn.cfg"), cfg.b);
    t.write("tarn.ini", "");
    run_tarnedit(t, {'c', 'c', 'q'});
    EXPECT_EQ(t.read("tarn.cfg"), std::string(1992, '\0'));
    EXPECT_EQ(t.read("header"), Image(128).at(0, {111, 0, 1, 0, 67, 0}).at(114, {8, 0x80}).b);
}

TEST(IniCompile, MissingIniChangesNothing) {
    TempDir t;
    run_tarnedit(t, {'c', 'c', keys::kEsc});
    EXPECT_TRUE(t.list().empty());
}

TEST(IniCompile, LongLineCountsTwice) {
    // One read takes 199 characters: the rest of a longer line is a line of
    // its own, acted on and counted.
    TempDir t;
    std::string l = std::string(199, 'x') + "port 9\r\n";
    t.write("tarn.ini", l);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(t.path().c_str()), 0);
    tarn::test::fresh_screen();
    IniOutcome r = compile_ini();
    EXPECT_TRUE(r.found);
    EXPECT_FALSE(r.overflow);
    std::string cfg = t.read("tarn.cfg");
    ASSERT_EQ(cfg.size(), 1992u);
    EXPECT_EQ(tarn::config::decode(reinterpret_cast<const uint8_t*>(cfg.data()), 1992).port, 9);
    // The overflow after it is on line 3 of the count.
    t.write("tarn.ini", l + "address ABCDEFGHIJKLMNOP\r\n");
    r = compile_ini();
    ASSERT_EQ(chdir(old), 0);
    EXPECT_TRUE(r.overflow);
    EXPECT_EQ(r.line, 3);
}

// The five files change together or not at all, and a failure is told.
TEST(IniCompile, FileThatCannotBeWrittenKeepsTheWholeOldSet) {
    TempDir t;
    t.write("tarn.ini", "port 9\r\n");
    t.write("tarn.cfg", "old cfg");
    t.write("color.cfg", "old color");
    t.mkdir("header");  // a folder in its place cannot be replaced
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(t.path().c_str()), 0);
    tarn::test::fresh_screen();
    IniOutcome r = compile_ini();
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(r.write_status, 5);
    EXPECT_EQ(t.read("tarn.cfg"), "old cfg");
    EXPECT_EQ(t.read("color.cfg"), "old color");
    EXPECT_EQ(t.list(), (std::vector<std::string>{"color.cfg", "header", "tarn.cfg", "tarn.ini"}));
}

TEST(IniCompile, OverflowEndsTheProgramAndKeepsTheFiles) {
    TempDir t;
    t.write("tarn.ini", "name ok\r\naddress ABCDEFGHIJKLMNOP\r\n");
    t.write("tarn.cfg", "previous");
    std::string cmd = "cd '" + t.path() + "' && printf 'cc' | " TARNEDIT_BIN " > out.txt; echo $? > rc";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(t.read("out.txt"),
              "\rString Overflow Line 2\nData to Long for Field, Shorten and Re-Run\n\n");
    EXPECT_EQ(t.read("rc"), "0\n");
    EXPECT_EQ(t.read("tarn.cfg"), "previous");
    EXPECT_FALSE(t.exists("color.cfg"));
}

TEST(IniCompile, EmailPathTooLongForCarriedFilesIsTold) {
    // A packet or request path is the folder and 12 characters; a subject
    // holds 49. A folder of 37 characters fits exactly, 38 does not. The
    // files are written either way; the window waits for a key (or half a
    // minute) only when the path does not fit, and a scripted key stays for
    // the menu.
    for (std::size_t length : {37u, 38u}) {
        TempDir t;
        std::string folder = "C:\\" + std::string(length - 4, 'M') + "\\";
        ASSERT_EQ(folder.size(), length);
        t.write("tarn.ini", "email path " + folder + "\r\n");
        char old[4096];
        ASSERT_NE(getcwd(old, sizeof old), nullptr);
        ASSERT_EQ(chdir(t.path().c_str()), 0);
        auto& con = tarn::test::fresh_screen();
        int64_t start = con.now_ms;
        IniOutcome r = compile_ini();
        int64_t waited = con.now_ms - start;
        con.push('x');
        int64_t again = con.now_ms;
        compile_ini();
        ASSERT_EQ(chdir(old), 0);
        EXPECT_EQ(con.keys_left(), 1u);
        EXPECT_EQ(t.read("tarn.cfg").substr(35, length), folder);
        if (length == 37) {
            EXPECT_EQ(r.long_carried_path, 0u);
            EXPECT_EQ(waited, 0);
        } else {
            EXPECT_EQ(r.long_carried_path, 50u);
            EXPECT_GE(waited, 30000);
            EXPECT_LT(con.now_ms - again, 1000);  // a waiting key ends it at once
            EXPECT_EQ(long_path_warning(50)[1], "need 50 characters, a subject holds only 49.");
            for (const std::string& row : long_path_warning(50)) EXPECT_LE(row.size(), 52u) << row;
        }
    }
}

const char* kWeek =
    "begin event define\r\n"
    "Event Time 00:00 24:00\r\n"
    "Run Event on All\r\n"
    "Tag Name ABC\r\n"
    "fido allowed\r\n"
    "exit errorlevel 5\r\n"
    "End Event Definition\r\n";

std::vector<event_record> events_of(const std::string& ini) {
    EventCompiler c;
    std::size_t i = 0;
    while (i < ini.size()) {
        std::size_t j = ini.find('\n', i);
        if (j == std::string::npos) j = ini.size();
        std::string l = ini.substr(i, j - i);
        l = l.substr(0, l.find_first_of(";\r"));
        c.line(strfilt(l, kFiltTidy));
        i = j + 1;
    }
    sort_events(c.records);
    return c.records;
}

TEST(EventCompiler, RecordAndDailyTest) {
    auto ev = events_of(kWeek);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].tag, "ABC");
    EXPECT_EQ(ev[0].fido_allowed, 1);
    EXPECT_EQ(ev[0].cbis_allowed, 2);
    EXPECT_EQ(ev[0].duration, 1440);
    int day;
    EXPECT_EQ(daily_test(ev, day), "");

    struct Case {
        const char* ini;
        const char* message;
    };
    const Case cases[] = {
        {"begin event define\nEvent Time 00:00 12:00\nRun Event on Mon\nEnd Event Definition\n"
         "begin event define\nEvent Time 12:00 24:00\nRun Event on Mon\nEnd Event Definition\n",
         "No event scheduled for 00:00."},
        {"begin event define\nEvent Time 00:00 10:00\nRun Event on All\nEnd Event Definition\n"
         "begin event define\nEvent Time 10:30 24:00\nRun Event on All\nEnd Event Definition\n",
         "No event scheduled for 10:00."},
        {"begin event define\nEvent Time 00:00 23:00\nRun Event on All\nEnd Event Definition\n"
         "begin event define\nEvent Time 23:00 24:30\nRun Event on All\nEnd Event Definition\n",
         "Event can't span Midnight!"},
        {"begin event define\nEvent Time 00:00 24:00\nRun Event on All\nevent dynamic\n"
         "End Event Definition\n",
         "No event scheduled for 00:00."},
        {"begin event define\nEvent Time 00:00 00:00\nRun Event on All\nEnd Event Definition\n",
         "Event at 00:00 does not move on in time."},
        {"begin event define\nEvent Time 00:00 10:00\nRun Event on All\nEnd Event Definition\n"
         "begin event define\nEvent Time 10:00 02:00\nRun Event on All\nEnd Event Definition\n",
         "Event at 10:00 does not move on in time."},
    };
    for (const auto& c : cases) EXPECT_EQ(daily_test(events_of(c.ini), day), c.message) << c.ini;
}

TEST(EventCompiler, ValuesAndSort) {
    auto ev = events_of(
        "begin event define\nEvent Time 22:00 02:00\nRun Event on Monday weekend\n"
        "Tag Name ABCD\nmax requests per session 70000\nEnd Event Definition\n"
        "begin event define\nEvent Time 01:00 02:00\nEnd Event Definition\n"
        "begin event define\nEvent Time 01:00 03:00\nevent dynamic\nEnd Event Definition\n"
        "Event Time 5\nEnd Event Definition\n");
    ASSERT_EQ(ev.size(), 4u);
    // Sorted: 01:00 dynamic, 01:00, 05:00 (the malformed time), 22:00.
    EXPECT_EQ(ev[0].dynamic, 1);
    EXPECT_EQ(ev[0].start_hour, 1);
    EXPECT_EQ(ev[1].dynamic, 2);
    EXPECT_EQ(ev[2].start_hour, 5);
    EXPECT_EQ(ev[2].start_minute, 0);
    const event_record& late = ev[3];
    EXPECT_EQ(late.start_hour, 22);
    EXPECT_EQ(late.duration, -1200);
    EXPECT_EQ(late.tag, "");  // ABCD is too long
    EXPECT_EQ(late.max_requests, 70000);
    EXPECT_EQ((std::vector<int16_t>(late.days.begin(), late.days.end())),
              (std::vector<int16_t>{1, 2, 2, 2, 2, 1, 1}));
}

TEST(EventCompiler, HugeTimesKeepTheirLow16Bits) {
    struct Case {
        const char* time;
        int16_t hour, minute, duration;
    };
    const Case cases[] = {
        {"99999999:0 0:0", int16_t(0xE0FF), 0, int16_t(uint16_t(0u - 60u * 99999999u))},
        {"0:4294967295 0:0", 0, -1, 1},
        {"-5:0 30000:0", -5, 0, int16_t(uint16_t(60u * 30005u))},
    };
    for (const auto& c : cases) {
        auto ev = events_of(std::string("begin event define\nEvent Time ") + c.time + "\nEnd Event Definition\n");
        ASSERT_EQ(ev.size(), 1u) << c.time;
        EXPECT_EQ(ev[0].start_hour, c.hour) << c.time;
        EXPECT_EQ(ev[0].start_minute, c.minute) << c.time;
        EXPECT_EQ(ev[0].duration, c.duration) << c.time;
    }
}

TEST(EventCompile, WholeProgram) {
    TempDir t;
    t.write("event.ini", std::string(kWeek) +
                             "begin event define\r\nEvent Time 00:00 24:00\r\nRun Event on Sun\r\n"
                             "event dynamic\r\nEnd Event Definition\r\n");
    screen::HeadlessConsole* con;
    run_tarnedit(t, {'e', 'c', keys::kEsc}, &con);
    Image a(58);
    a.at(0, {5, 0, 0, 0}).at(4, {2, 0, 2, 0, 1, 0}).text(10, "ABC").at(14, {2, 0});
    a.at(28, {2, 0, 2, 0, 2, 0, 2, 0}).at(36, {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0});
    a.at(54, {0xA0, 0x05, 2, 0});
    Image b(58);
    b.at(4, {2, 0, 2, 0, 2, 0}).at(14, {2, 0}).at(28, {2, 0, 1, 0, 2, 0, 2, 0});
    b.at(36, {2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 1, 0}).at(54, {0xA0, 0x05, 2, 0});
    // The dynamic event sorts first at the same start.
    EXPECT_EQ(t.read("event.dat"), b.b + a.b);
    EXPECT_EQ(con->exhausted, 0);  // no message waited for a key

    // A gap: the message waits for a key, which the script gives.
    t.write("event.ini", "begin event define\r\nEvent Time 00:00 12:00\r\nRun Event on All\r\n"
                         "End Event Definition\r\n");
    run_tarnedit(t, {'e', 'c', ' ', keys::kEsc}, &con);
    EXPECT_EQ(con->exhausted, 0);
    EXPECT_EQ(t.read("event.dat").size(), 58u);
}

}  // namespace
