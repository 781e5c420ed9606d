// texture_load.h: turning a texture name into a shared texture: resolving it
// to a ttx texture file, a Basis Universal file or an image (bmp, png, tif,
// tga), finding it in the texture cache or loading it, transcoding .basis
// data, and saving a texture as a ttx file. Uses the cache (texture_cache.h),
// the image loaders (image_load.h), reflect's property files and
// libs/basisu. Every message is an error line on the tag "jxxgl".
//
// Files are untrusted: a ttx whose data is shorter than its type, sizes and
// level count require is refused, and Basis images larger than
// kMaxTextureSide on a side are refused before anything is allocated.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"
#include "jx/foundation/string8.h"
#include "jx/scene/texture.h"
#include "jx/scene/texture_value.h"

namespace jx {

// Largest side of a Basis Universal image (or level) the loaders accept.
constexpr uint32 kMaxTextureSide = 16384;

// Finds the file of a texture name: the path with its extension replaced in
// turn by "ttx", "basis", "bmp", "png", "tif", "tga"; the first file of at
// least 1 byte wins. A path of fewer than 5 units gives false and leaves
// found untouched; no match sets found back to path and gives false.
bool jxtexture_resolve_file(const jxpath& path, jxpath& found);
// jxtexture_resolve_file into a scratch path.
bool jxtexture_file_exists(const jxpath& path);

// Finds a live texture of the resolved file in the cache (unless reload), or
// registers a new one and fills it from the file while holding its texture
// mutex; other threads asking for the same file wait for the fill (without
// holding the cache mutex) and share the texture. Empty on failure, and a
// failed fill is never handed out.
jxtexture jxtexture_load(const jxpath& path, uint32 usercode, uint32 clamp_s, uint32 clamp_t, float32 uvscale,
                         uint8 mipmapflag, bool reload, bool verbose, float32 anisotropy, bool no_flip);
// jxtexture_load(path, 1, 1, 1, 1.0, 0, true, true, 0, false).
jxtexture jxtexture_load_default(const jxpath& path);

// Fills value from a ttx texture file; false with "(failed to load texture
// '%s')" when it cannot be read, has no positive sizes or too little data.
bool jxtexture_load_ttx(const jxpath& path, jxtexturevalue& value);
// The same over the bytes of a ttx file already read (path names it).
bool jxtexture_read_ttx(const jxpath& path, jxlist<uint8>&& contents, jxtexturevalue& value);

// Fills value from a Basis Universal file: BC3 (type 12) when the image has
// alpha, else BC1 (type 10), every level of image 0.
bool jxtexture_load_basis(const jxpath& path, jxtexturevalue& value);
// The same over the bytes of a .basis file already read.
bool jxtexture_read_basis(const jxpath& path, const jxlist<uint8>& source, jxtexturevalue& value);

// Transcodes the Basis Universal file in source into output, sized for the
// full chain of the wanted type: 2 RGBA32, 12 BC3, 21 ETC1 RGB, 22 ETC2
// RGBA, 27 BC3 (type becomes 12) with alpha or BC1 (type 10) without, 11
// refused, any other BC1 (type becomes 10). Levels that do not fit the chain
// are left out; levels the file lacks stay zero. width and height receive
// the image's sizes.
bool jxtexture_transcode_basis(const string8u& name, const jxlist<uint8>& source, jxlist<uint8>& output,
                               uint32& width, uint32& height, uint32& type);

// Writes the value as a ttx file: compressed (method 1, level 3) or as a
// plain binary property file. False with a message for a texture without
// data. The texture mutex is not taken.
bool jxtexture_save(const jxtexture& texture, const jxpath& path, bool compressed);

}  // namespace jx
