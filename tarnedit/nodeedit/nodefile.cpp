#include "nodeedit/nodefile.h"

#include "nodeedit/common.h"

#include "dosserv/dosserv.h"

namespace tarn::edit {

bool read_record(const char* file, uint32_t size, int k, uint8_t* image) {
    if (k < 0) return false;
    uint32_t got = 0;
    return dos::readat(file, int32_t(k) * int32_t(size), image, size, got) == dos::kOk && got == size;
}

namespace nodefile {

namespace {

constexpr const char* kTemp = "node.$$$";
constexpr uint32_t kSize = node_record::size;

// Writes one record at the file's offset off, or at its end for off < 0.
int16_t put_at(int32_t off, const node_record& r, bool& opened) {
    int16_t fd;
    opened = false;
    if (int16_t st = dos::openfil(kName, dos::kReadWrite, fd)) return st;
    opened = true;
    int32_t pos;
    int16_t st = off < 0 ? dos::seekfil(fd, dos::kFromEnd, 0, pos) : dos::seekfil(fd, dos::kFromStart, off, pos);
    if (st == dos::kOk) {
        auto image = r.bytes();
        st = dos::writeall(fd, kSize, image.data());
    }
    int16_t closed = dos::closefil(fd);
    return st ? st : closed;
}

// Copies every whole record of the open file in except record n into out.
int16_t copy_without(int16_t in, int16_t out, int n) {
    uint8_t image[kSize];
    for (int k = 0;; ++k) {
        uint32_t got = 0;
        if (int16_t st = dos::readfil(in, kSize, image, got)) return st;
        if (got < kSize) return dos::kOk;
        if (k == n) continue;
        if (int16_t st = dos::writeall(out, kSize, image)) return st;
    }
}

}  // namespace

int count() {
    uint32_t size = 0;
    if (dos::filesize(kName, size) != dos::kOk) return 0;
    return int(size / kSize);
}

bool read(int n, node_record& r) {
    uint8_t image[kSize];
    if (!read_record(kName, kSize, n, image)) return false;
    r = node_record::decode(image, kSize);
    return true;
}

int16_t write(int n, const node_record& r) {
    if (n < 0) return dos::kRefused;
    bool opened;
    return put_at(int32_t(n) * int32_t(kSize), r, opened);
}

int16_t append(const node_record& r, bool& opened) { return put_at(-1, r, opened); }

int16_t remove(int n) {
    dos::delfil("Node.$$$");
    if (int16_t st = dos::renamfil(kName, kTemp)) return st;
    int16_t in, out;
    int16_t st = dos::openfil(kTemp, dos::kRead, in);
    if (st != dos::kOk) {
        dos::renamfil(kTemp, kName);
        return st;
    }
    st = dos::creatfil(kName, 0, out);
    bool created = st == dos::kOk;
    if (created) {
        st = copy_without(in, out, n);
        int16_t closed = dos::closefil(out);
        if (st == dos::kOk) st = closed;
    }
    dos::closefil(in);
    if (st != dos::kOk) {
        // The old list goes back under its name; the partial copy goes.
        if (created) dos::delfil(kName);
        dos::renamfil(kTemp, kName);
        return st;
    }
    dos::delfil(kTemp);
    return dos::kOk;
}

}  // namespace nodefile
}  // namespace tarn::edit
