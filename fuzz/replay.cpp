// Feeds files to the fuzz target without libFuzzer: each argument is a file
// or a folder of files (a corpus), each file one call. The test suite runs it
// over the committed corpus; `--seed DIR` writes the group's starting inputs,
// `--list` names the group's functions.
#include "harness.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

int feed(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
        return 1;
    }
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(data.data(), data.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--seed") {
        fs::create_directories(argv[2]);
        auto all = vxfuzz::seeds(VXFUZZ_GROUP);
        for (std::size_t i = 0; i < all.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "seed-%04zu", i);
            std::ofstream(fs::path(argv[2]) / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(all[i].data()), static_cast<std::streamsize>(all[i].size()));
        }
        std::printf("%zu seeds written to %s\n", all.size(), argv[2]);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const char* name : vxfuzz::names(VXFUZZ_GROUP)) std::printf("%s\n", name);
        return 0;
    }
    int errors = 0;
    std::size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        fs::path p(argv[i]);
        if (fs::is_directory(p)) {
            std::vector<fs::path> files;
            for (const auto& e : fs::directory_iterator(p))
                if (e.is_regular_file()) files.push_back(e.path());
            std::sort(files.begin(), files.end());
            for (const auto& f : files) errors += feed(f), ++count;
        } else {
            errors += feed(p), ++count;
        }
    }
    std::printf("%s: %zu inputs replayed\n", VXFUZZ_GROUP, count);
    return errors ? 1 : 0;
}
