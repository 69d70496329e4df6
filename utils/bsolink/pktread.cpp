#include "bsolink/pktread.h"

#include <cstdio>

#include "formats/packet.h"

namespace tarn::bso {

std::string Address::text() const {
    char b[64];
    if (point != 0)
        std::snprintf(b, sizeof b, "%d:%d/%d.%d", zone, net, node, point);
    else
        std::snprintf(b, sizeof b, "%d:%d/%d", zone, net, node);
    return b;
}

std::string archive_kind(std::string_view d) {
    auto starts = [&](std::string_view m) { return d.substr(0, m.size()) == m; };
    if (starts("PK\x03\x04") || starts("PK\x05\x06")) return "ZIP";
    if (starts("Rar!")) return "RAR";
    if (starts("\x60\xEA")) return "ARJ";
    if (starts("\x1F\x8B")) return "gzip";
    if (starts("7z\xBC\xAF")) return "7-Zip";
    if (d.size() >= 7 && d[2] == '-' && d[3] == 'l' && (d[4] == 'h' || d[4] == 'z') && d[6] == '-')
        return "LHA";
    if (d.size() >= 2 && d[0] == '\x1A' && uint8_t(d[1]) >= 1 && uint8_t(d[1]) <= 9) return "ARC";
    return {};
}

namespace {

uint16_t u16(std::string_view d, std::size_t at) {
    return uint16_t(uint8_t(d[at]) | uint8_t(d[at + 1]) << 8);
}

// A NUL-terminated text of at most max bytes (the NUL included) at pos;
// false when no NUL comes within the limit or before the end.
bool text_at(std::string_view d, std::size_t& pos, std::size_t max, std::string& out) {
    std::size_t limit = d.size() - pos < max ? d.size() - pos : max;
    std::size_t nul = d.substr(pos, limit).find('\0');
    if (nul == std::string_view::npos) return false;
    out.assign(d.data() + pos, nul);
    pos += nul + 1;
    return true;
}

// Reads the decimal numbers of "z:n/f" or "n/f" and ".p" at the start of s.
bool parse_address(std::string_view s, Address& a) {
    auto number = [&](std::size_t& i, int& v) {
        std::size_t start = i;
        long n = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && n < 100000) n = n * 10 + (s[i++] - '0');
        v = int(n);
        return i > start;
    };
    std::size_t i = 0;
    int x = 0;
    if (!number(i, x)) return false;
    if (i < s.size() && s[i] == ':') {
        a.zone = x;
        ++i;
        if (!number(i, a.net)) return false;
    } else {
        a.net = x;
    }
    if (i >= s.size() || s[i] != '/') return false;
    ++i;
    if (!number(i, a.node)) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        number(i, a.point);
    }
    return true;
}

// The zones and points a message's kludge lines give: INTL, FMPT, TOPT.
void read_kludges(InMessage& m) {
    std::string_view t = m.text;
    std::size_t i = 0;
    while (i < t.size()) {
        std::size_t end = t.find('\r', i);
        if (end == std::string_view::npos) end = t.size();
        std::string_view line = t.substr(i, end - i);
        while (!line.empty() && line[0] == '\n') line.remove_prefix(1);
        if (!line.empty() && line[0] == '\x01') {
            line.remove_prefix(1);
            auto after = [&](std::string_view key, std::string_view& rest) {
                if (line.substr(0, key.size()) != key) return false;
                rest = line.substr(key.size());
                while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
                return true;
            };
            std::string_view rest;
            if (after("INTL ", rest)) {
                Address d, o;
                std::size_t blank = rest.find(' ');
                if (blank != std::string_view::npos && parse_address(rest.substr(0, blank), d) &&
                    parse_address(rest.substr(blank + 1), o) && d.zone && o.zone) {
                    m.dest.zone = d.zone;
                    m.orig.zone = o.zone;
                }
            } else if (after("FMPT", rest) || after("TOPT", rest)) {
                int p = 0;
                for (char c : rest) {
                    if (c < '0' || c > '9' || p > 100000) break;
                    p = p * 10 + (c - '0');
                }
                (line[0] == 'F' ? m.orig : m.dest).point = p;
            }
        }
        i = end + 1;
    }
}

InPacket damaged(std::string why) {
    InPacket p;
    p.kind = InPacket::Damaged;
    p.why = std::move(why);
    return p;
}

}  // namespace

InPacket read_packet(std::string_view d) {
    if (std::string kind = archive_kind(d); !kind.empty()) {
        InPacket p;
        p.kind = InPacket::Bundle;
        p.why = "a " + kind + " archive (a bundle), not a packet";
        return p;
    }
    if (d.size() < fido_pkt::size)
        return damaged("it holds " + std::to_string(d.size()) + " bytes, fewer than the " +
                       std::to_string(fido_pkt::size) + " of a packet header");
    const uint8_t* b = reinterpret_cast<const uint8_t*>(d.data());
    fido_pkt h = fido_pkt::decode(b, fido_pkt::size);
    if (h.packet_type != 2)
        return damaged("its packet type is " + std::to_string(h.packet_type) + ", not 2");

    InPacket p;
    p.password = h.password;
    p.orig = {h.orig_zone, h.orig_net, h.orig_node, 0};
    p.dest = {h.dest_zone, h.dest_net, h.dest_node, 0};
    fido_pkt_2plus plus = fido_pkt_2plus::decode(b, fido_pkt::size);
    if (h.baud == 2) {
        fido_pkt_22 v = fido_pkt_22::decode(b, fido_pkt::size);
        p.variant = "2.2";
        p.orig.point = v.orig_point;
        p.dest.point = v.dest_point;
    } else if (plus.valid()) {
        p.variant = "2+";
        if (plus.orig_zone) p.orig.zone = plus.orig_zone;
        if (plus.dest_zone) p.dest.zone = plus.dest_zone;
        p.orig.point = plus.orig_point;
        p.dest.point = plus.dest_point;
        if (h.orig_net == 0xFFFF && plus.orig_point != 0) p.orig.net = plus.aux_net;
    } else {
        p.variant = "2";
    }

    std::size_t pos = fido_pkt::size;
    for (int k = 1;; ++k) {
        std::string where = "message " + std::to_string(k);
        if (d.size() - pos < 2) return damaged("it is cut short: no end of packet after message " +
                                               std::to_string(k - 1));
        uint16_t type = u16(d, pos);
        if (type == 0) break;
        if (type != 2)
            return damaged(where + " at byte " + std::to_string(pos) + " has type " +
                           std::to_string(type) + ", not 2");
        if (d.size() - pos < pheader::size) return damaged(where + " is cut short in its header");
        pheader ph = pheader::decode(b + pos, pheader::size);
        pos += pheader::size;
        InMessage m;
        m.orig = {p.orig.zone, ph.orig_net, ph.orig_node, 0};
        m.dest = {p.dest.zone, ph.dest_net, ph.dest_node, 0};
        m.attr = ph.attr;
        m.cost = ph.cost;
        if (!text_at(d, pos, kDateMax, m.date))
            return damaged(where + ": its date has no end within " + std::to_string(kDateMax) + " bytes");
        if (!text_at(d, pos, kNameMax, m.to))
            return damaged(where + ": its to-name has no end within " + std::to_string(kNameMax) + " bytes");
        if (!text_at(d, pos, kNameMax, m.from))
            return damaged(where + ": its from-name has no end within " + std::to_string(kNameMax) + " bytes");
        if (!text_at(d, pos, kSubjectMax, m.subject))
            return damaged(where + ": its subject has no end within " + std::to_string(kSubjectMax) + " bytes");
        if (!text_at(d, pos, d.size() - pos, m.text))
            return damaged(where + ": its text is cut short (no end)");
        read_kludges(m);
        p.messages.push_back(std::move(m));
    }
    return p;
}

}  // namespace tarn::bso
