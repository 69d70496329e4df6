#include "mailstore/store.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "dosserv/hostpath.h"
#include "dosserv/textfile.h"
#include "util/text.h"

namespace tarn::store {

std::string message_path(std::string_view dir, int n) {
    std::string p(dir);
    p += std::to_string(n);
    p += ".HTM";
    return p;
}

std::string status_text(int16_t st) {
    if (st == kErrNoNumber)
        return "no message number is left: the store holds " + std::to_string(kMaxNumber);
    return "DOS error " + std::to_string(st);
}

std::string folder_text(std::string_view dir) {
    std::string abs = dos::host::absolute(dir);
    std::string out(dir);
    if (abs != out) out += " (" + abs + ")";
    return out;
}

int name_number(std::string_view name, std::string_view ext) {
    std::size_t dot = name.find('.');
    if (dot == std::string_view::npos || dot < 1 || dot > 8 || name[0] == '0') return 0;
    std::string_view digits = name.substr(0, dot);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
    if (!text::equal_blind(name.substr(dot + 1), ext)) return 0;
    return text::leading_number(digits);  // at most eight digits: no overflow
}

std::vector<Listed> scan(std::string_view dir, std::string_view ext, int16_t* status) {
    std::string pattern(dir);
    pattern += "*.";
    pattern += ext;
    std::vector<Listed> out;
    std::vector<dos::FoundName> found;
    int16_t st = dos::findnames(pattern.c_str(), dos::kScanFilesAndFolders, found);
    if (status) *status = st == dos::kErrNoMoreFiles ? dos::kOk : st;
    for (dos::FoundName& e : found) {
        if (int n = name_number(e.name, ext); n > 0)
            out.push_back({n, std::move(e.name), (e.attr & dos::kAttrDirectory) != 0});
    }
    return out;
}

std::vector<Listed> list(std::string_view dir, std::string_view ext, int16_t* status) {
    std::vector<Listed> out = scan(dir, ext, status);
    std::stable_sort(out.begin(), out.end(),
                     [](const Listed& a, const Listed& b) { return a.number < b.number; });
    return out;
}

int16_t folder_status(std::string_view dir) {
    std::string pattern(dir);
    pattern += "*.*";
    dos::filstruc f;
    int16_t st = dos::findfrst(pattern.c_str(), dos::kScanFilesAndFolders, f);
    return st == dos::kErrNoMoreFiles ? dos::kOk : st;
}

namespace {

bool store_file(const std::string& name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = text::uppered(name.substr(dot + 1));
    if (ext == "HTM" || ext == "###") return name_number(name, ext) > 0;
    return ext == "PKT" || ext == "REQ" || ext == "JNL" || ext == "BAD" ||
           (ext.size() == 3 && ext[0] == 'B' && std::isdigit(uint8_t(ext[1])) && std::isdigit(uint8_t(ext[2])));
}

}  // namespace

std::vector<std::string> sweep(std::string_view dir) {
    std::string d(dir.empty() ? std::string_view(".") : dir);
    return dos::sweeptemps(d.c_str(), store_file);
}

int highest(std::string_view dir) {
    std::vector<Listed> all = scan(dir);
    int h = 0;
    for (const Listed& e : all) h = std::max(h, e.number);
    return h;
}

int find(std::string_view dir) { return highest(dir) + 1; }

int16_t read_header(const std::string& path, hdr& h) {
    uint8_t image[hdr::size];
    h.encode(image);
    uint32_t got = 0;
    int16_t st = dos::readat(path.c_str(), 0, image, hdr::size, got);
    if (st != dos::kOk) return st;
    // What was not read keeps the caller's bytes; decode keeps all 156 bytes
    // as the image a later rewrite starts from.
    h = hdr::decode(image, hdr::size);
    return dos::kOk;
}

int16_t rewrite_header(const std::string& path, const hdr& h) {
    uint8_t image[hdr::size];
    h.encode(image);
    return dos::writeat(path.c_str(), 0, image, hdr::size);
}

namespace {

std::string message_image(const hdr& h, std::string_view text) {
    std::string image(hdr::size, '\0');
    h.encode(reinterpret_cast<uint8_t*>(image.data()));
    image += stored_text(text);
    return image;
}

// Tries the numbers from first upwards until write(number, path) does not
// find the name taken.
template <class Write>
int16_t first_free(std::string_view dir, int first, int& number, std::string& path, Write write) {
    if (first < 1) first = 1;
    for (int n = first; n <= kMaxNumber; ++n) {
        std::string p = message_path(dir, n);
        int16_t st = write(p);
        if (st == dos::kErrFileExists) continue;
        if (st != dos::kOk) return st;
        number = n;
        path = std::move(p);
        return dos::kOk;
    }
    return kErrNoNumber;
}

}  // namespace

int16_t create_message_from(std::string_view dir, int first, const hdr& h, int& number,
                            std::string& path, std::string_view text, bool sync_folder) {
    std::string image = message_image(h, text);
    return first_free(dir, first, number, path, [&](const std::string& p) {
        return dos::writenew(p.c_str(), image.data(), uint32_t(image.size()), sync_folder);
    });
}

int16_t add_message(dos::NewFileBatch& batch, std::string_view dir, int first, const hdr& h, int& number,
                    std::string& path, std::string_view text) {
    std::string image = message_image(h, text);
    return first_free(dir, first, number, path,
                      [&](const std::string& p) { return batch.add(p.c_str(), image.data(), image.size()); });
}

int16_t create_message(std::string_view dir, const hdr& h, int& number, std::string& path) {
    return create_message_from(dir, find(dir), h, number, path);
}

std::string stored_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

int16_t append_text(const std::string& path, std::string_view text) {
    int16_t fd;
    int16_t st = dos::openfil(path.c_str(), dos::kRead, fd);
    if (st != dos::kOk) return st;
    int32_t old = 0;
    st = dos::seekfil(fd, dos::kFromEnd, 0, old);
    dos::closefil(fd);
    if (st != dos::kOk) return st;
    if (old == INT32_MAX) return dos::kErrDiskFull;  // its length could not be restored

    dos::TextWriter w;
    st = w.open(path.c_str(), true);
    if (st == dos::kOk) {
        w.put(text);
        st = w.close();
    }
    if (st == dos::kOk) {
        // On the disk before the caller relies on it.
        st = dos::openfil(path.c_str(), dos::kRead, fd);
        if (st == dos::kOk) {
            st = dos::syncfil(fd);
            if (int16_t cst = dos::closefil(fd); st == dos::kOk) st = cst;
        }
    }
    if (st != dos::kOk) dos::cutfil(path.c_str(), old);
    return st;
}

}  // namespace tarn::store
