// blowfish_internal.h: the published initial Blowfish tables (the digits of
// pi), shared by the cipher and its table file. Not part of the public API.
#pragma once

#include <cstdint>

extern const uint32_t kBlowfishInitialP[18];
extern const uint32_t kBlowfishInitialS[4][256];
