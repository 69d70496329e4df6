// The import pass: TOVE messages addressed to this system move into the
// host's net-mail area.

#include <climits>
#include <string>
#include <vector>

#include "dosserv/dosserv.h"
#include "gateway.h"
#include "mailstore/store.h"
#include "screen/video.h"
#include "util/text.h"

namespace tarn::gate {

namespace {

struct Appended {
    int16_t status = dos::kOk;
    // The file already ends where a host record's signed 32-bit offset
    // cannot point (nothing was written then).
    bool beyond_offsets = false;
    int32_t at = 0;  // the old length
};

// Appends bytes at the end of a file; on any failure the file is cut back
// to its old length.
Appended append_whole(const std::string& path, const std::string& bytes) {
    Appended a;
    int16_t fd;
    a.status = dos::openfil(path.c_str(), dos::kReadWrite, fd);
    if (a.status == dos::kErrFileNotFound) a.status = dos::creatfil(path.c_str(), 0, fd);
    if (a.status != dos::kOk) return a;
    a.status = dos::seekfil(fd, dos::kFromEnd, 0, a.at);
    // The position is given up to INT32_MAX; a file that long cannot be cut
    // back to its length, nor can a text there be found through its offset.
    if (a.status == dos::kOk && a.at == INT32_MAX) a.beyond_offsets = true;
    if (a.status != dos::kOk || a.beyond_offsets) {
        dos::closefil(fd);
        return a;
    }
    a.status = dos::writeall(fd, uint32_t(bytes.size()), bytes.data());
    if (a.status != dos::kOk) dos::cutfil(fd, a.at);
    int16_t cst = dos::closefil(fd);
    if (a.status == dos::kOk) a.status = cst;
    return a;
}

// Why an append to file did not happen; what lies past a 32-bit offset is
// what a host record cannot point to (the text file) or what could not be
// put back after a failed write (the header file).
std::string why_not(const std::string& file, const Appended& a, const char* beyond) {
    if (a.beyond_offsets) return file + " ends beyond the 2 GiB " + std::string(beyond);
    return "cannot write " + file + " (DOS error " + std::to_string(a.status) + ")";
}

// The messages below the next free number, in number order, with their own
// names; gaps are skipped. One scan of the folder gives them.
std::vector<store::Listed> messages_below(Gateway& g) {
    int b = g.next_number();
    std::vector<store::Listed> present;
    for (const store::Listed& e : store::list(g.msgdir()))
        if (e.number >= 1 && e.number < b && !e.directory) present.push_back(e);
    return present;
}

// Adds a message to the host's area: its text to the text file, then m
// (pointing at it) to the header file. Both complete, or neither file
// changed and the reason told.
bool add_to_area(Gateway& g, const std::string& path, msghdr& m, const std::string& text) {
    std::string txt = g.area_text_file(), area = g.area_header_file();
    Appended t = append_whole(txt, text);
    if (t.status != dos::kOk || t.beyond_offsets) {
        g.problem("message " + path + ": " +
                  why_not(txt, t, "a host record's text offset can reach") + "; left in the store");
        return false;
    }
    m.text_offset = t.at;
    // The whole count, also for texts of 32 768 bytes and more.
    m.text_length = int32_t(text.size());
    auto image = m.bytes();
    Appended a =
        append_whole(area, std::string(reinterpret_cast<const char*>(image.data()), image.size()));
    if (a.status != dos::kOk || a.beyond_offsets) {
        dos::cutfil(txt.c_str(), t.at);
        g.problem("message " + path + ": " +
                  why_not(area, a, "its records can be put back within") + "; left in the store");
        return false;
    }
    return true;
}

}  // namespace

void do_email(Gateway& g) {
    std::string via = via_line(dos::read_clock());

    std::string area = g.area_header_file();
    int16_t fd;
    uint8_t rec[hdrinfo::size] = {};
    uint32_t got = 0;
    if (dos::openfil(area.c_str(), dos::kRead, fd) != dos::kOk) {
        g.problem("cannot open the area header file " + area + "; nothing imported");
        return;
    }
    dos::readfil(fd, hdrinfo::size, rec, got);
    dos::closefil(fd);
    hdrinfo info = hdrinfo::decode(rec, got);

    for (const store::Listed& e : messages_below(g)) {
        std::string path = g.msgdir() + e.name;
        std::string file;
        if (dos::readall(path.c_str(), file) != dos::kOk) continue;
        hdr h = hdr::decode(reinterpret_cast<const uint8_t*>(file.data()), file.size());
        // For this system: the address begins with its own, in any letter case.
        if (!text::begins_blind(h.dest_addr, g.cfg.address)) continue;

        msghdr m = import_header(h, g.net_area, g.sys, g.find_FIDO(h.orig_addr));
        std::string_view body;
        if (file.size() > hdr::size) body = std::string_view(file).substr(hdr::size);
        // The message file goes only once the host holds the message whole.
        if (!add_to_area(g, path, m, import_text(body, via))) continue;

        g.sys.counter_46 = uint16_t(g.sys.counter_46 + 1);
        g.sys.counter_234 = uint16_t(g.sys.counter_234 + 1);
        curlocat(6, 15);
        colrprtf(0, 15, 4, "%s", h.orig_addr.c_str());
        ++g.total_tossed;
        int16_t st = dos::delfil(path.c_str());
        if (st != dos::kOk)
            g.problem("message " + path + " was imported but could not be deleted (DOS error " +
                      std::to_string(st) + "); delete it by hand");
        else
            g.removed(e.number);
        info.counter_132 = uint16_t(info.counter_132 + 1);
        if (info.flag_136 == 0) info.flag_136 = 1;
    }
    g.save_hdrinfo(info);
}

}  // namespace tarn::gate
