// The codec in memory, one case per corpus file and command. Skips when the
// corpus folder is absent.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codec.h"

namespace {

// Registers a pack and an unpack benchmark for each pairing of a corpus file with one of the four
// methods, then runs them all. Files are read, and the unpack input is compressed, once during
// registration, so neither is timed. The bodies run after register_all has returned, which is why
// they capture shared pointers to the buffers by value.
std::vector<uint8_t> load(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void register_all(const std::filesystem::path& corpus) {
    if (!std::filesystem::is_directory(corpus)) return;
    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::recursive_directory_iterator(corpus))
        if (e.is_regular_file() && e.path().extension() != ".md") files.push_back(e.path());
    // Directory iteration has no specified order; sorting keeps the list of cases the same from
    // run to run.
    std::sort(files.begin(), files.end());
    const std::pair<const char*, int> commands[] = {{"E", 0}, {"EF", 1}, {"ED", 2}, {"ES", 3}};
    for (const auto& path : files) {
        auto data = std::make_shared<std::vector<uint8_t>>(load(path));
        for (auto [name, method] : commands) {
            std::string label = std::string(name) + "/" + path.filename().string();
            benchmark::RegisterBenchmark(("pack/" + label).c_str(), [data, method](benchmark::State& st) {
                for (auto _ : st) {
                    // A source is used up by one pass, so each iteration builds its own, along
                    // with an empty sink whose growth is part of the time.
                    crunch::MemorySource s(data->data(), data->size());
                    crunch::VectorSink o;
                    // The 13 gives a window of 8192 bytes for methods 1 to 3; method 0 ignores it
                    // and uses 12 bits.
                    crunch::compress(s, uint32_t(data->size()), o, method, 13);
                    benchmark::DoNotOptimize(o.data.data());
                }
                st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(data->size()));
            });
            auto packed = std::make_shared<std::vector<uint8_t>>();
            {
                crunch::MemorySource s(data->data(), data->size());
                crunch::VectorSink o;
                crunch::compress(s, uint32_t(data->size()), o, method, 13);
                *packed = o.data;
            }
            benchmark::RegisterBenchmark(("unpack/" + label).c_str(), [data, packed](benchmark::State& st) {
                for (auto _ : st) {
                    crunch::MemorySource s(packed->data(), packed->size());
                    crunch::VectorSink o;
                    crunch::expand(s, o);
                    benchmark::DoNotOptimize(o.data.data());
                }
                // Counts the unpacked size, as the pack case does, so the two rates compare
                // directly.
                st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(data->size()));
            });
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path corpus = std::filesystem::path(__FILE__).parent_path() / "../../shared/data/corpus";
    if (const char* c = std::getenv("TARN_CORPUS")) corpus = c;
    register_all(corpus);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
