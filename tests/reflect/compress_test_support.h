// compress_test_support.h: helpers of the compression tests: generated
// inputs, byte-list conversions, captured log lines and header patching.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "jx/reflect/compress_buffer.h"
#include "jx/foundation/list.h"
#include "jx/foundation/log.h"

using namespace jx;

namespace jxcompress_test {

using bytes = std::vector<uint8>;

inline jxlist<uint8> to_list(const bytes& v)
{
    jxlist<uint8> out;
    out.AppendRange(v.data(), v.size());
    return out;
}

inline bytes to_bytes(const jxlist<uint8>& l) { return bytes(l.items, l.items + l.count); }

// Text-like input that compresses: words from a small vocabulary, with a
// sprinkling of numbers, seeded so each seed gives other bytes.
inline bytes text_input(uint64 size, uint32 seed = 1)
{
    static const char* const kWords[] = {"runway ", "taxiway ", "apron ", "heading ", "0.25 ", "light ",
                                         "texture ", "mip ", "level\n", "tile "};
    bytes out;
    out.reserve(size);
    uint32 x = seed * 2654435761u + 12345u;
    while (out.size() < size) {
        x = x * 1103515245u + 12345u;
        const char* w = kWords[(x >> 16) % 10];
        for (const char* c = w; *c && out.size() < size; ++c)
            out.push_back(uint8(*c));
        if (((x >> 8) & 7) == 0 && out.size() < size)
            out.push_back(uint8('0' + (x >> 24) % 10));
    }
    return out;
}

// Bytes that do not compress.
inline bytes noise_input(uint64 size, uint32 seed = 7)
{
    bytes out(size);
    uint64 x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (uint8& b : out) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b = uint8(x >> 32);
    }
    return out;
}

template <class T>
void put(jxlist<uint8>& l, uint64 at, T value)
{
    std::memcpy(l.items + at, &value, sizeof value);
}

template <class T>
T get(const jxlist<uint8>& l, uint64 at)
{
    T value{};
    std::memcpy(&value, l.items + at, sizeof value);
    return value;
}

// Runs f with the log echoed to standard output; returns what was logged.
template <class F>
std::string logged(F&& f)
{
    jxsysdebug::Setup(true, false);
    ::testing::internal::CaptureStdout();
    f();
    std::string text = ::testing::internal::GetCapturedStdout();
    jxsysdebug::Setup(false, false);
    return text;
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace jxcompress_test
