// rozaduru's whole run over an installation made from the input (see
// installation; it takes no arguments): rozaduru.ctl and the messages it
// re-addresses in the message folder.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rozaduru/rozaduru.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tarn;
    std::vector<std::string> args;
    fuzz::installation(data, size, args);
    int status = rozaduru::run();
    if (status != 0 && status != 1) std::abort();
    return 0;
}
