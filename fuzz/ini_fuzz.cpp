// The tarn.ini compiler as the menu runs it: any bytes as tarn.ini in an
// empty folder, read line by line, compiled, and the five files written.
#include <cstdint>
#include <cstdlib>

#include "compilers/inicomp.h"
#include "formats/config.h"
#include "formats/records.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    auto& dir = tarn::fuzz::Scratch::get();
    dir.fresh();
    tarn::fuzz::fresh_screen();
    dir.write("tarn.ini", std::string_view(reinterpret_cast<const char*>(data), size));
    tarn::edit::IniOutcome r = tarn::edit::compile_ini();
    if (!r.found) std::abort();
    if (!r.overflow && r.write_status == 0) {
        // What was written reads back as a whole record.
        std::string cfg = dir.read("tarn.cfg");
        if (cfg.size() != tarn::config::size) std::abort();
        tarn::config back = tarn::config::decode(reinterpret_cast<const uint8_t*>(cfg.data()), cfg.size());
        auto again = back.bytes();
        if (std::string(again.begin(), again.end()) != cfg) std::abort();
        // The compile tells of every message folder a carrier's subject
        // cannot hold a packet path of, and of no other.
        bool too_long = back.email_path.size() + tarn::kCarriedNameLength > tarn::hdr::subject_max;
        if ((r.long_carried_path != 0) != too_long) std::abort();
    }
    return 0;
}
