// platform_names_internal.h: helpers shared by the platform's file sources.
#pragma once

#include <string>
#include <string_view>

namespace jxplatform::detail {

// Copies a path for the system; false when it holds a zero byte or is empty.
bool system_path(std::string_view path, std::string& out);

// The folder part of a path ("." for a bare name; "/" for "/name"), and the
// last component without trailing '/'.
void split_leaf(const std::string& path, std::string& folder, std::string& leaf);

// Forgets what the name cache knows about one folder (after a change).
void forget_folder(const std::string& folder);

// ASCII-only lower case of one byte.
inline char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace jxplatform::detail
