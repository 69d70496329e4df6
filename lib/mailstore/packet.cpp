#include "mailstore/packet.h"

#include <cstdio>
#include <vector>

#include "dosserv/dosserv.h"
#include "formats/config.h"
#include "mailstore/store.h"

namespace tarn::store {

namespace {

template <class R>
void append_record(std::string& s, const R& r) {
    auto b = r.bytes();
    s.append(reinterpret_cast<const char*>(b.data()), b.size());
}

// The message text as both text-mode streams of the DOS writer carried it:
// CR LF and a lone LF both end up as CR LF, a lone CR stays, 1Ah ends it.
std::string text_mode_copy(std::string_view body) {
    std::string out;
    out.reserve(body.size() + body.size() / 32);
    for (std::size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c == '\x1A') break;
        if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') continue;
        if (c == '\n') {
            out += "\r\n";
            continue;
        }
        out += c;
    }
    return out;
}

int16_t write_all(int16_t fd, const std::string& bytes) {
    uint32_t put = 0;
    int16_t st = dos::writefil(fd, uint32_t(bytes.size()), bytes.data(), put);
    if (st != dos::kOk) return st;
    return put == bytes.size() ? dos::kOk : dos::kErrDiskFull;
}

}  // namespace

void read_origin(PacketOptions& opt) {
    uint8_t origin[header_record::reader_prefix] = {};
    uint32_t got = 0;
    int16_t fd;
    if (dos::openfil(opt.header_path.c_str(), dos::kRead, fd) == dos::kOk) {
        dos::readfil(fd, sizeof origin, origin, got);
        dos::closefil(fd);
    }
    header_record h = header_record::decode(origin, got);
    opt.own_net = h.net;
    opt.own_node = h.node;
    opt.origin_known = true;
}

std::string packet_name(int net, int node) {
    char name[32];
    std::snprintf(name, sizeof name, "%04x%04x.PKT", net & 0xFFFF, node & 0xFFFF);
    return name;
}

fido_pkt packet_header(int own_net, int own_node, int dest_net, int dest_node, uint8_t product,
                       const dos::ClockReading& now) {
    fido_pkt p;
    p.orig_node = uint16_t(own_node);
    p.dest_node = uint16_t(dest_node);
    p.year = uint16_t(now.year - 1900);
    p.month = uint16_t(now.month);
    p.day = uint16_t(now.day);
    p.hour = uint16_t(now.hour);
    p.minute = uint16_t(now.minute);
    p.second = uint16_t(now.second);
    p.orig_net = uint16_t(own_net);
    p.dest_net = uint16_t(dest_net);
    p.product = product;
    return p;
}

pheader packed_header(int own_net, int own_node, int dest_net, int dest_node) {
    pheader p;
    p.orig_node = uint16_t(own_node);
    p.dest_node = uint16_t(dest_node);
    p.orig_net = uint16_t(own_net);
    p.dest_net = uint16_t(dest_net);
    return p;
}

namespace {

// Packs message n; its text as the file holds it is read from the file
// unless the caller gives it (known).
PackResult pack(const PacketOptions& opt, std::string_view dir, int n, hdr& h, int dest_net,
                int dest_node, const std::string_view* known) {
    PackResult r;
    dos::ClockReading now = dos::read_clock();
    r.packet_path = std::string(dir) + packet_name(dest_net, dest_node);
    if (r.packet_path.size() > hdr::subject_width - 1) {
        r.kind = PackResult::PathTooLong;
        return r;
    }

    PacketOptions o = opt;
    if (!o.origin_known) read_origin(o);
    int own_net = o.own_net, own_node = o.own_node;
    int16_t fd;

    // The whole packed message, built before the packet is touched.
    std::string msg_path = message_path(dir, n);
    std::string file;
    std::string_view stored;
    if (known) {
        stored = *known;
    } else {
        if (dos::readall(msg_path.c_str(), file) != dos::kOk) {
            r.status = dos::kErrFileNotFound;
            return r;
        }
        if (file.size() > hdr::size) stored = std::string_view(file).substr(hdr::size);
    }
    std::string packed;
    append_record(packed, packed_header(own_net, own_node, dest_net, dest_node));
    for (const std::string* s : {&h.date, &h.to_name, &h.from_name, &h.subject}) {
        packed += *s;
        packed += '\0';
    }
    packed += text_mode_copy(stored);
    if (opt.extra_line_end) packed += "\r\n";
    packed += '\0';
    packed.append(kPacketEndSize, '\0');

    // A new packet, or the existing one to append to.
    int16_t st = dos::creatnew(r.packet_path.c_str(), 0, fd);
    if (st != dos::kOk && st != dos::kErrFileExists) {
        r.status = st;
        return r;
    }
    if (st == dos::kOk) {
        std::string whole;
        append_record(whole, packet_header(own_net, own_node, dest_net, dest_node, opt.product, now));
        st = write_all(fd, whole + packed);
        int16_t cst = dos::closefil(fd);
        if (st == dos::kOk) st = cst;
        if (st != dos::kOk) {
            dos::delfil(r.packet_path.c_str());
            r.status = st;
            return r;
        }
        // The carrier: the header alone, replacing the message whole.
        h.subject = r.packet_path;
        h.attr |= kAttrFileAttached | kAttrTemporary;
        auto image = h.bytes();
        st = dos::savefil(msg_path.c_str(), image.data(), image.size());
        if (st != dos::kOk) {
            // The message still holds its text and the packet holds it too:
            // take the packet back, so the mail goes once.
            dos::delfil(r.packet_path.c_str());
            r.status = st;
            return r;
        }
        r.kind = PackResult::NewPacket;
        return r;
    }

    st = dos::openfil(r.packet_path.c_str(), dos::kReadWrite, fd);
    if (st != dos::kOk) {
        r.status = st;
        return r;
    }
    int32_t end;
    dos::seekfil(fd, 2, 0, end);
    int32_t at;
    const int32_t marker = int32_t(kPacketEndSize);
    dos::seekfil(fd, 0, end >= marker ? end - marker : 0, at);
    st = write_all(fd, packed);
    if (st != dos::kOk) {
        // Put the packet back as it was: cut it where the old end marker
        // stood and write the marker again.
        uint32_t put;
        dos::seekfil(fd, 0, at, at);
        dos::writefil(fd, 0, "", put);
        if (end >= marker) dos::writefil(fd, kPacketEndSize, "\0\0", put);
        dos::closefil(fd);
        r.status = st;
        return r;
    }
    st = dos::closefil(fd);
    if (st != dos::kOk) {
        r.status = st;
        return r;
    }
    // A message file that cannot be deleted would send its mail twice: the
    // caller hears of it through the status.
    r.status = dos::delfil(msg_path.c_str());
    r.kind = PackResult::Appended;
    return r;
}

}  // namespace

PackResult fido_net(const PacketOptions& opt, std::string_view dir, int n, hdr& h, int dest_net,
                    int dest_node) {
    return pack(opt, dir, n, h, dest_net, dest_node, nullptr);
}

PackResult fido_net(const PacketOptions& opt, std::string_view dir, int n, hdr& h, int dest_net,
                    int dest_node, std::string_view stored) {
    return pack(opt, dir, n, h, dest_net, dest_node, &stored);
}

}  // namespace tarn::store
