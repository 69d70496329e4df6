#include "rozaduru/rozaduru.h"

#include <cstdio>
#include <cstring>

#include "common/mail.h"
#include "dosserv/dosserv.h"
#include "dosserv/textfile.h"
#include "formats/records.h"
#include "mailstore/store.h"
#include "screen/console.h"
#include "util/strfilt.h"
#include "util/text.h"

namespace tarn::rozaduru {

namespace {

const char* const kProgram = "rozaduru";

}  // namespace

const Entry* entry_for(const std::vector<Entry>& entries, const std::string& user) {
    const Entry* hit = nullptr;
    for (const Entry& e : entries)
        if (text::equal_blind(e.name, user)) hit = &e;
    return hit;
}

Control read_control(const char* path, std::vector<Entry>& entries, std::string& bad) {
    if (!dos::filexist(path)) return Control::Missing;
    dos::TextReader r;
    if (int16_t st = r.open(path); st != dos::kOk)
        return st == dos::kErrFileNotFound || st == dos::kErrPathNotFound ? Control::Missing : Control::Unreadable;
    char raw[100];
    while (r.gets(raw, sizeof raw)) {
        raw[std::strcspn(raw, ";\n\r")] = '\0';
        std::string line =
            strfilt(std::string_view(raw), kFiltTidy | kFiltUpper);
        std::size_t comma = line.find(',');
        if (comma == std::string::npos) continue;  // no entry on this line
        Entry e{line.substr(0, comma), line.substr(comma + 1)};
        if (e.name.size() > 25) {
            bad = e.name;
            return Control::NameTooLong;
        }
        if (e.address.size() > 14) {
            bad = e.address;
            return Control::AddressTooLong;
        }
        entries.push_back(e);
    }
    if (r.failed()) return Control::Unreadable;
    return Control::Read;
}

int run() {
    mail::banner("Rozaduru: Matrix Mail Re-Mapper Rev 1.00\n");
    config cfg;
    if (!mail::read_config(kProgram, config::reader_prefix, mail::kNeedsFolder, cfg)) return 1;
    const std::string& dir = cfg.email_path;
    if (!mail::open_store(kProgram, dir)) return 1;
    int16_t lst;
    std::vector<store::Listed> present = store::list(dir, "HTM", &lst);
    if (lst != dos::kOk) {
        mail::problem(kProgram, "cannot read the message folder " + dir + " (DOS error " +
                                    std::to_string(lst) + "); nothing done");
        return 1;
    }

    std::vector<Entry> entries;
    std::string bad;
    switch (read_control("rozaduru.ctl", entries, bad)) {
        case Control::Missing: return 0;
        case Control::Unreadable:
            mail::problem(kProgram, "cannot read rozaduru.ctl; nothing remapped");
            return 1;
        case Control::NameTooLong:
            screen::clear_terminal();
            std::printf("Error, Name (%s) to long.\n", bad.c_str());
            return 0;
        case Control::AddressTooLong:
            screen::clear_terminal();
            std::printf("Error, Address (%s) to long.\n", bad.c_str());
            return 0;
        case Control::Read: break;
    }

    std::printf("Remapping Scan.\n\n");
    const uint16_t kUntouchable = kAttrForeign | kAttrFileAttached;
    auto rewrite = [&](int n, const std::string& path, const hdr& m) {
        int16_t st = store::rewrite_header(path, m);
        if (st != dos::kOk)
            mail::problem(kProgram, "cannot rewrite message #" + std::to_string(n) + " (DOS error " +
                                        std::to_string(st) + "); left as it was");
        return st == dos::kOk;
    };
    auto unread = [&](int n, int16_t st) {
        mail::problem(kProgram, "cannot read message #" + std::to_string(n) + " (DOS error " +
                                    std::to_string(st) + "); left as it was");
    };
    auto walk = [&](auto visit) {
        for (const store::Listed& e : present)
            if (!e.directory) visit(e.number, dir + e.name);
    };
    walk([&](int n, const std::string& path) {
        hdr m;
        if (int16_t st = store::read_header(path, m); st != dos::kOk) return unread(n, st);
        const Entry* e = entry_for(entries, m.to_name);
        if (!e || text::equal_blind(e->address, m.dest_addr) || (m.attr & kUntouchable)) return;
        m.dest_addr = e->address;
        if (rewrite(n, path, m))
            std::printf("Remapping Msg #%d TO %s on %s\n", n, e->name.c_str(), e->address.c_str());
    });
    walk([&](int n, const std::string& path) {
        hdr m;
        if (int16_t st = store::read_header(path, m); st != dos::kOk) return unread(n, st);
        const Entry* e = entry_for(entries, m.from_name);
        if (!e || text::equal_blind(m.orig_addr, cfg.address) || (m.attr & kUntouchable) ||
            text::equal_blind(m.dest_addr, cfg.address))
            return;
        m.orig_addr = cfg.address;
        if (rewrite(n, path, m))
            std::printf("Remapping outbound Msg #%d from %s\n", n, e->name.c_str());
    });
    return 0;
}

}  // namespace tarn::rozaduru
