// bsolink: the packet reader, and the program end to end in a temporary
// installation (system folder, message folder, binkd's outbound and
// inbound), with stops injected into its file operations.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../../tests/support/tempdir.h"
#include "bsolink/bsolink.h"
#include "bsolink/pktread.h"
#include "formats/config.h"
#include "formats/image.h"
#include "formats/packet.h"
#include "formats/records.h"
#include "mailstore/packet.h"
#include "mailstore/store.h"

using namespace tarn;
using tarn::test::TempDir;

namespace {

hdr header_of(const std::string& file) {
    return hdr::decode(reinterpret_cast<const uint8_t*>(file.data()), file.size());
}

node_record node(const char* addr, int zone, int net, int nd, bool fido) {
    node_record r;
    r.name = addr;
    r.tove_address = addr;
    r.echo_zone = int16_t(zone);
    r.echo_net = uint16_t(net);
    r.echo_node = uint16_t(nd);
    r.non_tove = fido ? 1 : 0;
    return r;
}

// A packed message as a far tosser writes it.
struct Packed {
    int orig_net = 250, orig_node = 17, dest_net = 250, dest_node = 1;
    uint16_t attr = 0;
    std::string date = "02 Jan 27  10:00:00", to = "Sysop", from = "Far Sysop", subject = "Hello";
    std::string text = "\x01INTL 2:250/1 2:250/17\rFirst line\rSecond line\r";
};

std::string packet(const std::vector<Packed>& msgs, int dest_zone = 2, bool end = true) {
    fido_pkt h;
    h.orig_node = 17;
    h.dest_node = 1;
    h.orig_net = 250;
    h.dest_net = 250;
    h.orig_zone = 2;
    h.dest_zone = uint16_t(dest_zone);
    std::string s = image(h);
    for (const Packed& m : msgs) {
        pheader p;
        p.orig_net = uint16_t(m.orig_net);
        p.orig_node = uint16_t(m.orig_node);
        p.dest_net = uint16_t(m.dest_net);
        p.dest_node = uint16_t(m.dest_node);
        p.attr = m.attr;
        s += image(p);
        for (const std::string* t : {&m.date, &m.to, &m.from, &m.subject, &m.text}) s += *t + '\0';
    }
    if (end) s += std::string(2, '\0');
    return s;
}

// An installation: this system is 2:250/1 ("OWN1"); 2:250/17 ("FIDO17")
// and 3:100/3 ("FAR3") run FidoNet mailers, 2:250/5 ("TOVE5") a TOVE one.
struct Site {
    TempDir t;
    std::string out, err;
    Site() {
        t.mkdir("mail");
        t.mkdir("inb");
        config c;
        c.address = "OWN1";
        c.email_path = t / "mail/";
        c.msg_quality = 5;
        t.write("tarn.cfg", image(c));
        header_record hr;
        hr.zone = 2;
        hr.net = 250;
        hr.node = 1;
        t.write("header", image(hr));
        t.write("nodelist.dat", image(node("FIDO17", 2, 250, 17, true)) + image(node("TOVE5", 2, 250, 5, false)) +
                                    image(node("FAR3", 3, 100, 3, true)));
        t.write("bsolink.ctl", "; binkd's folders\nOutbound " + (t / "outb") + "\nInbound " + (t / "inb") +
                                   "\nZone 2\n");
    }
    std::string mail() const { return t / "mail/"; }
    // A message for a FidoNet system packed as tovenet packs it.
    void packed_message(int n, const char* to_addr, int net, int nd, const std::string& text, uint16_t attr = 0) {
        hdr h;
        h.to_name = "Far Sysop";
        h.from_name = "Board User";
        h.subject = "Hi";
        h.date = "01-02-127 10:00";
        h.orig_addr = "OWN1";
        h.dest_addr = to_addr;
        h.attr = attr;
        t.write("mail/" + std::to_string(n) + ".HTM", image(h) + text);
        store::PacketOptions opt;
        opt.header_path = t / "header";
        store::PackResult r = store::fido_net(opt, mail(), n, h, net, nd);
        ASSERT_TRUE(r.kind == store::PackResult::NewPacket || r.kind == store::PackResult::Appended);
    }
    void attach(int n, const char* to_addr, const std::string& file, uint16_t attr) {
        hdr h;
        h.subject = file;
        h.dest_addr = to_addr;
        h.orig_addr = "OWN1";
        h.attr = attr;
        t.write("mail/" + std::to_string(n) + ".HTM", image(h));
    }
    int status(const std::string& args, const std::string& wrap = "") {
        std::string cmd = "cd '" + t.path() + "' && " + wrap + " " BSOLINK_BIN " " + args +
                          " > .out 2> .err < /dev/null";
        int rc = std::system(cmd.c_str());
        out = t.read(".out");
        err = t.read(".err");
        std::remove((t / ".out").c_str());
        std::remove((t / ".err").c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
    }
    std::vector<std::string> messages() {
        std::vector<std::string> v;
        for (auto& n : t.list("mail"))
            if (n.size() > 4 && n.substr(n.size() - 4) == ".HTM") v.push_back(t.read("mail/" + n));
        std::sort(v.begin(), v.end());
        return v;
    }
};

// --- The packet reader -------------------------------------------------------

TEST(PacketReader, ReadsTheTypeTwoVariants) {
    Packed m;
    std::string p2 = packet({m, m});
    bso::InPacket a = bso::read_packet(p2);
    ASSERT_EQ(a.kind, bso::InPacket::Ok) << a.why;
    EXPECT_EQ(a.variant, "2");
    ASSERT_EQ(a.messages.size(), 2u);
    EXPECT_EQ(a.messages[0].from, "Far Sysop");
    EXPECT_EQ(a.messages[0].text, m.text);
    EXPECT_EQ(a.messages[0].dest.zone, 2);
    EXPECT_EQ(a.messages[0].orig.text(), "2:250/17");

    // 2+: capability word 0001 and its swapped copy, zones and points at 46-53.
    std::string pp = p2;
    pp[40] = 0, pp[41] = 1, pp[44] = 1, pp[45] = 0;
    pp[46] = 2, pp[48] = 2, pp[50] = 7;
    pp[34] = pp[36] = 0;
    bso::InPacket b = bso::read_packet(pp);
    ASSERT_EQ(b.kind, bso::InPacket::Ok) << b.why;
    EXPECT_EQ(b.variant, "2+");
    EXPECT_EQ(b.orig.text(), "2:250/17.7");
    EXPECT_EQ(b.dest.zone, 2);

    // 2.2: subversion 2 in the baud field, points in the year and month words.
    std::string p22 = p2;
    p22[16] = 2, p22[17] = 0, p22[6] = 3;
    bso::InPacket c = bso::read_packet(p22);
    ASSERT_EQ(c.kind, bso::InPacket::Ok) << c.why;
    EXPECT_EQ(c.variant, "2.2");
    EXPECT_EQ(c.dest.point, 3);

    // Kludges name zones and points of the message's ends.
    Packed k;
    k.text = "\x01INTL 3:100/3 2:250/17\r\x01TOPT 4\r\x01" "FMPT 9\rtext\r";
    bso::InPacket d = bso::read_packet(packet({k}));
    ASSERT_EQ(d.kind, bso::InPacket::Ok);
    EXPECT_EQ(d.messages[0].dest.text(), "3:250/1.4");
    EXPECT_EQ(d.messages[0].orig.text(), "2:250/17.9");
}

TEST(PacketReader, RefusesDamagedInputWithoutReadingPastIt) {
    Packed m;
    std::string good = packet({m});
    Packed longname;
    longname.to = std::string(40, 'x');
    std::string notype = good;
    notype[58] = 7;
    std::string badtype = good;
    badtype[18] = 1;
    struct Case {
        const char* what;
        std::string data;
        bso::InPacket::Kind kind;
    } cases[] = {
        {"empty", "", bso::InPacket::Damaged},
        {"half a header", good.substr(0, 30), bso::InPacket::Damaged},
        {"header alone", good.substr(0, 58), bso::InPacket::Damaged},
        {"cut in a text", good.substr(0, 80), bso::InPacket::Damaged},
        {"no end marker", good.substr(0, good.size() - 2), bso::InPacket::Damaged},
        {"a name longer than its limit", packet({longname}), bso::InPacket::Damaged},
        {"message of type 7", notype, bso::InPacket::Damaged},
        {"packet of type 1", badtype, bso::InPacket::Damaged},
        {"NUL-less", good.substr(0, 58) + std::string("\x02\x00", 2) + std::string(5000, 'A'),
         bso::InPacket::Damaged},
        {"a ZIP bundle", std::string("PK\x03\x04", 4) + std::string(100, '\0'), bso::InPacket::Bundle},
        {"an ARC bundle", std::string("\x1A\x08", 2) + std::string(100, '\0'), bso::InPacket::Bundle},
    };
    for (const Case& c : cases) {
        bso::InPacket p = bso::read_packet(c.data);
        EXPECT_EQ(p.kind, c.kind) << c.what;
        EXPECT_TRUE(p.messages.empty()) << c.what;
        EXPECT_FALSE(p.why.empty()) << c.what;
    }
}

TEST(Names, FollowTheBinkleyStyleOutbound) {
    EXPECT_EQ(bso::node_stem(250, 17), "00fa0011");
    EXPECT_EQ(bso::zone_folder("/o/outbound", 2, 2), "/o/outbound");
    EXPECT_EQ(bso::zone_folder("/o/outbound", 3, 2), "/o/outbound.003");
    EXPECT_EQ(bso::zone_folder("/o/outbound", 300, 2), "/o/outbound.12c");
    EXPECT_EQ(bso::store_text("a\rb\r\nc\nd"), "a\r\nb\r\ncd");
}

TEST(Control, KeywordsAndRefusals) {
    TempDir t;
    t.write("a.ctl", "outbound /x/out ; comment\n  INBOUND   /x/in\nzone 3\nBusyTimeout 60\n\n;only\n");
    bso::Settings s;
    std::string why;
    ASSERT_TRUE(bso::read_control(t / "a.ctl", s, why)) << why;
    EXPECT_EQ(s.outbound, "/x/out");
    EXPECT_EQ(s.inbound, "/x/in");
    EXPECT_EQ(s.zone, 3);
    EXPECT_EQ(s.busy_timeout, 60);
    t.write("b.ctl", "Zone two\n");
    EXPECT_FALSE(bso::read_control(t / "b.ctl", s, why));
    EXPECT_NE(why.find("line 1"), std::string::npos);
    EXPECT_TRUE(bso::read_control(t / "missing.ctl", s, why));
}

// --- Outbound ------------------------------------------------------------------

TEST(Outbound, HandsPacketsRequestsAndAttachesToBinkd) {
    Site s;
    s.packed_message(1, "FIDO17", 250, 17, "Hello far side\n");
    s.packed_message(2, "FAR3", 100, 3, "Other zone\n", kAttrCrash);
    s.packed_message(3, "TOVE5", 250, 5, "stays: a TOVE system\n");  // its mailer's business
    s.t.write("files/report.txt", "the report");
    s.attach(4, "FIDO17", s.t / "files/report.txt", kAttrFileAttached | kAttrCrash);
    s.t.write("mail/00FA0011.REQ", "NODELIST\r\nFILES");
    s.attach(5, "FIDO17", s.mail() + "00FA0011.REQ", kAttrFileAttached | kAttrFileRequest | kAttrTemporary);
    // A flow line of someone else is kept as it stands.
    s.t.write("outb/00fa0011.flo", "#/somewhere/else.txt");
    ASSERT_EQ(s.status(""), 0) << s.err;

    std::string flo = s.t.read("outb/00fa0011.flo");
    EXPECT_EQ(flo.substr(0, 21), "#/somewhere/else.txt\n");
    ASSERT_EQ(flo[21], '^');
    std::string moved = flo.substr(22, flo.size() - 23);
    EXPECT_EQ(moved.substr(moved.size() - 4), ".pkt");
    std::string pkt = s.t.read(moved.substr(s.t.path().size() + 1));
    EXPECT_EQ(pkt.substr(0, 58).size(), 58u);
    EXPECT_NE(pkt.find("Hello far side"), std::string::npos);
    EXPECT_EQ(s.t.read("outb/00fa0011.clo"), s.t / "files/report.txt" + "\n");
    EXPECT_EQ(s.t.read("outb/00fa0011.req"), "NODELIST\r\nFILES\r\n");
    EXPECT_TRUE(s.t.exists("files/report.txt"));  // an attached file is never moved
    // The other zone, crash: outbound.003.
    std::string clo3 = s.t.read("outb.003/00640003.clo");
    ASSERT_FALSE(clo3.empty());
    EXPECT_EQ(clo3[0], '^');
    // Only the TOVE system's mail stays in the store.
    EXPECT_TRUE(s.t.exists("mail/3.HTM"));
    EXPECT_FALSE(s.t.exists("mail/1.HTM"));
    EXPECT_FALSE(s.t.exists("mail/2.HTM"));
    EXPECT_FALSE(s.t.exists("mail/4.HTM"));
    EXPECT_FALSE(s.t.exists("mail/5.HTM"));
    EXPECT_FALSE(s.t.exists("mail/00FA0011.REQ"));
    EXPECT_FALSE(s.t.exists("mail/00fa0011.PKT"));
    EXPECT_FALSE(s.t.exists("outb/00fa0011.bsy"));

    // A second run finds nothing to do and changes nothing.
    ASSERT_EQ(s.status(""), 0) << s.err;
    EXPECT_EQ(s.t.read("outb/00fa0011.flo"), flo);
}

TEST(Outbound, BusyNodesWaitAndDeadFlagsAreTakenOver) {
    Site s;
    s.packed_message(1, "FIDO17", 250, 17, "text\n");
    s.t.write("outb/00fa0011.bsy", "");
    ASSERT_EQ(s.status(""), 0) << s.err;
    EXPECT_NE(s.out.find("busy"), std::string::npos);
    EXPECT_TRUE(s.t.exists("mail/1.HTM"));
    EXPECT_FALSE(s.t.exists("outb/00fa0011.flo"));

    // Older than the timeout: left by a dead session.
    std::string bsy = s.t / "outb/00fa0011.bsy";
    utimbuf old{std::time(nullptr) - 7200, std::time(nullptr) - 7200};
    ASSERT_EQ(::utime(bsy.c_str(), &old), 0);
    ASSERT_EQ(s.status("--busy-timeout 3600"), 0) << s.err;
    EXPECT_FALSE(s.t.exists("mail/1.HTM"));
    EXPECT_TRUE(s.t.exists("outb/00fa0011.flo"));
    EXPECT_FALSE(s.t.exists("outb/00fa0011.bsy"));
}

TEST(Outbound, AMissingAttachmentStaysAndIsTold) {
    Site s;
    s.attach(1, "FIDO17", s.t / "files/gone.txt", kAttrFileAttached);
    EXPECT_EQ(s.status("out"), 1);
    EXPECT_NE(s.err.find("gone.txt"), std::string::npos);
    EXPECT_TRUE(s.t.exists("mail/1.HTM"));
}

// --- Inbound -------------------------------------------------------------------

TEST(Inbound, WritesTheMessagesForThisSystem) {
    Site s;
    Packed a, b;
    b.subject = "Second";
    b.attr = 0x0002 | 0x0001;  // crash, private
    b.text = "one\r\ntwo\r";
    s.t.write("inb/0000abcd.pkt", packet({a, b}));
    ASSERT_EQ(s.status("in"), 0) << s.err;
    EXPECT_FALSE(s.t.exists("inb/0000abcd.pkt"));
    EXPECT_FALSE(s.t.exists("inb/0000abcd.pkt.bsolink"));
    std::string m1 = s.t.read("mail/1.HTM"), m2 = s.t.read("mail/2.HTM");
    hdr h1 = header_of(m1), h2 = header_of(m2);
    EXPECT_EQ(h1.dest_addr, "OWN1");
    EXPECT_EQ(h1.orig_addr, "FIDO17");  // the nodelist's TOVE address of 250/17
    EXPECT_EQ(h1.from_name, "Far Sysop");
    EXPECT_EQ(h1.to_name, "Sysop");
    EXPECT_EQ(h1.subject, "Hello");
    EXPECT_EQ(h1.date, "02 Jan 27  10:00:00");
    EXPECT_EQ(h1.quality, 5);
    EXPECT_EQ(m1.substr(hdr::size), "\x01INTL 2:250/1 2:250/17\r\nFirst line\r\nSecond line\r\n");
    EXPECT_EQ(h2.subject, "Second");
    EXPECT_EQ(h2.attr, kAttrCrash);
    EXPECT_EQ(m2.substr(hdr::size), "one\r\ntwo\r\n");
}

TEST(Inbound, SetsAsideWhatItCannotTakeAndTellsIt) {
    Site s;
    Packed ours, theirs;
    theirs.dest_node = 99;
    s.t.write("inb/00000001.pkt", packet({ours}).substr(0, 70));              // cut short
    s.t.write("inb/00000002.pkt", packet({ours, theirs}));                    // one for elsewhere
    s.t.write("inb/00000003.pkt", std::string("PK\x03\x04", 4) + "zipped");  // a bundle named .pkt
    s.t.write("inb/0000abcd.su0", "bundle");
    s.t.write("inb/report.txt", "a file binkd received");
    EXPECT_EQ(s.status("in"), 1);
    auto names = s.t.list("inb");
    EXPECT_EQ(names, (std::vector<std::string>{"00000001.pkt.bad", "00000002.pkt.foreign",
                                               "00000003.pkt.bundle", "0000abcd.su0.bundle",
                                               "report.txt"}));
    EXPECT_NE(s.err.find("damaged"), std::string::npos);
    EXPECT_NE(s.err.find("other systems"), std::string::npos);
    // The message for this system in the mixed packet is in the store.
    EXPECT_EQ(s.messages().size(), 1u);
}

TEST(Inbound, AHugeSparsePacketIsSetAsideUnread) {
    Site s;
    std::string p = s.t / "inb/00000009.pkt";
    s.t.write("inb/00000009.pkt", "");
    ASSERT_EQ(::truncate(p.c_str(), off_t(2) << 30), 0);
    EXPECT_EQ(s.status("in"), 1);
    EXPECT_TRUE(s.t.exists("inb/00000009.pkt.big"));
}

TEST(Inbound, TenThousandMessagesOnceEach) {
    Site s;
    std::vector<Packed> many(10000);
    for (std::size_t i = 0; i < many.size(); ++i) many[i].subject = "n" + std::to_string(i);
    s.t.write("inb/00001000.pkt", packet(many));
    ASSERT_EQ(s.status("in"), 0) << s.err;
    EXPECT_EQ(s.messages().size(), 10000u);
    EXPECT_FALSE(s.t.exists("inb/00001000.pkt"));
}

// --- Stops in the middle, and the rerun ---------------------------------------------
//
// The run is killed at its k-th call of a file operation that makes
// something durable or removes it (strace's fault injection), for every k
// until a run goes through; each time a plain rerun must end with every
// message handed over or taken in exactly once.

// Not under the sanitizers: their runtime reads files of its own and its
// leak check cannot run under strace.
bool have_strace() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    return std::system("strace -V > /dev/null 2>&1") == 0;
#endif
}

// The calls a stop is injected at, one kind at a time.
const char* const kStops[] = {"write", "fsync", "syncfs", "rename", "renameat2", "link", "unlink", "unlinkat"};

std::string stop_at(const char* call, int k) {
    return "strace -f -o /dev/null -e trace=" + std::string(call) + " -e inject=" + call +
           ":signal=KILL:when=" + std::to_string(k);
}

TEST(Stops, InboundNeitherLosesNorDoubles) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed, or this is a sanitizer build";
    std::vector<Packed> msgs(6);
    for (std::size_t i = 0; i < msgs.size(); ++i) msgs[i].subject = "s" + std::to_string(i);
    msgs[3] = msgs[2];  // two alike are two messages
    std::vector<std::string> want;
    {
        Site ref;
        ref.t.write("inb/00000042.pkt", packet(msgs));
        ASSERT_EQ(ref.status("in"), 0) << ref.err;
        want = ref.messages();
        ASSERT_EQ(want.size(), msgs.size());
    }
    for (const char* call : kStops)
    for (int k = 1; k < 400; ++k) {
        Site s;
        s.t.write("inb/00000042.pkt", packet(msgs));
        int rc = s.status("in", stop_at(call, k));
        bool went_through = rc == 0;
        ASSERT_EQ(s.status("in"), 0) << call << " stop " << k << ": " << s.err;
        EXPECT_EQ(s.messages(), want) << call << " stop " << k;
        EXPECT_EQ(s.t.list("inb"), std::vector<std::string>{}) << call << " stop " << k;
        if (went_through) {
            std::printf("%s: went through at stop %d\n", call, k);
            break;
        }
    }
}

TEST(Stops, OutboundNeitherLosesNorDoubles) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed, or this is a sanitizer build";
    for (const char* call : kStops)
    for (int k = 1; k < 400; ++k) {
        Site s;
        s.packed_message(1, "FIDO17", 250, 17, "first\n");
        s.packed_message(2, "FIDO17", 250, 17, "second, same packet\n");
        s.packed_message(3, "FAR3", 100, 3, "third\n");
        s.t.write("mail/00FA0011.REQ", "NODELIST");
        s.attach(4, "FIDO17", s.mail() + "00FA0011.REQ", kAttrFileAttached | kAttrFileRequest | kAttrTemporary);
        int rc = s.status("out", stop_at(call, k));
        bool went_through = rc == 0;
        ASSERT_EQ(s.status("out"), 0) << call << " stop " << k << ": " << s.err;
        EXPECT_EQ(s.messages(), std::vector<std::string>{}) << call << " stop " << k;
        // Each packet once in the outbound, listed once.
        for (const char* flo : {"outb/00fa0011.flo", "outb.003/00640003.flo"}) {
            std::string f = s.t.read(flo);
            ASSERT_EQ(std::count(f.begin(), f.end(), '\n'), 1) << call << " stop " << k << " " << flo << ": " << f;
            std::string target = f.substr(1, f.size() - 2);
            ASSERT_TRUE(std::filesystem::exists(target)) << call << " stop " << k;
            std::string pkt = s.t.read(target.substr(s.t.path().size() + 1));
            if (std::string(flo).find("003") == std::string::npos) {
                EXPECT_NE(pkt.find("first"), std::string::npos);
                EXPECT_NE(pkt.find("second"), std::string::npos);
            }
        }
        EXPECT_EQ(s.t.read("outb/00fa0011.req"), "NODELIST\r\n") << call << " stop " << k;
        std::size_t pkts = 0;
        for (const char* d : {"outb", "outb.003"})
            for (auto& n : s.t.list(d)) pkts += n.size() > 4 && n.substr(n.size() - 4) == ".pkt";
        EXPECT_EQ(pkts, 2u) << call << " stop " << k;
        if (went_through) {
            std::printf("%s: went through at stop %d\n", call, k);
            break;
        }
    }
}

}  // namespace
