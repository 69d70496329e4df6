// The import pass: TOVE messages addressed to this system move into the
// host's net-mail area.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "dosserv/dosserv.h"
#include "formats/bytes.h"
#include "gateway.h"
#include "mailstore/store.h"
#include "screen/video.h"

namespace tarn::gate {

namespace {

// Appends bytes at the end of a file; on any failure the file is cut back
// to its old length. Gives the old length in at.
int16_t append_whole(const std::string& path, const std::string& bytes, int32_t& at) {
    int16_t fd;
    int16_t st = dos::openfil(path.c_str(), dos::kReadWrite, fd);
    if (st == dos::kErrFileNotFound) st = dos::creatfil(path.c_str(), 0, fd);
    if (st != dos::kOk) return st;
    dos::seekfil(fd, 2, 0, at);
    uint32_t put = 0;
    st = dos::writefil(fd, uint32_t(bytes.size()), bytes.data(), put);
    if (st == dos::kOk && put != bytes.size()) st = dos::kErrDiskFull;
    if (st != dos::kOk) {
        int32_t pos;
        dos::seekfil(fd, 0, at, pos);
        dos::writefil(fd, 0, "", put);  // a write of nothing cuts the file here
    }
    int16_t cst = dos::closefil(fd);
    return st != dos::kOk ? st : cst;
}

bool same_prefix_blind(const std::string& text, const std::string& own) {
    // The first strlen(own) characters; a shorter text differs.
    if (text.size() < own.size()) return false;
    for (std::size_t i = 0; i < own.size(); ++i)
        if (std::toupper(uint8_t(text[i])) != std::toupper(uint8_t(own[i]))) return false;
    return true;
}

}  // namespace

void do_email(Gateway& g) {
    dos::ClockReading now = dos::read_clock();
    char via[64];
    int vlen = std::snprintf(via, sizeof via, "%c\x01Via Bittern, %02d/%02d/%02d at %02d:%02d", 13,
                             now.month, now.day, now.year - 1900, now.hour, now.minute);

    std::string area = g.area_header_file();
    int16_t fd;
    uint8_t rec[170] = {};
    uint32_t got = 0;
    if (dos::openfil(area.c_str(), dos::kRead, fd) != dos::kOk) {
        g.problem("cannot open the area header file " + area + "; nothing imported");
        return;
    }
    dos::readfil(fd, 170, rec, got);
    dos::closefil(fd);
    hdrinfo info = hdrinfo::decode(rec, got);

    // The messages below the next free number, in number order; gaps are
    // skipped. One scan of the folder gives them with their own names.
    int b = g.next_number();
    std::vector<std::pair<int, std::string>> present;
    for (const store::Listed& e : store::list(g.msgdir()))
        if (e.number >= 1 && e.number < b && !e.directory) present.emplace_back(e.number, e.name);
    const std::string& own = g.cfg.address;
    std::string txt = g.area_text_file();
    for (auto& [n, name] : present) {
        std::string path = g.msgdir() + name;
        std::string file;
        if (dos::readall(path.c_str(), file) != dos::kOk) continue;
        hdr h = hdr::decode(reinterpret_cast<const uint8_t*>(file.data()), file.size());
        if (!same_prefix_blind(h.dest_addr, own)) continue;

        msghdr m;
        m.from = h.from_name;
        m.to = h.to_name;
        m.date = h.date;
        m.area = uint16_t(g.net_area);
        // The first 40 bytes of the subject field as they stand.
        std::string subj(40, '\0');
        for (std::size_t i = 0; i < 40 && 52 + i < file.size(); ++i) subj[i] = file[52 + i];
        std::size_t nul = subj.find('\0');
        m.subject = nul == std::string::npos ? subj : subj.substr(0, nul);
        m.attr = kHostImported;
        g.find_FIDO(h.orig_addr, m.orig_net, m.orig_node);
        m.dest_net = g.sys.fido_net;
        m.dest_node = g.sys.fido_node;

        std::string text;
        for (std::size_t i = hdr::size; i < file.size(); ++i) {
            uint8_t c = uint8_t(file[i]);
            if (c == 0x0A || c == 0x8D || c == 0xA1) continue;
            text += char(c);
        }
        text.append(via, std::size_t(vlen));

        // The text and then the header must both be complete before the
        // message file goes; otherwise the host files are put back and the
        // message stays for the next run.
        int32_t offset = 0;
        int16_t st = append_whole(txt, text, offset);
        if (st != dos::kOk) {
            g.problem("message " + path + ": cannot write " + txt + " (DOS error " +
                      std::to_string(st) + "); left in the store");
            continue;
        }
        m.text_offset = offset;
        // The whole count, also for texts of 32 768 bytes and more.
        m.text_length = int32_t(text.size());
        auto image = m.bytes();
        int32_t hdr_at = 0;
        st = append_whole(area, std::string(reinterpret_cast<const char*>(image.data()), image.size()),
                          hdr_at);
        if (st != dos::kOk) {
            // Cut the text back off as well.
            int16_t tfd;
            if (dos::openfil(txt.c_str(), dos::kReadWrite, tfd) == dos::kOk) {
                int32_t pos;
                uint32_t put;
                dos::seekfil(tfd, 0, offset, pos);
                dos::writefil(tfd, 0, "", put);
                dos::closefil(tfd);
            }
            g.problem("message " + path + ": cannot write " + area + " (DOS error " +
                      std::to_string(st) + "); left in the store");
            continue;
        }
        g.sys.counter_46 = uint16_t(g.sys.counter_46 + 1);
        g.sys.counter_234 = uint16_t(g.sys.counter_234 + 1);
        curlocat(6, 15);
        colrprtf(0, 15, 4, "%s", h.orig_addr.c_str());
        ++g.total_tossed;
        st = dos::delfil(path.c_str());
        if (st != dos::kOk)
            g.problem("message " + path + " was imported but could not be deleted (DOS error " +
                      std::to_string(st) + "); delete it by hand");
        else
            g.removed(n);
        info.counter_132 = uint16_t(info.counter_132 + 1);
        if (info.flag_136 == 0) info.flag_136 = 1;
    }
    g.save_hdrinfo(info);
}

}  // namespace tarn::gate
