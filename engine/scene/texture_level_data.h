// texture_level_data.h: what a level compressor produces: the bytes of the
// levels produced so far, one after another, and their count.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"

namespace jx {

struct jxtexture_level_data {
    jxlist<uint8> bytes;
    uint32 levels = 0;
};

}  // namespace jx
