// courier's whole run over an installation made from the input (see
// installation): the command line is the mode and the list file's name, the
// list file names the file pattern and the addresses; the dates of the files
// and their markers (see put_entry) decide what is sent. The pattern's word
// is kept inside the folder (see inside): courier reads every file it names.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "courier/courier.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tarn;
    std::vector<std::string> args;
    fuzz::installation(data, size, args);
    std::vector<std::string> argv_text{"courier"};
    for (const std::string& a : args) argv_text.push_back(fuzz::inside(a));
    if (argv_text.size() > 2) {
        // The list file's first word is the pattern.
        auto& dir = fuzz::Scratch::get();
        std::string list = dir.read(argv_text[2]);
        std::size_t from = list.find_first_not_of(" \t\r\n");
        if (from != std::string::npos) {
            std::size_t to = list.find_first_of(" \t\r\n", from);
            if (to == std::string::npos) to = list.size();
            list.replace(from, to - from, fuzz::inside(list.substr(from, to - from)));
            if (!std::filesystem::is_directory(dir / argv_text[2])) dir.write(argv_text[2], list);
        }
    }
    std::vector<const char*> argv;
    for (const std::string& a : argv_text) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    int status = courier::run(int(argv.size() - 1), argv.data());
    if (status != 0 && status != 1) std::abort();
    return 0;
}
