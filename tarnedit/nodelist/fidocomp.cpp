#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dosserv/dosserv.h"
#include "formats/records.h"
#include "nodelist/nodelist.h"
#include "screen/picture.h"
#include "screen/timing.h"
#include "screen/video.h"
#include "screen/window.h"
#include "util/text.h"

namespace tarn::edit {

namespace {

// The number at the start of a field: digits, with an optional sign, in
// wrapping 32-bit arithmetic; the records keep its low 16 bits.
int32_t field_number(std::string_view line, std::size_t p) {
    return p < line.size() ? text::leading_number(line.substr(p)) : 0;
}

// The position after the next comma from p, or the end of the line.
std::size_t after_comma(std::string_view line, std::size_t p) {
    std::size_t c = line.find(',', p);
    return c == std::string_view::npos ? line.size() : c + 1;
}

std::string_view field(std::string_view line, std::size_t p) {
    if (p >= line.size()) return {};
    std::size_t c = line.find(',', p);
    return line.substr(p, (c == std::string_view::npos ? line.size() : c) - p);
}

// The nodelist read as a text stream: CR LF is a line end, a Ctrl-Z ends the
// text. A line's text is at most its first 179 characters (the rest of a
// longer line is no line of its own), and a NUL ends the text of its line.
// Reads in large blocks; memory stays the same whatever the line lengths.
class NodelistLines {
public:
    static constexpr std::size_t kLineMax = 179;
    ~NodelistLines() {
        if (fd_ >= 0) dos::closefil(fd_);
    }
    bool open(const char* name) { return dos::openfil(name, dos::kRead, fd_) == dos::kOk; }

    bool next(std::string_view& text) {
        // A line found whole in the buffer is taken where it stands.
        if (at_ < end_) {
            const char* p = buf_ + at_;
            if (const void* nl = std::memchr(p, '\n', end_ - at_)) {
                std::size_t length = std::size_t(static_cast<const char*>(nl) - p);
                at_ += length + 1;
                if (length > 0 && p[length - 1] == '\r') --length;
                return finish(text, p, length);
            }
        }
        // A line across the end of the buffer: its first characters are
        // gathered here.
        std::size_t kept = 0, length = 0;
        bool any = false, last_cr = false;
        for (;;) {
            if (at_ == end_ && !fill()) break;
            any = true;
            const char* p = buf_ + at_;
            std::size_t n = end_ - at_;
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', n));
            std::size_t take = nl ? std::size_t(nl - p) : n;
            std::size_t copy = std::min(take, kLineMax - kept);
            std::memcpy(line_ + kept, p, copy);
            kept += copy;
            if (take > 0) last_cr = p[take - 1] == '\r';
            length += take;
            at_ += take;
            if (nl) {
                ++at_;
                // A CR right before the LF belongs to the line end.
                if (last_cr) --length;
                break;
            }
        }
        return any && finish(text, line_, std::min(kept, length));
    }

private:
    static bool finish(std::string_view& text, const char* p, std::size_t length) {
        std::size_t n = std::min(length, kLineMax);
        if (const void* nul = std::memchr(p, '\0', n)) n = std::size_t(static_cast<const char*>(nul) - p);
        text = std::string_view(p, n);
        return true;
    }
    bool fill() {
        if (ended_ || fd_ < 0) return false;
        uint32_t got = 0;
        if (dos::readfil(fd_, sizeof buf_, buf_, got) != dos::kOk || got == 0) {
            ended_ = true;
            return false;
        }
        at_ = 0;
        end_ = got;
        if (const void* z = std::memchr(buf_, 0x1A, got)) {
            end_ = std::size_t(static_cast<const char*>(z) - buf_);
            ended_ = true;
        }
        return end_ > 0;
    }

    int16_t fd_ = -1;
    bool ended_ = false;
    std::size_t at_ = 0, end_ = 0;
    char line_[kLineMax];
    char buf_[1 << 17];
};

// The running numbers, as "%d", "%-3d" and "%-4d" would write them; one
// of them changes on every line, so they are not formatted by printf.
struct ScreenView : CompileView {
    void zone(int n) override { at(9, 9, 15, 4, 0, n); }
    void region(int n) override { at(9, 28, 14, 5, 3, n); }
    void net(int n) override { at(9, 47, 0, 6, 4, n); }
    void node(int n) override { at(9, 65, 15, 0, 4, n); }
    static void at(int r, int c, int fg, int bg, int width, int n) {
        char text[16];
        char* end = std::to_chars(text, text + 11, n).ptr;
        while (end - text < width) *end++ = ' ';
        *end = '\0';
        curlocat(r, c);
        colrprts(text, fg, bg);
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
    auto in = std::make_unique<NodelistLines>();
    if (!in->open(name)) return out;
    out.ran = true;
    // Each file replaces the old one only when both are complete.
    dos::BufferedOutput dat, idx;
    out.status = dat.open("rezevavo.dat");
    if (out.status == 0) out.status = idx.open("rezevavo.idx");
    if (out.status != 0) return out;

    // Lines before the first Zone line belong to zone 0, and node lines
    // before any Zone, Region or Host line to net 0.
    int16_t cur_zone = 0, cur_net = 0;
    std::string_view line;
    while (in->next(line)) {
        if (line.empty() || line[0] == ';') continue;
        rezevavo rec;
        std::size_t p = std::string_view::npos;
        bool node_line = false;
        if (line[0] == 'R') {
            p = 7;
            cur_net = int16_t(field_number(line, p));
            if (view) view->region(cur_net);
            ++out.regions;
        }
        if (line[0] == 'Z') {
            ++out.zones;
            p = 5;
            cur_net = int16_t(field_number(line, p));
            if (view) view->zone(cur_net);
            cur_zone = cur_net;
        }
        if (line.substr(0, 4) == "Host") {
            p = 5;
            cur_net = int16_t(field_number(line, p));
            if (view) view->net(cur_net);
            ++out.networks;
        }
        if (line[0] == ',') {
            p = 1;
            node_line = true;
        }
        if (p == std::string_view::npos) continue;
        // The fields: number, system name, location, sysop, telephone.
        int16_t number = int16_t(field_number(line, p));
        if (node_line) {
            rec.node = number;
            rec.net = cur_net;
            if (view) view->node(number);
        } else {
            rec.node = 0;
            rec.net = number;
        }
        std::size_t q = after_comma(line, p);
        q = after_comma(line, q);
        q = after_comma(line, q);
        std::string_view sysop = field(line, q);
        rec.sysop.assign(sysop.substr(0, 25));
        std::replace(rec.sysop.begin(), rec.sysop.end(), '_', ' ');
        for (char c : field(line, after_comma(line, q)))
            if (c != '-' && rec.phone.size() < 15) rec.phone += c;
        rec.zone = cur_zone;
        auto rb = rec.bytes();
        auto eb = fidoidx_entry{rec.zone, rec.node, rec.net}.bytes();
        dat.put(rb.data(), rb.size());
        idx.put(eb.data(), eb.size());
        ++out.records;
    }
    int16_t dat_status = dat.flush(), idx_status = idx.flush();
    out.status = dat_status ? dat_status : idx_status;
    if (out.status == 0) out.status = dat.commit();
    if (out.status == 0) out.status = idx.commit();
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
