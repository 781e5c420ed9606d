/*
 * Accessors of the texture handle, each reading one field of the shared value. Each asserts that
 * the handle is not empty, which is checked only in builds where assert is active.
 */
#include "jx/scene/texture.h"

#include <cassert>

namespace jx {

uint32 jxtexture::GetTypeCode() const
{
    assert(value);
    return value->type;
}

int32 jxtexture::GetWidth() const
{
    assert(value);
    return value->width;
}

int32 jxtexture::GetHeight() const
{
    assert(value);
    return value->height;
}

uint32 jxtexture::GetComponents() const
{
    assert(value);
    // The component count is derived from the type code rather than stored.
    return jxtexture_components(value->type);
}

int32 jxtexture::GetMipmapCount() const
{
    assert(value);
    return value->nummipmap;
}

const jxlist<uint8>& jxtexture::GetData() const
{
    assert(value);
    return value->data;
}

string8u jxtexture::GetBaseName() const
{
    assert(value);
    return value->path.GetBaseName().ToString8u();
}

uint32 jxtexture::GetClampS() const
{
    assert(value);
    return value->clamp_s;
}

uint32 jxtexture::GetClampT() const
{
    assert(value);
    return value->clamp_t;
}

}  // namespace jx
