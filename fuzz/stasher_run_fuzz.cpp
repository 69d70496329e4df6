// stasher's whole run over an installation made from the input (see
// installation): the key (or /R), stasher.ctl, and the message folder it
// scans, holds and brings back by renaming. No message is lost: the files of
// the folder are as many afterwards.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "stasher/stasher.h"
#include "support.h"

namespace {

std::size_t files_in(const std::string& root) {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file(ec)) ++n;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tarn;
    std::vector<std::string> args;
    fuzz::installation(data, size, args);
    std::vector<const char*> argv{"stasher"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const std::string& root = fuzz::Scratch::get().path();
    std::size_t before = files_in(root);
    int status = stasher::run(int(argv.size() - 1), argv.data());
    if (status != 0 && status != 1) std::abort();
    if (files_in(root) != before) std::abort();
    return 0;
}
