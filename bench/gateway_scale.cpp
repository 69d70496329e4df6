// Scale of the gateway's passes: an export of N waiting host messages
// against a FidoNet nodelist database of 30 000 systems and a TOVE nodelist
// of 5 000, and an import of N messages, for N = 5 000 and 10 000. Prints
// the time of each run of tovenet and how it grows with N, and for the
// export its cost against merely creating the files it left in the message
// folder, with the same names and sizes, in a folder of their own.
//
//   gateway_scale <path of tovenet>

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
#include <utility>
#include <vector>

#include "formats/config.h"
#include "formats/host.h"
#include "formats/records.h"

using namespace tarn;
namespace fs = std::filesystem;

namespace {

// Builds a synthetic installation on disk, runs the given program over it through the shell and
// takes the wall-clock time from outside. For each run, main has write_install recreate the whole
// tree, run_tovenet time the pass and, for exports, create_alike time a bare re-creation of the
// mail folder. The steps share one root folder and must keep this order, since each works on what
// the one before left there.
template <class R>
void put(std::ofstream& out, const R& r) {
    auto b = r.bytes();
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Wipes root first, so nothing of an earlier run survives. With exports set, the n messages go
// into msgs/hdr1.sys and their texts into work/txt1.sys; otherwise they become n numbered files in
// mail, and the two host files hold just the leading hdrinfo record and no text.
void write_install(const fs::path& root, int n, bool exports) {
    fs::remove_all(root);
    for (const char* d : {"bbs", "mail", "msgs", "work"}) fs::create_directories(root / d);
    {
        std::ofstream o(root / "bbs/sysinfo.qbs", std::ios::binary);
        sysinfo s;
        s.net_area = 1;
        s.fido_net = 250;
        s.fido_node = 17;
        put(o, s);
    }
    {
        std::ofstream o(root / "bbs/tarn.cfg", std::ios::binary);
        config c;
        c.address = "OWN1";
        c.email_path = (root / "mail").string() + "/";
        put(o, c);
    }
    {
        std::ofstream o(root / "bbs/header", std::ios::binary);
        header_record h;
        h.net = 250;
        h.node = 17;
        put(o, h);
    }
    {
        std::ofstream o(root / "bbs/nodelist.dat", std::ios::binary);
        for (int i = 0; i < 5000; ++i) {
            node_record r;
            r.tove_address = "T" + std::to_string(i);
            // Numbers the systems 100 to a net: record 1234 becomes net 1012, node 34. The export
            // messages below use the same formula to hit existing records.
            r.echo_net = uint16_t(1000 + i / 100);
            r.echo_node = uint16_t(i % 100);
            r.non_tove = (i % 4 == 0) ? 1 : 0;
            put(o, r);
        }
    }
    {
        std::ofstream dat(root / "bbs/rezevavo.dat", std::ios::binary);
        std::ofstream idx(root / "bbs/rezevavo.idx", std::ios::binary);
        for (int i = 0; i < 30000; ++i) {
            rezevavo r;
            r.zone = 2;
            // Here a net has 200 nodes: record 12345 becomes net 2061, node 145. The nets run from
            // 2000 to 2149, clear of the 1000 to 1049 used in nodelist.dat.
            r.net = int16_t(2000 + i / 200);
            r.node = int16_t(i % 200);
            r.sysop = "Sysop " + std::to_string(i);
            r.phone = "49-" + std::to_string(100000 + i);
            put(dat, r);
            // One index entry per data record, written in the same order, so entry i belongs to
            // record i. The initialiser takes node before net.
            put(idx, fidoidx_entry{r.zone, r.node, r.net});
        }
    }
    std::ofstream hdrs(root / "msgs/hdr1.sys", std::ios::binary);
    std::ofstream texts(root / "work/txt1.sys", std::ios::binary);
    put(hdrs, hdrinfo{});
    const std::string body =
        "This is a message of a realistic length, written on the board and waiting for the "
        "network.\rIt has a few lines.\rAnd a greeting at the end.\r";
    if (exports) {
        // The running byte offset of the next text: message 3 starts at three times the body's
        // length.
        long at = 0;
        for (int i = 0; i < n; ++i) {
            msghdr m;
            m.from = "Sender " + std::to_string(i);
            m.to = "Addressee";
            m.subject = "Subject " + std::to_string(i);
            m.date = "22 Dec 26 14:00:00";
            // Mostly TOVE systems, some FidoNet-only, some unknown.
            if (i % 10 < 6) {
                // The factor 7 scatters the destinations instead of walking the list in order. For
                // i = 1234, k is 8638 % 5000 = 3638, which is net 1036, node 38.
                int k = (i * 7) % 5000;
                m.dest_net = uint16_t(1000 + k / 100);
                m.dest_node = uint16_t(k % 100);
            } else if (i % 10 < 9) {
                // For i = 1237, k is 16081, which gives net 2080, node 81 of the FidoNet database.
                int k = (i * 13) % 30000;
                m.dest_net = uint16_t(2000 + k / 200);
                m.dest_node = uint16_t(k % 200);
            } else {
                // Net 9999 occurs in neither list, so these are the unknown destinations.
                m.dest_net = 9999;
                m.dest_node = uint16_t(i % 500);
            }
            m.attr = kHostWaiting;
            m.text_offset = int32_t(at);
            m.text_length = int32_t(body.size());
            texts << body;
            at += long(body.size());
            put(hdrs, m);
        }
    } else {
        for (int i = 1; i <= n; ++i) {
            hdr h;
            h.to_name = "Sysop";
            h.from_name = "Remote " + std::to_string(i);
            h.subject = "Hello";
            h.date = "12-22-26 10:00:00";
            // Odd messages come from a TOVE address and even ones from a phone number, both taken
            // from the lists above: 7 gives T7, 8 gives 49-100008.
            h.orig_addr = (i % 2) ? "T" + std::to_string(i % 5000) : "49-" + std::to_string(100000 + i % 30000);
            // Every fifth message is addressed to a system other than OWN1, the address set in
            // tarn.cfg.
            h.dest_addr = (i % 5) ? "OWN1" : "ELSEWHERE";
            std::ofstream m(root / "mail" / (std::to_string(i) + ".HTM"), std::ios::binary);
            put(m, h);
            m << "Line one\r\nLine two\r\n";
        }
    }
}

double run_tovenet(const std::string& bin, const fs::path& root) {
    // The program runs inside work, where txt1.sys lies, and finds the other folders through the
    // two environment variables. Its error output lands in the file err under root. The time
    // includes starting the shell.
    std::string cmd = "cd '" + (root / "work").string() + "' && GANNET='" + (root / "bbs").string() +
                      "' TXT='" + (root / "msgs").string() + "' '" + bin +
                      "' > /dev/null 2> ../err < /dev/null";
    auto t0 = std::chrono::steady_clock::now();
    int rc = std::system(cmd.c_str());
    auto t1 = std::chrono::steady_clock::now();
    // Exit status 1 is the expected ending here; anything else is reported, but the time is still
    // returned.
    if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 1) std::fprintf(stderr, "tovenet ended with %d\n", rc);
    return std::chrono::duration<double>(t1 - t0).count();
}

// The time of reading and deleting every file of a folder, each whole in one
// read.
double read_and_delete(const fs::path& from) {
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(from)) files.push_back(e.path());
    std::vector<char> buf(1 << 20);
    auto t0 = std::chrono::steady_clock::now();
    for (auto& f : files) {
        int fd = ::open(f.c_str(), O_RDONLY);
        if (fd >= 0) {
            while (::read(fd, buf.data(), buf.size()) > 0) {
            }
            ::close(fd);
        }
        ::unlink(f.c_str());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The time of creating each file anew with the same size (one write each),
// in the same file system; the folder is removed afterwards.
double create_alike(const fs::path& from, const fs::path& to) {
    // Names and sizes are collected before the clock starts, so listing the folder is not timed.
    std::vector<std::pair<std::string, std::uintmax_t>> files;
    std::uintmax_t largest = 0;
    for (auto& e : fs::directory_iterator(from)) {
        files.emplace_back(e.path().filename().string(), e.file_size());
        largest = std::max(largest, e.file_size());
    }
    fs::remove_all(to);
    fs::create_directories(to);
    // One buffer as long as the largest file serves them all; each write takes as many bytes of it
    // as that file needs.
    std::string fill(largest, 'x');
    auto t0 = std::chrono::steady_clock::now();
    for (auto& [name, size] : files) {
        // O_EXCL makes the open fail if the name exists, so each success is a true creation.
        int fd = ::open((to / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0 || ::write(fd, fill.data(), size) != ssize_t(size))
            std::fprintf(stderr, "cannot create %s\n", (to / name).c_str());
        if (fd >= 0) ::close(fd);
    }
    auto t1 = std::chrono::steady_clock::now();
    fs::remove_all(to);
    return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: gateway_scale <tovenet> [messages...]\n");
        return 2;
    }
    std::string bin = argv[1];
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {5000, 10000};
    fs::path root = fs::temp_directory_path() / "tarn-gateway-scale";
    if (const char* d = std::getenv("TARN_SCALE_DIR")) root = fs::path(d) / "tarn-gateway-scale";
    // Each figure is the best of a few runs on a fresh installation: the
    // machine's other work only ever adds to a time.
    const int runs = std::getenv("TARN_RUNS") ? std::atoi(std::getenv("TARN_RUNS")) : 3;
    std::printf("%-8s %8s %10s   (best of %d)\n", "pass", "messages", "seconds", runs);
    // TARN_PASS=export or import runs that pass only.
    const char* pass = std::getenv("TARN_PASS");
    for (int e = 0; e < 2; ++e) {
        if (pass && std::string(pass) != (e == 0 ? "export" : "import")) continue;
        double first = 0;
        for (std::size_t s = 0; s < sizes.size(); ++s) {
            int n = sizes[s];
            double best = 1e9, alike = 1e9;
            std::size_t files = 0;
            for (int r = 0; r < runs; ++r) {
                write_install(root, n, e == 0);
                if (std::getenv("TARN_SETUP_ONLY")) return 0;  // the installation, for a profile
                if (e == 1) {
                    // The same messages read and deleted, in a copy.
                    fs::remove_all(root / "copy");
                    fs::copy(root / "mail", root / "copy");
                    files = std::size_t(std::distance(fs::directory_iterator(root / "copy"),
                                                      fs::directory_iterator()));
                    alike = std::min(alike, read_and_delete(root / "copy"));
                }
                best = std::min(best, run_tovenet(bin, root));
                if (e == 0) {
                    files = std::size_t(std::distance(fs::directory_iterator(root / "mail"),
                                                      fs::directory_iterator()));
                    alike = std::min(alike, create_alike(root / "mail", root / "alike"));
                }
            }
            if (s == 0) first = best / n;
            std::printf("%-8s %8d %10.3f   %s its %zu files: %.3f s; ratio %.2f; time per message %.2fx the first size's\n",
                        e == 0 ? "export" : "import", n, best, e == 0 ? "creating" : "reading and deleting",
                        files, alike, alike / best, best / n / first);
        }
    }
    if (!std::getenv("TARN_KEEP")) fs::remove_all(root);
    return 0;
}
