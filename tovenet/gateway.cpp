// Program state, the nodelist look-ups and the driver.

#include "gateway.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "dosserv/dosserv.h"
#include "formats/bytes.h"
#include "mailstore/store.h"
#include "screen/console.h"
#include "screen/video.h"

namespace tarn::gate {

namespace {

std::string upper15(std::string_view s) {
    std::string r(s.substr(0, std::min<std::size_t>(s.size(), 15)));
    for (char& c : r) c = char(std::toupper(uint8_t(c)));
    return r;
}

bool prefix_blind(const std::string& text, const std::string& prefix) {
    if (prefix.size() > text.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(uint8_t(text[i])) != std::toupper(uint8_t(prefix[i]))) return false;
    return true;
}

}  // namespace

std::string Gateway::area_header_file() const {
    return hdr_path + "\\hdr" + std::to_string(net_area) + ".sys";
}

void Gateway::save_sysinfo() {
    auto image = sys.bytes();
    int16_t st = dos::writeat(system_file("sysinfo.qbs").c_str(), 0, image.data(), uint32_t(image.size()));
    if (st != dos::kOk) problem("cannot write sysinfo.qbs (DOS error " + std::to_string(st) + ")");
}

void Gateway::save_hdrinfo(const hdrinfo& info) {
    auto image = info.bytes();
    int16_t st = dos::writeat(area_header_file().c_str(), 0, image.data(), uint32_t(image.size()));
    if (st != dos::kOk) problem("cannot write the area record of " + area_header_file());
}

std::string Gateway::area_text_file() const { return "txt" + std::to_string(net_area) + ".sys"; }

void Gateway::load_nodelists() {
    if (nodelists_loaded) return;
    nodelists_loaded = true;
    std::string bytes;
    if (dos::readall(system_file("nodelist.dat").c_str(), bytes) == dos::kOk) {
        for (std::size_t at = 0; at + node_record::size <= bytes.size(); at += node_record::size) {
            tove_nodes.push_back(node_record::decode(
                reinterpret_cast<const uint8_t*>(bytes.data() + at), node_record::size));
            const node_record& r = tove_nodes.back();
            tove_by_address.emplace(std::make_pair(int(r.echo_net), int(r.echo_node)),
                                    tove_nodes.size() - 1);
        }
    }
    std::string idx;
    if (dos::filexist(system_file("rezevavo.idx").c_str()) &&
        dos::readall(system_file("rezevavo.idx").c_str(), idx) == dos::kOk) {
        have_fido_index = true;
        for (std::size_t k = 0; (k + 1) * 6 <= idx.size(); ++k) {
            auto e = fidoidx_entry::decode(reinterpret_cast<const uint8_t*>(idx.data() + 6 * k), 6);
            fido_index.emplace(std::make_pair(int(uint16_t(e.net)), int(uint16_t(e.node))), k);
        }
    }
    if (dos::filexist(system_file("rezevavo.dat").c_str())) {
        dos::readall(system_file("rezevavo.dat").c_str(), fido_records);
        for (std::size_t k = 0; (k + 1) * rezevavo::size <= fido_records.size(); ++k) {
            std::string phone = bytes::get_text(
                reinterpret_cast<const uint8_t*>(fido_records.data() + 48 * k), 32, 16);
            fido_by_phone.emplace(upper15(phone), k);
        }
    }
}

bool Gateway::find_TOVE(int net, int node, std::string& address) {
    load_nodelists();
    fido_mailer = false;
    auto it = tove_by_address.find({net & 0xFFFF, node & 0xFFFF});
    if (it != tove_by_address.end()) {
        const node_record& r = tove_nodes[it->second];
        address = r.tove_address;
        fido_mailer = r.non_tove != 0;
        return true;
    }
    if (!have_fido_index) return false;
    auto f = fido_index.find({net & 0xFFFF, node & 0xFFFF});
    if (f == fido_index.end()) return false;
    std::size_t k = f->second;
    // An index entry beyond the records (an interrupted compile) gives an
    // empty record, as a short read of a zeroed record would.
    rezevavo rec;
    if ((k + 1) * rezevavo::size <= fido_records.size())
        rec = rezevavo::decode(reinterpret_cast<const uint8_t*>(fido_records.data() + 48 * k), 48);
    address = rec.phone;
    fido_mailer = true;
    return true;
}

void Gateway::find_FIDO(const std::string& orig, uint16_t& net, uint16_t& node) {
    load_nodelists();
    for (const node_record& r : tove_nodes) {
        if (prefix_blind(r.tove_address, orig)) {
            net = r.echo_net;
            node = r.echo_node;
            return;
        }
    }
    auto it = fido_by_phone.find(upper15(orig));
    if (it != fido_by_phone.end()) {
        auto rec = rezevavo::decode(
            reinterpret_cast<const uint8_t*>(fido_records.data() + 48 * it->second), 48);
        net = uint16_t(rec.net);
        node = uint16_t(rec.node);
    }
}

int Gateway::next_number() {
    if (!numbers_loaded) {
        numbers_loaded = true;
        std::string pattern = msgdir() + "*.HTM";
        dos::filstruc f;
        for (int16_t st = dos::findfrst(pattern.c_str(), 0x10, f); st == dos::kOk;
             st = dos::findnext(f))
            if (int n = store::name_number(f.name()); n > 0) numbers.insert(n);
    }
    return numbers.empty() ? 1 : *numbers.rbegin() + 1;
}

std::vector<uint8_t> gateway_screen() {
    const int rows = 12, cols = 77;
    std::vector<uint8_t> p(8 + rows * cols * 2, 0);
    p[4] = 11;
    p[6] = 76;
    auto set = [&](int r, int c, uint8_t ch, uint8_t a) {
        uint8_t* cell = p.data() + 8 + 2 * (r * cols + c);
        cell[0] = ch;
        cell[1] = a;
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) set(r, c, ' ', 0x1F);
    for (int c = 1; c < cols - 1; ++c) {
        set(0, c, 0xCD, 0x1F);
        set(3, c, 0xCD, 0x1F);
        set(11, c, 0xCD, 0x1F);
    }
    for (int r = 1; r < rows - 1; ++r) {
        set(r, 0, 0xBA, 0x1F);
        set(r, cols - 1, 0xBA, 0x1F);
    }
    set(0, 0, 0xC9, 0x1F);
    set(0, cols - 1, 0xBB, 0x1F);
    set(11, 0, 0xC8, 0x1F);
    set(11, cols - 1, 0xBC, 0x1F);
    set(3, 0, 0xCC, 0x1F);
    set(3, cols - 1, 0xB9, 0x1F);
    auto text = [&](int r, int c, const char* s, uint8_t a) {
        for (; *s; ++s) set(r, c++, uint8_t(*s), a);
    };
    text(1, 31, "Bittern v1.00", 0x1E);
    text(2, 16, "TOVEnet Matrix Import/Export Utility For Gannet", 0x1E);
    auto box = [&](int left, int right, const char* label, int label_col) {
        for (int r = 5; r <= 7; ++r)
            for (int c = left; c <= right; ++c) {
                uint8_t ch = ' ';
                if (r != 6 && c > left && c < right) ch = 0xCD;
                if ((c == left || c == right) && r == 6) ch = 0xBA;
                if (r == 5 && c == left) ch = 0xC9;
                if (r == 5 && c == right) ch = 0xBB;
                if (r == 7 && c == left) ch = 0xC8;
                if (r == 7 && c == right) ch = 0xBC;
                set(r, c, ch, 0x4E);
            }
        text(5, label_col, label, 0x4F);
    };
    box(10, 30, "Importing", 15);
    box(47, 67, "Exporting", 52);
    return p;
}

int run() {
    Gateway g;
    auto general_error = [](const char* text) {
        std::printf("%s\n", text);
        std::fflush(stdout);
        return 0;
    };
    if (dos::envget2("GANNET", g.system_path) == 99)
        return general_error("GANNET environment varible not set");
    if (dos::envget2("TXT", g.message_path) == 99)
        return general_error("TXT environment varible not set");
    if (dos::envget2("HDR", g.hdr_path) == 99) g.hdr_path = g.message_path;

    std::string sysfile = g.system_file("sysinfo.qbs");
    if (!dos::filexist(sysfile.c_str())) {
        std::printf("\n\aSystem error.\nCan't find 'Sysinfo.qbs'");
        std::fflush(stdout);
        return 5;
    }
    uint8_t buf[config::size] = {};
    int16_t fd;
    uint32_t got = 0;
    if (dos::openfil(sysfile.c_str(), dos::kRead, fd) == dos::kOk) {
        dos::readfil(fd, sysinfo::size, buf, got);
        dos::closefil(fd);
    }
    g.sys = sysinfo::decode(buf, got);
    std::string cfgfile = g.system_file("tarn.cfg");
    if (!dos::filexist(cfgfile.c_str())) {
        std::printf("\n\aSystem error.\nCan't find 'tarn.cfg'");
        std::fflush(stdout);
        return 5;
    }
    got = 0;
    if (dos::openfil(cfgfile.c_str(), dos::kRead, fd) == dos::kOk) {
        dos::readfil(fd, config::reader_prefix, buf, got);
        dos::closefil(fd);
    }
    g.cfg = config::decode(buf, got);
    g.net_area = g.sys.net_area;

    qvideo();
    clrscrn();
    static const std::vector<uint8_t> screen_image = gateway_screen();
    g.win1 = win_shos(0, 0, screen_image.data(), screen_image.size(), 7, 0);
    screen_flush();

    do_email(g);
    g.save_sysinfo();
    scan_for_outbound(g);

    clrscrn();
    curtype(0, 6, 7);
    screen_flush();
    screen::shutdown();
    for (const std::string& p : g.problems) std::fprintf(stderr, "tovenet: %s\n", p.c_str());
    return 1;
}

}  // namespace tarn::gate
