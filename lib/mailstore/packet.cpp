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

}  // namespace

void read_origin(PacketOptions& opt) {
    uint8_t origin[header_record::reader_prefix] = {};
    uint32_t got = 0;
    dos::readat(opt.header_path.c_str(), 0, origin, sizeof origin, got);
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

// The result's packet path; PathTooLong when a subject cannot hold it.
PackResult packet_for(std::string_view dir, int dest_net, int dest_node) {
    PackResult r;
    r.packet_path = std::string(dir) + packet_name(dest_net, dest_node);
    if (r.packet_path.size() > hdr::subject_width - 1) r.kind = PackResult::PathTooLong;
    return r;
}

// Cuts an existing packet back where its old end marker stood and writes
// the marker again.
void cut_back(const PackResult& r) {
    if (dos::cutfil(r.packet_path.c_str(), r.old_end) != dos::kOk || !r.had_end) return;
    dos::writeat(r.packet_path.c_str(), r.old_end, "\0\0", kPacketEndSize);
}

}  // namespace

PackResult pack_message(const PacketOptions& opt, std::string_view dir, const hdr& h,
                        int dest_net, int dest_node, std::string_view stored) {
    dos::ClockReading now = dos::read_clock();
    PackResult r = packet_for(dir, dest_net, dest_node);
    if (r.kind == PackResult::PathTooLong) return r;
    PacketOptions o = opt;
    if (!o.origin_known) read_origin(o);

    // The whole packed message, built before the packet is touched.
    std::string packed;
    append_record(packed, packed_header(o.own_net, o.own_node, dest_net, dest_node));
    for (const std::string* s : {&h.date, &h.to_name, &h.from_name, &h.subject}) {
        packed += *s;
        packed += '\0';
    }
    packed += text_mode_copy(stored);
    if (opt.extra_line_end) packed += "\r\n";
    packed += '\0';
    packed.append(kPacketEndSize, '\0');

    // A packet of its own, or the end of the existing one.
    std::string whole;
    append_record(whole, packet_header(o.own_net, o.own_node, dest_net, dest_node, opt.product, now));
    whole += packed;
    int16_t st = dos::writenew(r.packet_path.c_str(), whole.data(), uint32_t(whole.size()));
    if (st == dos::kOk) {
        r.kind = PackResult::NewPacket;
        return r;
    }
    int16_t fd;
    if (st == dos::kErrFileExists) st = dos::openfil(r.packet_path.c_str(), dos::kReadWrite, fd);
    if (st != dos::kOk) {
        r.status = st;
        return r;
    }
    // The new message replaces the end marker and brings its own.
    const int32_t marker = int32_t(kPacketEndSize);
    int32_t end;
    dos::seekfil(fd, dos::kFromEnd, 0, end);
    r.had_end = end >= marker;
    dos::seekfil(fd, dos::kFromStart, r.had_end ? end - marker : 0, r.old_end);
    st = dos::writeall(fd, uint32_t(packed.size()), packed.data());
    int16_t cst = dos::closefil(fd);
    if (st == dos::kOk) st = cst;
    if (st != dos::kOk) {
        cut_back(r);
        r.status = st;
        return r;
    }
    r.kind = PackResult::Appended;
    return r;
}

void take_back(const PackResult& r) {
    if (r.kind == PackResult::NewPacket)
        dos::delfil(r.packet_path.c_str());
    else if (r.kind == PackResult::Appended)
        cut_back(r);
}

hdr carrier(const hdr& h, const PackResult& r) {
    hdr c = h;
    c.subject = r.packet_path;
    c.attr |= kAttrFileAttached | kAttrTemporary;
    return c;
}

PackResult fido_net(const PacketOptions& opt, std::string_view dir, int n, hdr& h, int dest_net,
                    int dest_node) {
    PackResult r = packet_for(dir, dest_net, dest_node);
    if (r.kind == PackResult::PathTooLong) return r;
    std::string msg_path = message_path(dir, n);
    std::string file;
    if (dos::readall(msg_path.c_str(), file) != dos::kOk) {
        r.status = dos::kErrFileNotFound;
        return r;
    }
    std::string_view stored;
    if (file.size() > hdr::size) stored = std::string_view(file).substr(hdr::size);
    r = pack_message(opt, dir, h, dest_net, dest_node, stored);
    if (r.kind == PackResult::NewPacket) {
        // The carrier: the header alone, replacing the message whole.
        hdr c = carrier(h, r);
        auto image = c.bytes();
        int16_t st = dos::savefil(msg_path.c_str(), image.data(), image.size());
        if (st != dos::kOk) {
            // The message still holds its text and the packet holds it too:
            // take the packet back, so the mail goes once.
            take_back(r);
            r.kind = PackResult::Failed;
            r.status = st;
            return r;
        }
        h = c;
    } else if (r.kind == PackResult::Appended) {
        // A message file that cannot be deleted would send its mail twice:
        // the caller hears of it through the status.
        r.status = dos::delfil(msg_path.c_str());
    }
    return r;
}

}  // namespace tarn::store
