#include "common/mailutil.h"

#include <cctype>

#include "dosserv/dosserv.h"
#include "dosserv/textfile.h"
#include "screen/console.h"

namespace tarn::util {

config read_config(std::size_t n) {
    uint8_t buf[config::size] = {};
    uint32_t got = 0;
    int16_t fd;
    if (dos::openfil("tarn.cfg", dos::kRead, fd) == dos::kOk) {
        dos::readfil(fd, uint32_t(n), buf, got);
        dos::closefil(fd);
    }
    return config::decode(buf, got);
}

void banner(const char* line) {
    screen::clear_terminal();
    std::fputs(line, stdout);
    std::fputs(kCopyright, stdout);
}

bool read_words(const char* path, std::vector<std::string>& words) {
    dos::TextReader r;
    if (r.open(path) != dos::kOk) return false;
    std::string line;
    while (r.getline(line)) {
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && std::isspace(uint8_t(line[i]))) ++i;
            std::size_t j = i;
            while (j < line.size() && !std::isspace(uint8_t(line[j]))) ++j;
            if (j > i) words.push_back(line.substr(i, j - i));
            i = j;
        }
    }
    return true;
}

bool equal_blind(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    return begins_blind(a, b);
}

bool begins_blind(const std::string& text, const std::string& prefix) {
    if (prefix.size() > text.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(uint8_t(text[i])) != std::toupper(uint8_t(prefix[i]))) return false;
    return true;
}

bool contains_blind(const std::string& hay, const std::string& needle) {
    if (needle.empty()) return true;
    for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i)
        if (begins_blind(hay.substr(i), needle)) return true;
    return false;
}

void problem(const char* program, const std::string& what) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program, what.c_str());
}

}  // namespace tarn::util
