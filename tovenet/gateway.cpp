// Program state, the nodelist look-ups and the driver.

#include "gateway.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "dosserv/dosserv.h"
#include "formats/image.h"
#include "mailstore/store.h"
#include "screen/console.h"
#include "screen/picture.h"
#include "screen/video.h"
#include "util/text.h"

namespace tarn::gate {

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

bool Gateway::nodelists_readable() {
    if (!nodelists) nodelists = std::make_unique<store::Nodelists>(system_path + "\\");
    return nodelists->readable();
}

Destination Gateway::find_TOVE(int net, int node) {
    if (!nodelists) nodelists = std::make_unique<store::Nodelists>(system_path + "\\");
    return nodelists->find_TOVE(net, node);
}

NetNode Gateway::find_FIDO(const std::string& orig) {
    if (!nodelists) nodelists = std::make_unique<store::Nodelists>(system_path + "\\");
    return nodelists->find_FIDO(orig);
}

int16_t Gateway::read_host_text(int32_t offset, std::size_t want, std::string& text) {
    text.clear();
    if (texts_fd < 0 && texts_status == dos::kOk) {
        texts_status = dos::openfil(area_text_file().c_str(), dos::kRead, texts_fd);
        if (texts_status != dos::kOk) texts_fd = -1;
        texts_at = texts_fd < 0 ? -1 : 0;
    }
    if (texts_status != dos::kOk) return texts_status;
    if (offset < 0 || want == 0) return dos::kOk;
    // Texts are mostly read in the order they were written: they are read
    // ahead in large pieces, and a text that lies whole in the piece read
    // last is taken from it. One reaching past it is read anew from the
    // file, so that a text cut short by the end of the file reads so.
    const int64_t end = int64_t(offset) + int64_t(want);
    if (ahead_at >= 0 && offset >= ahead_at && end <= int64_t(ahead_at) + int64_t(ahead.size())) {
        text.assign(ahead, std::size_t(offset - ahead_at), want);
        return dos::kOk;
    }
    ahead_at = -1;
    if (offset != texts_at) {
        int32_t at;
        texts_at = -1;
        int16_t st = dos::seekfil(texts_fd, dos::kFromStart, offset, at);
        if (st != dos::kOk) return st;
    }
    ahead.resize(std::max<std::size_t>(want, std::size_t(1) << 16));
    uint32_t got = 0;
    int16_t st = dos::readfil(texts_fd, uint32_t(ahead.size()), ahead.data(), got);
    if (st != dos::kOk) {
        texts_at = -1;
        ahead.clear();
        return st;
    }
    ahead.resize(got);
    const int64_t after = int64_t(offset) + got;
    texts_at = after <= INT32_MAX ? int32_t(after) : -1;
    if (texts_at >= 0) ahead_at = offset;
    text.assign(ahead, 0, std::min<std::size_t>(want, got));
    return dos::kOk;
}

void Gateway::close_host_texts() {
    if (texts_fd >= 0) dos::closefil(texts_fd);
    texts_fd = -1;
    texts_status = dos::kOk;
    texts_at = -1;
    ahead_at = -1;
    ahead.clear();
}

int Gateway::next_number() {
    if (!numbers_loaded) {
        int16_t st;
        list_messages(st);
    }
    return numbers.empty() ? 1 : *numbers.rbegin() + 1;
}

std::vector<store::Listed> Gateway::list_messages(int16_t& st) {
    std::vector<store::Listed> all = store::list(msgdir(), "HTM", &st);
    if (!numbers_loaded) {
        numbers_loaded = true;
        store_status = st;
        for (const store::Listed& e : all)
            if (e.number > 0) numbers.insert(e.number);
    }
    return all;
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
    if (dos::envget2("GANNET", g.system_path) == dos::kErrNoCode)
        return general_error("GANNET environment varible not set");
    if (dos::envget2("TXT", g.message_path) == dos::kErrNoCode)
        return general_error("TXT environment varible not set");
    if (dos::envget2("HDR", g.hdr_path) == dos::kErrNoCode) g.hdr_path = g.message_path;

    std::string sysfile = g.system_file("sysinfo.qbs");
    if (!dos::filexist(sysfile.c_str())) {
        std::printf("\n\aSystem error.\nCan't find 'Sysinfo.qbs'");
        std::fflush(stdout);
        return 5;
    }
    uint8_t buf[config::size] = {};
    uint32_t got = 0;
    if (int16_t st = dos::readat(sysfile.c_str(), 0, buf, sysinfo::size, got); st != dos::kOk) {
        // Written back from nothing, the host's record would be lost.
        std::printf("\n\aSystem error.\nCan't find 'Sysinfo.qbs'");
        std::fflush(stdout);
        std::fprintf(stderr, "tovenet: %s: cannot be read (DOS error %d)\n", sysfile.c_str(), int(st));
        return 5;
    }
    g.sys = sysinfo::decode(buf, got);
    std::string cfgfile = g.system_file("tarn.cfg");
    auto no_config = [&](const std::string& why) {
        std::printf("\n\aSystem error.\nCan't find 'tarn.cfg'");
        std::fflush(stdout);
        if (!why.empty()) std::fprintf(stderr, "tovenet: %s: %s\n", cfgfile.c_str(), why.c_str());
        return 5;
    };
    if (!dos::filexist(cfgfile.c_str())) return no_config("");
    // A configuration that cannot be read whole would send mail with an
    // empty message folder and own address: it counts as missing.
    got = 0;
    int16_t fd;
    int16_t st = dos::openfil(cfgfile.c_str(), dos::kRead, fd);
    if (st != dos::kOk) return no_config("cannot be opened (DOS error " + std::to_string(st) + ")");
    st = dos::readfil(fd, config::reader_prefix, buf, got);
    dos::closefil(fd);
    if (st != dos::kOk) return no_config("cannot be read (DOS error " + std::to_string(st) + ")");
    if (got < config::reader_prefix)
        return no_config("holds " + std::to_string(got) + " bytes, fewer than the " +
                         std::to_string(config::reader_prefix) + " of a configuration");
    g.cfg = config::decode(buf, got);
    g.net_area = g.sys.net_area;
    // A relative email path is taken from this program's current folder,
    // which may not be the folder the other programs see.
    std::string folder = g.msgdir();
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    if (!folder.empty() && folder.back() != ':') {
        dos::filstruc probe;
        bool found = dos::findfrst(folder.c_str(), dos::kScanFilesAndFolders, probe) == dos::kOk &&
                     (probe.attribute() & dos::kAttrDirectory);
        if (found) {
            dos::findnext(probe);  // ends the scan
        } else {
            g.problem("the message folder " + store::folder_text(g.msgdir()) +
                      " does not exist; no TOVE mail imported");
            g.msgdir_missing = true;
        }
    }
    for (const std::string& p : store::sweep(g.msgdir())) g.problem("removed " + p + ", left by a run cut short");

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
    // Told in large writes: a pass may have a line for every message.
    std::string told;
    for (const std::string& p : g.problems) {
        told += "tovenet: ";
        told += p.c_str();
        told += '\n';
        if (told.size() >= (std::size_t(1) << 16) || &p == &g.problems.back()) {
            std::fwrite(told.data(), 1, told.size(), stderr);
            told.clear();
        }
    }
    return 1;
}

}  // namespace tarn::gate
