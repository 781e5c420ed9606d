// test_sprite.h: the alpha of a sprite, as painting programs store the pixels
// around a figure: two opaque shapes (a wobbly disc and a slanted bar) whose
// edges fade out over a pixel or two, transparent elsewhere. Shared by the
// tests of the block encoders and of the texture encoder.
#pragma once

#include <cmath>
#include <cstdint>

// Alpha (0 to 255) of pixel (x, y) of a w x h sprite; seed turns the disc's
// wobble.
inline uint8_t jxtest_sprite_alpha(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t seed)
{
    const float u = (float(x) + 0.5f) / float(w) - 0.5f, v = (float(y) + 0.5f) / float(h) - 0.5f;
    const float wobble = 0.05f * std::sin(7.0f * std::atan2(v, u) + float(seed));
    const float disc = (0.3f + wobble - std::sqrt(u * u + v * v)) * float(w);
    const float bar = (0.06f - std::fabs(v - 0.3f * u - 0.12f)) * float(h);
    const float alpha = std::fmin(1.0f, std::fmax(0.0f, std::fmax(disc, bar) * 0.6f + 0.5f));
    return uint8_t(std::lround(alpha * 255.0f));
}
