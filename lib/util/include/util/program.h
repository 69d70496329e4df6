// What every program answers before it does anything else: --help prints
// its usage text and --version one line with its name and version, both on
// standard output; the program then ends with status 0, having changed
// nothing. Header-only, so that even the programs that link nothing of the
// suite can use it.
#pragma once

#include <cstdio>
#include <cstring>

namespace tarn::util {

inline constexpr const char* kSuiteVersion = "1.0";

// True when argument 1 is --help or --version; the answer has been printed.
inline bool info_option(int argc, char** argv, const char* program, const char* usage) {
    if (argc < 2) return false;
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return true;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s (TARN) %s\n", program, kSuiteVersion);
        return true;
    }
    return false;
}

}  // namespace tarn::util
