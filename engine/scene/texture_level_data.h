// texture_level_data.h: what a level compressor produces: the bytes of the
// levels produced so far, one after another, and their count.
#pragma once

#include "jxtypes.h"
#include "list.h"

struct jxtexture_level_data {
    jxlist<uint8> bytes;
    uint32 levels = 0;
};
