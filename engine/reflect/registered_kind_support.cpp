/*
 * Builds the shared type-name and text pieces of the member kinds, and reads one string8 record
 * from raw bytes.
 */
#include "jx/reflect/registered_kind_support.h"

#include <cstring>

namespace jx {

namespace jxregistered_detail {

string8& set_type_name(string8& out, const char* prefix, const jxregistered_type* type)
{
    out = string8(prefix);
    out.Append(type->name);
    return out;
}

void append_no_conversion(string8& out, bool blank)
{
    out.Append(jxstring_view("no conversion defined"));
    if (blank)
        out.AppendUnit(' ');
}

uint64 read_string8_record(const uint8* data, uint64 length, string8& value)
{
    if (length < 8)
        return 0;
    uint32 stored = 0;
    std::memcpy(&stored, data, sizeof(stored));
    // Clamped to the bytes after the 8-byte length field; the check above keeps length - 8 from
    // wrapping. Example: length 10 and stored 5 give a count of 2.
    const uint64 count = stored < length - 8 ? stored : length - 8;
    value.Clear();
    value.AppendChars(count, reinterpret_cast<const char*>(data + 8));
    // Uses stored, not count. Stored 5 gives 8 + 5 + 3 = 16, even when fewer bytes were given.
    return 8 + uint64(stored) + jxpad8(stored);
}

}  // namespace jxregistered_detail

}  // namespace jx
