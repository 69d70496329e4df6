#include "nodeedit/nodefile.h"

#include "nodeedit/common.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dosserv/dosserv.h"
#include "dosserv/hostpath.h"

namespace tarn::edit {

bool read_record(const char* file, uint32_t size, int k, uint8_t* image) {
    if (k < 0) return false;
    uint32_t got = 0;
    // A short read counts as failure, so a partial record at the end of the file is never taken
    // for a whole one.
    return dos::readat(file, int32_t(k) * int32_t(size), image, size, got) == dos::kOk && got == size;
}

namespace nodefile {

namespace {

constexpr const char* kTemp = "node.$$$";
constexpr uint32_t kSize = node_record::size;

// Writes one record at the file's offset off, or after its last whole
// record for off < 0: bytes past that (a record cut short by a crash) are
// kept behind the new one. The record is on the disk when the status is 0.
int16_t put_at(int32_t off, const node_record& r, bool& opened) {
    int16_t fd;
    opened = false;
    if (int16_t st = dos::openfil(kName, dos::kReadWrite, fd)) return st;
    opened = true;
    auto image = r.bytes();
    std::string bytes(reinterpret_cast<const char*>(image.data()), image.size());
    int32_t pos;
    int16_t st = dos::kOk;
    if (off < 0) {
        int32_t end = 0;
        st = dos::seekfil(fd, dos::kFromEnd, 0, end);
        off = end - end % int32_t(kSize);
        if (st == dos::kOk && end > off) {
            std::string tail(std::size_t(end - off), '\0');
            uint32_t got = 0;
            st = dos::seekfil(fd, dos::kFromStart, off, pos);
            if (st == dos::kOk) st = dos::readfil(fd, uint32_t(tail.size()), tail.data(), got);
            if (st == dos::kOk && got != tail.size()) st = dos::kErrGeneralFailure;
            bytes += tail;
        }
    }
    if (st == dos::kOk) st = dos::seekfil(fd, dos::kFromStart, off, pos);
    if (st == dos::kOk) st = dos::writeall(fd, uint32_t(bytes.size()), bytes.data());
    // On the disk before anything that counts on it (a linker.ctl line).
    if (st == dos::kOk) st = dos::syncfil(fd);
    int16_t closed = dos::closefil(fd);
    return st ? st : closed;
}

// A file that is not there (a scan that finds nothing says so too).
bool absent(int16_t st) {
    return st == dos::kErrFileNotFound || st == dos::kErrPathNotFound || st == dos::kErrNoMoreFiles;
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
    // The record after the last one is an append.
    return put_at(n == count() ? -1 : int32_t(n) * int32_t(kSize), r, opened);
}

int16_t append(const node_record& r, bool& opened) {
    int16_t st = put_at(-1, r, opened);
    if (opened || st != dos::kErrFileNotFound) return st;
    // No list yet: it is made with this record, whole or not at all.
    auto image = r.bytes();
    st = dos::writenew(kName, image.data(), kSize);
    opened = st != dos::kErrFileExists;
    // Made by another program meanwhile: appended to after all.
    if (!opened) st = put_at(-1, r, opened);
    return st;
}

int16_t remove(int n) {
    // The kept records go to a new file that replaces the list whole (its
    // mode, owner and group kept): a reader or a crash sees the old list or
    // the new one. Bytes after the last whole record stay at the end.
    std::string old;
    if (int16_t st = dos::readall(kName, old)) return st;
    std::size_t records = old.size() / kSize;
    std::string kept;
    kept.reserve(old.size());
    for (std::size_t k = 0; k < records; ++k)
        if (int(k) != n) kept.append(old, k * kSize, kSize);
    kept.append(old, records * kSize, std::string::npos);
    if (kept.size() == old.size()) return dos::kOk;  // no such record
    dos::SafeOutput out;
    int16_t st = out.open(kName);
    if (st == dos::kOk) st = out.write(kept.data(), kept.size());
    if (st == dos::kOk) st = out.finish();
    if (st == dos::kOk) st = out.place();
    if (st != dos::kOk) return st;
    // The new list is in place: the record is deleted, even when the
    // folder could not be forced to the disk now.
    dos::syncdir(kName);
    return dos::kOk;
}

std::vector<std::string> repair() {
    std::vector<std::string> told;
    uint32_t saved = 0, now = 0;
    int16_t st = dos::filesize(kTemp, saved);
    if (st != dos::kOk) return told;
    int16_t lst = dos::filesize(kName, now);
    if (lst != dos::kOk && !absent(lst)) {
        told.push_back(std::string("cannot look at ") + kName + " (DOS error " + std::to_string(lst) +
                       "); " + kTemp + " is left as it is");
        return told;
    }
    std::string saved_path = dos::host::translate(kTemp), list_path = dos::host::translate(kName);
    if (absent(lst) || uint64_t(now) + kSize < uint64_t(saved)) {
        // A delete was cut short while copying: the whole list is the copy.
        if (::rename(saved_path.c_str(), list_path.c_str()) != 0) {
            told.push_back("cannot put " + saved_path + " back as " + list_path + ": " + std::strerror(errno));
            return told;
        }
        dos::syncdir(".");
        told.push_back(saved_path + " (left by a delete cut short) put back as " + list_path);
        return told;
    }
    // A delete that finished all but its last step: the list is whole, the
    // old copy is kept under a name of its own.
    for (int i = 1; i < 1000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "node.%03d", i);
        if (dos::filexist(name)) continue;
        if (dos::renamfil(kTemp, name) == dos::kOk) {
            dos::syncdir(".");
            told.push_back(saved_path + " (the list before a delete) kept as " + dos::host::translate(name));
        }
        break;
    }
    return told;
}

int find(int n, const std::function<bool(const node_record&)>& match) {
    if (n < 0) return -1;
    int16_t fd;
    if (dos::openfil(kName, dos::kRead, fd) != dos::kOk) return -1;
    int found = -1;
    int32_t pos;
    if (dos::seekfil(fd, dos::kFromStart, int32_t(n) * int32_t(kSize), pos) == dos::kOk) {
        std::vector<uint8_t> buf(std::size_t(kSize) * 256);
        std::size_t have = 0;
        for (int k = n; found < 0;) {
            uint32_t got = 0;
            if (dos::readfil(fd, uint32_t(buf.size() - have), buf.data() + have, got) != dos::kOk || got == 0) break;
            have += got;
            std::size_t at = 0;
            for (; have - at >= kSize; at += kSize, ++k) {
                if (match(node_record::decode(buf.data() + at, kSize))) {
                    found = k;
                    break;
                }
            }
            std::memmove(buf.data(), buf.data() + at, have - at);
            have -= at;
        }
    }
    dos::closefil(fd);
    return found;
}

}  // namespace nodefile
}  // namespace tarn::edit
