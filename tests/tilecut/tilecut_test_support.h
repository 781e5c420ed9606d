// tilecut_test_support.h: whole tilecut runs in a private working folder
// (so "jx.log" and the tiles are the test's own), on generated TGA images,
// with a writer that keeps every tile it is given.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tilecut_run.h"

using namespace jx;

namespace tilecut_test {

// Sample c of the picture's pixel (x, y), top row 0: differs between
// neighbouring pixels and channels.
inline uint8_t sample(uint32_t x, uint32_t y, uint32_t c)
{
    return static_cast<uint8_t>(x * 7 + y * 31 + c * 85 + (x * y) / 3);
}

// Writes an uncompressed TGA (type 2 with 3 or 4 components, type 3 with 1)
// of the picture given by pick (sample() by default).
using sample_function = uint8_t (*)(uint32_t x, uint32_t y, uint32_t c);
inline void write_tga(const std::filesystem::path& file, uint32_t width, uint32_t height,
                      uint32_t components, sample_function pick = sample)
{
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = components == 1 ? 3 : 2;
    bytes[12] = static_cast<uint8_t>(width);
    bytes[13] = static_cast<uint8_t>(width >> 8);
    bytes[14] = static_cast<uint8_t>(height);
    bytes[15] = static_cast<uint8_t>(height >> 8);
    bytes[16] = static_cast<uint8_t>(components * 8);
    bytes[17] = components == 4 ? 8 : 0;  // alpha bits; rows stored bottom-up
    for (uint32_t stored = 0; stored < height; ++stored) {
        const uint32_t y = height - 1 - stored;
        for (uint32_t x = 0; x < width; ++x) {
            if (components == 1) {
                bytes.push_back(pick(x, y, 0));
                continue;
            }
            bytes.push_back(pick(x, y, 2));  // stored as B, G, R(, A)
            bytes.push_back(pick(x, y, 1));
            bytes.push_back(pick(x, y, 0));
            if (components == 4)
                bytes.push_back(pick(x, y, 3));
        }
    }
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One tile handed to the writer.
struct written_tile {
    std::string name;
    uint32_t width = 0, height = 0, components = 0, bits = 0;
    bool compressed = false;
    std::vector<uint8_t> pixels;
    std::thread::id thread;
};

// A writer that keeps every tile; result and error count as configured.
class tile_recorder {
public:
    bool succeed = true;
    uint32 errors_to_add = 0;

    tilecut_tile_writer Writer()
    {
        return [this](const jximage& tile, const jxpath& name, bool compressed, uint32* errors) {
            written_tile t;
            const string8u text = name.ToUtf8();
            t.name.assign(reinterpret_cast<const char*>(text.Data()), text.length);
            t.width = tile.width;
            t.height = tile.height;
            t.components = tile.components;
            t.bits = tile.bits;
            t.compressed = compressed;
            t.pixels.assign(tile.pixels.items, tile.pixels.items + tile.pixels.count);
            t.thread = std::this_thread::get_id();
            std::lock_guard<std::mutex> lock(mutex_);
            tiles_.push_back(std::move(t));
            *errors += errors_to_add;
            return succeed;
        };
    }
    // Sorted by name.
    std::vector<written_tile> Tiles() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<written_tile> tiles = tiles_;
        std::sort(tiles.begin(), tiles.end(),
                  [](const written_tile& a, const written_tile& b) { return a.name < b.name; });
        return tiles;
    }
    std::set<std::thread::id> Threads() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::set<std::thread::id> threads;
        for (const written_tile& t : tiles_)
            threads.insert(t.thread);
        return threads;
    }

private:
    mutable std::mutex mutex_;
    std::vector<written_tile> tiles_;
};

// A test in its own temporary working folder.
class run_fixture : public ::testing::Test {
protected:
    run_fixture()
    {
        std::random_device seed;
        for (;;) {
            folder_ = std::filesystem::temp_directory_path() / ("jxtilecut-" + std::to_string(seed()));
            if (std::filesystem::create_directory(folder_))
                break;
        }
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
        environment.console = false;
        environment.writer = recorder.Writer();
    }

    ~run_fixture() override
    {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Runs tilecut with these arguments after the program name, with the
    // fixture's environment (the recorder as writer, no console echo) on
    // `threads` threads (0: the hardware concurrency).
    tilecut_status Run(const std::vector<std::string>& arguments, uint32 threads = 3)
    {
        std::vector<const char*> argv{"tilecut"};
        for (const std::string& a : arguments)
            argv.push_back(a.c_str());
        environment.threads = threads;
        return tilecut_main(static_cast<int>(argv.size()), argv.data(), environment);
    }

    // Everything logged by the last run.
    std::string Log() const
    {
        std::ifstream in(folder_ / "jx.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    const std::filesystem::path& Folder() const { return folder_; }

    tile_recorder recorder;
    tilecut_environment environment;

private:
    std::filesystem::path folder_;
    std::filesystem::path previous_;
};

}  // namespace tilecut_test
