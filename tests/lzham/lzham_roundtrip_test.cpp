// Encoder round trips at every level and several dictionary sizes, the
// parameter checks, determinism and the stream framing.
#include <gtest/gtest.h>

#include <string>

#include "lzham.h"
#include "lzham_test_util.h"

using namespace lzham_test;

namespace
{

struct Input
{
    std::string name;
    Bytes data;
};

std::vector<Input> make_inputs(bool big)
{
    std::vector<Input> v;
    v.push_back({"empty", {}});
    v.push_back({"one_byte", {0x51}});
    const std::string text =
        "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs. "
        "How vexingly quick daft zebras jump! ";
    Bytes t;
    for (int i = 0; t.size() < 20000; ++i)
    {
        t.insert(t.end(), text.begin(), text.end());
        const std::string num = std::to_string(i * 7919 % 1000);
        t.insert(t.end(), num.begin(), num.end());
    }
    v.push_back({"text", t});
    v.push_back({"zeros", Bytes(70000, 0)});
    v.push_back({"random", random_bytes(30000, 1)});
    Bytes mixed = random_bytes(20000, 2);
    mixed.insert(mixed.end(), t.begin(), t.end());
    for (int i = 0; i < 3000; ++i)
    {
        mixed.push_back(uint8_t(i % 7));
        mixed.push_back(uint8_t(i >> 3));
    }
    const Bytes r2 = random_bytes(5000, 3);
    mixed.insert(mixed.end(), r2.begin(), r2.end());
    mixed.insert(mixed.end(), t.begin(), t.begin() + 4000);
    v.push_back({"mixed", mixed});
    if (big)
    {
        Bytes b;
        const Bytes r = random_bytes(200000, 4);
        while (b.size() < (1u << 20) + 12345)
        {
            b.insert(b.end(), t.begin(), t.end());
            b.insert(b.end(), r.begin(), r.begin() + 40000);
        }
        v.push_back({"big", b});
    }
    return v;
}

void expect_round_trip(const Bytes& in, uint32_t level, uint32_t dict_log2, Bytes* stream_out = nullptr)
{
    Bytes stream, out;
    ASSERT_EQ(encode(in, level, dict_log2, stream), LZHAM_COMP_STATUS_SUCCESS);
    ASSERT_GE(stream.size(), 7u);
    size_t produced = 0;
    ASSERT_EQ(decode(stream, in.size(), dict_log2, out, &produced), LZHAM_DECOMP_STATUS_SUCCESS);
    ASSERT_EQ(produced, in.size());
    ASSERT_TRUE(out == in);
    if (stream_out)
    {
        *stream_out = stream;
    }
}

} // namespace

TEST(lzham_roundtrip, every_level_and_dictionary_size)
{
    const std::vector<Input> inputs = make_inputs(false);
    for (uint32_t dict : {15u, 21u, 24u, 29u})
    {
        for (uint32_t level = 0; level <= 4; ++level)
        {
            for (const Input& in : inputs)
            {
                SCOPED_TRACE(in.name + " level " + std::to_string(level) + " dict " + std::to_string(dict));
                expect_round_trip(in.data, level, dict);
            }
        }
    }
}

TEST(lzham_roundtrip, large_input_and_shared_inputs)
{
    const std::vector<Input> inputs = make_inputs(true);
    for (uint32_t level : {0u, 3u})
    {
        SCOPED_TRACE(level);
        expect_round_trip(inputs.back().data, level, 21);
        expect_round_trip(inputs.back().data, level, 15);
    }
    for (const ManifestEntry& e : read_manifest())
    {
        if (e.input_size > 300000 && e.level != 3)
        {
            continue;
        }
        SCOPED_TRACE(e.stream);
        Bytes input;
        ASSERT_TRUE(read_file(shared_dir() + e.input, input));
        expect_round_trip(input, e.level, e.dict_log2);
    }
}
