// Writes the seed inputs of the fuzz targets that need binary records into
// <folder>/<target>/ (run it with fuzz/corpus when a record layout changes):
// nodelist and index files, message files, a whole gateway installation,
// compressed streams of every method and key sequences with their timing.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codec.h"
#include "formats/config.h"
#include "formats/host.h"
#include "formats/image.h"
#include "formats/records.h"
#include "nodelist/btree.h"
#include "support.h"

using namespace tarn;

namespace {

std::string root;

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += fuzz::kCut;
        out += parts[i];
    }
    return out;
}

void seed(const std::string& target, const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(root + "/" + target);
    std::ofstream(root + "/" + target + "/" + name, std::ios::binary) << bytes;
}

std::vector<node_record> nodes() {
    std::vector<node_record> n(3);
    n[0].name = "Harbour Point";
    n[0].tove_address = "TOVE22";
    n[0].echo_zone = 1, n[0].echo_net = 100, n[0].echo_node = 22;
    n[1].name = "Fido Five";
    n[1].tove_address = "FIDO5";
    n[1].echo_zone = 1, n[1].echo_net = 100, n[1].echo_node = 5, n[1].non_tove = 1;
    n[2].name = "Second Harbour Point With Long";
    n[2].tove_address = "tove22";
    n[2].echo_net = 100, n[2].echo_node = 22;
    return n;
}

std::vector<rezevavo> fido() {
    std::vector<rezevavo> r(2);
    r[0].zone = 2, r[0].net = 300, r[0].node = 0, r[0].sysop = "Ann Host", r[0].phone = "44-1-000";
    r[1].zone = 2, r[1].net = 300, r[1].node = 7, r[1].sysop = "Bo Node", r[1].phone = "44-1-777";
    return r;
}

hdr message(const char* to, const char* dest, const char* orig) {
    hdr h;
    h.to_name = to;
    h.from_name = "Remote Writer";
    h.subject = "Greetings";
    h.orig_addr = orig;
    h.dest_addr = dest;
    h.date = "22 Dec 26 14:00:00";
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    root = std::filesystem::absolute(argv[1]).string();

    std::string nl, dat, idx;
    for (auto& n : nodes()) nl += image(n);
    for (auto& r : fido()) {
        dat += image(r);
        idx += image(fidoidx_entry{r.zone, r.node, r.net});
    }
    seed("indexbuild", "both", join({nl, dat}));
    seed("indexbuild", "with-old-files", join({nl, dat, idx, std::string(1030, '\0')}));

    // An index as tarnedit builds it, with enough keys for two levels.
    {
        auto& dir = fuzz::Scratch::get();
        dir.fresh();
        edit::IndexHandle h;
        edit::index_create("i.bpl", h, true);
        for (int k = 0; k < 60; ++k) {
            edit::IndexEntry e;
            std::snprintf(e.key, sizeof e.key, "SYSTEM %03d WITH A LONGER NAME", k * 7 % 60);
            e.record = k;
            edit::index_add(e, h);
        }
        edit::index_close(h);
        seed("btree", "two-levels", "system 042 with a longer name\n" + dir.read("i.bpl"));
        seed("btree", "missing", "SYSTEM 999\n" + dir.read("i.bpl"));
    }

    std::string text = "Hello there,\r\nthe text of a message.\r\n";
    seed("store", "messages",
         join({"1.HTM\n" + image(message("Sysop", "OWN1", "TOVE22")) + text,
               "3.htm\n" + image(message("Sysop", "OWN1", "FIDO5")),
               "12.HTM\\", "README.HTM\n", "5.###\n" + image(message("x", "y", "z")),
               "7.HTM\nshort"}));

    // The gateway: an installation with mail both ways.
    {
        sysinfo s;
        s.net_area = 1;
        s.fido_net = 250;
        s.fido_node = 17;
        config c;
        c.address = "OWN1";
        c.msg_quality = 0x0103;
        header_record head;
        head.net = 250;
        head.node = 17;
        std::string texts, host = image(hdrinfo{});
        auto add_host = [&](int net, int node, uint16_t attr, const std::string& body) {
            msghdr m;
            m.from = "Host Sender";
            m.to = "Remote Sysop";
            m.subject = "Subject line";
            m.date = "22 Dec 26 14:00:00";
            m.dest_net = uint16_t(net);
            m.dest_node = uint16_t(node);
            m.attr = attr;
            m.area = 1;
            m.text_offset = int32_t(texts.size());
            m.text_length = int32_t(body.size());
            texts += body;
            host += image(m);
        };
        std::string long_line(150, 'w');
        for (std::size_t i = 9; i < long_line.size(); i += 10) long_line[i] = ' ';
        add_host(100, 22, kHostWaiting, "To a TOVE system.\r" + long_line + "\r");
        add_host(100, 5, kHostWaiting | kHostCrash, "To a FidoNet system.\r");
        add_host(300, 7, kHostWaiting | kHostFileAttached, "Through the FidoNet index.\r");
        add_host(999, 1, kHostWaiting, "To nobody known.\r");
        add_host(100, 22, kHostWaiting | kHostExported, "Already gone.\r");
        std::vector<std::string> parts = {image(s), image(c), image(head), host, texts, nl, dat, idx};
        parts.push_back("1.HTM\n" + image(message("Sysop", "OWN1", "TOVE22")) + "Inbound\r\n\x8d text\n");
        parts.push_back("2.HTM\n" + image(message("Sysop", "own1", "44-1-777")) + "From FidoNet\r\n");
        parts.push_back("4.HTM\n" + image(message("Other", "TOVE22", "OWN1")) + "Passing by\r\n");
        seed("gateway", "installation", join(parts));
        parts.resize(5);
        seed("gateway", "no-nodelists", join(parts));
    }

    // Compressed streams of every method and both dictionaries.
    std::string plain =
        "the quick brown fox jumps over the lazy dog, the quick brown fox\n"
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n"
        "0123456789 0123456789 0123456789 abcdefghijklmnopqrstuvwxyz\n";
    for (int method = 0; method < 4; ++method)
        for (int bits : {12, 13}) {
            if (method == 0 && bits == 13) continue;
            crunch::MemorySource src(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
            crunch::VectorSink out;
            crunch::compress(src, uint32_t(plain.size()), out, method, bits);
            std::string stream(out.data.begin(), out.data.end());
            seed("crunch_expand", "method" + std::to_string(method) + "-" + std::to_string(bits), stream);
            // The same data under the largest size a header states: the
            // expander runs into the end of the data long before the size.
            if (bits == 12) {
                stream[0] = stream[1] = stream[2] = '\xff';
                stream[3] = char((stream[3] & 0xc0) | 0x3f);
                seed("crunch_expand", "huge-method" + std::to_string(method), stream);
            }
        }
    for (int sel = 0; sel < 8; ++sel)
        seed("crunch_roundtrip", "select" + std::to_string(sel), char(sel) + plain);

    // Key sequences: each byte after the first comes after a pause.
    auto timed = [](bool utf8, const std::string& bytes, int gap) {
        std::string s(1, char(utf8));
        for (char c : bytes) s += char(gap), s += c;
        return s;
    };
    seed("keys", "xterm", timed(true, "\x1b[A\x1b[1;5C\x1b[5~\x1b[15;2~\x1bOP\x1b[Z\x1b[[A", 0));
    seed("keys", "alt-and-esc", timed(false, "\x1bs\x1b\xe1q\x7f\x08\r\n\x03", 30));
    seed("keys", "utf8", timed(true, "a\xc3\xa9\xe2\x94\x80\xf0\x9f\x98\x80\xc3", 1));
    return 0;
}
