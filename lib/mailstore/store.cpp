#include "mailstore/store.h"

#include <algorithm>
#include <climits>

#include "dosserv/textfile.h"

namespace tarn::store {

std::string message_path(std::string_view dir, int n) {
    std::string p(dir);
    p += std::to_string(n);
    p += ".HTM";
    return p;
}

int name_number(const char* name) {
    long v = 0;
    for (const char* p = name; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > INT_MAX / 2) return INT_MAX / 2;  // no 8.3 name gets here
    }
    return int(v);
}

std::vector<Listed> list(std::string_view dir) {
    std::string pattern(dir);
    pattern += "*.HTM";
    std::vector<Listed> out;
    dos::filstruc f;
    for (int16_t st = dos::findfrst(pattern.c_str(), 0x10, f); st == dos::kOk;
         st = dos::findnext(f))
        out.push_back({name_number(f.name()), dos::findname(f),
                       (f.attribute() & dos::kAttrDirectory) != 0});
    std::stable_sort(out.begin(), out.end(),
                     [](const Listed& a, const Listed& b) { return a.number < b.number; });
    return out;
}

int highest(std::string_view dir) {
    std::vector<Listed> all = list(dir);
    return all.empty() ? 0 : std::max(0, all.back().number);
}

int find(std::string_view dir) { return highest(dir) + 1; }

int16_t read_header(const std::string& path, hdr& h) {
    int16_t fd;
    int16_t st = dos::openfil(path.c_str(), dos::kRead, fd);
    if (st != dos::kOk) return st;
    uint8_t image[hdr::size];
    h.encode(image);
    uint32_t got = 0;
    st = dos::readfil(fd, hdr::size, image, got);
    dos::closefil(fd);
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

int16_t create_message_from(std::string_view dir, int first, const hdr& h, int& number,
                            std::string& path, std::string_view text) {
    if (first < 1) first = 1;
    std::string image(hdr::size, '\0');
    h.encode(reinterpret_cast<uint8_t*>(image.data()));
    image += stored_text(text);
    for (int n = first; n < INT_MAX / 2; ++n) {
        std::string p = message_path(dir, n);
        int16_t fd;
        int16_t st = dos::creatnew(p.c_str(), 0, fd);
        if (st == dos::kErrFileExists) continue;
        if (st != dos::kOk) return st;
        uint32_t put = 0;
        st = dos::writefil(fd, uint32_t(image.size()), image.data(), put);
        int16_t cst = dos::closefil(fd);
        if (st == dos::kOk && put != image.size()) st = dos::kErrDiskFull;
        if (st == dos::kOk) st = cst;
        if (st != dos::kOk) {
            dos::delfil(p.c_str());
            return st;
        }
        number = n;
        path = std::move(p);
        return dos::kOk;
    }
    return dos::kErrAccessDenied;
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
    dos::TextWriter w;
    int16_t st = w.open(path.c_str(), true);
    if (st != dos::kOk) return st;
    w.put(text);
    return w.close();
}

}  // namespace tarn::store
