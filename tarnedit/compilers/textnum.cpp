#include "compilers/textnum.h"

#include <cctype>
#include <cstring>

#include "dosserv/textfile.h"
#include "screen/util.h"
#include "screen/window.h"

namespace tarn::edit {

int32_t leading_number(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    uint32_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10u + uint32_t(s[i++] - '0');
    return int32_t(neg ? 0u - v : v);
}

struct KeywordLines::Impl {
    dos::TextReader reader;
};

int16_t KeywordLines::open(const char* path) {
    impl_ = std::make_shared<Impl>();
    count_ = 0;
    return impl_->reader.open(path);
}

bool KeywordLines::next(std::string& cleaned) {
    char raw[200];
    if (!impl_ || !impl_->reader.gets(raw, sizeof raw)) return false;
    ++count_;
    raw[std::strcspn(raw, ";\n\r")] = '\0';
    cleaned = strfilt(std::string_view(raw), filter_);
    return true;
}

int read_keyword_lines(const char* file, unsigned filter, Window* w,
                       const std::function<bool(const std::string&)>& act) {
    KeywordLines lines(filter);
    lines.open(file);
    std::string l;
    while (lines.next(l)) {
        win_gotoxy(1, 0);
        win_printf(w, 0, "Reading line %d", lines.count());
        if (!act(l)) break;
    }
    return lines.count();
}

bool keyword_matches(const std::string& line, const char* keyword, std::size_t n) {
    std::size_t klen = std::strlen(keyword);
    for (std::size_t i = 0; i < n; ++i) {
        int a = i < line.size() ? std::toupper(uint8_t(line[i])) : 0;
        int b = i < klen ? std::toupper(uint8_t(keyword[i])) : 0;
        if (a != b) return false;
        if (a == 0) return true;
    }
    return true;
}

}  // namespace tarn::edit
