/*
 * Implements a material's texture entry. The entry holds a counted texture handle together with a
 * copy of its channel row and cached name, repeat flags and scale. The free getter/setter pairs
 * back the reflected members that GetType registers. The repeat and uvscaling getters first
 * refresh the mutable cache from the held texture, so a written entry mirrors the texture rather
 * than stale fields. Moves hand the handle over, and the source is always left empty.
 */
#include "jx/scene/texture_index_pair.h"

#include <utility>

#include "jx/foundation/log.h"
#include "jx/reflect/reflect_class.h"

namespace jx {

namespace {

constexpr jxstring_view kTag("jxxgl");

// The texture's base name in the entry's string form.
string8 base_name_of(const jxtexture& texture) { return texture->path.GetBaseName().ToString8(); }

// In files the channel is its short name. Setting it goes through SetChannel, so an unknown name
// logs an error and leaves the channel unchanged.
string8u get_channel(const jx_jxtexture_index_pair& e) { return e.index.short_name; }
void set_channel(jx_jxtexture_index_pair& e, const string8u& v) { e.SetChannel(v); }

string8 get_name(const jx_jxtexture_index_pair& e) { return e.name; }
void set_name(jx_jxtexture_index_pair& e, const string8& v) { e.name = v; }

// The getter writes the mutable field even though the entry is const. A texture whose clamp_s is 0
// reads as repeating; any other value reads as not repeating.
bool get_repeat_s(const jx_jxtexture_index_pair& e)
{
    if (e.texture)
        e.repeat_s = e.texture->clamp_s == 0;
    return e.repeat_s;
}
void set_repeat_s(jx_jxtexture_index_pair& e, const bool& v) { e.repeat_s = v; }

bool get_repeat_t(const jx_jxtexture_index_pair& e)
{
    if (e.texture)
        e.repeat_t = e.texture->clamp_t == 0;
    return e.repeat_t;
}
void set_repeat_t(jx_jxtexture_index_pair& e, const bool& v) { e.repeat_t = v; }

// Only this getter copies the texture's uvscale. The constructor and SetTexture leave uvscaling as
// it was (1 by default).
float32 get_uvscaling(const jx_jxtexture_index_pair& e)
{
    if (e.texture)
        e.uvscaling = e.texture->uvscale;
    return e.uvscaling;
}
void set_uvscaling(jx_jxtexture_index_pair& e, const float32& v) { e.uvscaling = v; }

}  // namespace

// The placeholder channel has binding 2, and its hash comes from "uninitialized".
jx_jxtexture_index_pair::jx_jxtexture_index_pair() : index(0, "JX_TEXTURE_0", 0, 2, "uninitialized") {}

jx_jxtexture_index_pair::jx_jxtexture_index_pair(const jxtexture_index& row, jxtexture&& held)
    : texture(std::move(held)), index(row)
{
    if (texture) {
        name = base_name_of(texture);
        repeat_s = texture->clamp_s == 0;
        repeat_t = texture->clamp_t == 0;
    }
}

jx_jxtexture_index_pair::jx_jxtexture_index_pair(jx_jxtexture_index_pair&& other) noexcept
    : texture(std::move(other.texture)),
      index(std::move(other.index)),
      name(std::move(other.name)),
      repeat_s(other.repeat_s),
      repeat_t(other.repeat_t),
      uvscaling(other.uvscaling)
{
}

// After the swap, other holds the old texture, and the Reset drops it. The self check keeps an
// entry from emptying its own handle.
jx_jxtexture_index_pair& jx_jxtexture_index_pair::operator=(jx_jxtexture_index_pair&& other) noexcept
{
    if (this == &other)
        return *this;
    std::swap(texture, other.texture);
    other.texture.Reset();
    index = std::move(other.index);
    name = std::move(other.name);
    repeat_s = other.repeat_s;
    repeat_t = other.repeat_t;
    uvscaling = other.uvscaling;
    return *this;
}

jx_jxtexture_index_pair::~jx_jxtexture_index_pair() = default;

// Copies the whole table row, hash and binding included, so the table's binding replaces whatever
// the entry had.
void jx_jxtexture_index_pair::SetChannel(const string8u& short_name)
{
    if (const jxtexture_index* row = jxtexture_index_find(short_name)) {
        index = *row;
        return;
    }
    jxlog_error(kTag, "(index name '%s' not supported.  texture='%s')\n", short_name, name);
}

// The swap followed by Reset leaves the argument empty and releases the previous texture.
void jx_jxtexture_index_pair::SetTexture(jxtexture&& held)
{
    if (held) {
        name = base_name_of(held);
        repeat_s = held->clamp_s == 0;
        repeat_t = held->clamp_t == 0;
    }
    std::swap(texture, held);
    held.Reset();
}

// Returns the member by reference so callers may edit it. While a texture is held, the next call
// overwrites an edit that differs from the base name.
string8& jx_jxtexture_index_pair::GetName()
{
    if (texture) {
        string8 base = base_name_of(texture);
        if (!(base == name))
            name = std::move(base);
    }
    return name;
}

// Without a texture, repeat_s true gives 0 and false gives 1, the inverse of the getter's clamp_s
// == 0 test.
uint32 jx_jxtexture_index_pair::GetClampS() const
{
    if (texture)
        return texture->clamp_s;
    return repeat_s ? 0 : 1;
}

uint32 jx_jxtexture_index_pair::GetClampT() const
{
    if (texture)
        return texture->clamp_t;
    return repeat_t ? 0 : 1;
}

// The descriptor is built on the first call and reused after that. The property order here is the
// order members appear in records.
const jxtype_descriptor* jx_jxtexture_index_pair::GetType()
{
    static const jxtype_descriptor* type = jxreflect_class<jx_jxtexture_index_pair>("jx_jxtexture_index_pair", {
        //  name          getter and setter
        {   "channel",    jxproperty<&get_channel, &set_channel>()      },
        {   "name",       jxproperty<&get_name, &set_name>()            },
        {   "repeat_s",   jxproperty<&get_repeat_s, &set_repeat_s>()    },
        {   "repeat_t",   jxproperty<&get_repeat_t, &set_repeat_t>()    },
        {   "uvscaling",  jxproperty<&get_uvscaling, &set_uvscaling>()  },
    });
    return type;
}

}  // namespace jx
