// blowfish_internal.h: the published initial Blowfish tables (the digits of
// pi), shared by the cipher and its table file. Not part of the public API.
#pragma once

#include "jx/foundation/jxtypes.h"

namespace jx {

extern const uint32 kBlowfishInitialP[18];
extern const uint32 kBlowfishInitialS[4][256];

}  // namespace jx
