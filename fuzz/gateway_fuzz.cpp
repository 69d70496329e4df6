// The gateway run over a small installation built from the input. The parts
// of the input are, in order: sysinfo.qbs, tarn.cfg, header, the area header
// file, the area text file, nodelist.dat, rezevavo.dat, rezevavo.idx, then
// message files (first line the name). A missing part is a missing file.
// The message folder of tarn.cfg is always the installation's own. A message
// part named %HDR gives instead the value of HDR, the folder of the area
// header file (kept inside the installation, see inside; relative to the
// message folder, where the gateway runs); without one HDR is not set.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/config.h"
#include "formats/host.h"
#include "gateway.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tarn;
    auto& dir = fuzz::Scratch::get();
    dir.fresh();
    fuzz::fresh_screen();
    dir.mkdir("bbs");
    dir.mkdir("msgs");
    dir.mkdir("mail");
    auto p = fuzz::parts(data, size);

    std::string sys(p[0]);
    dir.write("bbs/sysinfo.qbs", sys);
    sys.resize(std::max(sys.size(), sysinfo::size), '\0');
    int area = sysinfo::decode(reinterpret_cast<const uint8_t*>(sys.data())).net_area;

    // A configuration shorter than what the gateway reads counts as missing.
    bool whole_config = false;
    if (p.size() > 1) {
        // email_path (50 bytes at 35), spelt as a DOS configuration would.
        std::string cfg(p[1]);
        std::string mail = dir / "MAIL\\";
        cfg.resize(std::max<std::size_t>(cfg.size(), 85), '\0');
        std::memset(cfg.data() + 35, 0, 50);
        std::memcpy(cfg.data() + 35, mail.data(), std::min<std::size_t>(mail.size(), 49));
        dir.write("bbs/tarn.cfg", cfg);
        whole_config = cfg.size() >= config::reader_prefix;
    }
    const std::string area_name = std::to_string(area) + ".sys";
    const std::string files[] = {"bbs/header", "msgs/hdr" + area_name, "msgs/txt" + area_name,
                                 "bbs/nodelist.dat", "bbs/rezevavo.dat", "bbs/rezevavo.idx"};
    for (std::size_t i = 2; i < p.size() && i < 8; ++i) dir.write(files[i - 2], p[i]);
    fuzz::confine_drives();
    ::unsetenv("HDR");
    for (std::size_t i = 8; i < p.size(); ++i) {
        std::string_view part = p[i];
        std::string name = fuzz::entry_name(part);
        if (name == "%HDR") {
            // An empty value would put the file at the root.
            std::string hdr = fuzz::inside(part.substr(0, part.find('\n')));
            ::setenv("HDR", hdr.empty() ? "." : hdr.c_str(), 1);
        }
        else if (!name.empty())
            dir.write("mail/" + name, part);
    }

    ::setenv("GANNET", (dir / "bbs").c_str(), 1);
    ::setenv("TXT", (dir / "msgs").c_str(), 1);
    if (::chdir((dir / "msgs").c_str()) != 0) std::abort();
    int status = gate::run();
    if (status != (whole_config ? 1 : 5)) std::abort();
    return 0;
}
