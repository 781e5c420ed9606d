// property_test_support.h: property files in memory for the tests: the text
// form as a std::string, and loading from bytes through the form dispatch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jx/foundation/path.h"
#include "jx/reflect/property_file.h"
#include "jx/foundation/string8.h"

using namespace jx;

namespace jxtest {

// The units of a text, each as one byte (the tests' texts are ASCII).
inline std::string text_of(const string8& s)
{
    std::string out;
    for (uint64 i = 0; i < s.length; ++i)
        out.push_back(char(s.data[i]));
    return out;
}

// The whole text form of object.
inline std::string write_text(jxobject_ref object)
{
    string8 out;
    jx2file::WriteText(out, object);
    return text_of(out);
}

// Loads target from the bytes as LoadFile does after reading a file (no file
// involved; messages name the file "memory").
inline bool load_bytes(const uint8_t* data, size_t size, jxobject_ref target)
{
    jx2file file;
    file.file_name = jxpath(jxstring_view("memory"));
    file.contents.AppendRange(data, size);
    return file.Load(target);
}

inline bool load_bytes(const std::vector<uint8_t>& data, jxobject_ref target)
{
    return load_bytes(data.data(), data.size(), target);
}

inline bool load_bytes(const std::string& data, jxobject_ref target)
{
    return load_bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size(), target);
}

}  // namespace jxtest
