// Index / Primary at scale, in process:
//   index_bench make N random|prefix     writes nodelist.dat of N records
//                                        and keys.txt (its keys, one a line)
//   index_bench build [resident-bytes]   builds NODELIST.BPL from it, prints
//                                        the seconds
// in the current folder. Random lists hold names and addresses in a
// scattered order; prefix lists hold names that share their first 20
// characters and addresses that share their first 8, in a scattered order.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "formats/records.h"
#include "nodelist/nodelist.h"
#include "util/strfilt.h"

namespace {

int make(long long n, bool prefix) {
    std::ofstream o("nodelist.dat", std::ios::binary);
    std::ofstream k("keys.txt", std::ios::binary);
    unsigned long long x = 88172645463325252ull;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    static const char* const first[] = {"Anna", "Bert", "Carl", "Dora", "Erik", "Fritz", "Gerd", "Hans",
                                        "Ilse", "Jan", "Karl", "Lena", "Max", "Nina", "Otto", "Paul"};
    for (long long i = 0; i < n; ++i) {
        tarn::node_record r;
        char text[64];
        unsigned long long v = next();
        if (prefix) {
            std::snprintf(text, sizeof text, "Sysop of the Board %06llu", v % 1000000);
            r.name = text;
            std::snprintf(text, sizeof text, "T1000000%06llu", (v >> 20) % 1000000);
            r.tove_address = text;
        } else {
            std::snprintf(text, sizeof text, "%s %c%c%c%c%c%c %llu", first[v % 16], char('A' + (v >> 4) % 26),
                          char('a' + (v >> 9) % 26), char('a' + (v >> 14) % 26), char('a' + (v >> 19) % 26),
                          char('a' + (v >> 24) % 26), char('a' + (v >> 29) % 26), (v >> 34) % 1000);
            r.name = text;
            std::snprintf(text, sizeof text, "T%llu", (v >> 40) % 10000000);
            r.tove_address = text;
        }
        r.echo_zone = 2;
        r.echo_net = uint16_t(100 + (v >> 24) % 5000);
        r.echo_node = uint16_t((v >> 44) % 1000);
        auto b = r.bytes();
        o.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        // The keys as the builder makes them.
        tarn::node_record d = tarn::node_record::decode(b.data());
        k << d.tove_address << '\n'
          << tarn::strfilt(d.name, tarn::kFiltUpper) << '\n'
          << d.echo_net << '/' << d.echo_node << '\n';
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "make") == 0) return make(std::atoll(argv[2]), std::strcmp(argv[3], "prefix") == 0);
    if (argc >= 2 && std::strcmp(argv[1], "build") == 0) {
        std::size_t resident = argc >= 3 ? std::size_t(std::atoll(argv[2])) : tarn::edit::kResidentIndexBytes;
        auto t0 = std::chrono::steady_clock::now();
        int16_t failure = 0;
        bool ok = tarn::edit::build_primary_index(&failure, resident);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%.3f\n", s);
        return ok ? 0 : 1;
    }
    std::fprintf(stderr, "usage: index_bench make N random|prefix | build [resident-bytes]\n");
    return 2;
}
