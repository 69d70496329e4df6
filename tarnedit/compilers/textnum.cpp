#include "compilers/textnum.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dosserv/dosserv.h"
#include "dosserv/textfile.h"
#include "screen/video.h"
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

void tell_in_window(Window* w, const char* format, ...) {
    char text[160];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    // Without a terminal to show the window (a scripted run), standard
    // error carries it.
    if (!::isatty(2)) std::fprintf(stderr, "tarnedit: %s\n", text);
    win_cls(w);
    win_gotoxy(0, 0);
    win_printf(w, 0, "%s", text);
    int code;
    kbd_read(code);
}

bool KeywordLines::failed() const { return impl_ && impl_->reader.failed(); }

int read_keyword_lines(const char* file, unsigned filter, Window* w,
                       const std::function<bool(const std::string&)>& act, int16_t* status) {
    KeywordLines lines(filter);
    int16_t st = lines.open(file);
    std::string l;
    while (st == dos::kOk && lines.next(l)) {
        win_gotoxy(1, 0);
        win_printf(w, 0, "Reading line %d", lines.count());
        if (!act(l)) break;
    }
    if (st == dos::kOk && lines.failed()) st = dos::kErrGeneralFailure;
    if (status) *status = st;
    return lines.count();
}

}  // namespace tarn::edit
