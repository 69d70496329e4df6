#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dosserv/dosserv.h"
#include "dosserv/textfile.h"
#include "formats/records.h"
#include "nodelist/nodelist.h"
#include "screen/picture.h"
#include "screen/timing.h"
#include "screen/video.h"
#include "screen/window.h"

namespace tarn::edit {

namespace {

// The number at the start of a field: digits, with an optional sign.
int field_number(const std::string& line, std::size_t p) {
    bool neg = false;
    if (p < line.size() && (line[p] == '-' || line[p] == '+')) neg = line[p++] == '-';
    int v = 0;
    while (p < line.size() && line[p] >= '0' && line[p] <= '9' && v < 100000) v = v * 10 + (line[p++] - '0');
    return neg ? -v : v;
}

// The position after the next comma from p, or the end of the line.
std::size_t after_comma(const std::string& line, std::size_t p) {
    std::size_t c = line.find(',', p);
    return c == std::string::npos ? line.size() : c + 1;
}

std::string field(const std::string& line, std::size_t p) {
    if (p >= line.size()) return {};
    std::size_t c = line.find(',', p);
    return line.substr(p, (c == std::string::npos ? line.size() : c) - p);
}

// Output through a buffer, into a file that replaces the old one when done.
struct Output {
    dos::SafeOutput file;
    std::vector<uint8_t> buf;
    int16_t status = 0;
    void put(const uint8_t* p, std::size_t n) {
        buf.insert(buf.end(), p, p + n);
        if (buf.size() >= 1 << 16) flush();
    }
    void flush() {
        if (!buf.empty() && status == 0) status = file.write(buf.data(), buf.size());
        buf.clear();
    }
};

struct ScreenView : CompileView {
    void zone(int n) override { at(9, 9, 15, 4, "%d", n); }
    void region(int n) override { at(9, 28, 14, 5, "%-3d", n); }
    void net(int n) override { at(9, 47, 0, 6, "%-4d", n); }
    void node(int n) override { at(9, 65, 15, 0, "%-4d", n); }
    static void at(int r, int c, int fg, int bg, const char* fmt, int n) {
        curlocat(r, c);
        colrprtf(0, fg, bg, fmt, n);
    }
};

std::vector<uint8_t> compiler_picture() {
    Picture p(13, 79, ' ', 0x35);
    p.frame(0, 0, 12, 78, 0x35);
    p.text(2, 13, "Listwright: Tarn II Fidonet Nodelist Compiler; v1.00", 0x34);
    p.text(3, 13, "Copyright (C) 2026 The TARN Developers", 0x34);
    p.text(5, 33, "PROCESSING", 0xB0);
    const struct {
        int col;
        const char* title;
        uint8_t attr;
    } boxes[] = {{2, "Zone", 0x4F}, {21, "Region", 0x5E}, {40, "Network", 0x60}, {59, "Node", 0x0F}};
    for (auto& b : boxes) {
        p.frame(7, b.col, 11, b.col + 17, b.attr);
        p.text(7, b.col + (18 - int(std::strlen(b.title))) / 2, b.title, b.attr);
    }
    return p.bytes();
}

}  // namespace

CompileCounts compile_fido_nodelist(const char* name, CompileView* view) {
    CompileCounts out;
    if (!name || !*name || !dos::filexist(name)) return out;
    dos::TextReader in;
    if (in.open(name) != dos::kOk) return out;
    out.ran = true;
    Output dat, idx;
    out.status = dat.file.open("rezevavo.dat");
    if (out.status == 0) out.status = idx.file.open("rezevavo.idx");
    if (out.status != 0) return out;

    // Lines before the first Zone line belong to zone 0, and node lines
    // before any Zone, Region or Host line to net 0.
    int cur_zone = 0, cur_net = 0;
    char raw[181];
    std::string line;
    while (in.gets(raw, 180)) {
        std::size_t n = std::strlen(raw);
        bool whole = n > 0 && raw[n - 1] == '\n';
        if (whole) raw[--n] = '\0';
        line.assign(raw, n);
        if (!whole) {
            // Longer than 179 characters: the rest of the line is not a
            // line of its own.
            char rest[256];
            while (in.gets(rest, sizeof rest)) {
                std::size_t m = std::strlen(rest);
                if (m > 0 && rest[m - 1] == '\n') break;
            }
        }
        if (line.empty() || line[0] == ';') continue;
        rezevavo rec;
        std::size_t p = std::string::npos;
        bool node_line = false;
        if (line[0] == 'R') {
            p = 7;
            cur_net = field_number(line, p);
            if (view) view->region(cur_net);
            ++out.regions;
        }
        if (line[0] == 'Z') {
            ++out.zones;
            p = 5;
            cur_net = field_number(line, p);
            if (view) view->zone(cur_net);
            cur_zone = cur_net;
        }
        if (line.compare(0, 4, "Host") == 0) {
            p = 5;
            cur_net = field_number(line, p);
            if (view) view->net(cur_net);
            ++out.networks;
        }
        if (line[0] == ',') {
            p = 1;
            node_line = true;
        }
        if (p == std::string::npos) continue;
        // The fields: number, system name, location, sysop, telephone.
        int number = field_number(line, p);
        if (node_line) {
            rec.node = int16_t(number);
            rec.net = int16_t(cur_net);
            if (view) view->node(number);
        } else {
            rec.node = 0;
            rec.net = int16_t(number);
        }
        std::size_t q = after_comma(line, p);
        q = after_comma(line, q);
        q = after_comma(line, q);
        std::string sysop = field(line, q);
        for (char& c : sysop)
            if (c == '_') c = ' ';
        rec.sysop = sysop.substr(0, 25);
        std::string phone;
        for (char c : field(line, after_comma(line, q)))
            if (c != '-') phone += c;
        rec.phone = phone.substr(0, 15);
        rec.zone = int16_t(cur_zone);
        auto rb = rec.bytes();
        auto eb = fidoidx_entry{rec.zone, rec.node, rec.net}.bytes();
        dat.put(rb.data(), rb.size());
        idx.put(eb.data(), eb.size());
        ++out.records;
    }
    dat.flush();
    idx.flush();
    out.status = dat.status ? dat.status : idx.status;
    if (out.status == 0) out.status = dat.file.commit();
    if (out.status == 0) out.status = idx.file.commit();
    return out;
}

void action_compile_nodelist(const char* name) {
    if (!name || !*name || !dos::filexist(name)) return;
    static const std::vector<uint8_t> picture = compiler_picture();
    Window* w = win_shos(0, 0, picture.data(), picture.size(), 7, 1);
    ScreenView view;
    CompileCounts c = compile_fido_nodelist(name, &view);
    curlocat(5, 33);
    colrprts("    Done        ", 0, 3);
    curlocat(14, 17);
    colrprtf(0, 0, 7, "Processed %d Zones, %d Regions, and %d Networks.", c.zones, c.regions, c.networks);
    curlocat(16, 17);
    colrprtf(0, 0, 7, "Processed %d Addressable Systems.", c.records);
    if (c.status != 0) {
        curlocat(18, 17);
        colrprtf(0, 15, 4, "Could not write rezevavo.dat/.idx (DOS error %d): old files kept.", c.status);
    }
    delay_key(0, 1, 0, 0);
    win_close(w);
}

}  // namespace tarn::edit
