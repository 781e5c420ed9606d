// texture_cache.h: the process-wide texture cache, through which a texture
// that is still alive is found again by its name and format
// (jxtexture_create) or by its file path (jxtexture_load, texture_load.h),
// and the two ways of making a cached texture from data.
//
// Locks: one cache mutex for the list, one mutex per texture value, always
// taken in that order. Entries hold weak references only; a texture's entry
// is removed when its last handle lets go, so the list never keeps an entry
// whose texture is gone, and a search never reads a destroyed value. A thread
// waiting for a texture that another thread still fills does not hold the
// cache mutex while it waits. Several live entries may share a name.
// The last handle of a texture takes the cache mutex to remove its entry:
// never let go of a handle while holding the cache mutex.
// Uses the texture handle (texture.h).
#pragma once

#include <memory>
#include <mutex>

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"
#include "jx/foundation/string8.h"
#include "jx/scene/texture.h"

namespace jx {

// One cached texture. What a search compares is kept in the entry, so it is
// read without touching the value.
struct jxtexture_cache_entry {
    const jxtexturevalue* key = nullptr;
    std::weak_ptr<jxtexturevalue> texture;
    jxpath path;           // the value's path when it was registered
    string8u base_name;    // its base name, as jxtexture::GetBaseName
    uint32 type = 0;       // the format once the value is filled
    uint32 target = 0;
    int32 width = 0;
    int32 height = 0;
    int32 depth = 0;
    bool filled = false;   // false while a loader still fills the value
};

class jxtexture_cache {
public:
    // The cache mutex.
    static std::mutex& Mutex();
    // The entries, in the order of registration; the caller holds Mutex().
    static jxlist<jxtexture_cache_entry>& Entries();
    // Appends an entry for a filled texture; the caller holds Mutex().
    static void Add(const jxtexture& texture);

    // Number of entries; number of entries whose path equals path. Each takes
    // the cache mutex.
    static uint64 Count();
    static uint64 CountPath(const jxpath& path);

    // The caller holds Mutex() for each of these.
    // A new texture holding value, entered filled or (for a loader that fills
    // it next, holding its texture mutex) unfilled.
    static jxtexture Enter(jxtexturevalue&& value, bool filled);
    // The first live filled entry of that base name and format; empty when none.
    static jxtexture FindFormat(const string8& base_name, uint32 type, uint32 target, int32 width, int32 height,
                                int32 depth);
    // The first live entry of path (filled or not); empty when none.
    static jxtexture FindPath(const jxpath& path);
    // Marks the texture's entry filled and copies its format (after the fill,
    // with the texture mutex no longer held).
    static void MarkFilled(const jxtexture& texture);
    // Removes the texture's entry.
    static void Remove(const jxtexture& texture);

private:
    static void Append(const jxtexture& texture, bool filled);
};

// Under the cache mutex: moves value into a new texture and enters it; no
// search.
jxtexture jxtexture_register(jxtexturevalue&& value);

// Finds a live texture whose base name equals the name lower-cased (A to Z)
// and whose type, target, width, height and depth equal the arguments, or,
// without one or with uncached, makes a new one: nummipmap 1 with no_mipmaps,
// else jxtexture_mip_count; height and depth 1 when 0 or less; uv scale 1;
// anisotropy at least 0; mipmapflag = uncached; path = the lower-cased name;
// data a copy of *data (empty for null). Never fails.
jxtexture jxtexture_create(string8 name, uint32 type, uint32 target, int32 width, int32 height, int32 depth,
                           const jxlist<uint8>* data, bool no_mipmaps, uint32 clamp_s, uint32 clamp_t,
                           uint32 usercode, float32 anisotropy, bool uncached);

// jxtexture_create with target 0 and depth 1.
jxtexture jxtexture_create_2d(const string8& name, uint32 type, int32 width, int32 height,
                              const jxlist<uint8>* data, bool no_mipmaps, uint32 clamp_s, uint32 clamp_t,
                              uint32 usercode, float32 anisotropy, bool uncached);
// The same, the data taken over rather than copied (data is left empty, also
// when a live texture of the cache is found and returned instead).
jxtexture jxtexture_create_2d(const string8& name, uint32 type, int32 width, int32 height, jxlist<uint8>&& data,
                              bool no_mipmaps, uint32 clamp_s, uint32 clamp_t, uint32 usercode, float32 anisotropy,
                              bool uncached);

}  // namespace jx
