// image_target_internal.h: the decoder target that writes straight into a
// jximage's pixel list (no copy of the decoded pixels) and tells a row
// listener of the rows as the decoder finishes them.
#pragma once

#include "jx/scene/image.h"
#include "jx/scene/image_codecs_internal.h"
#include "jx/scene/image_load.h"

namespace jx {

class jximage_codec_target final : public image_codec_target {
public:
    explicit jximage_codec_target(jximage& image, jximage_row_listener* listener = nullptr)
        : image_(image), listener_(listener) {}

    uint8_t* Create(uint32_t width, uint32_t height, uint32_t components, uint32_t bits) override {
        Abandon();
        image_.width = width;
        image_.height = height;
        image_.components = components;
        image_.bits = bits;
        if (!jximage_zero_pixels(image_.pixels, image_.ByteCount())) {
            image_.Clear();
            return nullptr;
        }
        if (listener_ != nullptr && image_.pixels.Data() != nullptr) {
            listener_->Begin(image_);
            told_ = true;
        }
        return image_.pixels.Data();
    }
    void Clear() override {
        Abandon();  // before the pixels go
        image_.Clear();
    }
    void RowsDone(uint32_t first, uint32_t end) override {
        if (told_) {
            listener_->Rows(first, end);
        }
    }
    // The decoder has ended: on success every row is final, otherwise the
    // listener lets go of the pixels.
    void End(bool ok) {
        if (ok && told_ && image_.IsValid()) {
            listener_->Rows(0, image_.height);
        } else {
            Abandon();
        }
        told_ = false;
    }

private:
    void Abandon() {
        if (told_) {
            listener_->Abandon();
            told_ = false;
        }
    }

    jximage& image_;
    jximage_row_listener* listener_ = nullptr;
    bool told_ = false;  // the listener has begun on the image
};

}  // namespace jx
