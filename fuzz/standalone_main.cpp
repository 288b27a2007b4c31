// Replays a fuzz target over files without a fuzzing engine: every argument is a file or a folder
// whose regular files (recursively, in name order) are each passed once to LLVMFuzzerTestOneInput.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace
{
namespace fs = std::filesystem;

bool collect(const fs::path& path, std::vector<fs::path>& files)
{
    std::error_code error;
    if (fs::is_directory(path, error))
    {
        for (fs::recursive_directory_iterator it(path, error), end; !error && it != end;
             it.increment(error))
            if (it->is_regular_file(error))
                files.push_back(it->path());
        if (!error)
            return true;
    }
    else if (fs::is_regular_file(path, error))
    {
        files.push_back(path);
        return true;
    }
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i)
        if (!collect(argv[i], files))
            return 1;
    std::sort(files.begin(), files.end());
    if (files.empty())
    {
        std::fprintf(stderr, "no inputs found\n");
        return 1;
    }
    for (const fs::path& file : files)
    {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        if (in.bad())
        {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 1;
        }
        std::fprintf(stderr, "running %s (%zu bytes)\n", file.c_str(), bytes.size());
        // A copy of exactly the file's size, so reading past the input is caught as it is by
        // libFuzzer.
        std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
        static const std::uint8_t NOTHING = 0;
        LLVMFuzzerTestOneInput(input.empty() ? &NOTHING : input.data(), input.size());
    }
    std::fprintf(stderr, "%zu inputs passed\n", files.size());
    return 0;
}
