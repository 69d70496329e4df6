#include "compilers/textnum.h"

#include <cstring>

#include "dosserv/textfile.h"
#include "screen/window.h"
#include "util/strfilt.h"

namespace tarn::edit {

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

}  // namespace tarn::edit
