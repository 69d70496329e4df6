// What the mail utilities' fuzz targets share: one scratch folder per process
// for the files an input becomes, and the cutting of an input into words.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::fuzz_utils {

// The scratch folder, made on first use and removed at exit.
inline const std::string& scratch() {
    static const std::string path = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tarn-fuzz-utils-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        return tmpl;
    }();
    static const struct Remover {
        ~Remover() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } remover;
    return path;
}

// Writes bytes as a file of the scratch folder and gives its path.
inline std::string put(const std::string& name, std::string_view bytes) {
    std::string p = scratch() + "/" + name;
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    return p;
}

// The input cut at NUL bytes, at most `most` parts (the last keeps the rest).
inline std::vector<std::string> parts(const uint8_t* data, std::size_t size, std::size_t most) {
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && out.size() < most)
            out.emplace_back();
        else
            out.back() += char(data[i]);
    }
    return out;
}

}  // namespace tarn::fuzz_utils
