// Shared pieces of the fuzz targets: a scratch folder that each input starts
// from empty, and the cutting of one input into several files or words.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "screen/console.h"
#include "screen/keys.h"
#include "screen/video.h"
#include "screen/window.h"

namespace tarn::fuzz {

// One folder per process under the temporary directory, emptied before every
// input and removed at exit. The process works inside it.
class Scratch {
public:
    static Scratch& get() {
        static Scratch s;
        return s;
    }
    // Empties the folder, makes it the current directory and gives its path.
    const std::string& fresh() {
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(path_, ec))
            std::filesystem::remove_all(e.path(), ec);
        if (::chdir(path_.c_str()) != 0) std::abort();
        return path_;
    }
    const std::string& path() const { return path_; }
    std::string operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }
    // Where an input names a file and a folder alike, the first one stays.
    void write(std::string_view rel, std::string_view bytes) const {
        std::filesystem::path p = *this / rel;
        std::error_code ec;
        std::filesystem::create_directories(p.parent_path(), ec);
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    // Writes the file and gives its path.
    std::string put(std::string_view rel, std::string_view bytes) const {
        write(rel, bytes);
        return *this / rel;
    }
    void mkdir(std::string_view rel) const {
        std::error_code ec;
        std::filesystem::create_directories(*this / rel, ec);
    }
    // The bytes of a file; empty for anything else.
    std::string read(std::string_view rel) const {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*this / rel, ec)) return {};
        std::ifstream in(*this / rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    Scratch() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tarn-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        path_ = tmpl;
    }
    ~Scratch() {
        std::error_code ec;
        if (::chdir("/") == 0) std::filesystem::remove_all(path_, ec);
    }
    std::string path_;
};

// The separator between the files of one input.
inline constexpr std::string_view kCut = "\n#=#\n";

// The input cut at every separator; an input without one is one part.
inline std::vector<std::string_view> parts(const uint8_t* data, std::size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> out;
    for (;;) {
        std::size_t at = all.find(kCut);
        out.push_back(all.substr(0, at));
        if (at == std::string_view::npos) return out;
        all.remove_prefix(at + kCut.size());
    }
}

// The input cut at NUL bytes into at most `most` parts (the last keeps the
// rest): the words of a command line.
inline std::vector<std::string> words(const uint8_t* data, std::size_t size, std::size_t most) {
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && out.size() < most)
            out.emplace_back();
        else
            out.back() += char(data[i]);
    }
    return out;
}

// A file name taken from the first line of a part (the rest is the file):
// the characters a folder entry can hold, at most 40, never "." or "..".
// Empty when nothing usable is left.
inline std::string entry_name(std::string_view& part) {
    std::size_t nl = part.find('\n');
    std::string_view first = part.substr(0, nl);
    part.remove_prefix(nl == std::string_view::npos ? part.size() : nl + 1);
    std::string name;
    for (char c : first)
        if (c != '/' && c != '\0' && name.size() < 40) name += c;
    if (name == "." || name == "..") name.clear();
    return name;
}

// A headless screen with no windows, as a program finds it at start.
inline screen::HeadlessConsole& fresh_screen() {
    auto& con = screen::use_headless();
    while (win_top) win_close(win_top);
    return con;
}

// A file or folder of the scratch folder named by a part's first line (the
// rest is the file), relative to the scratch folder with '\' or '/' between
// folders. Empty, "." and ".." components are dropped, so nothing lands
// outside. A name ending in a separator makes a folder. "name|days" gives the
// file the time of that many days after 1980-01-01 (the dates the programs
// compare). Gives the relative path written, empty when nothing was.
inline std::string put_entry(std::string_view part) {
    std::size_t nl = part.find('\n');
    std::string_view first = part.substr(0, nl);
    std::string_view body = nl == std::string_view::npos ? std::string_view() : part.substr(nl + 1);
    long days = -1;
    if (std::size_t bar = first.rfind('|'); bar != std::string_view::npos) {
        days = std::strtol(std::string(first.substr(bar + 1)).c_str(), nullptr, 10) % 40000;
        first = first.substr(0, bar);
    }
    std::string rel, comp;
    bool folder = !first.empty() && (first.back() == '\\' || first.back() == '/');
    auto flush = [&] {
        if (!comp.empty() && comp != "." && comp != ".." && comp.size() <= 40 && rel.size() < 200)
            rel += (rel.empty() ? "" : "/") + comp;
        comp.clear();
    };
    for (char c : first) {
        if (c == '\\' || c == '/')
            flush();
        else if (c != '\0')
            comp += c;
    }
    flush();
    if (rel.empty()) return rel;
    auto& dir = Scratch::get();
    std::error_code ec;
    // A name that a file of an earlier part already holds as a folder (or
    // the other way round) is skipped.
    if (folder) {
        std::filesystem::create_directories(dir / rel, ec);
        return ec ? std::string() : rel;
    }
    std::filesystem::path p = dir / rel;
    std::filesystem::create_directories(p.parent_path(), ec);
    if (ec || std::filesystem::is_directory(p, ec)) return {};
    std::ofstream(p, std::ios::binary).write(body.data(), std::streamsize(body.size()));
    if (days >= 0) {
        struct timespec t[2] = {};
        t[0].tv_sec = t[1].tv_sec = 315532800L + days * 86400L + 12 * 3600;
        ::utimensat(AT_FDCWD, p.c_str(), t, 0);
    }
    return rel;
}

// The entries of parts [from, end).
inline void put_entries(const std::vector<std::string_view>& p, std::size_t from) {
    for (std::size_t i = from; i < p.size(); ++i) put_entry(p[i]);
}

// Every drive letter stands for a folder of the scratch folder (drive-a ...
// drive-z, made when a part names it), so that a path with a drive letter
// never leaves it. A path that starts with a separator still means the host's
// root: the targets that let the programs write keep such paths away.
inline void confine_drives() {
    static bool done = false;
    if (done) return;
    done = true;
    for (char c = 'A'; c <= 'Z'; ++c) {
        std::string var = std::string("TARN_DRIVE_") + c;
        std::string root = Scratch::get() / (std::string("drive-") + char(c - 'A' + 'a'));
        ::setenv(var.c_str(), root.c_str(), 1);
    }
}

// A path text with every leading separator, every ".." and every drive
// letter not at the start taken out: what is left is relative to the current
// folder or to a confined drive.
inline std::string inside(std::string_view text) {
    std::string out(text);
    for (std::size_t at; (at = out.find("..")) != std::string::npos;) out.erase(at, 1);
    for (std::size_t i = 2; i < out.size(); ++i)
        if (out[i] == ':') out[i] = '_';
    std::size_t skip = out.size() >= 2 && out[1] == ':' ? 2 : 0;
    if (skip == 0)
        while (!out.empty() && (out[0] == '\\' || out[0] == '/')) out.erase(0, 1);
    return out;
}

// Key codes from bytes: a byte 0 and the byte after it is the extended key
// with that scan code (0 0x48 is Up, 0 0x1F Alt-S); any other byte is that
// character. With no_separators a typed '\' or '/' becomes '_': where the
// program writes a file under a typed name, the name stays in the scratch
// folder.
inline std::vector<int16_t> key_codes(std::string_view in, bool no_separators) {
    std::vector<int16_t> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        uint8_t b = uint8_t(in[i]);
        if (b == 0) {
            if (++i < in.size()) out.push_back(int16_t(-int(uint8_t(in[i]))));
        } else if (no_separators && (b == '\\' || b == '/')) {
            out.push_back('_');
        } else {
            out.push_back(b);
        }
    }
    return out;
}

// The headless console of the key-stream targets. When the script runs dry
// it answers Esc twice, then in turn Ctrl-Enter, 'y', Enter or "n~dry~",
// Enter and Esc, over and over: that leaves every menu (two Esc leave a
// pull-down and the bar), form, question, field and the editor (whose name
// prompt is left only by a new name and Esc at "Create"). A program still
// asking after 100 000 such keys hangs, and the target stops there.
class FuzzConsole : public screen::HeadlessConsole {
public:
    bool wait_key(int ms) override { return keys_left() == 0 || HeadlessConsole::wait_key(ms); }
    int16_t take_key() override {
        if (keys_left() > 0) return HeadlessConsole::take_key();
        static constexpr int16_t kDry[] = {keys::kEsc, keys::kEsc, keys::kCtrlEnter,
                                           keys::kEsc, keys::kEsc, 'y',
                                           keys::kEsc, keys::kEsc, keys::kEnter,
                                           keys::kEsc, keys::kEsc, 'n', '~', 'd', 'r', 'y', '~',
                                           keys::kEnter, keys::kEsc};
        if (++dry > 100000) {
            std::fprintf(stderr, "fuzz console: the program reads keys for ever\n");
            std::abort();
        }
        return kDry[(dry - 1) % (sizeof kDry / sizeof kDry[0])];
    }
    long dry = 0;
};

// A fresh FuzzConsole with no windows, holding the keys of `script`.
inline FuzzConsole& key_screen(std::string_view script, bool no_separators) {
    auto c = std::make_unique<FuzzConsole>();
    FuzzConsole& con = *c;
    screen::set_console(std::move(c));
    while (win_top) win_close(win_top);
    shadow_init();
    clrscrn();
    curtype(0, 6, 7);
    con.push_all(key_codes(script, no_separators));
    return con;
}

// The start of the key-stream targets: an empty scratch folder as the
// current one, the drives confined, the keys of the first part queued and
// the other parts written as entries (see put_entry). Gives the parts.
inline std::vector<std::string_view> keys_and_files(const uint8_t* data, std::size_t size,
                                                    bool no_separators) {
    Scratch::get().fresh();
    confine_drives();
    std::vector<std::string_view> p = parts(data, size);
    key_screen(p[0], no_separators);
    put_entries(p, 1);
    return p;
}


// The start of the mail utilities' whole runs: an empty scratch folder as the
// current one, the drives confined; the first part of the input is the
// command line (its words cut at NUL bytes; empty: no arguments), the second
// tarn.cfg, the others
// entries (see put_entry). The message folder of tarn.cfg (50 bytes at 35) is
// kept as spelt, with what could lead out of the folder taken out (see
// inside). Gives the parts; args gets the words.
inline std::vector<std::string_view> installation(const uint8_t* data, std::size_t size,
                                                  std::vector<std::string>& args) {
    auto& dir = Scratch::get();
    dir.fresh();
    confine_drives();
    std::vector<std::string_view> p = parts(data, size);
    args.clear();
    if (!p[0].empty()) args = words(reinterpret_cast<const uint8_t*>(p[0].data()), p[0].size(), 8);
    if (p.size() > 1) {
        std::string cfg(p[1]);
        if (cfg.size() > 35) {
            std::size_t n = std::min<std::size_t>(cfg.size() - 35, 50);
            std::string path = cfg.substr(35, n);
            path = inside(path.substr(0, path.find('\0')));
            if (path.size() > 49) path.resize(49);
            for (std::size_t i = 0; i < n; ++i) cfg[35 + i] = i < path.size() ? path[i] : '\0';
        }
        dir.write("tarn.cfg", cfg);
    }
    put_entries(p, 2);
    return p;
}

}  // namespace tarn::fuzz
