#include "convert.h"

#include <algorithm>
#include <cstdio>

namespace tarn::gate {

namespace {

constexpr std::size_t kWidth = 65;

// A text cut to a field with room for its terminator.
std::string fit(const std::string& s, std::size_t field) {
    return s.substr(0, std::min(s.size(), field - 1));
}

}  // namespace

std::string via_line(const dos::ClockReading& now) {
    char via[64];
    std::snprintf(via, sizeof via, "\x01Via Bittern, %02d/%02d/%02d at %02d:%02d", now.month,
                  now.day, now.year - 1900, now.hour, now.minute);
    return via;
}

hdr export_header(const msghdr& m, const config& cfg) {
    hdr h;
    h.from_name = fit(m.from, hdr::name_width);
    h.to_name = fit(m.to, hdr::name_width);
    h.subject = fit(m.subject, hdr::subject_width);
    h.date = fit(m.date, hdr::date_width);
    h.quality = uint8_t(cfg.msg_quality);
    if (m.attr & kHostCrash) h.attr |= kAttrCrash;
    if (m.attr & kHostFileAttached) h.attr |= kAttrFileAttached;
    h.orig_addr = fit(cfg.address, hdr::addr_width);
    return h;
}

std::string export_text(std::string_view host_text, const std::string& via) {
    std::string body = reflow(host_text);
    body += "\n";
    body += via;
    return body;
}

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

msghdr import_header(const hdr& h, int net_area, const sysinfo& sys, NetNode orig) {
    msghdr m;
    m.from = h.from_name;
    m.to = h.to_name;
    m.date = h.date;
    m.area = uint16_t(net_area);
    copy_subject_field(h, m);
    m.attr = kHostImported;
    m.orig_net = orig.net;
    m.orig_node = orig.node;
    m.dest_net = sys.fido_net;
    m.dest_node = sys.fido_node;
    return m;
}

std::string import_text(std::string_view tove_text, const std::string& via) {
    std::string text;
    text.reserve(tove_text.size() + 1 + via.size());
    for (char ch : tove_text) {
        uint8_t c = uint8_t(ch);
        if (c == 0x0A || c == 0x8D || c == 0xA1) continue;
        text += ch;
    }
    text += '\r';
    text += via;
    return text;
}

}  // namespace tarn::gate
