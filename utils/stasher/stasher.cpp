// stasher: leaves sendable only the messages for the systems of a group and
// hides the others from the mailer; /R brings every hidden message back.

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "common/mailutil.h"
#include "dosserv/dosserv.h"
#include "formats/records.h"
#include "mailstore/store.h"
#include "screen/util.h"

using namespace tarn;

namespace {

const char* const kProgram = "stasher";

std::vector<std::string> scan(const std::string& pattern) {
    std::vector<std::string> names;
    dos::filstruc f;
    for (int16_t st = dos::findfrst(pattern.c_str(), 0x10, f); st == dos::kOk; st = dos::findnext(f))
        names.push_back(dos::findname(f));
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: stasher <group key> | /R\n");
        return 0;
    }
    config cfg = util::read_config(438);
    const std::string& dir = cfg.email_path;

    // Every run starts from the whole store. A held message whose number a
    // new message has taken stays held: the rename never replaces a file.
    for (const std::string& name : scan(dir + "*.###")) {
        std::string to = dir + std::to_string(store::name_number(name.c_str())) + ".HTM";
        if (renamfil((dir + name).c_str(), to.c_str()) != dos::kOk)
            util::problem(kProgram, name + " stays held: " + to + " exists or cannot be made");
    }
    if (strncasecmp(argv[1], "/R", 2) == 0) return 0;

    std::vector<std::string> words;
    if (!util::read_words("stasher.ctl", words)) {
        std::fprintf(stderr, "stasher: cannot read stasher.ctl; nothing held\n");
        return 0;
    }
    std::vector<std::string> selected;
    for (std::size_t i = 0; i + 1 < words.size(); i += 2)
        if (strncasecmp(words[i].c_str(), argv[1], 3) == 0) selected.push_back(words[i + 1].substr(0, 14));

    util::banner("STASHER: TOVE LEAVE Utility; Version 1.00\n");
    for (const std::string& name : scan(dir + "*.HTM")) {
        hdr h;
        if (store::read_header(dir + name, h) != dos::kOk) continue;
        if (util::equal_blind(h.dest_addr, cfg.address)) continue;
        bool chosen = false;
        for (const std::string& a : selected)
            if (util::begins_blind(h.dest_addr, a)) chosen = true;
        if (chosen) {
            std::printf("Packing %s, %s\n", h.to_name.c_str(), h.dest_addr.c_str());
            continue;
        }
        std::string to = dir + std::to_string(store::name_number(name.c_str())) + ".###";
        if (renamfil((dir + name).c_str(), to.c_str()) != dos::kOk) {
            util::problem(kProgram, "cannot hold " + name + " (" + to + " exists or cannot be made); it stays sendable");
            continue;
        }
        std::printf("Leaving %s, %s\n", h.to_name.c_str(), h.dest_addr.c_str());
    }
    return 0;
}
