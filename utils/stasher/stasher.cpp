#include "stasher/stasher.h"

#include <cstdio>

#include "common/mail.h"
#include "dosserv/dosserv.h"
#include "formats/records.h"
#include "mailstore/store.h"
#include "util/text.h"

namespace tarn::stasher {

namespace {

const char* const kProgram = "stasher";

}  // namespace

Call read_args(int argc, const char* const* argv) {
    if (argc < 2) return Call::Usage;
    return text::begins_blind(argv[1], "/R") ? Call::Restore : Call::Select;
}

bool key_matches(const std::string& entry_key, const std::string& key) {
    return text::prefix_blind(entry_key.c_str(), key.c_str(), 3);
}

bool read_selection(const char* path, const std::string& key, std::vector<std::string>& selected) {
    std::vector<std::string> words;
    if (!mail::read_words(path, words)) return false;
    for (std::size_t i = 0; i + 1 < words.size(); i += 2)
        if (key_matches(words[i], key)) selected.push_back(words[i + 1].substr(0, 14));
    return true;
}

int run(int argc, const char* const* argv) {
    Call call = read_args(argc, argv);
    if (call == Call::Usage) {
        std::fprintf(stderr, "usage: stasher <group key> | /R   (stasher --help tells more)\n");
        return 0;
    }
    config cfg;
    if (!mail::read_config(kProgram, config::stasher_prefix, mail::kNeedsFolder, cfg)) return 1;
    const std::string& dir = cfg.email_path;
    if (!mail::open_store(kProgram, dir)) return 1;

    // Every run starts from the whole store. A held message whose number a
    // new message has taken stays held: the rename never replaces a file.
    int16_t lst;
    std::vector<store::Listed> held = store::scan(dir, "###", &lst);
    auto unreadable = [&] {
        mail::problem(kProgram, "cannot read the message folder " + dir + " (DOS error " +
                                    std::to_string(lst) + "); nothing more done");
        return 1;
    };
    if (lst != dos::kOk) return unreadable();
    for (const store::Listed& e : held) {
        if (e.directory) continue;
        std::string to = store::message_path(dir, e.number);
        if (dos::renamfil((dir + e.name).c_str(), to.c_str()) != dos::kOk)
            mail::problem(kProgram, e.name + " stays held: " + to + " exists or cannot be made");
    }
    if (call == Call::Restore) {
        dos::syncdir(dir.c_str());
        return 0;
    }

    std::string key = argv[1];
    std::vector<std::string> selected;
    if (!read_selection("stasher.ctl", key, selected)) {
        std::fprintf(stderr, "stasher: cannot read stasher.ctl; nothing held\n");
        return 0;
    }
    if (selected.empty())
        mail::problem(kProgram, "the key " + key +
                                    " matches no entry of stasher.ctl; only mail for this system stays sendable");

    mail::banner("STASHER: TOVE LEAVE Utility; Version 1.00\n");
    std::vector<store::Listed> present = store::scan(dir, "HTM", &lst);
    if (lst != dos::kOk) return unreadable();
    for (const store::Listed& e : present) {
        if (e.directory) continue;
        hdr h;
        if (int16_t st = store::read_header(dir + e.name, h); st != dos::kOk) {
            mail::problem(kProgram, "cannot read " + e.name + " (DOS error " + std::to_string(st) +
                                        "); it stays sendable");
            continue;
        }
        if (text::equal_blind(h.dest_addr, cfg.address)) continue;
        bool chosen = false;
        for (const std::string& a : selected)
            if (text::begins_blind(h.dest_addr, a)) chosen = true;
        if (chosen) {
            std::printf("Packing %s, %s\n", h.to_name.c_str(), h.dest_addr.c_str());
            continue;
        }
        std::string to = dir + std::to_string(e.number) + ".###";
        if (dos::renamfil((dir + e.name).c_str(), to.c_str()) != dos::kOk) {
            mail::problem(kProgram, "cannot hold " + e.name + " (" + to +
                                        " exists or cannot be made); it stays sendable");
            continue;
        }
        std::printf("Leaving %s, %s\n", h.to_name.c_str(), h.dest_addr.c_str());
    }
    // The names as renamed survive a power cut.
    dos::syncdir(dir.c_str());
    return 0;
}

}  // namespace tarn::stasher
