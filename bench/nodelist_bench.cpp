// The nodelist databases at scale, in process:
//  - the FidoNet compiler over a 10 MB nodelist built deterministically from
//    the real lists by renumbered copies (bench/nodelist_vs_crashlist.sh
//    compares the whole program with crashlist on the same list);
//  - Index / Primary over a nodelist.dat of 50 000 records (150 000 keys),
//    with the index in memory and with only its first 1 MB there.
// Skips the compile when ../shared/data is absent.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "formats/records.h"
#include "nodelist/nodelist.h"

namespace fs = std::filesystem;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Copies of the real list with the zone numbers moved on, to 10 MB.
bool make_nodelist(const fs::path& src, const fs::path& out) {
    std::ifstream in(src, std::ios::binary);
    if (!in) return false;
    std::string text(std::istreambuf_iterator<char>(in), {});
    std::ofstream o(out, std::ios::binary);
    std::size_t written = 0;
    for (int copy = 0; written < 10u * 1000 * 1000; ++copy) {
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t e = text.find('\n', at);
            if (e == std::string::npos) e = text.size();
            std::string line = text.substr(at, e - at);
            at = e + 1;
            // A Ctrl-Z ends a nodelist text: the copies go on past it.
            if (!line.empty() && line[0] == '\x1A') continue;
            if (line.rfind("Zone,", 0) == 0) {
                std::size_t c = line.find(',', 5);
                int zone = std::atoi(line.c_str() + 5) + 10 * copy;
                line = "Zone," + std::to_string(zone) + line.substr(c);
            }
            line += "\n";
            o << line;
            written += line.size();
        }
    }
    return true;
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    fs::path data = fs::path(__FILE__).parent_path() / "../../shared/data/nodelists/fidonet-z2-2014-122.txt";
    if (const char* d = std::getenv("TARN_NODELIST")) data = d;
    fs::path dir = fs::temp_directory_path() / "tarn-nodelist-bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (chdir(dir.c_str()) != 0) return 1;

    if (make_nodelist(data, dir / "NODELIST.001")) {
        auto t0 = std::chrono::steady_clock::now();
        tarn::edit::CompileCounts c = tarn::edit::compile_fido_nodelist("NODELIST.001", nullptr);
        double ours = seconds_since(t0);
        std::printf("compile of a %.1f MB nodelist (in process): %.3f s (%d records)\n",
                    double(fs::file_size(dir / "NODELIST.001")) / 1e6, ours, c.records);
    } else {
        std::printf("no nodelist at %s: compile skipped\n", data.c_str());
    }

    {
        std::ofstream o(dir / "nodelist.dat", std::ios::binary);
        for (long long i = 0; i < 50000; ++i) {
            tarn::node_record r;
            char text[32];
            std::snprintf(text, sizeof text, "Sysop number %lld", i * 7919 % 50000);
            r.name = text;
            std::snprintf(text, sizeof text, "T%lld", i * 104729 % 1000003);
            r.tove_address = text;
            r.echo_zone = 2;
            r.echo_net = uint16_t(100 + i / 200);
            r.echo_node = uint16_t(i % 200);
            auto b = r.bytes();
            o.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        }
    }
    for (std::size_t resident : {tarn::edit::kResidentIndexBytes, std::size_t(1) << 20}) {
        auto t2 = std::chrono::steady_clock::now();
        bool ok = tarn::edit::build_primary_index(nullptr, resident);
        std::printf("Index / Primary of 50 000 records (150 000 keys), %.0f MB of it in memory: %.3f s%s, %.1f MB\n",
                    double(resident) / (1 << 20), seconds_since(t2), ok ? "" : " (failed)",
                    double(fs::file_size(dir / "NODELIST.BPL")) / 1e6);
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
    return 0;
}
