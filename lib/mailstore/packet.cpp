#include "mailstore/packet.h"

#include <cstdio>
#include <vector>

#include "dosserv/dosserv.h"
#include "formats/bytes.h"
#include "formats/config.h"
#include "mailstore/store.h"

namespace tarn::store {

namespace {

void put16(std::string& s, int v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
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
    int16_t fd;
    if (dos::openfil(opt.header_path.c_str(), dos::kRead, fd) == dos::kOk) {
        uint32_t got;
        dos::readfil(fd, sizeof origin, origin, got);
        dos::closefil(fd);
    }
    opt.own_net = bytes::get_i16(origin, 92);
    opt.own_node = bytes::get_i16(origin, 94);
    opt.origin_known = true;
}

std::string packet_name(int net, int node) {
    char name[32];
    std::snprintf(name, sizeof name, "%04x%04x.PKT", net & 0xFFFF, node & 0xFFFF);
    return name;
}

std::string packet_header(int own_net, int own_node, int dest_net, int dest_node,
                          uint8_t product, const dos::ClockReading& now) {
    std::string s;
    put16(s, own_node);
    put16(s, dest_node);
    put16(s, now.year - 1900);
    put16(s, now.month);
    put16(s, now.day);
    put16(s, now.hour);
    put16(s, now.minute);
    put16(s, now.second);
    put16(s, 2400);
    put16(s, 2);
    put16(s, own_net);
    put16(s, dest_net);
    s += char(product);
    s += '\0';                 // serial number
    s.append(8, '\0');         // password
    put16(s, 0);               // originating zone
    put16(s, 0);               // destination zone
    s.append(20, '\0');        // fill
    return s;
}

PackResult fido_net(const PacketOptions& opt, std::string_view dir, int n, hdr& h, int dest_net,
                    int dest_node) {
    PackResult r;
    dos::ClockReading now = dos::read_clock();
    r.packet_path = std::string(dir) + packet_name(dest_net, dest_node);
    if (r.packet_path.size() > 49) {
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
    if (dos::readall(msg_path.c_str(), file) != dos::kOk) {
        r.status = dos::kErrFileNotFound;
        return r;
    }
    std::string packed;
    put16(packed, 2);
    put16(packed, own_node);
    put16(packed, dest_node);
    put16(packed, own_net);
    put16(packed, dest_net);
    put16(packed, 0);
    put16(packed, 25);
    for (const std::string* s : {&h.date, &h.to_name, &h.from_name, &h.subject}) {
        packed += *s;
        packed += '\0';
    }
    if (file.size() > hdr::size) packed += text_mode_copy(std::string_view(file).substr(hdr::size));
    if (opt.extra_line_end) packed += "\r\n";
    packed += '\0';
    packed.append(2, '\0');  // the end of the packet

    bool existed = dos::filexist(r.packet_path.c_str()) != 0;
    if (!existed) {
        int16_t st = dos::creatnew(r.packet_path.c_str(), 0, fd);
        if (st != dos::kOk) {
            r.status = st;
            return r;
        }
        st = write_all(fd, packet_header(own_net, own_node, dest_net, dest_node, opt.product, now) +
                               packed);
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

    int16_t st = dos::openfil(r.packet_path.c_str(), dos::kReadWrite, fd);
    if (st != dos::kOk) {
        r.status = st;
        return r;
    }
    int32_t end;
    dos::seekfil(fd, 2, 0, end);
    int32_t at;
    dos::seekfil(fd, 0, end >= 2 ? end - 2 : 0, at);
    st = write_all(fd, packed);
    if (st != dos::kOk) {
        // Put the packet back as it was: cut it where the old end marker
        // stood and write the marker again.
        uint32_t put;
        dos::seekfil(fd, 0, at, at);
        dos::writefil(fd, 0, "", put);
        if (end >= 2) dos::writefil(fd, 2, "\0\0", put);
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

}  // namespace tarn::store
