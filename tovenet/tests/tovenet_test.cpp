// tovenet end to end: a host installation in a temporary folder, the real
// program run on it with a fixed clock, the files it leaves compared byte for
// byte.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "formats/config.h"
#include "formats/host.h"
#include "formats/image.h"
#include "formats/records.h"
#include "gateway.h"

using namespace tarn;
using tarn::test::TempDir;

namespace {


// One complete board in its own temporary folder, removed from any other test's state: bbs is the
// system folder, mail the message store, msgs the area headers, and work the current folder with
// the area texts. The constructor writes the fixed files; a test then queues host messages with
// add_host, puts them on disk with write_host, adds store messages with add_tove and calls run.
// What add_host queued does not reach the program until write_host has run.
struct Install {
    TempDir t;
    std::string sys() const { return t / "bbs"; }
    std::string mail() const { return t / "mail/"; }
    // The message folder as the configuration spells it.
    std::string store_dir() const { return upper(t / "mail") + "\\"; }
    // Queued records, still open to change: a test may edit one before write_host stores it.
    std::vector<msghdr> hosts;
    // The texts of the queued messages joined without separators; its length is the offset of the
    // next text.
    std::string texts;

    Install() {
        t.mkdir("bbs");
        t.mkdir("mail");
        t.mkdir("msgs");
        t.mkdir("work");
        sysinfo s;
        // Area 1 makes the program use hdr1.sys and txt1.sys, the names write_host gives its
        // files.
        s.net_area = 1;
        // The board's own address, 250/17, which returns as the destination of imported messages
        // and as the origin in packets.
        s.fido_net = 250;
        s.fido_node = 17;
        // Different starting values keep the two counters apart: three imports give 8 and 13,
        // while five exports take the second from 10 to 5.
        s.counter_46 = 5;
        s.counter_234 = 10;
        s.raw[0] = 'Q';  // a host byte that must survive
        t.write("bbs/sysinfo.qbs", image(s));
        config c;
        c.address = "OWN1";
        // Upper-cased by the compiler; it still reaches the lower-case folder.
        c.email_path = store_dir();
        // The two bytes differ so that a test can tell which one is used: the exported quality is
        // 3, the low byte.
        c.msg_quality = 0x0103;
        t.write("bbs/tarn.cfg", image(c));
        header_record h;
        h.net = 250;
        h.node = 17;
        t.write("bbs/header", image(h));
        std::vector<node_record> nodes(3);
        nodes[0].tove_address = "TOVE22";
        nodes[0].echo_net = 100, nodes[0].echo_node = 22;
        nodes[1].tove_address = "FIDO5";
        // non_tove marks a system that gets its mail in packets, so messages for 100/5 are packed
        // while those for 100/22 stay plain store messages.
        nodes[1].echo_net = 100, nodes[1].echo_node = 5, nodes[1].non_tove = 1;
        nodes[2].tove_address = "SECOND22";  // a later duplicate: the first wins
        nodes[2].echo_net = 100, nodes[2].echo_node = 22;
        std::string nl;
        for (auto& n : nodes) nl += image(n);
        t.write("bbs/nodelist.dat", nl);
        // Systems absent from the node list. Their phone serves as the TOVE address: an export to
        // 300/7 is addressed to 44-1-777, and an import from 44-1-777 is traced back to 300/7.
        std::vector<rezevavo> recs(2);
        recs[0].zone = 2, recs[0].net = 300, recs[0].node = 0, recs[0].phone = "44-1-000";
        recs[1].zone = 2, recs[1].net = 300, recs[1].node = 7, recs[1].phone = "44-1-777";
        std::string dat, idx;
        for (auto& r : recs) {
            dat += image(r);
            // Data and index grow in the same loop, so entry i describes record i. The entry takes
            // the node before the net.
            idx += image(fidoidx_entry{r.zone, r.node, r.net});
        }
        t.write("bbs/rezevavo.dat", dat);
        t.write("bbs/rezevavo.idx", idx);
    }
    static std::string upper(std::string s) {
        // The cast keeps bytes from 0x80 up non-negative; toupper is undefined for negative values
        // other than EOF.
        for (char& c : s) c = char(std::toupper(uint8_t(c)));
        return s;
    }
    void add_host(const char* to_name, int net, int node, uint16_t attr, const std::string& text) {
        msghdr m;
        m.from = "Host Sender";
        m.to = to_name;
        m.subject = "Subject line";
        m.date = "22 Dec 26 14:00:00";
        m.dest_net = uint16_t(net);
        m.dest_node = uint16_t(node);
        m.attr = attr;
        m.area = 1;
        // Taken before the text is appended, so it points at the text's first byte. After a first
        // text of 29 bytes the second message gets offset 29.
        m.text_offset = int32_t(texts.size());
        m.text_length = int32_t(text.size());
        texts += text;
        hosts.push_back(m);
    }
    void write_host() {
        hdrinfo info;
        info.counter_132 = 1;
        info.counter_134 = 9;
        // The counter record comes first, which makes hosts[k] record k + 1 of the file. Without
        // queued messages the file holds that record alone.
        std::string h = image(info);
        for (auto& m : hosts) h += image(m);
        t.write("msgs/hdr1.sys", h);
        t.write("work/txt1.sys", texts);
    }
    void add_tove(int n, const hdr& h, const std::string& text) {
        // The number becomes the file name, and the text follows the fixed-size header directly.
        t.write("mail/" + std::to_string(n) + ".HTM", image(h) + text);
    }
    // Runs tovenet in work/ with GANNET, TXT (and HDR unless empty).
    int run(std::string env = "", std::string* out = nullptr, std::string* err = nullptr) {
        // The -u options drop values inherited from the caller, and the fixed clock makes the Via
        // line and packet header predictable. Because env runs whatever follows its assignments,
        // the env argument may also end in a command that starts the program, such as setpriv. The
        // last command is the echo, so the shell succeeds even when the program returns 5; the
        // program's own status is in rc.
        std::string cmd = "cd '" + (t / "work") + "' && env -u GANNET -u TXT -u HDR TARN_CLOCK='2026-12-22 14:30:05' " +
                          env + " " TOVENET_BIN " > ../out 2> ../err < /dev/null; echo $? > ../rc";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        if (out) *out = t.read("out");
        if (err) *err = t.read("err");
        return std::atoi(t.read("rc").c_str());
    }
    // HDR is left out on purpose: the headers then have to be found through TXT.
    std::string std_env() const { return "GANNET='" + sys() + "' TXT='" + (t / "msgs") + "'"; }
};

TEST(Tovenet, EnvironmentAndFiles) {
    Install in;
    std::string out;
    // Four backslashes in the source are two in the shell command, and the unquoted shell word
    // turns those into one.
    EXPECT_EQ(in.run("GANNET=C:\\\\BBS", &out), 0);
    EXPECT_EQ(out, "TXT environment varible not set\n");
    EXPECT_EQ(in.run("TXT=x", &out), 0);
    EXPECT_EQ(out, "GANNET environment varible not set\n");
    EXPECT_EQ(in.run("GANNET=" + in.t / "nowhere" + " TXT=x", &out), 5);
    EXPECT_EQ(out, "\n\aSystem error.\nCan't find 'Sysinfo.qbs'");
    // Kept so that the file can be put back after the missing-file case.
    std::string cfg = in.t.read("bbs/tarn.cfg");
    ::unlink((in.t / "bbs/tarn.cfg").c_str());
    EXPECT_EQ(in.run(in.std_env(), &out), 5);
    EXPECT_EQ(out, "\n\aSystem error.\nCan't find 'tarn.cfg'");
    in.t.write("bbs/tarn.cfg", cfg);

    // Nothing to do: sysinfo.qbs rewritten unchanged, exit 1, nothing drawn.
    in.write_host();
    std::string before = in.t.read("bbs/sysinfo.qbs");
    std::string hdrs = in.t.read("msgs/hdr1.sys");
    // Status 1 is the normal end of a run, also when there was nothing to move.
    EXPECT_EQ(in.run(in.std_env(), &out), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(in.t.read("bbs/sysinfo.qbs"), before);
    EXPECT_EQ(in.t.read("msgs/hdr1.sys"), hdrs);
}

TEST(Tovenet, ExportToToveFidoAndUnknown) {
    Install in;
    in.add_host("Tove Sysop", 100, 22, kHostWaiting | kHostCrash | kHostFileAttached,
                "Line one\rLine two\rLine three\r");
    in.add_host("Fido Sysop", 100, 5, kHostWaiting, "Hello\r\x1A" "after\r");
    in.add_host("Fido Again", 100, 5, kHostWaiting, "");
    in.add_host("Nobody", 999, 1, kHostWaiting, "lost\r");
    in.add_host("Done", 100, 22, kHostWaiting | kHostExported, "skip\r");
    in.add_host("Local", 100, 22, kHostExported, "skip\r");
    in.add_host("Index only", 300, 7, kHostWaiting, "via the index\r");
    in.write_host();
    std::string err;
    // HDR unset: the headers are looked for in the TXT folder.
    ASSERT_EQ(in.run(in.std_env(), nullptr, &err), 1);
    // The one for a system in neither nodelist is told and left waiting.
    const std::string unknown = "tovenet: host message 4 to 999/1 (Nobody): that system is in neither " +
                                in.sys() + "\\nodelist.dat nor the FidoNet nodelist; left waiting\n";
    EXPECT_EQ(err, unknown);

    std::string via = "\x01Via Bittern, 12/22/126 at 14:30";
    // 1: to the TOVE system.
    std::string m1 = in.t.read("mail/1.HTM");
    hdr h1 = hdr::decode(reinterpret_cast<const uint8_t*>(m1.data()), m1.size());
    EXPECT_EQ(h1.to_name, "Tove Sysop");
    EXPECT_EQ(h1.from_name, "Host Sender");
    EXPECT_EQ(h1.subject, "Subject line");
    EXPECT_EQ(h1.date, "22 Dec 26 14:00:00");
    EXPECT_EQ(h1.quality, 3);
    EXPECT_EQ(h1.orig_addr, "OWN1");
    EXPECT_EQ(h1.dest_addr, "TOVE22");
    EXPECT_EQ(h1.attr, kAttrCrash | kAttrFileAttached);
    EXPECT_EQ(m1.substr(156), "Line one\r\nLine two\r\nLine three\r\n\r\n" + via);

    // 2: the first message for 100/5 became the carrier of the new packet;
    // 3 was appended to it and deleted; the unknown one wrote nothing; the
    // index-only system got a packet of its own as message 3 again.
    // The carrier's subject is the packet's path in the configured folder.
    std::string pkt = in.store_dir() + "00640005.PKT";
    ASSERT_LE(pkt.size(), 49u) << "the temporary folder is too deep for this test";
    std::string m2 = in.t.read("mail/2.HTM");
    ASSERT_EQ(m2.size(), 156u);
    hdr h2 = hdr::decode(reinterpret_cast<const uint8_t*>(m2.data()), m2.size());
    EXPECT_EQ(h2.dest_addr, "FIDO5");
    EXPECT_EQ(h2.subject, pkt);
    EXPECT_EQ(h2.attr, kAttrFileAttached | kAttrTemporary);
    std::string packet = in.t.read("mail/00640005.PKT");
    // The clock runs on from TARN_CLOCK: on a loaded machine the packet may
    // be made a few seconds after the start.
    ASSERT_GE(packet.size(), 16u);
    EXPECT_GE(packet[14], 5);
    EXPECT_LE(packet[14], 15);
    packet[14] = 5;
    std::string expect_hdr = std::string("\x11\x00\x05\x00\x7e\x00\x0c\x00\x16\x00\x0e\x00\x1e\x00\x05\x00\x60\x09\x02\x00\xfa\x00\x64\x00\x43\x00", 26) +
                             std::string(32, '\0');
    auto packed = [](const std::string& to, const std::string& body) {
        std::string p("\x02\x00\x11\x00\x05\x00\xfa\x00\x64\x00\x00\x00\x19\x00", 14);
        p += std::string("22 Dec 26 14:00:00") + '\0' + to + '\0' + "Host Sender" + '\0' +
             "Subject line" + '\0' + body + '\0';
        return p;
    };
    EXPECT_EQ(packet, expect_hdr + packed("Fido Sysop", "Hello\r\n") +
                          packed("Fido Again", std::string("\r\n") + via) + std::string(2, '\0'));
    std::string m3 = in.t.read("mail/3.HTM");
    hdr h3 = hdr::decode(reinterpret_cast<const uint8_t*>(m3.data()), m3.size());
    EXPECT_EQ(h3.dest_addr, "44-1-777");
    EXPECT_EQ(m3.size(), 156u);
    EXPECT_TRUE(in.t.exists("mail/012c0007.PKT"));
    EXPECT_EQ(in.t.list("mail"), (std::vector<std::string>{"00640005.PKT", "012c0007.PKT", "1.HTM",
                                                           "2.HTM", "3.HTM"}));

    // The host records: exported messages marked, the others as they were;
    // counters down by one per exported message (four).
    std::string hf = in.t.read("msgs/hdr1.sys");
    EXPECT_EQ(record_at<hdrinfo>(hf, 0).counter_134, 9 - 4);
    uint16_t want[] = {0x4032, 0x4020, 0x4020, 0x4000, 0x4020, 0x0020, 0x4020};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(record_at<msghdr>(hf, std::size_t(k + 1)).attr, want[k]) << k;
    sysinfo s = sysinfo::decode(reinterpret_cast<const uint8_t*>(in.t.read("bbs/sysinfo.qbs").data()), 550);
    EXPECT_EQ(s.counter_234, 10 - 4);
    EXPECT_EQ(s.raw[0], 'Q');

    // A second run exports nothing more and tells of the waiting one again.
    ASSERT_EQ(in.run(in.std_env(), nullptr, &err), 1);
    EXPECT_EQ(err, unknown);
    EXPECT_EQ(in.t.list("mail").size(), 5u);

    // Once the system is in the nodelist, it goes.
    node_record added;
    added.tove_address = "NEW999";
    added.echo_net = 999, added.echo_node = 1;
    in.t.write("bbs/nodelist.dat", in.t.read("bbs/nodelist.dat") + image(added));
    ASSERT_EQ(in.run(in.std_env(), nullptr, &err), 1);
    EXPECT_EQ(err, "");
    hf = in.t.read("msgs/hdr1.sys");
    EXPECT_EQ(record_at<msghdr>(hf, 4).attr, 0x4020);
    std::string m4 = in.t.read("mail/4.HTM");
    EXPECT_EQ(hdr::decode(reinterpret_cast<const uint8_t*>(m4.data()), m4.size()).dest_addr, "NEW999");
}

TEST(Tovenet, Import) {
    Install in;
    in.write_host();
    // Three bytes already in place, so the first imported text must start at offset 3 and the old
    // content must survive.
    in.t.write("work/txt1.sys", "OLD");
    hdr a;
    a.to_name = "Sysop";
    a.from_name = "Remote";
    // Longer than the host's 40-byte subject, to show the cut.
    a.subject = std::string(45, 'S');
    a.date = "12-22-26 10:00:00";
    a.orig_addr = "fido5";    // known: the TOVE nodelist, case-blind prefix
    a.dest_addr = "OWN12345";  // the own address OWN1 is a prefix: ours
    // The line feeds and the bytes 0x8D and 0xA1 disappear on import, leaving "one\rtwo\r", which
    // is 8 bytes.
    in.add_tove(2, a, std::string("one\r\ntwo\x8D\xA1\r\n"));
    hdr b = a;
    b.orig_addr = "44-1-777";  // known only in the FidoNet database
    b.subject = "Short";
    in.add_tove(5, b, "");
    hdr c = a;
    c.orig_addr = "STRANGER";
    c.dest_addr = "OTHER";  // not ours: left alone
    in.add_tove(7, c, "x");
    hdr d = a;
    d.orig_addr = "STRANGER";
    // An unknown sender does not stop the import; the record gets origin 0/0 instead.
    in.add_tove(9, d, "y");
    ASSERT_EQ(in.run(in.std_env() + " HDR='" + (in.t / "msgs") + "'"), 1);

    // Imported messages are deleted from the store; the one for another system remains.
    EXPECT_EQ(in.t.list("mail"), std::vector<std::string>{"7.HTM"});
    std::string via = std::string("\r\x01Via Bittern, 12/22/126 at 14:30");
    std::string texts = in.t.read("work/txt1.sys");
    // The texts follow in message number order, 2, 5, 9. An empty message still gets its Via line.
    EXPECT_EQ(texts, "OLD" + std::string("one\rtwo\r") + via + via + "y" + via);
    std::string hf = in.t.read("msgs/hdr1.sys");
    // The counter record and three imported messages, 170 bytes each.
    ASSERT_EQ(hf.size(), 170u * 4);
    msghdr m1 = record_at<msghdr>(hf, 1);
    EXPECT_EQ(m1.from, "Remote");
    EXPECT_EQ(m1.to, "Sysop");
    EXPECT_EQ(m1.subject, std::string(40, 'S'));  // 40 bytes, no terminator
    // Checks the raw field as well: record 1 starts at byte 170 and its subject 72 bytes further
    // on.
    EXPECT_EQ(hf.substr(170 + 72, 40), std::string(40, 'S'));
    EXPECT_EQ(m1.date, "12-22-26 10:00:00");
    EXPECT_EQ(m1.attr, kHostImported);
    EXPECT_EQ(m1.area, 1);
    EXPECT_EQ(m1.orig_net, 100);
    EXPECT_EQ(m1.orig_node, 5);
    EXPECT_EQ(m1.dest_net, 250);
    EXPECT_EQ(m1.dest_node, 17);
    EXPECT_EQ(m1.text_offset, 3);
    // The Via part is 33 bytes long including its leading CR, so the length is 41 and the next
    // text starts at 3 + 41 = 44.
    EXPECT_EQ(m1.text_length, int32_t(8 + via.size()));
    msghdr m2 = record_at<msghdr>(hf, 2);
    EXPECT_EQ(m2.orig_net, 300);
    EXPECT_EQ(m2.orig_node, 7);
    EXPECT_EQ(m2.text_length, int32_t(via.size()));
    msghdr m3 = record_at<msghdr>(hf, 3);
    EXPECT_EQ(m3.orig_net, 0);
    EXPECT_EQ(m3.orig_node, 0);
    hdrinfo info = record_at<hdrinfo>(hf, 0);
    EXPECT_EQ(info.counter_132, 1 + 3);
    // The flag was 0 and is set by the first import.
    EXPECT_EQ(info.flag_136, 1);
    sysinfo s = sysinfo::decode(reinterpret_cast<const uint8_t*>(in.t.read("bbs/sysinfo.qbs").data()), 550);
    EXPECT_EQ(s.counter_46, 5 + 3);
    EXPECT_EQ(s.counter_234, 10 + 3);
}

TEST(Tovenet, NoMailLostOnErrors) {
    Install in;
    in.add_host("Tove Sysop", 100, 22, kHostWaiting, "text\r");
    in.write_host();
    // The message folder is gone: nothing can be written, so the host
    // message stays waiting and the problem is told.
    std::filesystem::remove_all(in.t / "mail");
    std::string err;
    ASSERT_EQ(in.run(in.std_env(), nullptr, &err), 1);
    EXPECT_NE(err.find("host message 1: cannot create a message"), std::string::npos) << err;
    std::string hf = in.t.read("msgs/hdr1.sys");
    // Still without the exported bit, so a later run can try this message again.
    EXPECT_EQ(record_at<msghdr>(hf, 1).attr, kHostWaiting);
    EXPECT_EQ(record_at<hdrinfo>(hf, 0).counter_134, 9);

    // Import into a text file that cannot be written: the message stays.
    Install im;
    im.write_host();
    hdr a;
    a.dest_addr = "OWN1";
    a.orig_addr = "X";
    im.add_tove(1, a, "keep me");
    // A folder in the text file's place: it cannot be written, even by root.
    ::unlink((im.t / "work/txt1.sys").c_str());
    im.t.mkdir("work/txt1.sys");
    std::string hdrs = im.t.read("msgs/hdr1.sys");
    ASSERT_EQ(im.run(im.std_env(), nullptr, &err), 1);
    EXPECT_TRUE(im.t.exists("mail/1.HTM"));
    EXPECT_NE(err.find("left in the store"), std::string::npos) << err;
    // The text is appended before the header record, so a failure there adds no record, and the
    // counters are saved with their old values.
    EXPECT_EQ(im.t.read("msgs/hdr1.sys"), hdrs);
}

// A file of the given length that holds bytes at offset at and is a hole
// everywhere else.
void sparse_file(const std::string& path, off_t length, off_t at, const std::string& bytes) {
    // The fatal assertions below leave this helper but not the calling test.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Extending by ftruncate writes no data, so on a file system with sparse files gigabytes cost
    // almost no disk space.
    ASSERT_EQ(::ftruncate(fd, length), 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), ssize_t(bytes.size()));
    ::close(fd);
}

TEST(Tovenet, ConfigurationThatCannotBeReadWholeCountsAsMissing) {
    Install in;
    in.write_host();
    std::string cfg = in.t.read("bbs/tarn.cfg");
    // reason is the part of the error output that tells the cases apart; standard output reads the
    // same for each of them.
    struct Case {
        const char* what;
        std::string bytes;
        mode_t mode;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", "", 0644, "holds 0 bytes"},
        {"short", cfg.substr(0, 1977), 0644, "holds 1977 bytes"},
        {"another user's", cfg, 0600, "cannot be opened"},
    };
    // As root, the program is run as nobody to find another user's file.
    std::string as_other;
    if (::geteuid() == 0) {
        if (std::system("command -v setpriv > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "setpriv is not installed";
        // Placed after the assignments, so env starts setpriv and that starts the program. The
        // shell has opened out and err before the user changes, so the program needs no right to
        // create them. The folder itself must be open to other users, hence the mode change that
        // follows.
        as_other = " setpriv --reuid=65534 --regid=65534 --clear-groups";
        ::chmod(in.t.path().c_str(), 0755);
    }
    for (const Case& c : cases) {
        in.t.write("bbs/tarn.cfg", c.bytes);
        ::chmod((in.t / "bbs/tarn.cfg").c_str(), c.mode);
        std::string out, err;
        EXPECT_EQ(in.run(in.std_env() + as_other, &out, &err), 5) << c.what;
        EXPECT_EQ(out, "\n\aSystem error.\nCan't find 'tarn.cfg'") << c.what;
        EXPECT_NE(err.find("tarn.cfg: " + std::string(c.reason)), std::string::npos)
            << c.what << ": " << err;
        // The run ends before anything is put into the store.
        EXPECT_TRUE(in.t.list("mail").empty()) << c.what;
    }
}

TEST(Tovenet, FullStoreLeavesTheHostMessageWaiting) {
    Install in;
    in.add_host("Tove Sysop", 100, 22, kHostWaiting, "text\r");
    in.write_host();
    hdr other;
    other.dest_addr = "ELSEWHERE";
    in.add_tove(99999999, other, "");
    std::string hdrs = in.t.read("msgs/hdr1.sys");
    std::string err;
    ASSERT_EQ(in.run(in.std_env(), nullptr, &err), 1);
    EXPECT_NE(err.find("host message 1: the message store in " + in.store_dir() + " (" + in.mail() +
                       ") has no number left (its highest is 99999999); not exported"),
              std::string::npos)
        << err;
    EXPECT_EQ(in.t.list("mail"), std::vector<std::string>{"99999999.HTM"});
    EXPECT_EQ(in.t.read("msgs/hdr1.sys"), hdrs);  // still waiting, counters as they were
}

TEST(Tovenet, ExportReadsOnlyTheMessagesOwnText) {
    Install in;
    in.add_host("Tove Sysop", 100, 22, kHostWaiting, "");
    // The queued record is changed by hand, since add_host would give it offset 0. The nine bytes
    // of "far text\r" end below INT32_MAX, so the offset is still a valid one.
    in.hosts[0].text_offset = INT32_MAX - 100;
    in.hosts[0].text_length = 9;
    in.write_host();
    // A 3 GiB area text file with the one text near its 2 GiB mark.
    sparse_file(in.t / "work/txt1.sys", off_t(3) << 30, INT32_MAX - 100, "far text\r");
    // Stays empty under AddressSanitizer, which reserves far more address space than the limit
    // allows. ulimit counts in KiB: 262144 of them are 256 MiB.
    std::string limit;
#if !defined(__SANITIZE_ADDRESS__)
    // 256 MiB of address space: far less than the file.
    limit = "ulimit -v 262144; ";
#endif
    // The command is built here instead of through run() because ulimit is a shell builtin and has
    // to take effect before env starts the program.
    std::string cmd = "cd '" + (in.t / "work") + "' && " + limit + "env -u HDR " + in.std_env() +
                      " TARN_CLOCK='2026-12-22 14:30:05' " TOVENET_BIN
                      " > ../out 2> ../err < /dev/null; echo $? > ../rc";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(in.t.read("rc"), "1\n") << in.t.read("err");
    EXPECT_EQ(in.t.read("err"), "");
    EXPECT_EQ(in.t.read("mail/1.HTM").substr(hdr::size),
              "far text\r\n\r\n\x01Via Bittern, 12/22/126 at 14:30");
}

TEST(Tovenet, ImportLeavesTheMessageWhenTheTextFileIsPastItsOffsets) {
    Install in;
    in.write_host();
    // The text file ends beyond what a signed 32-bit offset holds.
    const off_t length = (off_t(1) << 31) + 10;
    sparse_file(in.t / "work/txt1.sys", length, 0, "OLD");
    hdr a;
    a.dest_addr = "OWN1";
    a.orig_addr = "X";
    in.add_tove(1, a, "keep me");
    std::string hdrs = in.t.read("msgs/hdr1.sys");
    std::string sys = in.t.read("bbs/sysinfo.qbs");
    std::string err;
    ASSERT_EQ(in.run(in.std_env(), nullptr, &err), 1);
    EXPECT_NE(err.find("message " + in.store_dir() + "1.HTM: txt1.sys ends beyond the 2 GiB a host "
                       "record's text offset can reach; left in the store"),
              std::string::npos)
        << err;
    EXPECT_EQ(in.t.read("mail/1.HTM"), image(a) + "keep me");
    // Neither extended nor cut back.
    EXPECT_EQ(std::filesystem::file_size(in.t / "work/txt1.sys"), std::uintmax_t(length));
    EXPECT_EQ(in.t.read("msgs/hdr1.sys"), hdrs);
    // The counters rise after a message has been added whole, so a refused one leaves them alone.
    EXPECT_EQ(in.t.read("bbs/sysinfo.qbs"), sys);
}

TEST(Tovenet, ImportCopiesTheSubjectFieldAsItStands) {
    Install in;
    in.write_host();
    hdr a;
    a.dest_addr = "OWN1";
    a.subject = "Re: hello";
    std::string msg = image(a);
    // Bytes behind the terminator, inside and beyond the host's 40.
    msg.replace(hdr::subject_at + 10, 6, "\x01old\xE9\x7F");
    // The last byte inside the 40 that are copied.
    msg[hdr::subject_at + 39] = 'Z';
    // The first byte beyond them, which must not reach the host record.
    msg[hdr::subject_at + 40] = 'Q';
    in.t.write("mail/1.HTM", msg + "text");
    ASSERT_EQ(in.run(in.std_env()), 1);
    std::string hf = in.t.read("msgs/hdr1.sys");
    ASSERT_EQ(hf.size(), 2 * msghdr::size);
    std::string field = msg.substr(hdr::subject_at, 40);
    // Compares raw bytes, because decoding ends at the terminator and would hide what lies behind
    // it.
    EXPECT_EQ(hf.substr(msghdr::size + msghdr::subject_at, 40), field);
    EXPECT_EQ(record_at<msghdr>(hf, 1).subject, "Re: hello");
}

TEST(Tovenet, LongPacketPathLeavesTheMessageUnpacked) {
    // A message folder of 37 characters gives a packet path that fills the
    // 49 characters of the carrier's subject exactly; one more leaves no
    // room, and the message stays whole and unpacked.
    for (std::size_t folder : {37u, 38u}) {
        Install in;
        in.add_host("Fido Sysop", 100, 5, kHostWaiting, "text\r");
        in.write_host();
        std::size_t room = folder - (in.t.path().size() + 1 + 5 + 1);
        std::string deep = "mail/" + std::string(room, 'd');
        in.t.mkdir(deep);
        config c = config::decode(reinterpret_cast<const uint8_t*>(in.t.read("bbs/tarn.cfg").data()), 1992);
        c.email_path = (in.t / deep) + "/";
        ASSERT_EQ(c.email_path.size(), folder);
        in.t.write("bbs/tarn.cfg", image(c));
        std::string err;
        ASSERT_EQ(in.run(in.std_env(), nullptr, &err), 1);
        std::string m = in.t.read(deep + "/1.HTM");
        hdr h = hdr::decode(reinterpret_cast<const uint8_t*>(m.data()), m.size());
        if (folder == 37) {
            EXPECT_EQ(err, "");
            EXPECT_EQ(h.subject, c.email_path + "00640005.PKT");
            EXPECT_EQ(h.subject.size(), 49u);
            EXPECT_EQ(m.size(), 156u);
        } else {
            EXPECT_NE(err.find("left unpacked: the packet path " + c.email_path +
                               "00640005.PKT does not fit the 49 characters of a subject"),
                      std::string::npos)
                << err;
            EXPECT_GT(m.size(), 156u);  // still the whole message
            EXPECT_EQ(in.t.list(deep), std::vector<std::string>{"1.HTM"});
        }
    }
}

TEST(Tovenet, RelativeMessageFolderIsNamedAbsolutely) {
    // A relative email path is taken from tovenet's own folder (work/ here),
    // where no MAIL folder is: both problems name the folder that was meant.
    Install in;
    in.add_host("Tove Sysop", 100, 22, kHostWaiting, "text\r");
    in.write_host();
    config c = config::decode(reinterpret_cast<const uint8_t*>(in.t.read("bbs/tarn.cfg").data()), 1992);
    c.email_path = ".\\MAIL\\";
    in.t.write("bbs/tarn.cfg", image(c));
    std::string err;
    ASSERT_EQ(in.run(in.std_env(), nullptr, &err), 1);
    std::string named = ".\\MAIL\\ (" + (in.t / "work/MAIL/") + ")";
    EXPECT_EQ(err, "tovenet: the message folder " + named + " does not exist; no TOVE mail imported\n"
                   "tovenet: host message 1: cannot create a message in " + named +
                   " (DOS error 3); not exported\n");
    EXPECT_EQ(record_at<msghdr>(in.t.read("msgs/hdr1.sys"), 1).attr, kHostWaiting);
}

TEST(Tovenet, PacketThatCannotBeWrittenLeavesTheWholeMessage) {
    Install in;
    in.add_host("Fido Sysop", 100, 5, kHostWaiting, "text\r");
    in.write_host();
    in.t.mkdir("mail/00640005.PKT");  // a folder where the packet belongs
    std::string err;
    ASSERT_EQ(in.run(in.std_env(), nullptr, &err), 1);
    EXPECT_NE(err.find("message " + in.store_dir() + "1.HTM left unpacked: cannot write packet " +
                       in.store_dir() + "00640005.PKT"),
              std::string::npos)
        << err;
    std::string m = in.t.read("mail/1.HTM");
    EXPECT_EQ(m.substr(hdr::size), "text\r\n\r\n\x01Via Bittern, 12/22/126 at 14:30");
    // The subject is still the message's own, not the packet's path: the message is not turned
    // into a carrier when its packet fails.
    EXPECT_EQ(hdr::decode(reinterpret_cast<const uint8_t*>(m.data())).subject, "Subject line");
    // Marked as exported all the same, because the store holds the message whole and a second
    // export would duplicate it.
    EXPECT_EQ(record_at<msghdr>(in.t.read("msgs/hdr1.sys"), 1).attr, kHostWaiting | kHostExported);
}

TEST(Convert, ExportHeaderCutsEachTextToItsField) {
    msghdr m;
    m.from = std::string(35, 'f');
    m.to = std::string(35, 't');
    m.subject = std::string(40, 's');
    m.date = std::string(20, 'd');
    // Sets five host bits at once to show that just crash and attachment have a counterpart in the
    // store header.
    m.attr = kHostWaiting | kHostCrash | kHostFileAttached | kHostImported | kHostExported;
    config c;
    c.address = std::string(15, 'A');
    c.msg_quality = 0x0207;
    hdr h = gate::export_header(m, c);
    EXPECT_EQ(h.from_name, std::string(25, 'f'));
    EXPECT_EQ(h.to_name, std::string(25, 't'));
    EXPECT_EQ(h.subject, std::string(40, 's'));
    EXPECT_EQ(h.date, std::string(19, 'd'));
    EXPECT_EQ(h.orig_addr, std::string(14, 'A'));
    // The header is built without a destination; the conversion gets no node data to take one
    // from.
    EXPECT_EQ(h.dest_addr, "");
    EXPECT_EQ(h.quality, 7);
    EXPECT_EQ(h.attr, kAttrCrash | kAttrFileAttached);  // no other host bit crosses
    m.attr = kHostWaiting;
    EXPECT_EQ(gate::export_header(m, c).attr, 0);
}

// A line is broken when it reaches 65 characters, after its last blank if it has one, otherwise
// right there.
TEST(Reflow, Cases) {
    struct Case {
        std::string in, out;
    };
    std::string hundred(100, 'a');
    // The blank at index 60 stays at the end of the first line, giving lines of 61 and 39
    // characters.
    hundred[60] = ' ';
    // Without a blank the word itself is cut, into 65 and 5 characters.
    std::string word70(70, 'w');
    std::string exact = std::string(60, 'x') + " yyyy";  // 65 characters, breaks at 60
    // Each CR becomes one LF and an unfinished last line gets one too, but an empty text stays
    // empty.
    const Case cases[] = {
        {"a\rb\rc\r", "a\nb\nc\n"},
        {hundred, hundred.substr(0, 61) + "\n" + hundred.substr(61) + "\n"},
        {word70, word70.substr(0, 65) + "\n" + word70.substr(65) + "\n"},
        {exact, std::string(60, 'x') + " \nyyyy\n"},
        {"", ""},
        {"short", "short\n"},
        {"\r\r", "\n\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(gate::reflow(c.in), c.out) << c.in;
}

}  // namespace

namespace {

// A packet written by the gateway, tossed by a real FidoNet tosser.
TEST(Tovenet, CrashmailTossesThePacket) {
    // An optional tool: where it is not installed the test is skipped, not failed.
    if (std::system("command -v crashmail > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "crashmail is not installed";
    Install in;
    in.add_host("Fido Sysop", 100, 5, kHostWaiting, "Hello from the gateway\rSecond line\r");
    in.add_host("Other Person", 100, 5, kHostWaiting, "Another message\r");
    in.write_host();
    ASSERT_EQ(in.run(in.std_env()), 1);
    TempDir cm;
    for (const char* d : {"inb", "outb", "tmp", "pkt", "netmail", "bad"}) cm.mkdir(d);
    // The folder of the tosser is separate from the board's, so the packet is copied over.
    cm.write("inb/00640005.pkt", in.t.read("mail/00640005.PKT"));
    std::string p = cm.path();
    // The tosser plays the receiving system: its address 2:100/5 matches the packet's destination
    // 100/5, so the messages belong in its netmail folder, one file each. Anything it cannot place
    // would show up in the bad folder.
    cm.write("cm.prefs",
             "SYSOP \"Test Sysop\"\nLOGFILE \"" + p + "/crashmail.log\"\nLOGLEVEL 6\n"
             "DUPEFILE \"" + p + "/dupes\" 200\nDUPEMODE IGNORE\n"
             "INBOUND \"" + p + "/inb\"\nOUTBOUND \"" + p + "/outb\"\nTEMPDIR \"" + p + "/tmp\"\n"
             "CREATEPKTDIR \"" + p + "/tmp\"\nPACKETDIR \"" + p + "/pkt\"\n"
             "STATSFILE \"" + p + "/stats\"\nDEFAULTZONE 2\nAKA 2:100/5.0\nDOMAIN \"FidoNet\"\n"
             "NETMAIL \"NETMAIL\" 2:100/5.0 MSG \"" + p + "/netmail\"\n"
             "AREA \"BAD\" 2:100/5.0 MSG \"" + p + "/bad\"\n");
    std::string cmd = "crashmail SETTINGS '" + p + "/cm.prefs' TOSS > '" + p + "/toss.out' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cm.read("toss.out");
    std::vector<std::string> msgs;
    // The folder may hold other files besides messages, so names are filtered by their ending.
    for (auto& n : cm.list("netmail"))
        if (n.size() > 4 && n.substr(n.size() - 4) == ".msg") msgs.push_back(n);
    ASSERT_EQ(msgs.size(), 2u) << cm.read("toss.out") << cm.read("crashmail.log");
    // The *.msg header: from 36, to 36, subject 72, date 20, ..., dest node
    // at 166, orig node 168, orig net 172, dest net 174; the text at 190.
    std::vector<std::string> to, text;
    for (auto& n : msgs) {
        std::string m = cm.read("netmail/" + n);
        ASSERT_GT(m.size(), 190u);
        // Reading through c_str() stops at the NUL that ends the name within its fixed field.
        EXPECT_EQ(std::string(m.c_str()), "Host Sender");
        to.push_back(std::string(m.c_str() + 36));
        EXPECT_EQ(std::string(m.c_str() + 72), "Subject line");
        // Low byte first. The casts prevent sign extension: the 0xFA of net 250 is negative where
        // char is signed.
        auto u16 = [&](std::size_t off) { return uint8_t(m[off]) | uint8_t(m[off + 1]) << 8; };
        EXPECT_EQ(u16(166), 5);
        EXPECT_EQ(u16(168), 17);
        EXPECT_EQ(u16(172), 250);
        EXPECT_EQ(u16(174), 100);
        text.push_back(m.substr(190));
    }
    // Sorted because the order in which the tosser numbers the messages is not part of the check;
    // the texts are joined below for the same reason.
    std::sort(to.begin(), to.end());
    EXPECT_EQ(to, (std::vector<std::string>{"Fido Sysop", "Other Person"}));
    std::string all = text[0] + text[1];
    EXPECT_NE(all.find("Hello from the gateway"), std::string::npos) << all;
    EXPECT_NE(all.find("Second line"), std::string::npos) << all;
    EXPECT_NE(all.find("Another message"), std::string::npos) << all;
    EXPECT_NE(all.find("Via Bittern"), std::string::npos);
    EXPECT_TRUE(cm.list("bad").empty());
}

}  // namespace

// A packet a run cut short left behind (empty, header alone, without its end
// marker, ending inside a message) is never appended to: it is kept under
// another name, and its whole messages go on in a fresh packet with the new
// one. A packet without a carrier gets one.
TEST(Tovenet, TornPacketIsSetAsideAndItsWholeMessagesGoOn) {
    std::string head(58, 'H');
    std::string msg = std::string("\x02\x00", 2) + std::string(12, 'p') + std::string("d\0t\0f\0s\0body\0", 13);
    struct Case {
        const char* what;
        std::string old;
        std::size_t kept;  // bytes of the old packet the fresh one starts with
        bool carrier;      // a carrier message names the packet already
        bool torn;
    } cases[] = {
        {"empty", "", 0, false, true},
        {"header alone", head, 58, false, true},
        {"no end marker", head + msg, 58 + msg.size(), true, true},
        {"cut inside a message", head + msg + msg.substr(0, 20), 58 + msg.size(), true, true},
        {"whole, without a carrier", head + msg + std::string(2, '\0'), 58 + msg.size(), false, false},
    };
    for (const Case& c : cases) {
        Install in;
        in.add_host("Fido Sysop", 100, 5, kHostWaiting, "Hello\r");
        in.write_host();
        in.t.write("mail/00640005.PKT", c.old);
        std::string pkt = in.store_dir() + "00640005.PKT";
        if (c.carrier) {
            hdr h;
            h.subject = pkt;
            h.attr = kAttrFileAttached | kAttrTemporary;
            in.add_tove(1, h, "");
        }
        std::string err;
        ASSERT_EQ(in.run(in.std_env(), nullptr, &err), 1) << c.what;
        std::string now = in.t.read("mail/00640005.PKT");
        if (c.torn) {
            EXPECT_EQ(in.t.read("mail/00640005.BAD"), c.old) << c.what;
            EXPECT_NE(err.find("packet " + pkt + " was torn"), std::string::npos) << c.what << ": " << err;
        } else {
            EXPECT_FALSE(in.t.exists("mail/00640005.BAD")) << c.what;
        }
        if (c.kept >= 58) {
            EXPECT_EQ(now.substr(0, c.kept), c.old.substr(0, c.kept)) << c.what;
        }
        bool whole = false;
        std::size_t end = store::whole_messages_end(now, whole);
        EXPECT_TRUE(whole) << c.what;
        EXPECT_EQ(end, now.size() - 2) << c.what;
        EXPECT_NE(now.find(std::string("Fido Sysop\0Host Sender\0Subject line\0Hello\r\n", 42)),
                  std::string::npos)
            << c.what;
        // Exactly one carrier names the packet.
        int carriers = 0;
        for (const std::string& name : in.t.list("mail")) {
            if (name.size() < 4 || name.substr(name.size() - 4) != ".HTM") continue;
            std::string m = in.t.read("mail/" + name);
            hdr h = hdr::decode(reinterpret_cast<const uint8_t*>(m.data()), m.size());
            if (h.subject == pkt && (h.attr & kAttrFileAttached)) ++carriers;
        }
        EXPECT_EQ(carriers, 1) << c.what;
        EXPECT_EQ(record_at<msghdr>(in.t.read("msgs/hdr1.sys"), 1).attr, kHostWaiting | kHostExported)
            << c.what;
    }
}

// Only a file that is not there counts as empty: an unreadable nodelist or
// origin record stops the pass with the mail still waiting, and says so.
TEST(Tovenet, UnreadableListsLeaveTheMailWaiting) {
    for (const char* file : {"nodelist.dat", "rezevavo.idx", "header"}) {
        Install in;
        in.add_host("Fido Sysop", 100, 5, kHostWaiting, "Hello\r");
        in.write_host();
        hdr a;
        a.dest_addr = "OWN1";
        a.orig_addr = "X";
        in.add_tove(7, a, "keep me");
        std::string bbs = std::string("bbs/") + file;
        ::unlink((in.t / bbs).c_str());
        in.t.mkdir(bbs);  // a folder in its place cannot be read
        std::string err;
        ASSERT_EQ(in.run(in.std_env(), nullptr, &err), 1) << file;
        EXPECT_NE(err.find("cannot read " + in.sys() + "\\" + file), std::string::npos) << file << ": " << err;
        EXPECT_EQ(record_at<msghdr>(in.t.read("msgs/hdr1.sys"), 1).attr, kHostWaiting) << file;
        EXPECT_FALSE(in.t.exists("mail/00640005.PKT")) << file;
        // The import needs the nodelists only.
        EXPECT_EQ(in.t.exists("mail/7.HTM"), std::string(file) != "header") << file;
    }
}

// A run cut short after adding messages to the host's area but before
// deleting their files leaves its journal; the next run deletes those files
// instead of importing them twice.
TEST(Tovenet, EachPacketGetsOneCarrier) {
    // The new messages of a pass take their names together: a packet made
    // early in the pass must still be known as carried when a later message
    // goes after it, though the folder was first read before its carrier
    // was there.
    Install in;
    in.add_host("Index", 300, 7, kHostWaiting, "first\r");
    in.write_host();
    ASSERT_EQ(in.run(in.std_env()), 1);
    in.hosts[0].attr |= kHostExported;
    in.add_host("Fido Sysop", 100, 5, kHostWaiting, "one\r");
    in.add_host("Index", 300, 7, kHostWaiting, "second\r");
    in.add_host("Fido Sysop", 100, 5, kHostWaiting, "two\r");
    in.write_host();
    std::string err;
    ASSERT_EQ(in.run(in.std_env(), nullptr, &err), 1);
    EXPECT_EQ(err, "");
    std::map<std::string, int> carriers;
    for (const std::string& name : in.t.list("mail")) {
        if (name.find(".HTM") == std::string::npos) continue;
        std::string m = in.t.read("mail/" + name);
        hdr h = hdr::decode(reinterpret_cast<const uint8_t*>(m.data()), m.size());
        if (h.attr & kAttrFileAttached) ++carriers[h.subject];
    }
    EXPECT_EQ(carriers, (std::map<std::string, int>{{in.store_dir() + "00640005.PKT", 1},
                                                    {in.store_dir() + "012c0007.PKT", 1}}));
    EXPECT_NE(in.t.read("mail/00640005.PKT").find("two"), std::string::npos);
    EXPECT_NE(in.t.read("mail/012c0007.PKT").find("second"), std::string::npos);
}

TEST(Tovenet, ImportJournalKeepsAKilledRunFromImportingTwice) {
    Install in;
    hdr a;
    a.from_name = "Remote";
    a.dest_addr = "OWN1";
    a.orig_addr = "X";
    in.add_tove(3, a, "already in");
    hdr b = a;
    b.from_name = "Other";
    in.add_tove(4, b, "not yet");
    // Message 3 is host record 1 with its text at offset 0.
    msghdr m;
    m.from = "Remote";
    m.text_offset = 0;
    m.text_length = 10;
    in.hosts.push_back(m);
    in.texts = "already in";
    in.write_host();
    in.t.write("mail/tovenet.jnl", "3.HTM 1 0\r\n4.HTM 2 10\r\n5.HTM 1 0\r\n");
    std::string err;
    ASSERT_EQ(in.run(in.std_env(), nullptr, &err), 1);
    EXPECT_NE(err.find("message " + in.store_dir() + "3.HTM was imported by a run cut short"), std::string::npos) << err;
    EXPECT_EQ(err.find("4.HTM"), std::string::npos) << err;
    EXPECT_EQ(in.t.list("mail"), std::vector<std::string>{});
    std::string hf = in.t.read("msgs/hdr1.sys");
    ASSERT_EQ(hf.size(), 170u * 3);
    EXPECT_EQ(record_at<msghdr>(hf, 2).from, "Other");
    EXPECT_EQ(record_at<hdrinfo>(hf, 0).counter_132, 1 + 2);
}

// A run cut short after writing host messages to the store but before
// marking them leaves its journal: the next run marks those whose message
// is there, and exports again those whose message is not.
TEST(Tovenet, ExportJournalKeepsAKilledRunFromExportingTwice) {
    Install in;
    in.add_host("Tove Sysop", 100, 22, kHostWaiting, "first\r");
    in.add_host("Tove Sysop", 100, 22, kHostWaiting, "second\r");
    in.write_host();
    hdr h;
    h.dest_addr = "TOVE22";
    in.add_tove(1, h, "first\r\n");
    in.t.write("mail/exported.jnl", "1 0 M " + in.store_dir() + "1.HTM 0\r\n2 6 M " + in.store_dir() +
                                        "2.HTM 0\r\n");
    std::string err;
    ASSERT_EQ(in.run(in.std_env(), nullptr, &err), 1);
    EXPECT_NE(err.find("host message 1 was exported by a run cut short"), std::string::npos) << err;
    EXPECT_EQ(err.find("host message 2 was"), std::string::npos) << err;
    EXPECT_EQ(in.t.list("mail"), (std::vector<std::string>{"1.HTM", "2.HTM"}));
    EXPECT_NE(in.t.read("mail/2.HTM").find("second"), std::string::npos);
    std::string hf = in.t.read("msgs/hdr1.sys");
    EXPECT_EQ(record_at<msghdr>(hf, 1).attr, kHostWaiting | kHostExported);
    EXPECT_EQ(record_at<msghdr>(hf, 2).attr, kHostWaiting | kHostExported);
    EXPECT_EQ(record_at<hdrinfo>(hf, 0).counter_134, 9 - 2);
}
