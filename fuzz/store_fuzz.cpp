// The TOVE message store over any folder: each part of the input is a folder
// entry, its first line the name (a name ending in a backslash makes a
// folder), the rest the file. The folder is scanned and walked as the mail
// programs do, every header read, rewritten and read back, and a new message
// created.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/image.h"
#include "formats/records.h"
#include "mailstore/store.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tarn;
    auto& dir = fuzz::Scratch::get();
    dir.fresh();
    dir.mkdir("mail");
    for (std::string_view part : fuzz::parts(data, size)) {
        std::string name = fuzz::entry_name(part);
        if (name.empty()) continue;
        if (name.back() == '\\') {
            name.pop_back();
            if (!name.empty()) dir.mkdir("mail/" + name);
        } else {
            dir.write("mail/" + name, part);
        }
    }
    // The folder as a configuration names it: upper case, DOS separators.
    const std::string msgdir = dir / "MAIL\\";

    std::vector<store::Listed> all = store::list(msgdir);
    for (std::size_t i = 1; i < all.size(); ++i)
        if (all[i - 1].number > all[i].number) std::abort();
    int high = store::highest(msgdir);
    if (high != (all.empty() ? 0 : all.back().number)) std::abort();

    for (const store::Listed& e : all) {
        if (e.directory) continue;
        std::string path = msgdir + e.name;
        hdr h;
        if (store::read_header(path, h) != dos::kOk) continue;
        // A header keeps every byte it was read with.
        std::string file = dir.read("mail/" + e.name);
        std::string head = image(h);
        if (file.size() >= hdr::size && head != file.substr(0, hdr::size)) std::abort();
        // A rewrite changes the header alone.
        h.subject = "rewritten";
        h.attr ^= kAttrCrash;
        if (store::rewrite_header(path, h) != dos::kOk) continue;
        hdr back;
        if (store::read_header(path, back) != dos::kOk || image(back) != image(h)) std::abort();
        std::string after = dir.read("mail/" + e.name);
        if (file.size() > hdr::size && after.substr(hdr::size) != file.substr(hdr::size)) std::abort();
    }
    // The numbered walk of the utilities, up to the highest number, which
    // may be huge: it visits the files there are, in number order (one
    // number may name several files: 1.HTM, 01.htm).
    int last = 0;
    store::walk(msgdir, high, [&](int n, const std::string& path) {
        if (n < last) std::abort();
        last = n;
        hdr h;
        store::read_header(path, h);
    });

    hdr fresh;
    fresh.to_name = "Sysop";
    int number = 0;
    std::string path;
    if (store::create_message(msgdir, fresh, number, path) == dos::kOk && number <= high) std::abort();
    return 0;
}
