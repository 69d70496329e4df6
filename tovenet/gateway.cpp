// Program state, the nodelist look-ups and the driver.

#include "gateway.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "dosserv/dosserv.h"
#include "formats/bytes.h"
#include "mailstore/store.h"
#include "screen/console.h"
#include "screen/picture.h"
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
        for (const store::Listed& e : store::list(msgdir()))
            if (e.number > 0) numbers.insert(e.number);
    }
    return numbers.empty() ? 1 : *numbers.rbegin() + 1;
}

std::vector<uint8_t> gateway_screen() {
    Picture p(12, 77, ' ', 0x1F);
    p.frame(0, 0, 11, 76, 0x1F);
    // The separator under the title, joined to the frame's sides.
    p.fill(3, 1, 3, 75, 0xCD, 0x1F);
    p.set(3, 0, 0xCC, 0x1F);
    p.set(3, 76, 0xB9, 0x1F);
    p.text(1, 31, "Bittern v1.00", 0x1E);
    p.text(2, 16, "TOVEnet Matrix Import/Export Utility For Gannet", 0x1E);
    p.frame(5, 10, 7, 30, 0x4E);
    p.text(5, 15, "Importing", 0x4F);
    p.frame(5, 47, 7, 67, 0x4E);
    p.text(5, 52, "Exporting", 0x4F);
    return p.bytes();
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
