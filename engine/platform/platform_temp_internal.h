// platform_temp_internal.h: what the scratch folders of platform_process.cpp
// share with the search for those that ended runs left
// (platform_temp_folders.cpp): their removal, which follows no link, and the
// lock that tells a folder's owner still runs.
// Internal to the platform layer.
#pragma once

#include <string>

namespace jx {

namespace jxplatform::detail {

// Removes the folder at path with everything in it, folders inside down to
// 16 levels; links inside are removed, never followed. Async-signal-safe.
void remove_folder_now(const char* path);

// Takes the owner's lock in the new, empty scratch folder at path: a file in
// it, locked before it gets the name the search looks for. The lock's
// descriptor, to hold until the folder is removed, or -1 when the file
// system gives no lock (the folder then counts as abandoned only once it has
// not changed for a day).
int lock_new_temp_folder(const std::string& path);

}  // namespace jxplatform::detail

}  // namespace jx
