// assetmill_run_state.h: what every part of a conversion run shares: the
// five run counters, the list of textures that no geometry uses, the output
// folders this run created (the only ones the clean-up may remove) and the
// outputs its inputs reached.
// Uses foundation (lists, strings, paths).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

#include "jx/foundation/error_tally.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"
#include "jx/foundation/string8.h"

namespace jx {

// Run counters: atomic increments only; read by the summary.
extern std::atomic<uint32> files_copied;
extern std::atomic<uint32> textures_copied;
extern std::atomic<uint32> sounds_converted;
extern std::atomic<uint32> geometries_converted;
extern std::atomic<uint32> error_count;
// Images left alone because no texture setting matched their names (told,
// not counted as errors).
extern std::atomic<uint32> images_without_setting;
// Alpha images ("<name>_alpha") that no image of their folder merges (told,
// not counted as errors).
extern std::atomic<uint32> unused_alpha_images;

// Raises error_count and returns the value right after the increment, the
// value an "errors=%u" message shows.
inline uint32 count_error()
{
    return jxcount_error(error_count);
}

// The same for a counter handed down to a converter: raises *counter and
// returns the value its own increment produced (another thread may raise it
// again before the line is logged); 0 without a counter.
inline uint32 count_error(std::atomic<uint32>* counter)
{
    return jxcount_error(counter);
}

// Textures that no geometry uses: appended under the mutex by the place
// geometry conversion, read by the summary when no job runs any more.
struct unreferenced_texture_list {
    std::mutex mutex;
    jxlist<string8> names;

    void Append(const string8& name);
};
extern unreferenced_texture_list unreferenced_textures;

// Output folders that did not exist before this run and were made by it.
struct created_folder_list {
    std::mutex mutex;
    jxlist<jxpath> folders;

    void Append(const jxpath& folder);
    // Removes every recorded folder that is empty, deepest first (a folder
    // emptied by the removal of its subfolders goes too), and forgets them.
    // Failures are silent: a folder that holds anything stays.
    void RemoveEmpty();
};
extern created_folder_list created_output_folders;

// The outputs that the inputs of this run reached, across its folder jobs and
// folder pairs: an output is kept by the first input that reaches it, whether
// that input is converted or found up to date (so a rerun with nothing
// changed meets the same inputs in the same order and finds what the first
// run found).
struct run_output_claims {
    std::mutex mutex;
    struct claim {
        jxpath input;     // as its job names it
        jxpath identity;  // the input as the system reaches it
    };
    // Keys: the output as the system reaches it, in lower case.
    std::unordered_map<std::u16string, claim> claims;

    // True when key is free (it is then input's) or kept by the same input
    // (same identity); false with holder set to the input that keeps it.
    bool Claim(const std::u16string& key, const jxpath& input, const jxpath& identity, jxpath& holder);
    void Clear();
};
extern run_output_claims claimed_outputs;

// Puts the counters, both lists, the log of created folders and the claimed
// outputs back to their start state, and forgets the made records read. The program never calls it (its counters only grow); tests
// that run several conversions in one process do.
void assetmill_reset_run_state();

}  // namespace jx
