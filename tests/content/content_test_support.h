// content_test_support.h: a fresh working folder per test with its own
// emptied "jx.log" (log_fixture), file helpers, a hand-made binary record
// writer for golden property files, and loading and saving through jx2file.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "foundation/log_test_support.h"
#include "jx/foundation/log.h"
#include "jx/foundation/path.h"
#include "jx/reflect/property_file.h"

using namespace jx;

namespace jxtest {

class content_fixture : public log_fixture {
protected:
    // A name inside the working folder, as a path.
    jxpath path(const std::string& name) const
    {
        const std::string full = (folder() / name).string();
        return jxpath(jxstring_view(full.data(), uint32(full.size())));
    }

    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(folder() / name, std::ios::binary) << bytes;
    }

    std::string read(const std::string& name) const
    {
        std::ifstream in(folder() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    bool exists(const std::string& name) const { return std::filesystem::exists(folder() / name); }

    std::string log() const { return log_text(); }

    // The text form of object, as SaveTextFile writes it.
    template <class T>
    std::string text_of(const T& object)
    {
        jx2file saver;
        EXPECT_TRUE(saver.SaveTextFile(path("text.tmp"), {T::GetType(), const_cast<T*>(&object)}));
        return read("text.tmp");
    }

    // The binary form of object, as SaveFile writes it.
    template <class T>
    std::string binary_of(const T& object)
    {
        jx2file saver;
        EXPECT_TRUE(saver.SaveFile(path("binary.tmp"), {T::GetType(), const_cast<T*>(&object)}));
        return read("binary.tmp");
    }

    // Loads the bytes (any form) into object; the loader's result.
    template <class T>
    bool load_into(T& object, const std::string& bytes)
    {
        write("load.tmp", bytes);
        jx2file loader;
        return loader.LoadFile(path("load.tmp"), {T::GetType(), &object});
    }
};

// FNV-1a 64 of a name and one zero byte: type ids of classes, member keys.
inline uint64_t name_hash(const std::string& name)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i <= name.size(); ++i) {
        h ^= uint8_t(i < name.size() ? name[i] : 0);
        h *= 0x100000001b3ull;
    }
    return h;
}

// Little-endian bytes of a plain value.
template <class T>
std::string bytes_of(const T& value)
{
    std::string out(sizeof(T), '\0');
    std::memcpy(out.data(), &value, sizeof(T));
    return out;
}

// The binary form of a string: its length, its bytes, zeros up to 8.
inline std::string string_bytes(const std::string& s)
{
    std::string out = bytes_of(uint64_t(s.size())) + s;
    out.append((8 - out.size() % 8) % 8, '\0');
    return out;
}

// A value record: header {type, key, 32 + value size, padded size}, value, zeros.
inline std::string value_record(uint64_t type_id, const std::string& member, const std::string& value)
{
    const uint64_t size = 32 + value.size();
    const uint64_t padded = (size + 7) / 8 * 8;
    std::string out = bytes_of(type_id) + bytes_of(name_hash(member)) + bytes_of(size) + bytes_of(padded) + value;
    out.append(padded - size, '\0');
    return out;
}

// A container record keyed by a hash: header {type, key, size, 32}, children.
inline std::string container_record(uint64_t type_id, uint64_t key, const std::string& children)
{
    return bytes_of(type_id) + bytes_of(key) + bytes_of(uint64_t(32 + children.size())) + bytes_of(uint64_t(32)) +
           children;
}

// A whole binary property file whose root object is of the named class.
inline std::string binary_file(const std::string& class_name, const std::string& members)
{
    constexpr uint64_t kRoot = 0xec5f6d20cb86e3c3ull;  // the root record's key
    const uint64_t id = name_hash(class_name);
    return container_record(id, kRoot, container_record(id, name_hash("object"), members));
}

// A list member: one record of the element class keyed by the member, one
// nested record per element keyed the same way.
inline std::string list_record(const std::string& element_class, const std::string& member,
                               std::initializer_list<std::string> elements)
{
    std::string children;
    for (const std::string& element : elements)
        children += container_record(name_hash(element_class), name_hash(member), element);
    return container_record(name_hash(element_class), name_hash(member), children);
}

}  // namespace jxtest
