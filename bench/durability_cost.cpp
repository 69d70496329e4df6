// The cost of what survives a crash: tovenet's export and import of N
// messages, timed as built (every new file, append and folder forced to the
// disk) and with fsync made a no-op (the nosync preload), in a folder on a
// real disk. Prints both times, the cost per message and the ratio.
//
//   durability_cost <tovenet> <nosync.so> [folder on a disk] [messages]

#include <sys/statfs.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "formats/config.h"
#include "formats/host.h"
#include "formats/image.h"
#include "formats/records.h"

using namespace tarn;
namespace fs = std::filesystem;

namespace {

void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// An installation with n host messages waiting (to TOVE and FidoNet
// systems) or n TOVE messages to import.
void install(const fs::path& root, int n, bool exports) {
    fs::remove_all(root);
    for (const char* d : {"bbs", "mail", "msgs", "work"}) fs::create_directories(root / d);
    sysinfo s;
    s.net_area = 1;
    put(root / "bbs/sysinfo.qbs", image(s));
    config c;
    c.address = "OWN1";
    c.email_path = (root / "mail").string() + "/";
    put(root / "bbs/tarn.cfg", image(c));
    header_record h;
    h.net = 250, h.node = 17;
    put(root / "bbs/header", image(h));
    std::string nodes;
    for (int i = 0; i < 20; ++i) {
        node_record r;
        r.tove_address = "T" + std::to_string(i);
        r.echo_net = 100, r.echo_node = uint16_t(i), r.non_tove = i % 4 == 0;
        nodes += image(r);
    }
    put(root / "bbs/nodelist.dat", nodes);
    std::string headers = image(hdrinfo{}), texts;
    const std::string body = "A message of a usual length, waiting for the network.\rA second line.\r";
    for (int i = 0; exports && i < n; ++i) {
        msghdr m;
        m.from = "Sender";
        m.to = "Addressee";
        m.subject = "Subject";
        m.date = "22 Dec 26 14:00:00";
        m.dest_net = 100, m.dest_node = uint16_t(i % 20);
        m.attr = kHostWaiting;
        m.text_offset = int32_t(texts.size());
        m.text_length = int32_t(body.size());
        texts += body;
        headers += image(m);
    }
    put(root / "msgs/hdr1.sys", headers);
    put(root / "work/txt1.sys", texts);
    for (int i = 1; !exports && i <= n; ++i) {
        hdr t;
        t.from_name = "Remote";
        t.orig_addr = "T3";
        t.dest_addr = "OWN1";
        put(root / "mail" / (std::to_string(i) + ".HTM"), image(t) + "Line one\r\nLine two\r\n");
    }
}

double run(const std::string& bin, const fs::path& root, const std::string& preload) {
    std::string cmd = "cd '" + (root / "work").string() + "' && " +
                      (preload.empty() ? "" : "LD_PRELOAD='" + preload + "' ") + "GANNET='" +
                      (root / "bbs").string() + "' TXT='" + (root / "msgs").string() + "' '" + bin +
                      "' > /dev/null 2> ../err < /dev/null";
    auto t0 = std::chrono::steady_clock::now();
    int rc = std::system(cmd.c_str());
    auto t1 = std::chrono::steady_clock::now();
    if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 1) std::fprintf(stderr, "tovenet ended with %d\n", rc);
    return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: durability_cost <tovenet> <nosync.so> [folder] [messages]\n");
        return 2;
    }
    std::string bin = argv[1], nosync = fs::absolute(argv[2]).string();
    fs::path folder = argc > 3 ? fs::path(argv[3]) : fs::current_path();
    int n = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1000;
    struct statfs sf;
    if (::statfs(folder.c_str(), &sf) == 0 && sf.f_type == 0x01021994)
        std::fprintf(stderr, "durability_cost: %s is a tmpfs: fsync costs nothing there; give a disk folder\n",
                     folder.c_str());
    // A short name: the message folder must fit the configuration, and a
    // packet path the 49 characters of a subject.
    fs::path root = folder / "dc";
    std::printf("%d messages in %s (best of 3)\n", n, folder.c_str());
    std::printf("%-7s %12s %12s %14s %8s\n", "pass", "forced s", "unforced s", "ms per message", "ratio");
    for (bool exports : {true, false}) {
        double forced = 1e9, loose = 1e9;
        for (int r = 0; r < 3; ++r) {
            install(root, n, exports);
            forced = std::min(forced, run(bin, root, ""));
            install(root, n, exports);
            loose = std::min(loose, run(bin, root, nosync));
        }
        std::printf("%-7s %12.3f %12.3f %14.3f %8.2f\n", exports ? "export" : "import", forced, loose,
                    (forced - loose) * 1000 / n, forced / loose);
    }
    if (!std::getenv("TARN_KEEP")) fs::remove_all(root);
    return 0;
}
