// The text editor as the menu's Edit items run it, on any file and any keys:
// the first part of the input is the keys (see key_codes), the next the file
// edited (its first line the name; an empty name makes the editor ask for
// one), the rest further files, for Alt-L to load by a typed name. The
// screen is as it was when the editor returns.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/editor.h"
#include "screen/video.h"
#include "screen/window.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tarn;
    auto p = fuzz::keys_and_files(data, size, true);
    std::string name = p.size() > 1 ? fuzz::put_entry(p[1]) : "";
    Window* before = win_top;
    uint8_t cells[kCells * 2];
    std::memcpy(cells, vram, sizeof cells);
    int r = edit::edit_file(name.c_str(), 5, 10, 20, 70, edit::kMenuEditSettings);
    if (r != edit::kEditDone && r != edit::kEditCancelled) std::abort();
    if (win_top != before || std::memcmp(cells, vram, sizeof cells) != 0) std::abort();
    return 0;
}
