// bench_jpeg.h: writing a benchmark's generated RGB picture as a JPEG file,
// and the decode floor of a JPEG file: libjpeg decoding it once into one
// buffer in memory on the calling thread, as any program that loads the
// picture must (libjpeg's default settings).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace jxbench {

// Writes width x height RGB pixels (rows one after another) to path at a
// quality of 0 to 100. False when the file cannot be written.
inline bool write_jpeg_rgb(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height,
                           int quality = 90)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

// Decodes a JPEG file held in memory into a buffer of its own, on the
// calling thread; returns the decoded bytes (0 when it has no picture).
inline uint64_t decode_jpeg_floor(const std::vector<uint8_t>& file)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return 0;
    }
    jpeg_start_decompress(&info);
    const size_t row_bytes = size_t(info.output_width) * info.output_components;
    const size_t bytes = row_bytes * info.output_height;
    const std::unique_ptr<uint8_t[]> pixels(new uint8_t[bytes]);  // written by the decoder alone
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.get() + row_bytes * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return bytes;
}

}  // namespace jxbench
