// The text editor's loading and saving on any file. The first byte picks the
// tab width (1-16), the rest is the file. A file the editor lets the sysop
// edit must save back as it was read, but for what a save always cleans (CR
// LF line ends, no trailing blanks on a line, nothing from a Ctrl-Z on); and
// what it saves loads again, editable, to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "editor/store.h"
#include "support.h"

namespace {

// The file as a save must give it back: its text up to a Ctrl-Z, each line
// (ended by CR LF, CR or LF, or by the end) without its trailing blanks and
// ended by CR LF; an empty file as one empty line.
std::string cleaned(std::string_view file) {
    file = file.substr(0, file.find('\x1a'));
    if (file.empty()) return "\r\n";
    std::string out, line;
    auto end_line = [&] {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\r\n";
        line.clear();
    };
    for (std::size_t i = 0; i < file.size(); ++i) {
        char c = file[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < file.size() && file[i + 1] == '\n') ++i;
            end_line();
        } else {
            line += c;
        }
    }
    if (!line.empty()) end_line();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tarn::edit;
    if (size < 1) return 0;
    const int tab = 1 + data[0] % 16;
    const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
    auto& dir = tarn::fuzz::Scratch::get();
    dir.fresh();
    dir.write("T.TXT", file);
    TextStore store(257);
    std::string why;
    int st = load_text("T.TXT", tab, store, &why);
    if (st == kTextNoMemory) return 0;
    if (st != kTextOk) std::abort();
    if (!why.empty()) return 0;  // shown, never saved
    std::string saved = saved_text(store, tab);
    if (saved != cleaned(file)) std::abort();
    dir.write("S.TXT", saved);
    TextStore again(257);
    if (load_text("S.TXT", tab, again, &why) != kTextOk || !why.empty()) std::abort();
    if (saved_text(again, tab) != saved) std::abort();
    return 0;
}
