// texture_encoder_stream.h: encoding an image into a texture file while it
// is still being decoded (image_load.h's row listener feeds it): the resize
// of the mip levels and the blocks of level 0 are made band by band on the
// worker threads as the rows come in, the decoding thread keeping its own
// core; the levels below and the file follow once the last row is in. Raw
// levels, which are copies, are all made after the last row, the levels
// below first, so that their payload is never held beside the decoder's
// buffers nor level 0's bytes beside the resized images. The bytes written
// are compress_texture_image's.
// Uses the texture encoder's pieces (texture_encoder_internal.h), the
// banded resize (resize_image.h) and the worker threads (work_threads.h).
#pragma once

#include <memory>

#include "jx/scene/image.h"
#include "jx/foundation/jxtypes.h"

namespace jx {

class jxpath;

class jxtexture_encoder_stream {
public:
    jxtexture_encoder_stream();
    // Stops what still runs (nothing is written).
    ~jxtexture_encoder_stream();
    jxtexture_encoder_stream(const jxtexture_encoder_stream&) = delete;
    jxtexture_encoder_stream& operator=(const jxtexture_encoder_stream&) = delete;

    // Whether an image of these sizes is encoded this way with format
    // selector a: 8-bit samples, a block or raw format with a layout for its
    // components (no Basis Universal, no ETC2 turned raw), and large enough
    // for its bands to be shared among threads.
    static bool Suits(uint32 width, uint32 height, uint32 components, uint32 bits, uint32 a);

    // Begins encoding image (its sizes set and its storage allocated; rows
    // come later) as compress_texture_image with a, interpolation and
    // mipmaps encodes it. The storage must stay at its address until Stop,
    // Finish or the destructor. False, with nothing begun, when the image
    // does not suit, no core is free for a thread outside every loop, or
    // memory runs out.
    bool Begin(const jximage& image, uint32 a, uint8 interpolation, uint8 mipmaps);
    bool Begun() const;

    // Rows [first, end) of the image are final: the bands they complete run.
    // The range grows from the top (first stays 0) or from the bottom (end
    // stays the height), as image_load.h's row listener is told.
    void Rows(uint32 first, uint32 end);

    // No further band begins; returns when none runs any more. Nothing is
    // written.
    void Stop();

    // Encodes and writes image, every row of which is in, exactly as
    // compress_texture_image(image, out, a, ttc_value, interpolation,
    // mipmaps, compress_file, errors, verbose) does: the same bytes, result
    // and messages. When the stream was begun on this image's storage with
    // the same a, interpolation and mipmaps it ends that encoding; otherwise
    // it stops it and calls compress_texture_image.
    int32 Finish(const jximage& image, const jxpath& out, uint32 a, uint32 ttc_value, uint8 interpolation,
                 uint8 mipmaps, uint8 compress_file, uint32* errors, bool verbose);
    // As above, and the image's pixels are given back as soon as every
    // level is made, so that the file is written without them beside it
    // (the sizes become 0, the name stays). An image the stream was not begun
    // on keeps them.
    int32 Finish(jximage&& image, const jxpath& out, uint32 a, uint32 ttc_value, uint8 interpolation,
                 uint8 mipmaps, uint8 compress_file, uint32* errors, bool verbose);

private:
    int32 FinishOn(const jximage& image, jximage* given_back, const jxpath& out, uint32 a, uint32 ttc_value,
                   uint8 interpolation, uint8 mipmaps, uint8 compress_file, uint32* errors, bool verbose);

    struct state;
    std::unique_ptr<state> state_;
};

}  // namespace jx
