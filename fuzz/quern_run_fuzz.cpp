// quern's whole run over an installation made from the input (see
// installation): the command line, tarn.cfg, and the message folder with any
// request file already there, which a request for the same system extends.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "quern/quern.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tarn;
    std::vector<std::string> args;
    fuzz::installation(data, size, args);
    std::vector<const char*> argv{"quern"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    int status = quern::run(int(argv.size() - 1), argv.data());
    if (status != 0 && status != 1) std::abort();
    return 0;
}
