// Each layout against byte images written out by hand from the field tables.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/config.h"
#include "formats/host.h"
#include "formats/packet.h"
#include "formats/records.h"

using namespace tarn;

namespace {

// A record image of n zero bytes, filled in by hand at the stated offsets.
struct Image {
    std::vector<uint8_t> b;
    explicit Image(std::size_t n) : b(n, 0) {}
    Image& at(std::size_t off, std::initializer_list<int> v) {
        for (int x : v) b.at(off++) = uint8_t(x);
        return *this;
    }
    Image& text(std::size_t off, const char* s) {
        for (; *s; ++s) b.at(off++) = uint8_t(*s);
        return *this;
    }
    const uint8_t* data() const { return b.data(); }
};

template <std::size_t N>
std::vector<uint8_t> vec(const std::array<uint8_t, N>& a) {
    return std::vector<uint8_t>(a.begin(), a.end());
}

TEST(Config, FieldsAtTheirOffsets) {
    Image img(1992);
    img.text(0, "2:250/1")
        .text(15, "JOHN SYSOP")
        .text(35, "/SRV/BBS/MAIL\\")
        .at(236, {0x02, 0x00})
        .at(254, {0x80, 0x25})              // 9600
        .at(378, {0xDC, 0x05, 0x00, 0x00})  // 1500 hundredths
        .text(392, "THE BOARD")
        .at(424, {1})
        .at(426, {0x03, 0x01})
        .at(438, {0x10, 0x27, 0, 0})  // 10000
        .text(662, "NO DIAL TONE")
        .at(682, {1, 0})
        .text(684, "SECRETPASS")  // 10 characters, then the terminator
        .at(698, {0x02, 0x00})    // aka_zone[1]
        .at(1972, {0xFF, 0xFF})   // akasys_node2[100] = -1
        .at(1974, {1})
        .at(1976, {0x07, 0x00})
        .at(1978, {3})
        .at(1980, {0x70, 0x17, 0, 0})  // 6000
        .at(1990, {1});

    config c;
    c.address = "2:250/1";
    c.name = "JOHN SYSOP";
    c.email_path = "/SRV/BBS/MAIL\\";
    c.port = 2;
    c.max_baud = 9600;
    c.carrier_in_delay = 1500;
    c.bbs_name = "THE BOARD";
    c.busy_off_hook = 1;
    c.msg_quality = 0x0103;
    c.mailer_timeout = 10000;
    c.mdm_no_dial_tone = "NO DIAL TONE";
    c.password_set = 1;
    c.system_password = "SECRETPASS";
    c.aka_zone[1] = 2;
    c.akasys_node2[100] = -1;
    c.military_time = 1;
    c.busy = 7;
    c.unlisted_session = 3;
    c.screen_blank = 6000;
    c.vertical_selector = 1;
    EXPECT_EQ(vec(c.bytes()), img.b);

    config d = config::decode(img.data(), config::size);
    EXPECT_EQ(d.email_path, "/SRV/BBS/MAIL\\");
    EXPECT_EQ(d.system_password, "SECRETPASS");
    EXPECT_EQ(d.akasys_node2[100], -1);
    EXPECT_EQ(d.msg_quality, 0x0103);
    EXPECT_EQ(vec(d.bytes()), img.b);

    // The readers' prefixes: busy is the last field of 1978 bytes; 438 bytes
    // end before the mailer timeout.
    config p = config::decode(img.data(), config::reader_prefix);
    EXPECT_EQ(p.busy, 7);
    EXPECT_EQ(p.unlisted_session, 0);
    EXPECT_EQ(p.screen_blank, 0);
    EXPECT_EQ(p.vertical_selector, 0);
    config s = config::decode(img.data(), 438);
    EXPECT_EQ(s.carrier_detect_delay, 0);
    EXPECT_EQ(s.mailer_timeout, 0);
    EXPECT_EQ(s.msg_quality, 0x0103);
}

TEST(Config, EmptyConfigurationFiles) {
    EXPECT_EQ(vec(config{}.bytes()), Image(1992).b);
    EXPECT_EQ(vec(color{}.bytes()), Image(66).b);
    EXPECT_EQ(vec(magic{}.bytes()), Image(270).b);
    Image sys(128);
    sys.at(0, {1, 0, 1, 0, 1, 0, 1, 0, 10, 0}).text(88, "TD000000000");
    EXPECT_EQ(vec(tove_sys{}.bytes()), sys.b);
    Image head(128);
    head.at(0, {111, 0, 1, 0, 67, 0}).at(114, {0x08, 0x80});
    EXPECT_EQ(vec(header_record{}.bytes()), head.b);
}

TEST(Config, CompanionFiles) {
    color col;
    col.pairs[0] = {15, 1};
    col.pairs[32] = {0xFF, 7};
    EXPECT_EQ(vec(col.bytes()), Image(66).at(0, {15, 1}).at(64, {0xFF, 7}).b);

    magic m;
    m.entries[1] = {"ALLFIX", 6, "SYSOP"};
    m.entries[9] = {"ABCDEFGHIJKL", 12, "TWELVE CHARS"};
    Image mi(270);
    mi.text(27, "ALLFIX").at(27 + 13, {6}).text(27 + 14, "SYSOP");
    mi.text(243, "ABCDEFGHIJKL").at(243 + 13, {12}).text(243 + 14, "TWELVE CHARS");
    EXPECT_EQ(vec(m.bytes()), mi.b);
    EXPECT_EQ(magic::decode(mi.data(), 270).entries[9].magic_target, "TWELVE CHARS");

    tove_sys ts;
    ts.bbs_name = "THE BOARD";
    ts.name = "JOHN";
    ts.address = "ABC123";
    Image tsi(128);
    tsi.at(0, {1, 0, 1, 0, 1, 0, 1, 0, 10, 0}).text(10, "THE BOARD").text(40, "JOHN");
    tsi.text(60, "ABC123").text(88, "TD000000000");
    EXPECT_EQ(vec(ts.bytes()), tsi.b);

    header_record h;
    h.bbs_name = "THE BOARD";
    h.name = "JOHN";
    h.zone = 2;
    h.net = 250;
    h.node = 0x1234;
    Image hi(128);
    hi.at(0, {111, 0, 1, 0, 67, 0}).text(10, "THE BOARD").text(70, "JOHN");
    hi.at(90, {2, 0, 250, 0, 0x34, 0x12}).at(114, {0x08, 0x80});
    EXPECT_EQ(vec(h.bytes()), hi.b);
    header_record r = header_record::decode(hi.data(), header_record::reader_prefix);
    EXPECT_EQ(r.net, 250);
    EXPECT_EQ(r.node, 0x1234);
    EXPECT_EQ(r.flags, 0);  // beyond the 98 bytes read
}

TEST(EventRecord, Layout) {
    event_record e;
    e.exit_errorlevel = -2;
    e.cbis_allowed = 1;
    e.tove_allowed = 2;
    e.fido_allowed = 2;
    e.tag = "ABC";
    e.accept_requests = 1;
    e.max_requests = 5;
    e.max_request_kb = 70000;
    e.min_request_rate = 2400;
    e.restrict_requests = 2;
    e.dynamic = 1;
    e.exit_on_inbound = 2;
    e.pickup_allowed = 1;
    e.days = {1, 2, 2, 2, 2, 1, 1};
    e.start_hour = 22;
    e.start_minute = 0;
    e.duration = -1200;
    e.poll = 2;
    Image img(58);
    img.at(0, {0xFE, 0xFF, 0xFF, 0xFF}).at(4, {1, 0, 2, 0, 2, 0}).text(10, "ABC");
    img.at(14, {1, 0}).at(16, {5, 0, 0, 0}).at(20, {0x70, 0x11, 0x01, 0x00});
    img.at(24, {0x60, 0x09, 0, 0}).at(28, {2, 0, 1, 0, 2, 0, 1, 0});
    img.at(36, {1, 0, 2, 0, 2, 0, 2, 0, 2, 0, 1, 0, 1, 0});
    img.at(50, {22, 0, 0, 0, 0x50, 0xFB, 2, 0});
    EXPECT_EQ(vec(e.bytes()), img.b);
    event_record d = event_record::decode(img.data());
    EXPECT_EQ(d.duration, -1200);
    EXPECT_EQ(d.tag, "ABC");
    EXPECT_EQ(d.days[6], 1);
}

TEST(NodeRecord, FullTextFieldsDoNotRunOn) {
    Image img(198);
    img.text(0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");  // 26, no terminator
    img.text(26, "1-555-123-4567X");            // 15, no terminator
    img.text(41, "SYSTEM LINE").text(71, "PASSWORD");
    img.at(80, {0x34, 0x12, 0xFF, 0xFF, 10, 0, 1, 0, 1});
    img.text(89, "ATDT");
    img.at(128, {3, 0, 0xF4, 0x01, 5, 0, 2, 0, 1, 0});
    img.text(138, "SYSPASS").text(149, "SOFTWARE-ID");
    img.at(178, {1, 1, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0x7F});
    img.at(188, {1, 0, 2, 0, 3, 0, 0, 0, 0xFF, 0xFF});

    node_record r = node_record::decode(img.data());
    EXPECT_EQ(r.name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(r.tove_address, "1-555-123-4567X");
    EXPECT_EQ(r.system, "SYSTEM LINE");
    EXPECT_EQ(r.session_password, "PASSWORD");
    EXPECT_EQ(r.calls_to, 0x1234);
    EXPECT_EQ(r.connect_time_to, 0xFFFF);
    EXPECT_EQ(r.quality, 10);
    EXPECT_EQ(r.non_tove, 1);
    EXPECT_EQ(r.local_system, 1);
    EXPECT_EQ(r.session_type, 3);
    EXPECT_EQ(r.echo_net, 500);
    EXPECT_EQ(r.echo_node, 5);
    EXPECT_EQ(r.echo_zone, 2);
    EXPECT_EQ(r.echomail_allowed, 1);
    EXPECT_EQ(r.bytes_sent, 0x12345678);
    EXPECT_EQ(r.bytes_rcvd, 0x7FFFFFFF);
    EXPECT_EQ(r.files_requested, 0xFFFF);
    EXPECT_EQ(vec(r.bytes()), img.b);

    // A file of several records read record by record at k * 198.
    std::vector<uint8_t> file(img.b);
    file.insert(file.end(), img.b.begin(), img.b.end());
    EXPECT_EQ(node_record::decode(file.data() + 198).name, r.name);
}

TEST(Rezevavo, RecordAndIndexEntry) {
    rezevavo r;
    r.zone = 2;
    r.node = 0;
    r.net = 250;
    r.sysop = "Peter Smith";
    r.phone = "44-1234-567890";
    Image img(48);
    img.at(0, {2, 0, 0, 0, 250, 0}).text(6, "Peter Smith").text(32, "44-1234-567890");
    EXPECT_EQ(vec(r.bytes()), img.b);
    EXPECT_EQ(rezevavo::decode(img.data()).phone, "44-1234-567890");
    fidoidx_entry e{2, 17, 250};
    EXPECT_EQ(vec(e.bytes()), Image(6).at(0, {2, 0, 17, 0, 250, 0}).b);
    fidoidx_entry d = fidoidx_entry::decode(Image(6).at(0, {0xFF, 0xFF, 1, 0, 2, 0}).data());
    EXPECT_EQ(d.zone, -1);
    EXPECT_EQ(d.node, 1);
    EXPECT_EQ(d.net, 2);
}

TEST(Hdr, LayoutAndCarriedBytes) {
    hdr h;
    h.to_name = "Sysop";
    h.from_name = "Courier v5.00";
    h.subject = "/SRV/FILES/NODELIST.ZIP";
    h.quality = 3;
    h.orig_addr = "ABC123";
    h.dest_addr = "XYZ789";
    h.date = "06-15-89 12:00:00";
    h.attr = 0x000B;
    Image img(156);
    img.text(0, "Sysop").text(26, "Courier v5.00").text(52, "/SRV/FILES/NODELIST.ZIP");
    img.at(102, {3}).text(103, "ABC123").text(118, "XYZ789").text(133, "06-15-89 12:00:00");
    img.at(154, {0x0B, 0x00});
    EXPECT_EQ(vec(h.bytes()), img.b);

    // A header written by another program, with bytes behind a terminator
    // and in the reserved byte: a rewrite of one field changes that field only.
    Image other(img);
    other.at(52 + 24, {'J', 'U', 'N', 'K'}).at(153, {0x5A}).at(155, {0x84});
    hdr r = hdr::decode(other.data());
    EXPECT_EQ(r.subject, "/SRV/FILES/NODELIST.ZIP");
    EXPECT_EQ(r.attr, 0x840B);
    r.dest_addr = "NEW";
    Image expect(other);
    expect.at(118, {'N', 'E', 'W', 0, 0, 0});
    EXPECT_EQ(vec(r.bytes()), expect.b);
    r.subject = "SHORT";
    expect.at(52, {'S', 'H', 'O', 'R', 'T'});
    for (int i = 57; i < 102; ++i) expect.b[i] = 0;
    EXPECT_EQ(vec(r.bytes()), expect.b);
}

TEST(HostRecords, CarryEveryByteTheyDoNotOwn) {
    std::vector<uint8_t> sys(550);
    for (std::size_t i = 0; i < sys.size(); ++i) sys[i] = uint8_t(i * 7 + 1);
    sysinfo s = sysinfo::decode(sys.data(), sys.size());
    EXPECT_EQ(s.counter_46, uint16_t(sys[46] | sys[47] << 8));
    EXPECT_EQ(s.net_area, int16_t(sys[504] | sys[505] << 8));
    EXPECT_EQ(vec(s.bytes()), sys);
    s.counter_234 = 0x0102;
    std::vector<uint8_t> want(sys);
    want[234] = 0x02;
    want[235] = 0x01;
    EXPECT_EQ(vec(s.bytes()), want);

    std::vector<uint8_t> area(170);
    for (std::size_t i = 0; i < area.size(); ++i) area[i] = uint8_t(0xA0 + i);
    hdrinfo a = hdrinfo::decode(area.data(), area.size());
    a.flag_136 = 1;
    want = area;
    want[136] = 1;
    want[137] = 0;
    EXPECT_EQ(vec(a.bytes()), want);

    Image m(170);
    m.text(0, "Fred").text(36, "Sysop").text(72, "Hello").text(112, "15 Jun 89 12:00:00");
    m.at(132, {5, 0, 6, 0, 0xEE, 0xEE, 0xF4, 0x01, 0xC8, 0x00}).at(142, {9, 9, 9, 9, 9, 9});
    m.at(148, {0x12, 0x40, 0xCC, 0xCC, 3, 0, 0x00, 0x01, 0, 0, 0x2A, 0, 0, 0});
    m.at(162, {1, 2, 3, 4, 5, 6, 7, 8});
    msghdr h = msghdr::decode(m.data());
    EXPECT_EQ(h.from, "Fred");
    EXPECT_EQ(h.to, "Sysop");
    EXPECT_EQ(h.date, "15 Jun 89 12:00:00");
    EXPECT_EQ(h.dest_node, 5);
    EXPECT_EQ(h.orig_node, 6);
    EXPECT_EQ(h.orig_net, 500);
    EXPECT_EQ(h.dest_net, 200);
    EXPECT_EQ(h.attr, 0x4012);
    EXPECT_EQ(h.area, 3);
    EXPECT_EQ(h.text_offset, 256);
    EXPECT_EQ(h.text_length, 42);
    h.attr |= kHostExported;
    Image mw(m);
    mw.at(148, {0x32, 0x40});
    EXPECT_EQ(vec(h.bytes()), mw.b);
    // A record made afresh is zero-filled.
    EXPECT_EQ(vec(msghdr{}.bytes()), Image(170).b);
}

TEST(Packet, HeadersAtTheirOffsets) {
    fido_pkt p;
    p.orig_node = 17;
    p.dest_node = 5;
    p.year = 126;
    p.month = 12;
    p.day = 22;
    p.hour = 14;
    p.minute = 30;
    p.second = 5;
    p.orig_net = 250;
    p.dest_net = 0x1234;
    p.product = 0x43;
    Image img(58);
    img.at(0, {17, 0, 5, 0, 126, 0, 12, 0, 22, 0, 14, 0, 30, 0, 5, 0, 0x60, 0x09, 2, 0});
    img.at(20, {250, 0, 0x34, 0x12, 0x43, 0});
    EXPECT_EQ(vec(p.bytes()), img.b);
    // Password, zones and fill are written as zero whatever was decoded.
    Image dirty(img);
    dirty.at(26, {'S', 'E', 'C', 'R', 'E', 'T', 'X', 'Y'}).at(34, {2, 0, 3, 0}).at(57, {0xFF});
    fido_pkt d = fido_pkt::decode(dirty.data());
    EXPECT_EQ(d.password, "SECRETXY");
    EXPECT_EQ(d.orig_zone, 2);
    EXPECT_EQ(d.dest_zone, 3);
    EXPECT_EQ(d.dest_net, 0x1234);
    d.password.clear();
    d.orig_zone = d.dest_zone = 0;
    EXPECT_EQ(vec(d.bytes()), img.b);

    pheader m;
    m.orig_node = 17;
    m.dest_node = 5;
    m.orig_net = 250;
    m.dest_net = 100;
    EXPECT_EQ(vec(m.bytes()), Image(14).at(0, {2, 0, 17, 0, 5, 0, 250, 0, 100, 0, 0, 0, 25, 0}).b);
}

TEST(HostRecords, SubjectFieldTakenAsItStands) {
    // A TOVE subject with bytes behind its terminator, and one that fills
    // the host's 40 bytes: both arrive byte for byte.
    Image tove(156);
    tove.text(52, "Short").at(52 + 6, {'o', 'l', 'd', 0xE9}).at(52 + 39, {'Z', 'Q'});
    hdr h = hdr::decode(tove.data());
    msghdr m;
    copy_subject_field(h, m);
    EXPECT_EQ(m.subject, "Short");
    auto image = m.bytes();
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 72, image.begin() + 112),
              std::vector<uint8_t>(tove.b.begin() + 52, tove.b.begin() + 92));
    EXPECT_EQ(image[112], 0);

    hdr full;
    full.subject = std::string(45, 'S');
    copy_subject_field(full, m);
    EXPECT_EQ(m.subject, std::string(40, 'S'));
    image = m.bytes();
    EXPECT_EQ(std::string(image.begin() + 72, image.begin() + 112), std::string(40, 'S'));
}

}  // namespace
