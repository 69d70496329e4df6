// The four mail utilities end to end: each run in a temporary folder holding
// tarn.cfg and a message folder, with a fixed clock and explicit file dates.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "formats/config.h"
#include "formats/image.h"
#include "formats/records.h"

using namespace tarn;
using tarn::test::TempDir;

std::string upper(std::string s);

namespace {


hdr header_of(const std::string& file) {
    return hdr::decode(reinterpret_cast<const uint8_t*>(file.data()), file.size());
}

struct Site {
    TempDir t;
    std::string out, err;
    Site(std::size_t quality = 0x0105) {
        t.mkdir("mail");
        config c;
        c.address = "OWN1";
        std::string up = t / "mail";
        for (char& ch : up) ch = char(std::toupper(uint8_t(ch)));
        c.email_path = up + "\\";  // upper-cased, as the compiler stores it
        c.msg_quality = int16_t(quality);
        t.write("tarn.cfg", image(c));
    }
    std::string mail() const { return t / "mail/"; }
    void msg(int n, const hdr& h, const std::string& text = "", const char* ext = ".HTM") {
        t.write("mail/" + std::to_string(n) + ext, image(h) + text);
    }
    hdr read(int n) { return header_of(t.read("mail/" + std::to_string(n) + ".HTM")); }
    // Runs a program in the folder (after `wrap`, a command it runs under)
    // and gives its exit status.
    int status(const std::string& bin, const std::string& args, const std::string& wrap = "") {
        std::string cmd = "cd '" + t.path() + "' && TARN_CLOCK='2026-12-22 14:30:05' " + wrap + " " +
                          bin + " " + args + " > .out 2> .err < /dev/null";
        int rc = std::system(cmd.c_str());
        out = t.read(".out");
        err = t.read(".err");
        std::remove((t / ".out").c_str());
        std::remove((t / ".err").c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
    }
    void run(const std::string& bin, const std::string& args) { ASSERT_EQ(status(bin, args), 0) << err; }
    std::vector<std::string> mail_files() { return t.list("mail"); }
};

const char* kBannerCourier = "COURIER: Automatic Robot File Sender; v5.00\nCopyright (C) 2026 The TARN Developers\n";

void set_mtime(const std::string& path, int y, int mo, int d, int h = 12, int mi = 0) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_isdst = -1;
    utimbuf b{std::mktime(&tm), std::mktime(&tm)};
    ASSERT_EQ(::utime(path.c_str(), &b), 0);
}

TEST(Courier, SendsChangedFilesAndStampsMarkers) {
    Site s;
    s.t.mkdir("files");
    s.t.write("files/NODELIST.ZIP", "zip data");
    s.t.write("files/README.TXT", "text");
    set_mtime(s.t / "files/NODELIST.ZIP", 2026, 12, 20, 9, 30);
    set_mtime(s.t / "files/README.TXT", 2026, 12, 20);
    // README.TXT was sent on the same day (a later time counts the same).
    s.t.write("README.TXT", "");
    set_mtime(s.t / "README.TXT", 2026, 12, 20, 8);
    node_record fido;
    fido.tove_address = "fido9";
    fido.echo_net = 300;
    fido.echo_node = 9;
    fido.non_tove = 1;
    node_record tove;
    tove.tove_address = "TOVE2";
    s.t.write("nodelist.dat", image(tove) + image(fido));
    header_record origin;
    origin.net = 250;
    origin.node = 17;
    s.t.write("header", image(origin));
    std::string pattern = s.t / "files/*.*";
    s.t.write("list.txt", pattern + "\r\nTOVE2 FIDO9\r\n");
    s.run(COURIER_BIN, "K list.txt");
    EXPECT_EQ(s.out, std::string(kBannerCourier) + "Sent NODELIST.ZIP to TOVE2\nSent NODELIST.ZIP to FIDO9\n"
                                                   "README.TXT already sent.\n");
    EXPECT_EQ(s.err, "");
    // 1, 2: attach and notification to TOVE2; 3: attach to FIDO9; 4: its
    // notification, now the carrier of the packet for 300/9.
    EXPECT_EQ(s.mail_files(), (std::vector<std::string>{"012c0009.PKT", "1.HTM", "2.HTM", "3.HTM", "4.HTM"}));
    hdr a = s.read(1);
    EXPECT_EQ(a.subject, s.t.path() + "/files/NODELIST.ZIP");
    EXPECT_EQ(a.from_name, "COURIER");
    EXPECT_EQ(a.to_name, "Sysop");
    EXPECT_EQ(a.date, "12-22-126 14:30:05");
    EXPECT_EQ(a.dest_addr, "TOVE2");
    EXPECT_EQ(a.orig_addr, "OWN1");
    EXPECT_EQ(a.attr, 0x000B);
    EXPECT_EQ(a.quality, 5);
    std::string n2 = s.t.read("mail/2.HTM");
    hdr b = header_of(n2);
    EXPECT_EQ(b.subject, "NODELIST.ZIP");
    EXPECT_EQ(b.from_name, "Courier v5.00");
    EXPECT_EQ(b.attr, 0x0002);
    EXPECT_EQ(n2.substr(156), "Please check your inbound file area for the\r\nfile \"NODELIST.ZIP\".\r\n\r\n"
                              "Thank you,\r\n\r\n           TARN Robot File Handler\r\n\r\n");
    hdr carrier = s.read(4);
    EXPECT_EQ(carrier.attr, 0x0002 | 0x0009);
    std::string pkt = s.t.read("mail/012c0009.PKT");
    EXPECT_EQ(uint8_t(pkt[24]), 0x06);  // courier's product code
    // The packed text ends with courier's extra CR LF before its NUL.
    EXPECT_NE(pkt.find("TARN Robot File Handler\r\n\r\n\r\n" + std::string(3, '\0')), std::string::npos);
    EXPECT_EQ(pkt.substr(pkt.size() - 2), std::string(2, '\0'));
    // The marker carries the source's date and time.
    struct stat m, src;
    ::stat((s.t / "NODELIST.ZIP").c_str(), &m);
    ::stat((s.t / "files/NODELIST.ZIP").c_str(), &src);
    EXPECT_EQ(m.st_mtime, src.st_mtime);
    EXPECT_EQ(s.t.read("NODELIST.ZIP"), "");

    // A second run: everything already sent (the attach subjects wait too).
    s.run(COURIER_BIN, "K list.txt");
    EXPECT_EQ(s.out, std::string(kBannerCourier) + "NODELIST.ZIP already sent.\nREADME.TXT already sent.\n");
}

TEST(Courier, YearsCountAndErrors) {
    Site s;
    s.t.mkdir("files");
    s.t.write("files/NEW.ZIP", "x");
    set_mtime(s.t / "files/NEW.ZIP", 2026, 1, 5);
    s.t.write("NEW.ZIP", "");
    set_mtime(s.t / "NEW.ZIP", 2025, 12, 30);  // a marker from December before
    s.t.write("list.txt", (s.t / "files/NEW.ZIP") + " ABC");
    s.run(COURIER_BIN, "X list.txt");
    EXPECT_EQ(s.out, std::string(kBannerCourier) + "Sent NEW.ZIP to ABC\n");
    EXPECT_EQ(s.read(1).attr, 0x0008);
    EXPECT_EQ(s.read(2).attr, 0x0000);

    // No match, no list file, an empty list.
    s.t.write("list2.txt", s.t / "files/*.NONE");
    s.run(COURIER_BIN, "C list2.txt");
    EXPECT_EQ(s.out, std::string(kBannerCourier) + "File " + (s.t / "files/*.NONE") + " doesn't exist.\n");
    s.run(COURIER_BIN, "C missing.txt");
    EXPECT_EQ(s.out, kBannerCourier);
    s.t.write("empty.txt", "  \r\n");
    s.run(COURIER_BIN, "C empty.txt");
    EXPECT_EQ(s.out, kBannerCourier);

    // A list holding only the file pattern restamps changed files' markers.
    s.t.write("files/ONLY.TXT", "o");
    set_mtime(s.t / "files/ONLY.TXT", 2026, 12, 1);
    s.t.write("patternonly.lst", (s.t / "files/ONLY.TXT") + "\n");
    s.run(COURIER_BIN, "C patternonly.lst");
    EXPECT_TRUE(s.t.exists("ONLY.TXT"));

    // The message folder is gone: nothing is sent, the marker is not
    // stamped, so the next run tries again.
    Site broken;
    broken.t.mkdir("files");
    broken.t.write("files/F.ZIP", "f");
    broken.t.write("list.txt", (broken.t / "files/F.ZIP") + " ABC");
    std::filesystem::remove_all(broken.t / "mail");
    EXPECT_EQ(broken.status(COURIER_BIN, "C list.txt"), 1);
    EXPECT_NE(broken.err.find("cannot read the message folder"), std::string::npos) << broken.err;
    EXPECT_FALSE(broken.t.exists("F.ZIP"));
}

// A run cut short between the destinations of one file: the next run sends
// to the destinations that have no file-attach message waiting, and packs a
// notification it left unpacked for a FidoNet system.
TEST(Courier, FinishesWhatARunCutShortBegan) {
    Site s;
    s.t.mkdir("files");
    s.t.write("files/A.ZIP", "a");
    node_record fido;
    fido.tove_address = "FIDO9";
    fido.echo_net = 300;
    fido.echo_node = 9;
    fido.non_tove = 1;
    s.t.write("nodelist.dat", image(fido));
    std::string list = (s.t / "files/A.ZIP") + " TOVE2 FIDO9 TOVE3";
    s.t.write("list.txt", list);
    hdr attach;
    attach.subject = s.t / "files/A.ZIP";
    attach.from_name = "COURIER";
    attach.dest_addr = "TOVE2";
    attach.attr = 0x0008;
    s.msg(1, attach);
    hdr note;
    note.subject = "A.ZIP";
    note.from_name = "Courier v5.00";
    note.dest_addr = "FIDO9";
    s.msg(2, note, "Please check\r\n");
    s.run(COURIER_BIN, "X list.txt");
    EXPECT_EQ(s.out, std::string(kBannerCourier) + "Sent A.ZIP to FIDO9\nSent A.ZIP to TOVE3\n");
    EXPECT_NE(s.err.find("notification " + upper(s.t / "mail") + "\\2.HTM was left unpacked by a run cut short"),
              std::string::npos)
        << s.err;
    // 2 became the packet's carrier and is FIDO9's notification, written
    // once; FIDO9's attach is 3; TOVE3 got 4 and 5.
    EXPECT_EQ(s.read(2).attr, 0x0009);
    std::string pkt = s.t.read("mail/012c0009.PKT");
    std::size_t first = pkt.find("Please check");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(pkt.find("Please check", first + 1), std::string::npos);
    EXPECT_EQ(s.read(3).dest_addr, "FIDO9");
    EXPECT_EQ(s.read(3).from_name, "COURIER");
    EXPECT_EQ(s.mail_files(), (std::vector<std::string>{"012c0009.PKT", "1.HTM", "2.HTM", "3.HTM", "4.HTM", "5.HTM"}));
    EXPECT_TRUE(s.t.exists("A.ZIP"));  // the marker: every destination has it
    // Now every destination's attach waits: already sent.
    s.run(COURIER_BIN, "X list.txt");
    EXPECT_EQ(s.out, std::string(kBannerCourier) + "A.ZIP already sent.\n");
}

TEST(Courier, CrashmailTossesItsPacket) {
    if (std::system("command -v crashmail > /dev/null 2>&1") != 0) GTEST_SKIP() << "no crashmail";
    Site s;
    s.t.mkdir("files");
    s.t.write("files/A.ZIP", "a");
    node_record fido;
    fido.tove_address = "FIDO9";
    fido.echo_net = 300;
    fido.echo_node = 9;
    fido.non_tove = 1;
    s.t.write("nodelist.dat", image(fido));
    header_record origin;
    origin.net = 250;
    origin.node = 17;
    s.t.write("header", image(origin));
    s.t.write("list.txt", (s.t / "files/A.ZIP") + " FIDO9");
    s.run(COURIER_BIN, "C list.txt");
    TempDir cm;
    for (const char* d : {"inb", "outb", "tmp", "pkt", "netmail", "bad"}) cm.mkdir(d);
    cm.write("inb/012c0009.pkt", s.t.read("mail/012c0009.PKT"));
    std::string p = cm.path();
    cm.write("cm.prefs", "SYSOP \"Test\"\nLOGFILE \"" + p + "/log\"\nDUPEFILE \"" + p +
                             "/dupes\" 200\nDUPEMODE IGNORE\nINBOUND \"" + p + "/inb\"\nOUTBOUND \"" + p +
                             "/outb\"\nTEMPDIR \"" + p + "/tmp\"\nCREATEPKTDIR \"" + p +
                             "/tmp\"\nPACKETDIR \"" + p + "/pkt\"\nDEFAULTZONE 2\nAKA 2:300/9.0\n"
                             "NETMAIL \"NETMAIL\" 2:300/9.0 MSG \"" + p + "/netmail\"\n"
                             "AREA \"BAD\" 2:300/9.0 MSG \"" + p + "/bad\"\n");
    ASSERT_EQ(std::system(("crashmail SETTINGS '" + p + "/cm.prefs' TOSS > /dev/null 2>&1").c_str()), 0);
    std::vector<std::string> msgs;
    for (auto& n : cm.list("netmail"))
        if (n.find(".msg") != std::string::npos) msgs.push_back(n);
    ASSERT_EQ(msgs.size(), 1u);
    std::string m = cm.read("netmail/" + msgs[0]);
    EXPECT_EQ(std::string(m.c_str()), "Courier v5.00");
    EXPECT_EQ(std::string(m.c_str() + 36), "Sysop");
    EXPECT_EQ(std::string(m.c_str() + 72), "A.ZIP");
    EXPECT_NE(m.find("Please check your inbound file area"), std::string::npos);
}

const char* kBannerStasher = "STASHER: TOVE LEAVE Utility; Version 1.00\nCopyright (C) 2026 The TARN Developers\n";

TEST(Stasher, HoldsAndRestores) {
    Site s;
    auto to = [](const char* name, const char* addr) {
        hdr h;
        h.to_name = name;
        h.dest_addr = addr;
        return h;
    };
    s.msg(1, to("Ann", "123"));
    s.msg(2, to("Bob", "456"));
    s.msg(3, to("Cy", "789"));
    s.msg(4, to("Me", "own1"));
    s.msg(5, to("Dee", "1299"));
    s.msg(6, to("Old", "999"), "", ".###");  // held by an earlier run
    s.t.write("stasher.ctl", "NORTH 12\r\nNORTHERN 456\r\nSOUTH 789\r\n");
    s.run(STASHER_BIN, "nor");
    EXPECT_EQ(s.out, std::string(kBannerStasher) + "Packing Ann, 123\nPacking Bob, 456\nLeaving Cy, 789\n"
                                                   "Packing Dee, 1299\nLeaving Old, 999\n");
    EXPECT_EQ(s.mail_files(), (std::vector<std::string>{"1.HTM", "2.HTM", "3.###", "4.HTM", "5.HTM", "6.###"}));
    // The same key again gives the same store.
    s.run(STASHER_BIN, "NOR");
    EXPECT_EQ(s.mail_files(), (std::vector<std::string>{"1.HTM", "2.HTM", "3.###", "4.HTM", "5.HTM", "6.###"}));
    // /r brings everything back, silently.
    s.run(STASHER_BIN, "/r");
    EXPECT_EQ(s.out, "");
    EXPECT_EQ(s.mail_files().size(), 6u);
    EXPECT_TRUE(s.t.exists("mail/6.HTM"));

    // A held message whose number was given out again stays held, and says so.
    s.msg(7, to("Held", "1"), "held", ".###");
    s.msg(7, to("New", "2"), "new");
    s.run(STASHER_BIN, "/R");
    EXPECT_EQ(s.t.read("mail/7.HTM").substr(156), "new");
    EXPECT_TRUE(s.t.exists("mail/7.###"));
    EXPECT_NE(s.err.find("7.### stays held"), std::string::npos);
}

TEST(Stasher, Refusals) {
    Site s;
    s.run(STASHER_BIN, "");
    EXPECT_EQ(s.out, "");
    EXPECT_EQ(s.err, "usage: stasher <group key> | /R   (stasher --help tells more)\n");
    hdr h;
    h.dest_addr = "1";
    s.msg(1, h);
    s.run(STASHER_BIN, "key");
    EXPECT_EQ(s.err, "stasher: cannot read stasher.ctl; nothing held\n");
    EXPECT_EQ(s.mail_files(), std::vector<std::string>{"1.HTM"});
}

const char* kBannerRoz = "Rozaduru: Matrix Mail Re-Mapper Rev 1.00\nCopyright (C) 2026 The TARN Developers\n";

TEST(Rozaduru, RemapsBothWaysOnce) {
    Site s;
    auto m = [](const char* to, const char* from, const char* dest, const char* orig, uint16_t attr = 0) {
        hdr h;
        h.to_name = to;
        h.from_name = from;
        h.dest_addr = dest;
        h.orig_addr = orig;
        h.attr = attr;
        return h;
    };
    s.msg(1, m("john smith", "x", "OWN1", "R1"), "text");
    s.msg(2, m("JOHN SMITH", "x", "OWN1", "R1", 0x0008));  // attached file: left alone
    s.msg(4, m("Ann", "John Smith", "REMOTE", "ELSEWHERE"));
    s.msg(5, m("Ann", "John Smith", "OWN1", "ELSEWHERE"));  // to this system: origin kept
    s.msg(6, m("Sue", "x", "OWN1", "R1"));
    s.t.write("rozaduru.ctl",
              "  john   smith,123 456 ;home\r\n"
              "; a comment line\r\n\r\n"
              "sue,OLD\r\nsue,NEWSYS\r\n"
              "no comma here\r\n");
    for (int i = 0; i < 80; ++i) s.t.write("extra", "");
    s.run(ROZADURU_BIN, "");
    EXPECT_EQ(s.out, std::string(kBannerRoz) + "Remapping Scan.\n\n" +
                         "Remapping Msg #1 TO JOHN SMITH on 123 456\n"
                         "Remapping Msg #6 TO SUE on NEWSYS\n"
                         "Remapping outbound Msg #4 from JOHN SMITH\n");
    EXPECT_EQ(s.read(1).dest_addr, "123 456");
    EXPECT_EQ(s.t.read("mail/1.HTM").substr(156), "text");
    EXPECT_EQ(s.read(2).dest_addr, "OWN1");
    EXPECT_EQ(s.read(4).orig_addr, "OWN1");
    EXPECT_EQ(s.read(5).orig_addr, "ELSEWHERE");
    EXPECT_EQ(s.read(6).dest_addr, "NEWSYS");
    s.run(ROZADURU_BIN, "");
    EXPECT_EQ(s.out, std::string(kBannerRoz) + "Remapping Scan.\n\n");
}

TEST(Rozaduru, LimitsAndManyEntries) {
    Site s;
    hdr h;
    h.to_name = "USER";
    h.dest_addr = "OWN1";
    s.msg(1, h);
    s.t.write("rozaduru.ctl", "ABCDEFGHIJKLMNOPQRSTUVWXYZ,1\r\nuser,2\r\n");
    s.run(ROZADURU_BIN, "");
    EXPECT_EQ(s.out, std::string(kBannerRoz) + "Error, Name (ABCDEFGHIJKLMNOPQRSTUVWXYZ) to long.\n");
    EXPECT_EQ(s.read(1).dest_addr, "OWN1");
    s.t.write("rozaduru.ctl", "user,123456789012345\r\n");
    s.run(ROZADURU_BIN, "");
    EXPECT_EQ(s.out, std::string(kBannerRoz) + "Error, Address (123456789012345) to long.\n");
    // More than 76 entries: the last one for USER still counts.
    std::string ctl;
    for (int i = 0; i < 100; ++i) ctl += "u" + std::to_string(i) + ",a\r\n";
    ctl += "user,LAST\r\n";
    s.t.write("rozaduru.ctl", ctl);
    s.run(ROZADURU_BIN, "");
    EXPECT_EQ(s.read(1).dest_addr, "LAST");
    // No control file: the banner alone.
    std::remove((s.t / "rozaduru.ctl").c_str());
    s.run(ROZADURU_BIN, "");
    EXPECT_EQ(s.out, kBannerRoz);
}

const char* kBannerQuern = "QUERN: Tarn Batch File Requester; v1.00\nCopyright (C) 2026 The TARN Developers\n";

TEST(Quern, RequestsAndTheirMessage) {
    Site s;
    s.run(QUERN_BIN, "-fr -c 1/2 ABC123 A.ZIP");
    std::string dir = upper(s.t / "mail") + "\\";  // email_path as configured
    EXPECT_EQ(s.out, std::string(kBannerQuern) + "Requesting ' A.ZIP ' From ABC123\n\n" +
                         "Using filename ' 00010002.REQ '\n\n" + "Creating ' " + dir + "1.HTM '\n\n");
    hdr h = s.read(1);
    EXPECT_EQ(h.to_name, "Sysop");
    EXPECT_EQ(h.from_name, "QUERN v1.00");
    EXPECT_EQ(h.subject, dir + "00010002.REQ");
    EXPECT_EQ(h.quality, 4);
    EXPECT_EQ(h.orig_addr, "OWN1");
    EXPECT_EQ(h.dest_addr, "ABC123");
    EXPECT_EQ(h.date, "12/22/126  14:30:05");
    EXPECT_EQ(h.attr, 0x001B);
    EXPECT_EQ(s.t.read("mail/1.HTM").size(), 156u);
    s.run(QUERN_BIN, "-FR /N 1/2 ABC123 B.ZIP");
    EXPECT_EQ(s.out, std::string(kBannerQuern) + "Requesting ' B.ZIP ' From ABC123\n\n" +
                         "Using filename ' 00010002.REQ '\n\n" +
                         "Existing File Request to that system, adding to it.\n\n");
    EXPECT_EQ(s.t.read("mail/00010002.REQ"), "A.ZIP\r\nB.ZIP");
    EXPECT_EQ(s.mail_files(), (std::vector<std::string>{"00010002.REQ", "1.HTM"}));
    s.run(QUERN_BIN, "-FR -n 1/10 X NODELIST");
    EXPECT_EQ(s.read(2).attr, 0x0019);
    EXPECT_TRUE(s.t.exists("mail/0001000A.REQ"));
}

// A message folder that cannot be read is told, never taken as empty.
TEST(MailUtilities, UnreadableMessageFolderIsTold) {
    struct Case {
        const char* bin;
        const char* args;
    } cases[] = {{STASHER_BIN, "A"}, {STASHER_BIN, "/R"}, {ROZADURU_BIN, ""}};
    for (const Case& c : cases) {
        Site s;
        s.t.write("stasher.ctl", "A OTHER\r\n");
        s.t.write("rozaduru.ctl", "user,NEW\r\n");
        std::filesystem::remove_all(s.t / "mail");
        EXPECT_EQ(s.status(c.bin, c.args), 1) << c.bin;
        EXPECT_NE(s.err.find("cannot read the message folder"), std::string::npos) << c.bin << ": " << s.err;
    }
}

// Temporaries of the store's files that dead runs left are removed and told;
// others stay.
TEST(MailUtilities, DeadRunsTemporariesAreSwept) {
    Site s;
    for (const char* n : {".5.HTM.999999999.abcdef", ".00640005.PKT.999999999.abcdef",
                          ".README.TXT.999999999.abcdef", ".6.HTM.1.abcdef"})
        s.t.write(std::string("mail/") + n, "half");
    EXPECT_EQ(s.status(STASHER_BIN, "/R"), 0);
    EXPECT_NE(s.err.find(".5.HTM.999999999.abcdef, left by a run cut short"), std::string::npos) << s.err;
    EXPECT_NE(s.err.find(".00640005.PKT.999999999.abcdef, left by a run cut short"), std::string::npos) << s.err;
    EXPECT_EQ(s.mail_files(), (std::vector<std::string>{".6.HTM.1.abcdef", ".README.TXT.999999999.abcdef"}));
}

// A request file a run cut short left without its carrier gets one.
TEST(Quern, RequestFileWithoutItsCarrierGetsOne) {
    Site s;
    s.t.write("mail/00010002.REQ", "A.ZIP");
    s.run(QUERN_BIN, "-FR -c 1/2 ABC123 B.ZIP");
    std::string dir = upper(s.t / "mail") + "\\";
    EXPECT_EQ(s.t.read("mail/00010002.REQ"), "A.ZIP\r\nB.ZIP");
    EXPECT_NE(s.err.find("had no message to carry it"), std::string::npos) << s.err;
    EXPECT_EQ(s.mail_files(), (std::vector<std::string>{"00010002.REQ", "1.HTM"}));
    EXPECT_EQ(s.read(1).subject, dir + "00010002.REQ");
    EXPECT_EQ(s.read(1).attr, 0x001B);
    // With its carrier there, nothing more is written.
    s.run(QUERN_BIN, "-FR -c 1/2 ABC123 C.ZIP");
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.mail_files(), (std::vector<std::string>{"00010002.REQ", "1.HTM"}));
}

TEST(Quern, Refusals) {
    Site s;
    for (const char* args : {"-F -c 1/2 A B", "x"}) {
        s.run(QUERN_BIN, args);
        EXPECT_EQ(s.out, "") << args;
        EXPECT_EQ(s.err, "") << args;
    }
    for (const char* args : {"", "-FR -c 1/2 A", "-FR -c 12 ABC FILE"}) {
        s.run(QUERN_BIN, args);
        EXPECT_EQ(s.out, "") << args;
        EXPECT_EQ(s.err, "usage: quern -FR <mode> <net/node> <TOVE address> <file name>   (quern --help tells more)\n") << args;
    }
    EXPECT_TRUE(s.mail_files().empty());
    // No message folder: no request file is left without its message.
    std::filesystem::remove_all(s.t / "mail");
    EXPECT_EQ(s.status(QUERN_BIN, "-FR -c 1/2 A F"), 1);
    EXPECT_NE(s.err.find("quern: cannot write the request file " + upper(s.t / "mail") + "\\00010002.REQ in " +
                         upper(s.t / "mail") + "\\ (" + (s.t / "MAIL/") + ")"),
              std::string::npos)
        << s.err;
}

// Every file under a folder with its bytes.
std::map<std::string, std::string> snapshot(const TempDir& t) {
    std::map<std::string, std::string> all;
    for (auto& e : std::filesystem::recursive_directory_iterator(t.path())) {
        std::string rel = e.path().string().substr(t.path().size() + 1);
        all[rel] = e.is_directory() ? "<folder>" : t.read(rel);
    }
    return all;
}

hdr to_user(const char* dest, const char* subject = "") {
    hdr h;
    h.to_name = "USER";
    h.dest_addr = dest;
    h.subject = subject;
    return h;
}

// A call of each utility that writes mail when its configuration is sound.
struct Call {
    const char* bin;
    const char* args;
};
const Call kCalls[] = {
    {COURIER_BIN, "C list.txt"},
    {QUERN_BIN, "-FR -c 1/2 ABC A.ZIP"},
    {ROZADURU_BIN, ""},
    {STASHER_BIN, "KEY"},
};

void give_work(Site& s) {
    s.t.mkdir("files");
    s.t.write("files/A.ZIP", "a");
    s.t.write("list.txt", (s.t / "files/A.ZIP") + " ABC");
    s.t.write("rozaduru.ctl", "user,NEW\r\n");
    s.t.write("stasher.ctl", "KEY 1\r\n");
    s.msg(1, to_user("OLD"));
    s.msg(2, to_user("9"), "", ".###");
}

TEST(MailUtilities, NoConfigurationNoMail) {
    struct Case {
        const char* what;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", "no such file"},
        {"folder", "access denied"},
        {"unreadable", "access denied"},
        {"short", "holds 60 bytes"},
    };
    for (const Case& c : cases) {
        for (const Call& call : kCalls) {
            Site s;
            give_work(s);
            std::string cfg = s.t.read("tarn.cfg"), wrap;
            std::string what = c.what;
            if (what == "missing") std::remove((s.t / "tarn.cfg").c_str());
            if (what == "folder") {
                std::remove((s.t / "tarn.cfg").c_str());
                s.t.mkdir("tarn.cfg");
            }
            if (what == "short") s.t.write("tarn.cfg", cfg.substr(0, 60));
            if (what == "unreadable") {
                // Another user's private file: as root the program runs as
                // nobody, in folders it could write into.
                ::chmod((s.t / "tarn.cfg").c_str(), 0600);
                if (::geteuid() == 0) {
                    if (std::system("command -v setpriv > /dev/null 2>&1") != 0) continue;
                    for (const char* d : {"", "/mail", "/files"}) ::chmod((s.t.path() + d).c_str(), 0777);
                    wrap = "setpriv --reuid=65534 --regid=65534 --clear-groups";
                } else {
                    ::chmod((s.t / "tarn.cfg").c_str(), 0);
                }
            }
            auto before = snapshot(s.t);
            EXPECT_NE(s.status(call.bin, call.args, wrap), 0) << c.what << " " << call.bin;
            EXPECT_NE(s.err.find("cannot read tarn.cfg: "), std::string::npos) << s.err;
            EXPECT_NE(s.err.find(c.reason), std::string::npos) << s.err;
            EXPECT_EQ(snapshot(s.t), before) << c.what << " " << call.bin;
            EXPECT_EQ(s.out.find("Sent"), std::string::npos) << s.out;
        }
    }
}

TEST(MailUtilities, ConfigurationOneByteShortOfWhatIsRead) {
    // quern, stasher and rozaduru read the own address and the message
    // folder (85 bytes), courier also the message quality (428).
    const std::size_t needs[] = {428, 85, 85, 85};
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t size : {needs[i] - 1, needs[i]}) {
            Site s;
            give_work(s);
            s.t.write("tarn.cfg", s.t.read("tarn.cfg").substr(0, size));
            int rc = s.status(kCalls[i].bin, kCalls[i].args);
            if (size < needs[i]) {
                EXPECT_EQ(rc, 1) << kCalls[i].bin;
                EXPECT_NE(s.err.find("holds " + std::to_string(size) + " bytes, fewer than the " +
                                     std::to_string(needs[i])),
                          std::string::npos)
                    << s.err;
            } else {
                EXPECT_EQ(rc, 0) << kCalls[i].bin << ": " << s.err;
                EXPECT_EQ(s.err, "") << kCalls[i].bin;
            }
        }
    }
}

// A site whose message folder's configured path has exactly `length`
// characters (with its final separator).
void deep_mail(Site& s, std::size_t length) {
    std::size_t room = length - (s.t.path().size() + 1 + 5 + 1);
    std::string deep = "mail/" + std::string(room, 'm');
    s.t.mkdir(deep);
    config c = config::decode(reinterpret_cast<const uint8_t*>(s.t.read("tarn.cfg").data()), 1992);
    c.email_path = (s.t / deep) + "/";
    ASSERT_EQ(c.email_path.size(), length);
    s.t.write("tarn.cfg", image(c));
}

TEST(MailUtilities, PathsAndAddressesAreNeverCut) {
    // A request path that fills the subject exactly is written whole; one
    // character more is refused, and nothing is written.
    for (std::size_t folder : {37u, 38u}) {
        Site s;
        deep_mail(s, folder);
        auto before = snapshot(s.t);
        int rc = s.status(QUERN_BIN, "-FR -c 1/2 ABC A.ZIP");
        std::string dir = s.t.list("mail")[0];
        if (folder == 37) {
            EXPECT_EQ(rc, 0) << s.err;
            hdr h = header_of(s.t.read("mail/" + dir + "/1.HTM"));
            EXPECT_EQ(h.subject.size(), 49u);
            EXPECT_EQ(h.subject, (s.t / "mail/") + dir + "/00010002.REQ");
        } else {
            EXPECT_EQ(rc, 1);
            EXPECT_NE(s.err.find("the request file path " + (s.t / "mail/") + dir +
                                 "/00010002.REQ has 50 characters, more than the 49 a subject holds"),
                      std::string::npos)
                << s.err;
            EXPECT_EQ(snapshot(s.t), before);
        }
    }
    // courier: a file whose full path fills the subject, and one whose path
    // is a character longer (refused, its marker left alone).
    {
        Site s;
        std::string files = "f/" + std::string(49 - (s.t.path().size() + 1 + 2 + 1 + 5), 'f');
        s.t.mkdir(files);
        s.t.write(files + "/A.ZIP", "a");
        s.t.write(files + "/AB.ZIP", "b");
        s.t.write("list.txt", (s.t / files) + "/*.ZIP ABC");
        EXPECT_EQ(s.status(COURIER_BIN, "C list.txt"), 1);
        EXPECT_EQ(s.out, std::string(kBannerCourier) + "Sent A.ZIP to ABC\n");
        EXPECT_EQ(s.err, "courier: AB.ZIP not sent: its path " + (s.t / files) +
                             "/AB.ZIP has 50 characters, more than the 49 a subject holds; the marker "
                             "is left as it was\n");
        EXPECT_EQ(s.read(1).subject, (s.t / files) + "/A.ZIP");
        EXPECT_EQ(s.mail_files(), (std::vector<std::string>{"1.HTM", "2.HTM"}));
        EXPECT_TRUE(s.t.exists("A.ZIP"));
        EXPECT_FALSE(s.t.exists("AB.ZIP"));
    }
    // courier: the packet for a non-TOVE system fills the carrier's subject,
    // or would need one character more (nothing sent to it).
    for (std::size_t folder : {37u, 38u}) {
        Site s;
        deep_mail(s, folder);
        node_record fido;
        fido.tove_address = "FIDO9";
        fido.echo_net = 300;
        fido.echo_node = 9;
        fido.non_tove = 1;
        s.t.write("nodelist.dat", image(fido));
        s.t.write("files/A.ZIP", "a");
        s.t.write("list.txt", (s.t / "files/A.ZIP") + " FIDO9");
        std::string dir = s.t.list("mail")[0];
        int rc = s.status(COURIER_BIN, "C list.txt");
        if (folder == 37) {
            EXPECT_EQ(rc, 0) << s.err;
            EXPECT_EQ(s.t.list("mail/" + dir), (std::vector<std::string>{"012c0009.PKT", "1.HTM", "2.HTM"}));
            EXPECT_EQ(header_of(s.t.read("mail/" + dir + "/2.HTM")).subject.size(), 49u);
        } else {
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(s.err, "courier: the packet path " + (s.t / "mail/") + dir +
                                 "/012c0009.PKT for FIDO9 has 50 characters, more than the 49 a subject "
                                 "holds (shorten email path in tarn.ini); nothing sent\n");
            EXPECT_TRUE(s.t.list("mail/" + dir).empty());
            EXPECT_FALSE(s.t.exists("A.ZIP"));
        }
    }
    // Addresses of 14 characters are kept whole; 15 are refused before
    // anything is written.
    for (std::size_t length : {14u, 15u}) {
        std::string address(length, 'A');
        for (const char* bin : {COURIER_BIN, QUERN_BIN}) {
            Site s;
            give_work(s);
            s.t.write("list.txt", (s.t / "files/A.ZIP") + " OK " + address);
            auto before = snapshot(s.t);
            int rc = s.status(bin, bin == std::string(COURIER_BIN) ? "C list.txt"
                                                                   : "-FR -c 1/2 " + address + " A.ZIP");
            if (length == 14) {
                EXPECT_EQ(rc, 0) << bin << ": " << s.err;
                // After 1.HTM: quern's message 2, courier's 2 and 3 to OK, 4 and 5.
                EXPECT_EQ(s.read(bin == std::string(QUERN_BIN) ? 2 : 4).dest_addr, address) << bin;
            } else {
                EXPECT_EQ(rc, 1) << bin;
                EXPECT_NE(s.err.find("the address " + address + " "), std::string::npos) << s.err;
                EXPECT_NE(s.err.find("has 15 characters, more than the 14 of a TOVE address"),
                          std::string::npos)
                    << s.err;
                EXPECT_EQ(snapshot(s.t), before) << bin;
            }
        }
    }
}

TEST(Courier, TellsTheLongNamesAPatternSkips) {
    Site s;
    s.t.mkdir("files");
    s.t.write("files/Annual Report.zip", "r");
    s.t.write("files/notes.old.zip", "n");
    s.t.write("files/readme.txt.gz", "t");  // the pattern does not name it
    s.t.write("list.txt", (s.t / "files/*.ZIP") + " ABC");
    // Only long names: the pattern sees nothing, and says which it passed by.
    EXPECT_EQ(s.status(COURIER_BIN, "C list.txt"), 0);
    EXPECT_EQ(s.out, std::string(kBannerCourier) + "File " + (s.t / "files/*.ZIP") + " doesn't exist.\n");
    const std::string skipped = "courier: skipped " + (s.t / "files/") +
                                "Annual Report.zip: not a DOS 8.3 name, so the pattern does not take it\n"
                                "courier: skipped " + (s.t / "files/") +
                                "notes.old.zip: not a DOS 8.3 name, so the pattern does not take it\n";
    EXPECT_EQ(s.err, skipped);
    // Beside a short name.
    s.t.write("files/A.ZIP", "a");
    EXPECT_EQ(s.status(COURIER_BIN, "C list.txt"), 0);
    EXPECT_EQ(s.out, std::string(kBannerCourier) + "Sent A.ZIP to ABC\n");
    EXPECT_EQ(s.err, skipped);
    // A name given without wildcards is looked up as it stands.
    s.t.write("one.lst", (s.t / "files/notes.old.zip") + " ABC");
    EXPECT_EQ(s.status(COURIER_BIN, "C one.lst"), 0);
    EXPECT_EQ(s.out, std::string(kBannerCourier) + "Sent notes.old.zip to ABC\n");
    EXPECT_EQ(s.err, "");
}

TEST(MailUtilities, NoNumberAbove99999999) {
    // quern and courier create nothing; the stored messages stay as they are.
    for (const Call& call : {kCalls[0], kCalls[1]}) {
        Site s;
        give_work(s);
        s.msg(99999999, to_user("X"));
        auto before = snapshot(s.t);
        EXPECT_EQ(s.status(call.bin, call.args), 1) << call.bin;
        EXPECT_NE(s.err.find("no message number is left: the store holds 99999999"), std::string::npos)
            << call.bin << ": " << s.err;
        auto after = snapshot(s.t);
        after.erase("A.ZIP");  // courier's marker would say it was sent
        EXPECT_EQ(after, before) << call.bin;
        EXPECT_FALSE(s.t.exists("A.ZIP")) << "marker stamped though nothing was sent";
    }
    // Courier needs two numbers: with only 99999999 left nothing is sent.
    Site s;
    give_work(s);
    s.msg(99999998, to_user("X"));
    auto before = snapshot(s.t);
    EXPECT_EQ(s.status(COURIER_BIN, "C list.txt"), 1);
    EXPECT_NE(s.err.find("no message number is left"), std::string::npos) << s.err;
    EXPECT_EQ(snapshot(s.t), before);
}

TEST(MailUtilities, WalksVisitTheListedMessagesInNumberOrder) {
    // Numbers far apart: a walk testing every number up to the highest would
    // run for many minutes here.
    Site s;
    for (int n : {99999999, 10, 7, 1}) s.msg(n, to_user("OLD"));
    s.t.write("rozaduru.ctl", "user,NEW\r\n");
    s.run(ROZADURU_BIN, "");
    EXPECT_EQ(s.out, std::string(kBannerRoz) + "Remapping Scan.\n\n" +
                         "Remapping Msg #1 TO USER on NEW\nRemapping Msg #7 TO USER on NEW\n"
                         "Remapping Msg #10 TO USER on NEW\nRemapping Msg #99999999 TO USER on NEW\n");
    EXPECT_EQ(s.read(99999999).dest_addr, "NEW");

    // courier's waiting subjects come from the same listing.
    Site c;
    c.t.mkdir("files");
    c.t.write("files/A.ZIP", "a");
    c.t.write("files/B.ZIP", "b");
    c.t.write("list.txt", (c.t / "files/*.ZIP") + " ABC");
    c.msg(3, to_user("ABC", "B.ZIP"));
    c.msg(99999990, to_user("ABC", "C:\\FILES\\A.ZIP"));
    c.run(COURIER_BIN, "C list.txt");
    EXPECT_EQ(c.out, std::string(kBannerCourier) + "A.ZIP already sent.\nB.ZIP already sent.\n");
}

TEST(MailUtilities, OnlyCanonicalNamesAreMessages) {
    // Leading zeros, trailing letters, no number at all, and number 0 are
    // no messages of the store; 5.htm is message 5 in another spelling.
    const std::vector<std::string> strangers = {"007.HTM", "1A.HTM", "README.HTM", "0.HTM", "007.###", "1A.###"};
    auto site = [&](Site& s) {
        for (const std::string& name : strangers) s.t.write("mail/" + name, image(to_user("OLD", "A.ZIP")));
        s.t.write("mail/5.htm", image(to_user("OLD")));
    };
    auto untouched = [&](Site& s) {
        for (const std::string& name : strangers)
            EXPECT_EQ(s.t.read("mail/" + name), image(to_user("OLD", "A.ZIP"))) << name;
    };
    {
        Site s;
        site(s);
        s.t.write("rozaduru.ctl", "user,NEW\r\n");
        s.run(ROZADURU_BIN, "");
        EXPECT_EQ(s.out, std::string(kBannerRoz) + "Remapping Scan.\n\nRemapping Msg #5 TO USER on NEW\n");
        untouched(s);
    }
    {
        Site s;
        site(s);
        s.t.write("stasher.ctl", "KEY 1\r\n");
        s.run(STASHER_BIN, "KEY");
        EXPECT_EQ(s.out, std::string(kBannerStasher) + "Leaving USER, OLD\n");
        EXPECT_TRUE(s.t.exists("mail/5.###"));
        s.run(STASHER_BIN, "/R");
        EXPECT_TRUE(s.t.exists("mail/5.HTM"));
        untouched(s);
        EXPECT_FALSE(s.t.exists("mail/7.HTM"));
        EXPECT_FALSE(s.t.exists("mail/1.HTM"));
    }
    {
        // The strangers' subjects do not hold the file back; numbering
        // goes on from 5.
        Site s;
        site(s);
        give_work(s);
        std::remove((s.t / "mail/1.HTM").c_str());
        std::remove((s.t / "mail/2.###").c_str());
        s.run(COURIER_BIN, "C list.txt");
        EXPECT_EQ(s.out, std::string(kBannerCourier) + "Sent A.ZIP to ABC\n");
        EXPECT_EQ(s.read(6).subject, s.t / "files/A.ZIP");
        EXPECT_EQ(s.read(7).subject, "A.ZIP");
        s.run(QUERN_BIN, "-FR -c 1/2 ABC A.ZIP");
        EXPECT_EQ(s.read(8).from_name, "QUERN v1.00");
        untouched(s);
    }
}

TEST(Quern, FullDiskLeavesTheRequestFileWhole) {
    if (std::system("command -v prlimit > /dev/null 2>&1") != 0) GTEST_SKIP() << "no prlimit";
    Site s;
    // Three bytes short of the 512-byte file size limit: the line end and
    // the name cannot both go in.
    std::string old(509, 'A');
    s.t.write("mail/00010002.REQ", old);
    EXPECT_EQ(s.status(QUERN_BIN, "-FR -c 1/2 ABC B.ZIP", "trap '' XFSZ; prlimit --fsize=512"), 1);
    EXPECT_NE(s.err.find("cannot add B.ZIP to"), std::string::npos) << s.err;
    EXPECT_EQ(s.t.read("mail/00010002.REQ"), old);
    EXPECT_EQ(s.mail_files(), std::vector<std::string>{"00010002.REQ"});
}

TEST(Quern, LongNetAndNodeKeepTheirLow16Bits) {
    Site s;
    // 4294967297 = 2^32 + 1, 65546 = 2^16 + 10.
    s.run(QUERN_BIN, "-FR -c 4294967297/65546 ABC A.ZIP");
    EXPECT_NE(s.out.find("Using filename ' 0001000A.REQ '"), std::string::npos) << s.out;
    EXPECT_EQ(s.t.read("mail/0001000A.REQ"), "A.ZIP");
    EXPECT_EQ(s.err, "");
}

TEST(Stasher, AKeyThatSelectsNothingSaysSo) {
    Site s;
    s.msg(1, to_user("123"));
    s.msg(2, to_user("OWN1"));
    s.t.write("stasher.ctl", "NORTH 123\r\n");
    s.run(STASHER_BIN, "sou");
    EXPECT_EQ(s.err, "stasher: the key sou matches no entry of stasher.ctl; only mail for this system "
                     "stays sendable\n");
    EXPECT_EQ(s.out, std::string(kBannerStasher) + "Leaving USER, 123\n");
    EXPECT_EQ(s.mail_files(), (std::vector<std::string>{"1.###", "2.HTM"}));
}

}  // namespace

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(uint8_t(c)));
    return s;
}
