// The path translator on outside paths: the first part of the input is the
// DOS path, the second the host folders the drive letters stand for (line n
// for drive A + n, relative to the scratch folder, as an installer may write
// them), the others entries of the scratch folder (see put_entry). A path
// translates the same twice over, also once the kept folder names have been
// told of the entry.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "dosserv/hostpath.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    auto& dir = tarn::fuzz::Scratch::get();
    dir.fresh();
    auto p = tarn::fuzz::parts(data, size);
    std::string path(p[0]);
    std::string_view roots = p.size() > 1 ? p[1] : std::string_view();
    for (char c = 'A'; c <= 'Z'; ++c) {
        std::string var = std::string("TARN_DRIVE_") + c;
        std::size_t nl = roots.find('\n');
        std::string_view line = roots.substr(0, nl);
        roots.remove_prefix(nl == std::string_view::npos ? roots.size() : nl + 1);
        if (line.empty() || line.find('\0') != std::string_view::npos)
            ::unsetenv(var.c_str());
        else
            ::setenv(var.c_str(), (dir / line).c_str(), 1);
    }
    tarn::fuzz::put_entries(p, 2);

    std::string once = dos::host::translate(path);
    if (once.empty() || dos::host::translate(path) != once) std::abort();
    std::string_view folder, last;
    dos::host::split_last(path, folder, last);
    if (std::string(folder) + std::string(last) != path) std::abort();
    dos::host::valid_83(last);
    dos::host::wild_match(last, "NAME.EXT");
    dos::host::wild_match("*.*", last);
    struct stat st;
    if (::lstat(once.c_str(), &st) == 0) dos::host::note_change(once, true);
    if (dos::host::translate(path) != once) std::abort();
    return 0;
}
