// A temporary folder for a test, removed with everything in it afterwards.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tarn::test {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tarn-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

    void write(const std::string& rel, const std::string& bytes) const {
        std::filesystem::path p = std::filesystem::path(path_) / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    void mkdir(const std::string& rel) const {
        std::filesystem::create_directories(std::filesystem::path(path_) / rel);
    }
    std::string read(const std::string& rel) const {
        std::ifstream in(std::filesystem::path(path_) / rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& rel) const {
        return std::filesystem::exists(std::filesystem::path(path_) / rel);
    }
    // The names in the folder, sorted.
    std::vector<std::string> list(const std::string& rel = ".") const {
        std::vector<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(path_) / rel))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::string path_;
};

// Makes the folder the working directory until the end of the scope, then
// goes back to the one before, however the scope is left. ok() is false when
// either could not be reached (the working directory is then unchanged).
class InFolder {
public:
    explicit InFolder(const std::string& path) {
        ok_ = ::getcwd(old_, sizeof old_) != nullptr && ::chdir(path.c_str()) == 0;
    }
    explicit InFolder(const TempDir& t) : InFolder(t.path()) {}
    ~InFolder() {
        if (ok_ && ::chdir(old_) != 0) std::abort();  // the tests after would run elsewhere
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

    bool ok() const { return ok_; }

private:
    char old_[4096];
    bool ok_;
};

// Makes a byte string from a list of byte values.
inline std::string bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s += char(b);
    return s;
}

}  // namespace tarn::test
