// courier's readers: the input is the list file and, read as 198-byte
// records, nodelist.dat; its first bytes are also the mode character and a
// DOS file date.
#include <cstdint>
#include <cstdlib>

#include "courier/courier.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tarn;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (size > 0) courier::mode_of(char(data[0]));
    if (size > 1) {
        courier::Stamp s = courier::stamp_of(uint16_t(data[0] | data[1] << 8));
        if (s.day < -1 || s.day > 366) std::abort();
    }
    std::string list = fuzz::Scratch::get().put("list.txt", bytes);
    courier::List l;
    if (courier::read_list(list.c_str(), l)) {
        if (l.pattern.empty()) std::abort();
        // Whole words, never cut: the program refuses one too long.
        for (const std::string& a : l.addresses)
            if (a.empty() || a.find_first_of(" \t\r\n") != std::string::npos) std::abort();
    }
    std::string nodelist = fuzz::Scratch::get().put("nodelist.dat", bytes);
    node_record r;
    if (courier::look_up(nodelist.c_str(), l.addresses.empty() ? "" : l.addresses[0], r) &&
        r.tove_address.size() > 15)
        std::abort();
    return 0;
}
