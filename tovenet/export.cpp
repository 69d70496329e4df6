// The export pass: host messages waiting for the network become TOVE
// messages, packed into FidoNet packets for non-TOVE systems.

#include <cstdio>
#include <string>

#include "dosserv/dosserv.h"
#include "gateway.h"
#include "mailstore/packet.h"
#include "mailstore/store.h"
#include "screen/video.h"

namespace tarn::gate {

namespace {

constexpr std::size_t kWidth = 65;

std::string cut(const std::string& s, std::size_t n) { return s.substr(0, std::min(s.size(), n)); }

enum class Toss { Written, Unknown, Failed };

// Rewrites host record k of the area header file. Status 0 when all 170
// bytes were written.
int16_t rewrite_record(int16_t fd, long k, const msghdr& m) {
    int32_t pos;
    int16_t st = dos::seekfil(fd, 0, int32_t(170 * k), pos);
    if (st != dos::kOk) return st;
    auto image = m.bytes();
    uint32_t put = 0;
    st = dos::writefil(fd, uint32_t(image.size()), image.data(), put);
    if (st == dos::kOk && put != image.size()) st = dos::kErrDiskFull;
    return st;
}

Toss tossit(Gateway& g, const msghdr& m, long k) {
    dos::ClockReading now = dos::read_clock();
    char via[64];
    std::snprintf(via, sizeof via, "\x01Via Bittern, %02d/%02d/%02d at %02d:%02d", now.month,
                  now.day, now.year - 1900, now.hour, now.minute);

    // The text, as much as the low 16 bits of its length say.
    // The text, as much as the low 16 bits of its length say; the area text
    // file is read once for the whole pass.
    std::string text;
    std::size_t want = uint16_t(m.text_length);
    if (want > 0) {
        if (!g.texts_loaded) {
            g.texts_loaded = true;
            g.texts_ok = dos::readall(g.area_text_file().c_str(), g.texts) == dos::kOk;
        }
        if (!g.texts_ok) {
            g.problem("host message " + std::to_string(k) + ": cannot read " +
                      g.area_text_file() + "; not exported");
            return Toss::Failed;
        }
        if (m.text_offset >= 0 && std::size_t(m.text_offset) < g.texts.size())
            text = g.texts.substr(std::size_t(m.text_offset), want);
    }

    hdr h;
    h.from_name = cut(m.from, 25);
    h.to_name = cut(m.to, 25);
    h.subject = cut(m.subject, 49);
    h.date = cut(m.date, 19);
    h.quality = uint8_t(g.cfg.msg_quality);
    if (m.attr & kHostCrash) h.attr |= kAttrCrash;
    if (m.attr & kHostFileAttached) h.attr |= kAttrFileAttached;
    h.orig_addr = cut(g.cfg.address, 14);

    int n = g.next_number();
    std::string dest;
    if (!g.find_TOVE(m.dest_net, m.dest_node, dest)) return Toss::Unknown;
    h.dest_addr = dest;
    curlocat(6, 54);
    colrprtf(0, 15, 4, "%s", h.dest_addr.c_str());

    std::string path;
    int16_t st = store::create_message_from(g.msgdir(), n, h, n, path);
    if (st != dos::kOk) {
        g.problem("host message " + std::to_string(k) + ": cannot create a message in " +
                  g.msgdir() + " (DOS error " + std::to_string(st) + "); not exported");
        return Toss::Failed;
    }
    g.added(n);
    std::string body = reflow(text);
    body += "\n";
    body += via;
    st = store::append_text(path, body);
    if (st != dos::kOk) {
        dos::delfil(path.c_str());
        g.removed(n);
        g.problem("host message " + std::to_string(k) + ": cannot write message " + path +
                  " (DOS error " + std::to_string(st) + "); not exported");
        return Toss::Failed;
    }
    ++g.total_tossed;

    if (g.fido_mailer) {
        if (!g.packing_ready) {
            g.packing_ready = true;
            g.packing.header_path = g.system_file("header");
            store::read_origin(g.packing);
        }
        store::PackResult r = store::fido_net(g.packing, g.msgdir(), n, h, m.dest_net, m.dest_node);
        switch (r.kind) {
            case store::PackResult::NewPacket: break;
            case store::PackResult::Appended:
                g.removed(n);
                if (r.status != dos::kOk)
                    g.problem("message " + path + " is packed in " + r.packet_path +
                              " but could not be deleted; delete it by hand");
                break;
            case store::PackResult::PathTooLong:
                g.problem("message " + path + " left unpacked: the packet path " + r.packet_path +
                          " does not fit the 49 characters of a subject");
                break;
            case store::PackResult::Failed:
                g.problem("message " + path + " left unpacked: cannot write packet " +
                          r.packet_path + " (DOS error " + std::to_string(r.status) + ")");
                break;
        }
    }
    return Toss::Written;
}

}  // namespace

void wrap2(std::string& line, std::string& carry) {
    if (line.size() < kWidth) return;
    std::size_t b = line.rfind(' ');
    if (b == std::string::npos || b == 0) return;
    carry = line.substr(b + 1);
    line.resize(b + 1);
}

std::string reflow(std::string_view text) {
    std::string out, line, carry;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (line.size() < kWidth && pos < text.size()) {
            char c = text[pos++];
            if (c == '\r') break;
            line += c;
        }
        carry.clear();
        wrap2(line, carry);
        out += line;
        out += '\n';
        line = carry;
    }
    if (!line.empty()) {
        out += line;
        out += '\n';
    }
    return out;
}

void scan_for_outbound(Gateway& g) {
    std::string area = g.area_header_file();
    int16_t fd;
    if (dos::openfil(area.c_str(), dos::kReadWrite, fd) != dos::kOk) {
        g.problem("cannot open the area header file " + area + "; nothing exported");
        return;
    }
    uint8_t rec[170] = {};
    uint32_t got = 0;
    dos::readfil(fd, 170, rec, got);
    hdrinfo info = hdrinfo::decode(rec, got);
    long k = 1;
    for (;;) {
        got = 0;
        dos::readfil(fd, 170, rec, got);
        if (got == 0) break;
        msghdr m = msghdr::decode(rec, got);
        if ((m.attr & kHostWaiting) && !(m.attr & kHostExported)) {
            int32_t here;
            dos::seekfil(fd, 1, 0, here);
            Toss t = tossit(g, m, k);
            if (t != Toss::Failed) {
                // Marked only once its TOVE message was written (or its
                // destination is unknown, which drops it as intended).
                m.attr |= kHostExported;
                int16_t st = rewrite_record(fd, k, m);
                if (st != dos::kOk)
                    g.problem("host message " + std::to_string(k) +
                              ": cannot mark it exported (DOS error " + std::to_string(st) + ")");
                g.sys.counter_234 = uint16_t(g.sys.counter_234 - 1);
                info.counter_134 = uint16_t(info.counter_134 - 1);
            }
            dos::seekfil(fd, 0, here, here);
        }
        ++k;
    }
    dos::closefil(fd);
    g.save_sysinfo();
    g.save_hdrinfo(info);
}

}  // namespace tarn::gate
