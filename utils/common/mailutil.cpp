#include "common/mailutil.h"

#include <cctype>

#include "dosserv/dosserv.h"
#include "dosserv/textfile.h"
#include "screen/console.h"

namespace tarn::util {

bool read_config(const char* program, std::size_t n, std::size_t needed, config& cfg) {
    uint8_t buf[config::size] = {};
    if (n > sizeof buf) n = sizeof buf;
    uint32_t got = 0;
    int16_t fd;
    int16_t st = dos::openfil("tarn.cfg", dos::kRead, fd);
    if (st == dos::kOk) {
        st = dos::readfil(fd, uint32_t(n), buf, got);
        dos::closefil(fd);
    }
    std::string why;
    if (st == dos::kErrFileNotFound)
        why = "there is no such file in this folder";
    else if (st == dos::kErrAccessDenied)
        why = "access denied (a folder, or a file this user may not read)";
    else if (st != dos::kOk)
        why = "DOS error " + std::to_string(st);
    else if (got < needed)
        why = "it holds " + std::to_string(got) + " bytes, fewer than the " +
              std::to_string(needed) + " this program reads";
    if (!why.empty()) {
        problem(program, "cannot read tarn.cfg: " + why + "; nothing done");
        return false;
    }
    cfg = config::decode(buf, got);
    return true;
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
