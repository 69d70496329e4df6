#include "mailstore/packet.h"

#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "dosserv/dosserv.h"
#include "formats/config.h"
#include "mailstore/store.h"
#include "util/text.h"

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

int16_t read_origin(PacketOptions& opt) {
    uint8_t origin[header_record::reader_prefix] = {};
    uint32_t got = 0;
    int16_t st = dos::readat(opt.header_path.c_str(), 0, origin, sizeof origin, got);
    // Only a record that is not there means net and node 0; one that cannot
    // be read would send mail from 0/0.
    if (st != dos::kOk && st != dos::kErrFileNotFound && st != dos::kErrPathNotFound) return st;
    header_record h = header_record::decode(origin, got);
    opt.own_net = h.net;
    opt.own_node = h.node;
    opt.origin_known = true;
    return dos::kOk;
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

// Cuts a packet back where the message taken back began and writes the end
// marker again; a packet holding nothing else goes.
void cut_back(const PackResult& r) {
    if (r.created && r.old_end == 0) {
        dos::delfil(r.packet_path.c_str());
        return;
    }
    int16_t fd;
    if (dos::openfil(r.packet_path.c_str(), dos::kReadWrite, fd) != dos::kOk) return;
    if (dos::cutfil(fd, r.old_end) == dos::kOk && r.had_end) {
        int32_t pos;
        dos::seekfil(fd, dos::kFromStart, r.old_end, pos);
        dos::writeall(fd, uint32_t(kPacketEndSize), "\0\0");
    }
    dos::syncfil(fd);
    dos::closefil(fd);
}

// The packets this process has checked or written, by path, with the
// length each had then: a packet still that long needs no second look.
std::map<std::string, int64_t>& known_packets() {
    static std::map<std::string, int64_t> known;
    return known;
}

// The file-attached subjects of a message folder, upper-cased: the
// packets that have a carrier. Read once per folder and run.
std::map<std::string, std::set<std::string>>& carried() {
    static std::map<std::string, std::set<std::string>> subjects;
    return subjects;
}

}  // namespace

std::size_t whole_messages_end(std::string_view p, bool& whole) {
    whole = false;
    if (p.size() < fido_pkt::size) return 0;
    std::size_t pos = fido_pkt::size;
    for (;;) {
        std::size_t good = pos;
        if (p.size() - pos < kPacketEndSize) return good;
        unsigned type = uint8_t(p[pos]) | uint8_t(p[pos + 1]) << 8;
        if (type == 0) {
            whole = p.size() - pos == kPacketEndSize;
            return good;
        }
        if (type != 2 || p.size() - pos < pheader::size) return good;
        pos += pheader::size;
        // Date, to, from, subject and text, each ending in a NUL.
        for (int field = 0; field < 5; ++field) {
            std::size_t nul = p.find('\0', pos);
            if (nul == std::string_view::npos) return good;
            pos = nul + 1;
        }
    }
}

bool has_carrier(std::string_view dir, const std::string& packet_path, int16_t* status) {
    if (status) *status = dos::kOk;
    auto it = carried().find(std::string(dir));
    if (it == carried().end()) {
        // Read whole, or not kept: a folder or header that cannot be read
        // says nothing about the carriers.
        std::set<std::string> subjects;
        int16_t st;
        for (const Listed& e : list(dir, "HTM", &st)) {
            if (st != dos::kOk) break;
            if (e.directory) continue;
            hdr h;
            st = read_header(std::string(dir) + e.name, h);
            if (st == dos::kErrFileNotFound) st = dos::kOk;
            if (st != dos::kOk) break;
            if (h.attr & kAttrFileAttached) subjects.insert(text::uppered(h.subject));
        }
        if (st != dos::kOk) {
            if (status) *status = st;
            return true;
        }
        it = carried().emplace(std::string(dir), std::move(subjects)).first;
    }
    return it->second.count(text::uppered(packet_path)) > 0;
}

void note_carrier(std::string_view dir, const std::string& packet_path) {
    auto it = carried().find(std::string(dir));
    if (it != carried().end()) it->second.insert(text::uppered(packet_path));
}

std::string set_aside_name(const std::string& packet_path) {
    std::string base = packet_path.substr(0, packet_path.size() - 3);
    for (int i = 0; i < 100; ++i) {
        char ext[8];
        if (i == 0)
            std::snprintf(ext, sizeof ext, "BAD");
        else
            std::snprintf(ext, sizeof ext, "B%02d", i);
        if (!dos::filexist((base + ext).c_str())) return base + ext;
    }
    return {};
}

PackResult pack_message(const PacketOptions& opt, std::string_view dir, const hdr& h,
                        int dest_net, int dest_node, std::string_view stored) {
    dos::ClockReading now = dos::read_clock();
    PackResult r = packet_for(dir, dest_net, dest_node);
    if (r.kind == PackResult::PathTooLong) return r;
    PacketOptions o = opt;
    if (!o.origin_known) {
        if (int16_t st = read_origin(o); st != dos::kOk) {
            r.status = st;
            r.origin_unreadable = true;
            return r;
        }
    }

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

    // A packet of its own, created whole.
    r.packed_size = packed.size();
    std::string whole;
    append_record(whole, packet_header(o.own_net, o.own_node, dest_net, dest_node, opt.product, now));
    whole += packed;
    int16_t st = opt.batch ? opt.batch->add(r.packet_path.c_str(), whole.data(), whole.size())
                           : dos::writenew(r.packet_path.c_str(), whole.data(), uint32_t(whole.size()), opt.sync_folder);
    if (st == dos::kOk) {
        r.kind = PackResult::NewPacket;
        r.created = true;
        known_packets()[r.packet_path] = int64_t(whole.size());
        // The carrier of a batch's packet is not in the folder yet: the
        // folder's carriers are read now, so that they are known with it.
        if (opt.batch) has_carrier(dir, r.packet_path);
        note_carrier(dir, r.packet_path);
        return r;
    }
    if (st != dos::kErrFileExists) {
        r.status = st;
        return r;
    }

    // Whether the existing packet has its carrier, known before it changes.
    int16_t hst;
    bool carried_already = has_carrier(dir, r.packet_path, &hst);
    if (hst != dos::kOk) {
        r.status = hst;
        return r;
    }

    // The packet exists. One this run has not written itself is looked at
    // first: a packet shorter than its header or without its end marker (a
    // killed run, a power cut) is never appended to; it is kept under
    // another name and its whole messages start a fresh packet.
    uint32_t size = 0;
    st = dos::filesize(r.packet_path.c_str(), size);
    if (st != dos::kOk) {
        r.status = st;
        return r;
    }
    auto known = known_packets().find(r.packet_path);
    if (known == known_packets().end() || known->second != int64_t(size)) {
        std::string old;
        st = dos::readall(r.packet_path.c_str(), old);
        if (st != dos::kOk) {
            r.status = st;
            return r;
        }
        bool intact = false;
        std::size_t good = whole_messages_end(old, intact);
        if (!intact) {
            r.set_aside = set_aside_name(r.packet_path);
            st = r.set_aside.empty() ? dos::kErrFileExists
                                     : dos::writenew(r.set_aside.c_str(), old.data(), uint32_t(old.size()));
            if (st != dos::kOk) {
                r.status = st;
                return r;
            }
            std::string fresh = good >= fido_pkt::size ? old.substr(0, good) : whole.substr(0, fido_pkt::size);
            r.old_end = int32_t(fresh.size());
            r.had_end = true;
            fresh += packed;
            st = dos::savefil(r.packet_path.c_str(), fresh.data(), fresh.size());
            if (st != dos::kOk) {
                r.status = st;
                return r;
            }
            known_packets()[r.packet_path] = int64_t(fresh.size());
            r.kind = carried_already ? PackResult::Appended : PackResult::NewPacket;
            if (r.kind == PackResult::NewPacket) note_carrier(dir, r.packet_path);
            return r;
        }
    }

    int16_t fd;
    st = dos::openfil(r.packet_path.c_str(), dos::kReadWrite, fd);
    if (st != dos::kOk) {
        r.status = st;
        return r;
    }
    // The new message replaces the end marker and brings its own; it is on
    // the disk before the caller marks anything sent.
    const int32_t marker = int32_t(kPacketEndSize);
    int32_t end;
    dos::seekfil(fd, dos::kFromEnd, 0, end);
    r.had_end = end >= marker;
    dos::seekfil(fd, dos::kFromStart, r.had_end ? end - marker : 0, r.old_end);
    st = dos::writeall(fd, uint32_t(packed.size()), packed.data());
    if (st == dos::kOk) st = opt.batch ? opt.batch->also_force(r.packet_path.c_str()) : dos::syncfil(fd);
    int16_t cst = dos::closefil(fd);
    if (st == dos::kOk) st = cst;
    if (st != dos::kOk) {
        cut_back(r);
        known_packets().erase(r.packet_path);
        r.status = st;
        return r;
    }
    known_packets()[r.packet_path] = int64_t(r.old_end) + int64_t(packed.size());
    // A packet a killed run left without its carrier gets one now.
    r.kind = carried_already ? PackResult::Appended : PackResult::NewPacket;
    if (r.kind == PackResult::NewPacket) note_carrier(dir, r.packet_path);
    return r;
}

void take_back(const PackResult& r) {
    if (r.kind != PackResult::NewPacket && r.kind != PackResult::Appended) return;
    cut_back(r);
    forget(r);
}

void forget(const PackResult& r) {
    if (r.kind != PackResult::NewPacket && r.kind != PackResult::Appended) return;
    known_packets().erase(r.packet_path);
    if (r.kind == PackResult::NewPacket) {
        auto it = carried().find(r.packet_path.substr(0, r.packet_path.size() - 12));
        if (it != carried().end()) it->second.erase(text::uppered(r.packet_path));
    }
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
        dos::SafeOutput out;
        int16_t st = out.open(msg_path.c_str());
        if (st == dos::kOk) st = out.write(image.data(), image.size());
        if (st == dos::kOk) st = out.finish();
        if (st == dos::kOk) st = out.place();
        if (st == dos::kOk) {
            // The carrier is in place: the mail goes in the packet, whether
            // or not the folder could be forced.
            h = c;
            r.status = dos::syncdir(msg_path.c_str());
            return r;
        }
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
