// rozaduru: re-addresses waiting messages for listed users to the systems
// they are reached at, and gives messages written by them this system's
// origin.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/mailutil.h"
#include "dosserv/dosserv.h"
#include "dosserv/textfile.h"
#include "formats/records.h"
#include "mailstore/store.h"
#include "screen/console.h"
#include "screen/util.h"

using namespace tarn;

namespace {

const char* const kProgram = "rozaduru";

struct Entry {
    std::string name, address;
};

// The last entry for a user, or nullptr.
const Entry* entry_for(const std::vector<Entry>& entries, const std::string& user) {
    const Entry* hit = nullptr;
    for (const Entry& e : entries)
        if (util::equal_blind(e.name, user)) hit = &e;
    return hit;
}

}  // namespace

int main() {
    util::banner("Rozaduru: Matrix Mail Re-Mapper Rev 1.00\n");
    config cfg = util::read_config(config::reader_prefix);
    const std::string& dir = cfg.email_path;
    int h = store::highest(dir);

    if (!dos::filexist("rozaduru.ctl")) return 0;
    dos::TextReader r;
    if (r.open("rozaduru.ctl") != dos::kOk) return 0;
    std::vector<Entry> entries;
    char raw[100];
    while (r.gets(raw, sizeof raw)) {
        raw[std::strcspn(raw, ";\n\r")] = '\0';
        std::string line = strfilt(std::string_view(raw), 0x78);
        std::size_t comma = line.find(',');
        if (comma == std::string::npos) continue;  // no entry on this line
        Entry e{line.substr(0, comma), line.substr(comma + 1)};
        if (e.name.size() > 25) {
            screen::clear_terminal();
            std::printf("Error, Name (%s) to long.\n", e.name.c_str());
            return 0;
        }
        if (e.address.size() > 14) {
            screen::clear_terminal();
            std::printf("Error, Address (%s) to long.\n", e.address.c_str());
            return 0;
        }
        entries.push_back(e);
    }
    r.close();

    std::printf("Remapping Scan.\n\n");
    const uint16_t kUntouchable = kAttrForeign | kAttrFileAttached;
    auto rewrite = [&](int n, const std::string& path, const hdr& m) {
        int16_t st = store::rewrite_header(path, m);
        if (st != dos::kOk)
            util::problem(kProgram, "cannot rewrite message #" + std::to_string(n) + " (DOS error " +
                                        std::to_string(st) + "); left as it was");
        return st == dos::kOk;
    };
    store::walk(dir, h, [&](int n, const std::string& path) {
        hdr m;
        if (store::read_header(path, m) != dos::kOk) return;
        const Entry* e = entry_for(entries, m.to_name);
        if (!e || util::equal_blind(e->address, m.dest_addr) || (m.attr & kUntouchable)) return;
        m.dest_addr = e->address;
        if (rewrite(n, path, m))
            std::printf("Remapping Msg #%d TO %s on %s\n", n, e->name.c_str(), e->address.c_str());
    });
    store::walk(dir, h, [&](int n, const std::string& path) {
        hdr m;
        if (store::read_header(path, m) != dos::kOk) return;
        const Entry* e = entry_for(entries, m.from_name);
        if (!e || util::equal_blind(m.orig_addr, cfg.address) || (m.attr & kUntouchable) ||
            util::equal_blind(m.dest_addr, cfg.address))
            return;
        m.orig_addr = cfg.address;
        if (rewrite(n, path, m))
            std::printf("Remapping outbound Msg #%d from %s\n", n, e->name.c_str());
    });
    return 0;
}
