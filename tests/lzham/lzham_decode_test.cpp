// Decoding the reference streams, corrupt and truncated input, buffered mode.
#include <gtest/gtest.h>

#include "lzham.h"
#include "lzham_test_util.h"

using namespace lzham_test;

TEST(lzham_decode, decodes_every_reference_stream_exactly)
{
    const std::vector<ManifestEntry> manifest = read_manifest();
    ASSERT_GE(manifest.size(), 40u);
    for (const ManifestEntry& e : manifest)
    {
        SCOPED_TRACE(e.stream);
        Bytes stream, input, out;
        ASSERT_TRUE(read_file(shared_dir() + e.stream, stream));
        ASSERT_TRUE(read_file(shared_dir() + e.input, input));
        ASSERT_EQ(stream.size(), e.stream_size);
        size_t produced = 0;
        EXPECT_EQ(decode(stream, e.input_size, e.dict_log2, out, &produced), LZHAM_DECOMP_STATUS_SUCCESS);
        EXPECT_EQ(produced, e.input_size);
        EXPECT_EQ(crc32(out.data(), out.size()), e.crc);
        EXPECT_TRUE(out == input);
    }
}
