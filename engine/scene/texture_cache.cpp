#include "jx/scene/texture_cache.h"

#include <utility>

namespace jx {

namespace {

// The cache lives from its first use to the end of the process and is never
// destroyed, so handles released by static destructors at exit still find it.
struct cache_state {
    std::mutex mutex;
    jxlist<jxtexture_cache_entry> entries;
};

cache_state& state()
{
    static cache_state* const cache = new cache_state;
    return *cache;
}

// Removes entry i, keeping the order of the others. Caller holds the mutex.
void erase_at(jxlist<jxtexture_cache_entry>& entries, uint64 i)
{
    for (uint64 j = i; j + 1 < entries.Count(); ++j)
        entries[j] = std::move(entries[j + 1]);
    entries.RemoveLast();
}

// Entries go with their texture, so a live texture's key is unique.
bool same_texture(const jxtexture_cache_entry& entry, const jxtexture& texture)
{
    return entry.key == texture.Get();
}

// Destroys a texture's value when its last handle lets go, first removing
// its cache entry. Runs without any texture mutex of this value held (no
// handle is left) and takes the cache mutex: a strong reference is therefore
// never dropped while the cache mutex is held.
struct release_value {
    void operator()(jxtexturevalue* value) const
    {
        {
            std::lock_guard<std::mutex> lock(state().mutex);
            jxlist<jxtexture_cache_entry>& entries = state().entries;
            for (uint64 i = 0; i < entries.Count();) {
                if (entries[i].key == value && entries[i].texture.expired())
                    erase_at(entries, i);
                else
                    ++i;
            }
        }
        delete value;
    }
};

}  // namespace

std::mutex& jxtexture_cache::Mutex()
{
    return state().mutex;
}

jxlist<jxtexture_cache_entry>& jxtexture_cache::Entries()
{
    return state().entries;
}

jxtexture jxtexture_cache::Enter(jxtexturevalue&& value, bool filled)
{
    jxtexture texture(std::shared_ptr<jxtexturevalue>(new jxtexturevalue(std::move(value)), release_value{}));
    Append(texture, filled);
    return texture;
}

jxtexture jxtexture_cache::FindFormat(const string8& base_name, uint32 type, uint32 target, int32 width,
                                      int32 height, int32 depth)
{
    for (const jxtexture_cache_entry& entry : state().entries) {
        if (!entry.filled || entry.type != type || entry.target != target || entry.width != width ||
            entry.height != height || entry.depth != depth || !(base_name == entry.base_name))
            continue;
        if (std::shared_ptr<jxtexturevalue> alive = entry.texture.lock())
            return jxtexture(std::move(alive));
    }
    return {};
}

void jxtexture_cache::Append(const jxtexture& texture, bool filled)
{
    const jxtexturevalue& value = *texture.Get();
    jxtexture_cache_entry* entry = state().entries.AppendDefault();
    entry->key = &value;
    entry->texture = texture.value;
    entry->path = value.path;
    entry->base_name = value.path.GetBaseName().ToString8u();
    entry->filled = filled;
    if (filled) {
        entry->type = value.type;
        entry->target = value.target;
        entry->width = value.width;
        entry->height = value.height;
        entry->depth = value.depth;
    }
}

void jxtexture_cache::Add(const jxtexture& texture)
{
    Append(texture, true);
}

uint64 jxtexture_cache::Count()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().entries.Count();
}

uint64 jxtexture_cache::CountPath(const jxpath& path)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    uint64 n = 0;
    for (const jxtexture_cache_entry& entry : state().entries)
        n += entry.path == path ? 1 : 0;
    return n;
}

jxtexture jxtexture_cache::FindPath(const jxpath& path)
{
    for (const jxtexture_cache_entry& entry : state().entries) {
        if (!(entry.path == path))
            continue;
        // A texture whose last handle is going has an expired reference: its
        // value is never touched.
        if (std::shared_ptr<jxtexturevalue> alive = entry.texture.lock())
            return jxtexture(std::move(alive));
    }
    return {};
}

void jxtexture_cache::MarkFilled(const jxtexture& texture)
{
    const jxtexturevalue& value = *texture.Get();
    for (jxtexture_cache_entry& entry : state().entries) {
        if (!same_texture(entry, texture))
            continue;
        entry.filled = true;
        entry.type = value.type;
        entry.target = value.target;
        entry.width = value.width;
        entry.height = value.height;
        entry.depth = value.depth;
        return;
    }
}

void jxtexture_cache::Remove(const jxtexture& texture)
{
    jxlist<jxtexture_cache_entry>& entries = state().entries;
    for (uint64 i = 0; i < entries.Count(); ++i) {
        if (same_texture(entries[i], texture)) {
            erase_at(entries, i);
            return;
        }
    }
}

jxtexture jxtexture_register(jxtexturevalue&& value)
{
    std::lock_guard<std::mutex> lock(jxtexture_cache::Mutex());
    return jxtexture_cache::Enter(std::move(value), true);
}

namespace {

// jxtexture_create with its data copied from copy (when not null) or taken
// from take (when not null).
jxtexture create_texture(string8 name, uint32 type, uint32 target, int32 width, int32 height, int32 depth,
                         const jxlist<uint8>* copy, jxlist<uint8>* take, bool no_mipmaps, uint32 clamp_s,
                         uint32 clamp_t, uint32 usercode, float32 anisotropy, bool uncached)
{
    name.ToLower();

    // The new value is prepared before the lock; it is dropped unused when
    // the search finds a live texture.
    jxtexturevalue value(usercode, clamp_s, clamp_t, 1.0f, uncached ? 1 : 0, anisotropy, jxpath(name));
    value.type = type;
    value.target = target;
    value.width = width;
    value.height = height > 0 ? height : 1;
    value.depth = depth > 0 ? depth : 1;
    value.nummipmap = no_mipmaps ? 1 : jxtexture_mip_count(width, height, type);
    if (copy != nullptr && !copy->IsEmpty())
        value.data = *copy;
    if (take != nullptr)
        value.data = std::move(*take);
    value.UpdateNames();

    std::lock_guard<std::mutex> lock(jxtexture_cache::Mutex());
    if (!uncached) {
        // The arguments themselves are compared, before the height and depth
        // adjustments above.
        jxtexture found = jxtexture_cache::FindFormat(name, type, target, width, height, depth);
        if (!found.IsEmpty())
            return found;
    }
    return jxtexture_cache::Enter(std::move(value), true);
}

}  // namespace

jxtexture jxtexture_create(string8 name, uint32 type, uint32 target, int32 width, int32 height, int32 depth,
                           const jxlist<uint8>* data, bool no_mipmaps, uint32 clamp_s, uint32 clamp_t,
                           uint32 usercode, float32 anisotropy, bool uncached)
{
    return create_texture(std::move(name), type, target, width, height, depth, data, nullptr, no_mipmaps, clamp_s,
                          clamp_t, usercode, anisotropy, uncached);
}

jxtexture jxtexture_create_2d(const string8& name, uint32 type, int32 width, int32 height,
                              const jxlist<uint8>* data, bool no_mipmaps, uint32 clamp_s, uint32 clamp_t,
                              uint32 usercode, float32 anisotropy, bool uncached)
{
    return jxtexture_create(name, type, kTextureTarget2D, width, height, 1, data, no_mipmaps, clamp_s, clamp_t,
                            usercode, anisotropy, uncached);
}

jxtexture jxtexture_create_2d(const string8& name, uint32 type, int32 width, int32 height, jxlist<uint8>&& data,
                              bool no_mipmaps, uint32 clamp_s, uint32 clamp_t, uint32 usercode, float32 anisotropy,
                              bool uncached)
{
    return create_texture(name, type, kTextureTarget2D, width, height, 1, nullptr, &data, no_mipmaps, clamp_s,
                          clamp_t, usercode, anisotropy, uncached);
}

}  // namespace jx
