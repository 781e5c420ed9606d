/*
 * Defines the run-wide counters and the three shared lists that folder jobs on several threads
 * write to, each list guarded by its own mutex. Folders are recorded once each and later removed
 * deepest first. An output key is claimed by the first input that reaches it. The reset puts all
 * of it back, so another conversion in the same process starts from zero.
 */
#include "assetmill_run_state.h"

#include <algorithm>
#include <vector>

#include "assetmill_made_records.h"
#include "jx/foundation/file_system.h"

namespace jx {

std::atomic<uint32> files_copied{0};
std::atomic<uint32> textures_copied{0};
std::atomic<uint32> sounds_converted{0};
std::atomic<uint32> geometries_converted{0};
std::atomic<uint32> error_count{0};
std::atomic<uint32> images_without_setting{0};
std::atomic<uint32> unused_alpha_images{0};

unreferenced_texture_list unreferenced_textures;
created_folder_list created_output_folders;
run_output_claims claimed_outputs;

void unreferenced_texture_list::Append(const string8& name)
{
    std::lock_guard<std::mutex> lock(mutex);
    names.Append(name);
}

void created_folder_list::Append(const jxpath& folder)
{
    std::lock_guard<std::mutex> lock(mutex);
    // A linear scan, so a folder recorded twice is kept once; the cost grows with the number of
    // folders recorded.
    for (const jxpath& known : folders) {
        if (known == folder)
            return;
    }
    folders.Append(folder);
}

bool run_output_claims::Claim(const std::u16string& key, const jxpath& input, const jxpath& identity,
                              jxpath& holder)
{
    std::lock_guard<std::mutex> lock(mutex);
    // try_emplace stores the claim only for a new key and leaves an existing one untouched, so the
    // first claimant keeps it. A later claim with the same identity (the same input reached under
    // another name) still succeeds.
    const auto [at, taken] = claims.try_emplace(key, claim{input, identity});
    if (taken || at->second.identity == identity)
        return true;
    // holder is written only when the claim fails.
    holder = at->second.input;
    return false;
}

void run_output_claims::Clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    claims.clear();
}

namespace {

// Separators in a path, trailing ones left out: the folder's depth.
uint64 depth_of(const jxpath& folder)
{
    uint64 end = folder.length;
    // Trailing separators are dropped first, so "out/tex/" and "out/tex" both count one separator
    // and have depth 1.
    while (end > 0 && (folder.data[end - 1] == '/' || folder.data[end - 1] == '\\'))
        --end;
    uint64 depth = 0;
    for (uint64 i = 0; i < end; ++i)
        depth += folder.data[i] == '/' || folder.data[i] == '\\';
    return depth;
}

}  // namespace

void created_folder_list::RemoveEmpty()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<const jxpath*> order;
    order.reserve(folders.count);
    for (const jxpath& folder : folders)
        order.push_back(&folder);
    // Deepest first, so a folder goes after its subfolders.
    std::stable_sort(order.begin(), order.end(),
                     [](const jxpath* a, const jxpath* b) { return depth_of(*a) > depth_of(*b); });
    for (const jxpath* folder : order)
        jxsysfile::DeleteFolder(*folder);
    folders.Clear();
}

void assetmill_reset_run_state()
{
    files_copied = 0;
    textures_copied = 0;
    sounds_converted = 0;
    geometries_converted = 0;
    error_count = 0;
    images_without_setting = 0;
    unused_alpha_images = 0;
    {
        // Each list is cleared under its own mutex, the same lock its Append takes.
        std::lock_guard<std::mutex> lock(unreferenced_textures.mutex);
        unreferenced_textures.names.Clear();
    }
    {
        std::lock_guard<std::mutex> lock(created_output_folders.mutex);
        created_output_folders.folders.Clear();
    }
    claimed_outputs.Clear();
    made_outputs.Clear();
}

}  // namespace jx
