// test_data.h: reading the reference data kept in tests/data/ (its README says
// what each set is and how it was made). A file that cannot be read fails the
// calling test with the file's name; no test is skipped for missing data.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The path of a file under tests/data/, for example "lzham/MANIFEST.txt".
inline std::string jxtest_data_path(const std::string& relative)
{
    return std::string(JX_TEST_DATA_DIR) + "/" + relative;
}

// Opens a file for reading; a file that cannot be opened is a test failure
// naming it (the stream is then in its failed state).
inline std::ifstream jxtest_open(const std::string& path, std::ios::openmode mode = std::ios::in)
{
    std::ifstream in(path, mode);
    if (!in)
        ADD_FAILURE() << "cannot read the file " << path;
    return in;
}

// The whole file; empty, with a test failure naming it, when it cannot be read.
inline std::vector<uint8_t> jxtest_read_file(const std::string& path)
{
    std::ifstream in = jxtest_open(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
