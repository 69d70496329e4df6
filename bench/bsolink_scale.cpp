// Scale of bsolink: taking in one packet of 10 000 messages, and handing
// over 1 000 carriers (a packet each, for 1 000 FidoNet nodes). Prints the
// time of each run of bsolink (best of three) against merely creating the
// files it left (the messages in the store, or the packets and flow files
// in the outbound), with the same names and sizes, in a folder of their
// own: once plainly (one write each) and once durably (each forced to the
// disk before the next, as the suite writes a file that must survive).
//
//   bsolink_scale <path of bsolink>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/config.h"
#include "formats/image.h"
#include "formats/packet.h"
#include "formats/records.h"
#include "mailstore/packet.h"
#include "mailstore/store.h"

using namespace tarn;
namespace fs = std::filesystem;

namespace {

void put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// A text and a number after it.
std::string named(const char* text, long n) {
    std::string s = text;
    s += std::to_string(n);
    return s;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void install(const fs::path& root, int nodes) {
    fs::remove_all(root);
    fs::create_directories(root / "mail");
    fs::create_directories(root / "inb");
    config c;
    c.address = "OWN1";
    c.email_path = (root / "mail").string() + "/";
    put(root / "tarn.cfg", image(c));
    header_record h;
    h.zone = 2;
    h.net = 250;
    h.node = 1;
    put(root / "header", image(h));
    std::string list;
    for (int i = 0; i < nodes; ++i) {
        node_record r;
        r.tove_address = named("F", i);
        r.echo_zone = 2;
        r.echo_net = uint16_t(300 + i / 500);
        r.echo_node = uint16_t(1 + i % 500);
        r.non_tove = 1;
        list += image(r);
    }
    put(root / "nodelist.dat", list);
    put(root / "bsolink.ctl", "Outbound " + (root / "outb").string() + "\nInbound " +
                                  (root / "inb").string() + "\nZone 2\n");
}

std::string inbound_packet(int n) {
    fido_pkt h;
    h.orig_net = 300;
    h.orig_node = 1;
    h.dest_net = 250;
    h.dest_node = 1;
    h.orig_zone = h.dest_zone = 2;
    std::string s = image(h);
    for (int i = 0; i < n; ++i) {
        pheader p;
        p.orig_net = 300;
        p.orig_node = 1;
        p.dest_net = 250;
        p.dest_node = 1;
        s += image(p);
        char texts[256];
        int n = std::snprintf(texts, sizeof texts,
                              "02 Jan 27  10:00:00%cSysop%cFar Sysop%cSubject %d%c\x01MSGID: 2:300/1 %d\r"
                              "A line of text of a netmail message.\r"
                              "And another one, a little longer than the first.\r%c",
                              0, 0, 0, i, 0, i, 0);
        s.append(texts, std::size_t(n));
    }
    return s + std::string(2, '\0');
}

double run(const std::string& bin, const fs::path& root, const char* what) {
    auto t0 = std::chrono::steady_clock::now();
    std::string cmd = "cd '" + root.string() + "' && '" + bin + "' " + what + " > /dev/null";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "bsolink failed in %s\n", root.c_str());
        std::exit(1);
    }
    return seconds_since(t0);
}

// Creates files with the names and sizes of those under `from` (regular
// files, relative paths kept) in `to`.
double create_alike(const fs::path& from, const fs::path& to, bool durable) {
    std::vector<std::pair<fs::path, std::uintmax_t>> files;
    for (auto& e : fs::recursive_directory_iterator(from))
        if (e.is_regular_file()) files.push_back({fs::relative(e.path(), from), e.file_size()});
    fs::remove_all(to);
    fs::create_directories(to);
    std::vector<char> zeros;
    auto t0 = std::chrono::steady_clock::now();
    for (auto& [rel, size] : files) {
        fs::path p = to / rel;
        if (!fs::exists(p.parent_path())) fs::create_directories(p.parent_path());
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) std::exit(1);
        zeros.resize(size);
        if (::write(fd, zeros.data(), zeros.size()) != ssize_t(zeros.size())) std::exit(1);
        if (durable) ::fsync(fd);
        ::close(fd);
    }
    if (durable) {
        int d = ::open(to.c_str(), O_RDONLY | O_DIRECTORY);
        ::fsync(d);
        ::close(d);
    }
    return seconds_since(t0);
}

void report(const char* what, double t, double plain, double durable) {
    std::printf("%s: %.3f s; creating its files alike: %.3f s plainly (%.2fx), %.3f s durably (%.2fx)\n",
                what, t, plain, t / plain, durable, t / durable);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bsolink_scale <path of bsolink>\n");
        return 2;
    }
    std::string bin = fs::absolute(argv[1]).string();
    fs::path base = fs::temp_directory_path() / named("bsolink_scale.", ::getpid());

    // Inbound: one packet of 10 000 messages.
    double best = 1e9, plain = 1e9, durable = 1e9;
    std::string pkt = inbound_packet(10000);
    for (int k = 0; k < 3; ++k) {
        install(base / "in", 1);
        put(base / "in/inb/0000abcd.pkt", pkt);
        best = std::min(best, run(bin, base / "in", "in"));
        plain = std::min(plain, create_alike(base / "in/mail", base / "alike", false));
        durable = std::min(durable, create_alike(base / "in/mail", base / "alike", true));
    }
    report("inbound, 10 000 messages", best, plain, durable);

    // Outbound: 1 000 carriers, a packet each for its own node.
    best = plain = durable = 1e9;
    for (int k = 0; k < 3; ++k) {
        install(base / "out", 1000);
        std::string dir = (base / "out/mail").string() + "/";
        store::PacketOptions opt;
        opt.header_path = (base / "out/header").string();
        for (int i = 0; i < 1000; ++i) {
            hdr h;
            h.to_name = "Sysop";
            h.from_name = "User";
            h.subject.assign(1, 's');
            h.dest_addr = named("F", i);
            put(dir + named("", i + 1) + ".HTM", image(h) + "Some text\r\n");
            store::fido_net(opt, dir, i + 1, h, 300 + i / 500, 1 + i % 500);
        }
        best = std::min(best, run(bin, base / "out", "out"));
        plain = std::min(plain, create_alike(base / "out/outb", base / "alike", false));
        durable = std::min(durable, create_alike(base / "out/outb", base / "alike", true));
    }
    report("outbound, 1 000 carriers", best, plain, durable);
    fs::remove_all(base);
    return 0;
}
