#include "common/mail.h"

#include <cctype>

#include "dosserv/dosserv.h"
#include "dosserv/textfile.h"
#include "mailstore/store.h"
#include "screen/console.h"

namespace tarn::mail {

bool read_config(const char* program, std::size_t n, std::size_t needed, config& cfg) {
    uint8_t buf[config::size] = {};
    if (n > sizeof buf) n = sizeof buf;
    uint32_t got = 0;
    int16_t st = dos::readat("tarn.cfg", 0, buf, uint32_t(n), got);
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

bool read_words(const char* path, std::vector<std::string>& words, int16_t* status) {
    dos::TextReader r;
    int16_t st = r.open(path);
    if (status) *status = st;
    if (st != dos::kOk) return false;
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
    if (r.failed()) {
        if (status) *status = dos::kErrGeneralFailure;
        return false;
    }
    return true;
}

void problem(const char* program, const std::string& what) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program, what.c_str());
}

void sweep_store(const char* program, const std::string& dir) {
    for (const std::string& p : store::sweep(dir)) problem(program, "removed " + p + ", left by a run cut short");
}

bool open_store(const char* program, const std::string& dir) {
    sweep_store(program, dir);
    if (int16_t st = store::folder_status(dir); st != dos::kOk) {
        problem(program, "cannot read the message folder " + dir + " (DOS error " + std::to_string(st) +
                             "); nothing done");
        return false;
    }
    return true;
}

}  // namespace tarn::mail
