// crunch's whole run, as its main runs it: the command letters and
// CRUNCH_THREADS come from the input, the rest of it is the input file. The
// input's first part is the command word, the second the value of
// CRUNCH_THREADS (none when absent), the third the file; compressed output
// is expanded again and compared.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "support.h"

// The program itself, its main renamed.
#define main crunch_main
#include "main.cpp"
#undef main

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    auto& dir = tarn::fuzz::Scratch::get();
    dir.fresh();
    auto p = tarn::fuzz::parts(data, size);
    std::string command(p[0].substr(0, p[0].find('\0')));
    if (p.size() > 1)
        ::setenv("CRUNCH_THREADS", std::string(p[1].substr(0, p[1].find('\0'))).c_str(), 1);
    else
        ::unsetenv("CRUNCH_THREADS");
    std::string file = p.size() > 2 ? std::string(p[2]) : std::string();
    dir.write("in", file);
    char* argv[] = {const_cast<char*>("crunch"), command.data(), const_cast<char*>("in"),
                    const_cast<char*>("out"), nullptr};
    int status = crunch_main(4, argv);
    bool pack = !command.empty() && (command[0] == 'E' || command[0] == 'e');
    if (pack && status == 0) {
        char* back[] = {const_cast<char*>("crunch"), const_cast<char*>("D"), const_cast<char*>("out"),
                        const_cast<char*>("back"), nullptr};
        if (crunch_main(4, back) != 0 || dir.read("back") != file) std::abort();
    }
    return 0;
}
