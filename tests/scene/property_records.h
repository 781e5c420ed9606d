// property_records.h: binary property-file records written by hand, for the
// golden files of the scene model tests. A record is a 32-byte header {type
// id, name hash, size, first-child offset} followed by its value bytes
// (padded to 8) or its child records.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "jx/foundation/list.h"
#include "jx/foundation/string_view.h"
#include "jx/reflect/type_ids.h"

using namespace jx;

namespace scene_records {

using bytes = std::vector<uint8_t>;

inline uint64_t fnv(const char* name) { return jxstringhash(name, std::strlen(name)).value; }

inline void put64(bytes& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A value record of the member `name`.
inline bytes value(uint64_t type_id, const char* name, const bytes& v)
{
    bytes out;
    const uint64_t size = 32 + v.size();
    put64(out, type_id);
    put64(out, fnv(name));
    put64(out, size);
    put64(out, (size + 7) / 8 * 8);
    out.insert(out.end(), v.begin(), v.end());
    out.resize((out.size() + 7) / 8 * 8, 0);
    return out;
}

// A container record with these children.
inline bytes container(uint64_t type_id, uint64_t name_hash, std::initializer_list<bytes> children)
{
    bytes out;
    uint64_t size = 32;
    for (const bytes& c : children)
        size += c.size();
    put64(out, type_id);
    put64(out, name_hash);
    put64(out, size);
    put64(out, 32);
    for (const bytes& c : children)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

// The byte form of a string: a 64-bit length, the characters, zero padding.
inline bytes text(const std::string& s)
{
    bytes out;
    put64(out, s.size());
    out.insert(out.end(), s.begin(), s.end());
    out.resize((out.size() + 7) / 8 * 8, 0);
    return out;
}

// The little-endian bytes of numbers (of a list, an array or one value).
template <class T>
bytes numbers(std::initializer_list<T> values)
{
    bytes out;
    for (const T& v : values) {
        uint8_t b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        out.insert(out.end(), b, b + sizeof(T));
    }
    return out;
}

inline bytes i32(int32_t v) { return numbers<int32_t>({v}); }
inline bytes u32(uint32_t v) { return numbers<uint32_t>({v}); }
inline bytes f32s(std::initializer_list<float> values) { return numbers(values); }
inline bytes f64s(std::initializer_list<double> values) { return numbers(values); }
inline bytes u32s(std::initializer_list<uint32_t> values) { return numbers(values); }
inline bytes i32s(std::initializer_list<int32_t> values) { return numbers(values); }

// The whole binary file of one object of class `type_name`.
inline bytes file(const char* type_name, std::initializer_list<bytes> members)
{
    const uint64_t id = fnv(type_name);
    bytes object = container(id, jxrecord_hash::kObject, members);
    return container(id, jxrecord_hash::kRoot, {object});
}

inline bytes to_bytes(const jxlist<uint8>& list) { return bytes(list.items, list.items + list.count); }

}  // namespace scene_records
