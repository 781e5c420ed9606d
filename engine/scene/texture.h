// texture.h: jxtexture, the counted handle through which textures are
// shared. A texture lives while any handle holds it; the process-wide
// texture cache (texture_cache.h) keeps only weak references, and a
// texture's cache entry goes with its last handle. Handles are made only by
// the cache (jxtexture_register, jxtexture_create, jxtexture_load).
// Uses the texture value (texture_value.h) and std::shared_ptr.
#pragma once

#include <memory>

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/string8.h"
#include "jx/scene/texture_value.h"

namespace jx {

class jxtexture {
public:
    // An empty handle.
    jxtexture() = default;
    // Copies add a strong reference; a move leaves the source empty.
    jxtexture(const jxtexture&) = default;
    jxtexture(jxtexture&&) noexcept = default;
    // Takes a reference to the source's texture, then lets go of the old one
    // (as Reset).
    jxtexture& operator=(const jxtexture&) = default;
    jxtexture& operator=(jxtexture&&) noexcept = default;
    ~jxtexture() = default;

    // Lets go of the texture; the last handle of a texture removes its cache
    // entry and destroys the value. The handle becomes empty.
    void Reset() { value.reset(); }

    bool IsEmpty() const { return value == nullptr; }
    explicit operator bool() const { return value != nullptr; }
    // The value; null for an empty handle. Read it only: a texture in the
    // cache is shared by other threads.
    jxtexturevalue* Get() const { return value.get(); }
    jxtexturevalue* operator->() const { return value.get(); }
    // Number of handles of this texture (0 for an empty handle).
    long UseCount() const { return value.use_count(); }

    friend bool operator==(const jxtexture& a, const jxtexture& b) { return a.value == b.value; }

    // Accessors; the handle must not be empty.
    uint32 GetTypeCode() const;
    int32 GetWidth() const;
    int32 GetHeight() const;
    uint32 GetComponents() const;
    int32 GetMipmapCount() const;
    const jxlist<uint8>& GetData() const;
    // The value's file name without folder and extension; units of 256 and
    // more become '?'.
    string8u GetBaseName() const;
    uint32 GetClampS() const;
    uint32 GetClampT() const;

private:
    friend class jxtexture_cache;
    explicit jxtexture(std::shared_ptr<jxtexturevalue> shared) : value(std::move(shared)) {}

    std::shared_ptr<jxtexturevalue> value;
};

}  // namespace jx
