// bench_png.h: writing a benchmark's generated RGB picture as a PNG file
// (libpng), for the benchmarks that read their input from disk.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace jxbench {

// Writes width x height RGB pixels (rows one after another) to path; level
// is zlib's compression level, -1 libpng's default. False when the file
// cannot be written.
inline bool write_png_rgb(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height,
                          int level = -1)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    if (level >= 0)
        png_set_compression_level(png, level);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb + size_t(y) * width * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

}  // namespace jxbench
