// image_target_internal.h: the decoder target that writes straight into a
// jximage's pixel list (no copy of the decoded pixels).
#pragma once

#include "image.h"
#include "image_codecs_internal.h"

class jximage_codec_target final : public image_codec_target {
public:
    explicit jximage_codec_target(jximage& image) : image_(image) {}

    uint8_t* Create(uint32_t width, uint32_t height, uint32_t components, uint32_t bits) override {
        image_.width = width;
        image_.height = height;
        image_.components = components;
        image_.bits = bits;
        jximage_zero_pixels(image_.pixels, image_.ByteCount());
        return image_.pixels.Data();
    }
    void Clear() override { image_.Clear(); }

private:
    jximage& image_;
};
