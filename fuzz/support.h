// Shared pieces of the fuzz targets: a scratch folder that each input starts
// from empty, and the cutting of one input into several files or words.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "screen/console.h"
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
    std::string read(std::string_view rel) const {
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

}  // namespace tarn::fuzz
