// Writes the seed inputs of the fuzz targets that need binary records into
// <folder>/<target>/ (run it with fuzz/corpus when a record layout changes):
// nodelist and index files, message files, a whole gateway installation,
// compressed streams of every method and key sequences with their timing.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec.h"
#include "formats/config.h"
#include "formats/host.h"
#include "formats/image.h"
#include "formats/records.h"
#include "nodelist/btree.h"
#include "screen/keys.h"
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

// An extended key in the key scripts (see key_codes).
std::string ext(int scan) { return std::string(1, '\0') + char(scan); }
const std::string kUp = ext(0x48), kDown = ext(0x50), kLeft = ext(0x4B), kRight = ext(0x4D),
                  kHome = ext(0x47), kEnd = ext(0x4F), kPgUp = ext(0x49), kPgDn = ext(0x51),
                  kIns = ext(0x52), kDel = ext(0x53), kShiftTab = ext(15), kCtrlHome = ext(119),
                  kCtrlEnd = ext(117), kCtrlLeft = ext(115), kCtrlRight = ext(116);
std::string alt(char letter) { return ext(keys::letter_scan(letter)); }
const std::string kEsc = "\x1b", kEnter = "\r", kCtrlEnter = "\n";

// Command-line words as the utilities' targets cut them.
std::string words(std::initializer_list<const char*> w) {
    std::string out;
    for (const char* a : w) out += (out.empty() ? "" : std::string(1, '\0')) + a;
    return out;
}

std::string file_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Text of every kind mixed: words, numbers, a table, runs and bytes of every
// value with skewed odds, so that the code tables get long codes and the
// distances reach far.
std::string mixed_text(std::size_t size) {
    static const char* const words[] = {"the", "message", "nodelist", "system", "of", "and",
                                        "Harbour", "Point", "FidoNet", "a", "is", "compressed"};
    std::string out;
    uint32_t x = 12345;
    auto next = [&] { return x = x * 1103515245u + 12345u, x >> 16; };
    while (out.size() < size) {
        switch (next() % 6) {
            case 0: case 1: case 2:
                for (int i = 0; i < 12; ++i) out += std::string(words[next() % 12]) + ' ';
                out += "\r\n";
                break;
            case 3:
                out += std::to_string(next() * 7919u) + ',' + std::to_string(next() % 1000) + '\t';
                break;
            case 4:
                out += std::string(next() % 300, char('A' + next() % 3));
                break;
            default:
                for (int i = 0; i < 64; ++i) {
                    uint32_t r = next();
                    out += char(r % 7 == 0 ? r >> 3 : r % 17);
                }
        }
    }
    out.resize(size);
    return out;
}

// Bytes below `alphabet`, pseudo-random: hardly a match in them.
std::string noise(std::size_t size, unsigned alphabet) {
    std::string out;
    uint32_t x = 777;
    while (out.size() < size) {
        x = x * 1103515245u + 12345u;
        out += char((x >> 16) % alphabet);
    }
    return out;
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
    // Enough records to split index blocks (41 split the first).
    {
        std::string many;
        for (int k = 0; k < 60; ++k) {
            node_record r;
            r.name = "System Number " + std::to_string(k * 37 % 60) + " Of Harbour";
            r.tove_address = "TOVE" + std::to_string(k);
            r.echo_zone = 1, r.echo_net = int16_t(100 + k % 3), r.echo_node = int16_t(k);
            many += image(r);
        }
        seed("indexbuild", "many-records", join({many, dat}));
        seed("indexbuild_scale", "many-records", std::string("\x03\x05") + many);
        seed("indexbuild_scale", "three-records", std::string("\x00\x3f", 2) + nl);
        seed("nodeedit", "many-records", "F" + std::string("System Number 5") + kEnter + kEnd + kHome +
                                             kRight + kLeft + "D" + "y" + "\n#=#\nnodelist.dat\n" + many);
    }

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
        // A journal left by a run cut short: its messages are deleted first.
        std::vector<std::string> with_journal = parts;
        with_journal.push_back("tovenet.jnl\n1.HTM 1 0\n2.HTM 0 5\nno numbers here\n4.HTM 2 17\ncut sh");
        seed("gateway", "journal", join(with_journal));
        // The area header file where HDR names it.
        std::vector<std::string> with_hdr = parts;
        with_hdr.push_back("%HDR\n.");
        seed("gateway", "hdr-folder", join(with_hdr));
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
    // About 20 KB of mixed text: streams whose blocks read a distance tree,
    // codes longer than 11 bits and, in the adaptive method, enough symbols
    // to rescale its counts.
    {
        std::string mixed = mixed_text(20000);
        for (int method = 0; method < 4; ++method)
            for (int bits : {12, 13}) {
                if (method == 0 && bits == 13) continue;
                crunch::MemorySource src(reinterpret_cast<const uint8_t*>(mixed.data()), mixed.size());
                crunch::VectorSink out;
                crunch::compress(src, uint32_t(mixed.size()), out, method, bits);
                std::string stream(out.data.begin(), out.data.end());
                seed("crunch_expand", "mixed-method" + std::to_string(method) + "-" + std::to_string(bits),
                     stream);
            }
        // Streams whose distances are all one (the single-code distance
        // tree) or few and far (a distance tree read from the stream), and
        // one of more than 32 768 symbols, where the adaptive model halves
        // its counts (past the ordinary length limit: see
        // crunch_expand.options).
        // 1 024 bytes without a repeated three: every match is 1 024 back.
        std::string period;
        for (int step = 1; step < 8; step += 2)
            for (int i = 0; i < 256; ++i) period += char(i * step);
        std::string one_distance, far;
        for (int k = 0; k < 15; ++k) one_distance += period;
        for (int k = 0; k < 8; ++k) far += period.substr(0, 1900) + mixed_text(1200 + 100 * k).substr(600);
        // Many literals of a large alphabet: 40 000 symbols in 40 KB.
        std::string many = noise(40000, 200);
        // Byte k about once in 2^(k+1): codes of up to 16 bits.
        std::string skewed;
        {
            uint32_t x = 99;
            while (skewed.size() < 60000) {
                x = x * 1103515245u + 12345u;
                int k = 0;
                while (k < 22 && (x >> (31 - k) & 1)) ++k;
                skewed += char('a' + k);
            }
        }
        // Over 32 768 matches, where the adaptive model halves the counts of
        // its distances: words of five bytes, each drawn from 512.
        {
            std::string vocabulary = noise(512 * 5, 256), text;
            uint32_t x = 5;
            while (text.size() < 260000) {
                x = x * 1103515245u + 12345u;
                text += vocabulary.substr((x >> 16) % 512 * 5, 5);
            }
            crunch::MemorySource src(reinterpret_cast<const uint8_t*>(text.data()), text.size());
            crunch::VectorSink out;
            crunch::compress(src, uint32_t(text.size()), out, 2, 12);
            seed("crunch_expand", "rescale-distances", std::string(out.data.begin(), out.data.end()));
        }
        for (int method : {1, 3}) {
            crunch::MemorySource src(reinterpret_cast<const uint8_t*>(skewed.data()), skewed.size());
            crunch::VectorSink out;
            crunch::compress(src, uint32_t(skewed.size()), out, method, 13);
            seed("crunch_expand", "long-codes-method" + std::to_string(method),
                 std::string(out.data.begin(), out.data.end()));
        }
        for (int bits : {12, 13})
            for (auto [name, text] : {std::pair<const char*, const std::string*>{"one-distance", &one_distance},
                                      {"far-distances", &far}}) {
                crunch::MemorySource src(reinterpret_cast<const uint8_t*>(text->data()), text->size());
                crunch::VectorSink out;
                crunch::compress(src, uint32_t(text->size()), out, 3, bits);
                seed("crunch_expand", std::string(name) + "-" + std::to_string(bits),
                     std::string(out.data.begin(), out.data.end()));
            }
        for (int method = 0; method < 3; ++method) {
            crunch::MemorySource src(reinterpret_cast<const uint8_t*>(many.data()), many.size());
            crunch::VectorSink out;
            crunch::compress(src, uint32_t(many.size()), out, method, 13);
            seed("crunch_expand", "rescale-method" + std::to_string(method),
                 std::string(out.data.begin(), out.data.end()));
        }
        std::string small = mixed_text(6000);
        for (int sel : {0, 1 | 8, 2 | 16, 3 | 4 | 24})
            seed("crunch_roundtrip", "mixed-select" + std::to_string(sel), char(sel) + small);
        // Past one thread's 512 KiB, and a stream past 64 KiB.
        for (int sel : {0, 1 | 8, 2 | 16, 3 | 4 | 24})
            seed("crunch_scale", "mixed-select" + std::to_string(sel),
                 std::string(1, char(sel)) + std::string("\x00\x10\x08", 3) + small.substr(0, 3000));
        seed("crunch_scale", "noise", std::string(1, char(2 | 32)) + std::string("\x00\x40\x00", 3) + small.substr(0, 500));
        seed("crunch_run", "pack-fast", join({"EF", "3", small}));
        seed("crunch_run", "pack-small-dict", join({"es4", "1", plain}));
        seed("crunch_run", "pack-plain", join({"E", "x", plain}));
        crunch::MemorySource src(reinterpret_cast<const uint8_t*>(small.data()), small.size());
        crunch::VectorSink out;
        crunch::compress(src, uint32_t(small.size()), out, 2, 13);
        seed("crunch_run", "expand", join({"D", "2", std::string(out.data.begin(), out.data.end())}));
    }

    // Key sequences: each byte after the first comes after a pause.
    auto timed = [](bool utf8, const std::string& bytes, int gap) {
        std::string s(1, char(utf8));
        for (char c : bytes) s += char(gap), s += c;
        return s;
    };
    seed("keys", "xterm", timed(true, "\x1b[A\x1b[1;5C\x1b[5~\x1b[15;2~\x1bOP\x1b[Z\x1b[[A", 0));
    seed("keys", "alt-and-esc", timed(false, "\x1bs\x1b\xe1q\x7f\x08\r\n\x03", 30));
    seed("keys", "utf8", timed(true, "a\xc3\xa9\xe2\x94\x80\xf0\x9f\x98\x80\xc3", 1));

    // The key-stream targets: keys, then files.
    const std::string ini = file_of(root + "/ini/demo.ini"), events = file_of(root + "/event/demo.ini"),
                      fidolist = file_of(root + "/fidonodelist/small.txt");
    seed("editor", "tarn-ini",
         join({"abc" + kEnter + kDown + kDown + kUp + kDown + kEnd + "\tx" + kShiftTab + kCtrlEnd + kPgUp + kPgDn + kIns +
                   "yz" + kIns + kDel + "\b" + kCtrlLeft + kCtrlRight + kCtrlHome + alt('D') + alt('T') + "4" +
                   kEnter + alt('F') + "Area" + kEnter + alt('F') + "nothing here" + kEnter + alt('R') +
                   "COPY.INI" + kEnter + alt('S') + alt('L') + "EVENT.INI" + kEnter + kDown + "q" + kEsc + "y" +
                   "y",
               "TARN.INI\n" + ini, "EVENT.INI\n" + events}));
    seed("editor", "ask-name", join({"NEW.TXT" + kEnter + "y" + "hello\tworld" + kEnter + alt('S') + kEsc + "y"}));
    seed("editor", "long-lines",
         join({kEnd + kRight + kDown + std::string(300, 'w') + kEnter + kUp + kUp + kUp + kPgDn + kPgDn + kUp +
                   kCtrlEnd + kUp + alt('S') + kEsc + "y",
               "WIDE.TXT\n" + std::string(400, 'a') + "\r\n\t\tb\tc\r\n" + std::string(50, ' ') + "\n"}));
    seed("nodeedit", "edit-and-add",
         join({"E" + std::string("New Name") + "\t" + kDown + kDown + "TOVE99" + kPgDn + "7" + kCtrlEnter + "y" +
                   "A" + "Added" + kEnter + "Sys" + kEnter + "ADDR1" + kEnter + "1" + kEnter + "2" + kEnter + "3" +
                   kEnter + " " + kEnter + "y" + kCtrlEnter + "y" + "H" + kEsc + kRight + kEnd + "F" + "fido" +
                   kEnter + "D" + "n",
               "nodelist.dat\n" + nl}));
    seed("nodeedit", "empty", join({"A" + kCtrlEnter + "y" + "E" + kCtrlEnter + "n"}));
    seed("browser", "find-and-add",
         join({"NMKGO" + std::string("FN") + kEnter + "bo" + kEnter + "N" + kEnter + "FA" + kEnter + "300/7" +
                   kEnter + "AT" + kEnter + "Y" + kEnter + "FN" + kEnter + "zz" + kEnter + kEnter + "FA" + kEnter +
                   "9/9" + kEnter + kEnter + "FA" + kEnter + "300" + kEnter + "AF" + kEnter + "N" + kEnter,
               "rezevavo.dat\n" + dat, "rezevavo.idx\n" + idx, "nodelist.dat\n" + nl,
               "linker.ctl\n300/0 TOVE1\r\n"}));
    seed("browser", "no-index", join({"NNNAy" + kEnter, "rezevavo.dat\n" + dat}));
    // More systems than one piece of a find's reading holds.
    {
        std::string many_dat, many_idx;
        for (int k = 0; k < 160; ++k) {
            rezevavo r;
            r.zone = 1, r.net = int16_t(100 + k / 40), r.node = int16_t(k);
            r.sysop = "Sysop " + std::to_string(k);
            r.phone = "1-555-" + std::to_string(1000 + k);
            many_dat += image(r);
            many_idx += image(fidoidx_entry{r.zone, r.node, r.net});
        }
        seed("browser", "many-systems",
             join({"FN" + kEnter + "Sysop 150" + kEnter + "FN" + kEnter + "nobody" + kEnter + kEnter + "FA" + kEnter +
                       "103/155" + kEnter + "FA" + kEnter + "1:103/158" + kEnter + "FA" + kEnter + "9/9" + kEnter +
                       kEnter + "O" + "K" + "G",
                   "rezevavo.dat\n" + many_dat, "rezevavo.idx\n" + many_idx}));
    }
    seed("browser", "linker-is-a-folder",
         join({"MAT" + kEnter + kEnter + "Y" + kEnter + kEnter, "rezevavo.dat\n" + dat, "rezevavo.idx\n" + idx,
               "linker.ctl\\"}));
    seed("tarnedit", "every-heading",
         join({"CC" + kEnter + "EC" + kEnter + "NC" + "nodelist.txt" + kEnter + kEnter + "IP" + kEnter + "IS" +
                   kEnter + "NPNE" + kCtrlEnter + "y" + kEsc + "NS" + "N" + kEsc + "CE" + kDown + "x" + kEsc + "y" +
                   "n" + kRight + kRight + kLeft + " " + kEnter + kEsc + kEsc + "Q",
               "TARN.INI\n" + ini, "EVENT.INI\n" + events, "NODELIST.TXT\n" + fidolist}));
    seed("tarnedit", "bare", join({kRight + kEnter + kDown + kEnter + kEsc + kEsc + kEsc}));

    // The utilities' installations: command line, tarn.cfg, entries.
    {
        config c;
        c.address = "OWN1";
        c.email_path = "MAIL\\";
        c.msg_quality = 0x0103;
        std::string cfg = image(c);
        std::string m1 = "MAIL\\1.HTM\n" + image(message("Sysop", "TOVE22", "OWN1")) + "a.txt\r\n";
        std::string m2 = "MAIL\\2.HTM\n" + image(message("Remote Writer", "FIDO5", "OWN1")) + "text\r\n";
        std::string m3 = "MAIL\\3.HTM\n" + image(message("Sysop", "OWN1", "TOVE22")) + "for me\r\n";
        std::string held = "MAIL\\5.###\n" + image(message("x", "TOVE22", "OWN1"));
        seed("courier_run", "send",
             join({words({"C", "list.txt"}), cfg, "list.txt\nfiles\\*.txt TOVE22 fido5 nobody\r\n",
                   "files\\a.txt|15000\nnew", "files\\b.txt|15000\nnew", "b.txt|14000\n", "a.txt|16000\n",
                   "nodelist.dat\n" + nl, m1, "MAIL\\"}));
        seed("courier_run", "kill-mode",
             join({words({"k", "list.txt"}), cfg, "list.txt\nfiles\\*.* TOVE22\n",
                   "files\\c.zip|15000\nzip", "nodelist.dat\n" + nl, "MAIL\\"}));
        seed("stasher_run", "select", join({"NOR", cfg, "stasher.ctl\nnorth TOVE22\r\nNORTHERN TOVE2\r\nsouth FIDO5\r\n",
                                            m1, m2, m3, held}));
        seed("stasher_run", "no-arguments", join({"", cfg, m1}));
        seed("stasher_run", "restore", join({"/R", cfg, m1, held, "MAIL\\1.###\n" + image(message("y", "A", "B"))}));
        seed("rozaduru_run", "readdress",
             join({"", cfg, "rozaduru.ctl\nSysop,TOVE22 ; home\r\nremote writer,FIDO5\r\nno comma here\r\n", m1, m2,
                   m3}));
        seed("quern_run", "new-request", join({words({"-FR", "C", "100/22", "TOVE22", "FILES.LST"}), cfg, m1}));
        seed("quern_run", "add-to-request",
             join({words({"-FR", "N", "100/22", "TOVE22", "MORE.ZIP"}), cfg, "MAIL\\00640016.REQ\nFILES.LST", m1}));
        c.email_path = "M:\\MAIL";
        seed("quern_run", "drive-letter",
             join({words({"-FR", "C", "300/7", "TOVE22", "X"}), image(c), "drive-m\\mail\\"}));
    }

    seed("hostpath", "drive-and-case",
         join({"C:\\Mail\\SUB\\x.msg", "\n\ndrive-c\n", "DRIVE-C\\mail\\sub\\X.MSG\nx", "drive-c\\MAIL\\y\n"}));
    seed("hostpath", "relative", join({"a\\..\\B\\.\\c", "", "A\\c\n", "b\\C\n"}));
    seed("clock", "fixed", "2026-12-22 14:00:00");
    seed("clock", "impossible", "2027-02-30 25:61:61");
    seed("fidonodelist_scale", "small", std::string("\x00\x30", 2) + fidolist);
    return 0;
}
