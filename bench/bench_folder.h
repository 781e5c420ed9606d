// bench_folder.h: a fresh temporary folder for one benchmark, removed
// afterwards, a scope that makes a folder the working folder (so the run's
// "jx.log" lands there and not where the benchmark was started), and writing
// a generated input file.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace jxbench {

struct temporary_folder {
    std::filesystem::path path;

    explicit temporary_folder(const char* prefix = "jx-bench-")
    {
        std::random_device seed;
        do
            path = std::filesystem::temp_directory_path() / (prefix + std::to_string(seed()));
        while (!std::filesystem::create_directory(path));
    }
    ~temporary_folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    temporary_folder(const temporary_folder&) = delete;
    temporary_folder& operator=(const temporary_folder&) = delete;
};

struct working_folder {
    std::filesystem::path previous;

    explicit working_folder(const std::filesystem::path& folder) : previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~working_folder()
    {
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
    }
    working_folder(const working_folder&) = delete;
    working_folder& operator=(const working_folder&) = delete;
};

// Writes bytes to path (replacing it); false when the file cannot be written.
inline bool write_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace jxbench
