// user_folder.h: jxsysmisc::GetUserFolder, the user's documents folder,
// looked up once and kept for the life of the process.
// Uses foundation (strings, log, file-system text conversion); the lookup
// through the platform layer.
#pragma once

#include "jx/foundation/string8.h"

namespace jx {

class jxsysmisc {
public:
    // The documents folder with '/' separators and a trailing '/'. On failure
    // logs "unable to obtain user folder\n" as an error (tag "jxsysmisc") and
    // returns an empty string; the next call asks again.
    static string8 GetUserFolder();
    // Forgets the folder found, so that the next call looks it up again.
    // The programs never call it; tests that change the user's entry do.
    static void ForgetUserFolder();
};

}  // namespace jx
