// node_file_test_support.h: what the node-file tests share: a private
// temporary folder for file opens, copies of byte lists and the name hash
// of a literal (the compression tests' helpers patch bytes and capture the
// log).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "jx/foundation/list.h"
#include "jx/foundation/string8.h"
#include "jx/foundation/string_view.h"

using namespace jx;

namespace jxtest {

// The name hash of a literal name.
template <size_t N>
constexpr uint64 hash_of(const char (&name)[N])
{
    return jxstringhash(name, N - 1).value;
}

inline jxlist<uint8> copy_of(const jxlist<uint8>& bytes, uint64 count)
{
    jxlist<uint8> out;
    out.AppendRange(bytes.items, count < bytes.count ? count : bytes.count);
    return out;
}

inline jxlist<uint8> copy_of(const jxlist<uint8>& bytes) { return copy_of(bytes, bytes.count); }

// A test with its own temporary folder, removed afterwards.
class node_file_folder : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (;;) {
            folder_ = std::filesystem::temp_directory_path() / ("jx_nodefile_" + std::to_string(std::random_device{}()));
            if (std::filesystem::create_directory(folder_))
                break;
        }
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    string8 path(const std::string& name) const { return string8((folder_ / name).string().c_str()); }

    string8 write(const std::string& name, const jxlist<uint8>& bytes) const
    {
        std::ofstream(folder_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.items), std::streamsize(bytes.count));
        return path(name);
    }

    string8 write(const std::string& name, const std::string& text) const
    {
        std::ofstream(folder_ / name, std::ios::binary) << text;
        return path(name);
    }

private:
    std::filesystem::path folder_;
};

}  // namespace jxtest
