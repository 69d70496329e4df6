// quern's command line: the input's NUL-separated parts are the arguments.
// A request always names a request file of 8.3 form and keeps the address
// whole (the program refuses one too long for the header, never cuts it).
#include <cstdint>
#include <cstdlib>

#include "quern/quern.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tarn;
    std::vector<std::string> args = fuzz::words(data, size, 8);
    std::vector<const char*> argv{"quern"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    quern::Request r;
    if (quern::read_args(int(argv.size() - 1), argv.data(), r) == quern::Call::Request) {
        if (r.address != argv[4]) std::abort();
        std::string name = quern::request_name(r.net, r.node);
        if (name.size() != 12 || name.substr(8) != ".REQ") std::abort();
    }
    for (const std::string& a : args) quern::digits16(a.c_str());
    return 0;
}
