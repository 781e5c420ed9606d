// Compressed property files: the jxfile_compressed record around a packed
// object record, its sizes and CRC-32 sums, the optional key, recognition by
// LoadFile and the refusal of damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "jx/reflect/compress_buffer.h"
#include "compress_test_support.h"
#include "jx/reflect/file_compressed.h"
#include "jx/foundation/path.h"
#include "jx/reflect/property_file.h"
#include "test_types.h"
#include "jx/foundation/thread_pool.h"
#include "jx/foundation/work_threads.h"

using namespace jx;

using namespace jxcompress_test;

namespace {

// Offsets in a compressed file: root 32, object 32, then the value records
// (header 32 + value) of the five members.
constexpr uint64 kSizeUncompressedAt = 64 + 32;
constexpr uint64 kSizeCompressedAt = 104 + 32;
constexpr uint64 kChecksumUncompressedAt = 144 + 32;
[[maybe_unused]] constexpr uint64 kChecksumCompressedAt = 184 + 32;
constexpr uint64 kPackedAt = 224 + 32;

class compressed_file : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A parameterised test's name holds a '/' ("name/0"): one folder each.
        std::string name = info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        folder = std::filesystem::temp_directory_path() /
                 ("jx_compressed_" + std::to_string(std::random_device{}()) + "_" + name);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    jxpath path(const char* name) const
    {
        const std::string full = (folder / name).string();
        return jxpath(jxstring_view(full.data(), full.size()));
    }

    jxlist<uint8> read_file(const char* name) const
    {
        std::ifstream in(folder / name, std::ios::binary);
        const std::string s((std::istreambuf_iterator<char>(in)), {});
        jxlist<uint8> out;
        out.AppendRange(reinterpret_cast<const uint8*>(s.data()), s.size());
        return out;
    }

    void write_file(const char* name, const jxlist<uint8>& bytes) const
    {
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.items),
                                                              std::streamsize(bytes.count));
    }

    std::filesystem::path folder;
};

// An object with some of every kind of member, and enough text to compress.
void fill(test_all& a)
{
    a.count = 77;
    a.scale = 0.5;
    a.flag = true;
    a.title = string8("compressed");
    a.direction = {1, 2, 3};
    for (uint32 i = 0; i < 400; ++i)
        a.indices.Append(i % 50);
    a.names.Append(string8u("runway"));
    a.names.Append(string8u("taxiway"));
    a.inner.id = 9;
    a.inner.label = string8u("inner");
    for (int i = 0; i < 20; ++i) {
        test_inner* item = a.items.AppendDefault();
        item->id = i;
        item->label = string8u("item");
    }
}

void expect_filled(const test_all& b)
{
    EXPECT_EQ(b.count, 77u);
    EXPECT_EQ(b.scale, 0.5);
    EXPECT_TRUE(b.flag);
    EXPECT_EQ(b.title, string8("compressed"));
    EXPECT_EQ(b.direction.z, 3.0f);
    ASSERT_EQ(b.indices.count, 400u);
    EXPECT_EQ(b.indices.items[399], 399u % 50);
    ASSERT_EQ(b.names.count, 2u);
    EXPECT_EQ(b.names.items[1], string8u("taxiway"));
    EXPECT_EQ(b.inner.label, string8u("inner"));
    ASSERT_EQ(b.items.count, 20u);
    EXPECT_EQ(b.items.items[19].id, 19);
}

// The object record of a filled test_all: the payload of its compressed file.
jxlist<uint8> payload_of_filled()
{
    test_all a;
    fill(a);
    jxlist<uint8> payload;
    jx2file::WriteObjectRecord(payload, {test_all::GetType(), &a});
    return payload;
}

// The record of a compressed file, read as a plain binary property file.
jxfile_compressed read_record(const jxlist<uint8>& file)
{
    jxfile_compressed record;
    jx2file context;
    context.contents = file;
    EXPECT_TRUE(context.LoadBinary({jxfile_compressed::GetType(), &record}));
    return record;
}

// Loads bytes as LoadFile does after reading them; returns the log.
std::string load_logged(const jxlist<uint8>& file, jxobject_ref target, bool& ok, const string8u& key = {})
{
    return logged([&] {
        jx2file context;
        context.file_name = jxpath("damaged.ttx");
        context.contents = file;
        ok = context.Load(target, key);
    });
}

// Lists large enough to be written from the object's own storage: the files
// are the bytes the whole-record writers give, packed or not.
TEST_F(compressed_file, large_lists_are_written_from_the_object_as_the_whole_record_gives_them)
{
    test_all a;
    fill(a);
    for (uint32 i = 0; i < 20000; ++i)
        a.indices.Append(i * 2654435761u);
    for (uint32 i = 0; i < 6000; ++i)
        a.points.Append(vector3_float32{float32(i), 1.0f, -float32(i)});
    for (uint32 i = 0; i < 20000; ++i)
        a.values.Append(float32(i % 7));
    const jxobject_ref object{test_all::GetType(), &a};

    jxlist<uint8> root, payload;
    jx2file::WriteRootRecord(root, object);
    jx2file::WriteObjectRecord(payload, object);
    jxrecord_pieces pieces;
    jx2file::WriteObjectPieces(pieces, object);
    EXPECT_EQ(pieces.blocks.size(), 3u);
    EXPECT_EQ(pieces.Size(), payload.count);
    jxlist<uint8> flat;
    pieces.Flatten(flat);
    EXPECT_EQ(to_bytes(flat), to_bytes(payload));

    jx2file saver;
    ASSERT_TRUE(saver.SaveFile(path("plain.ttx"), object, 0));
    EXPECT_EQ(to_bytes(read_file("plain.ttx")), to_bytes(root));

    // Packed as they are made: the file SaveCompressed writes for the payload.
    for (const uint32 level : {0u, 3u}) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(saver.SaveFile(path("packed.ttx"), object, 1, level));
        ASSERT_TRUE(saver.SaveCompressed(path("whole.ttx"), payload, 1, level, string8u()));
        EXPECT_EQ(to_bytes(read_file("packed.ttx")), to_bytes(read_file("whole.ttx")));
    }
    test_all b;
    jx2file loader;
    ASSERT_TRUE(loader.LoadFile(path("packed.ttx"), {test_all::GetType(), &b}));
    ASSERT_EQ(b.values.count, a.values.count);
    EXPECT_EQ(b.values.items[19999], a.values.items[19999]);
    ASSERT_EQ(b.points.count, 6000u);
    EXPECT_EQ(b.points.items[5999].z, -5999.0f);
}

// Files whose packed lists are 8 MiB or more (their sums are taken on the
// work threads while the packer's helpers hold cores), saved from the main
// thread, from a folder job's pool worker, from a loop's body and from two
// threads at once: each save ends, and each file loads back whole.
struct large_save { uint32 mib; const char* from; };

void PrintTo(const large_save& c, std::ostream* os)
{
    *os << c.mib << " MiB from " << c.from;
}

class large_compressed_file : public compressed_file, public ::testing::WithParamInterface<large_save> {};

TEST_P(large_compressed_file, is_saved_from_any_thread_and_loads_back)
{
    const large_save c = GetParam();
    test_all a;
    const uint64 floats = uint64(c.mib) << 18;
    a.values.Assign(floats, 0.0f);
    for (uint64 i = 0; i < floats; ++i)
        a.values.items[i] = float32(i % 1000);  // repeats: packs quickly
    const jxobject_ref object{test_all::GetType(), &a};
    const auto save = [&](const char* name) {
        jx2file saver;
        return saver.SaveFile(path(name), object, 1, 0);
    };
    bool saved = false, saved2 = false;
    const std::string from = c.from;
    if (from == "main") {
        saved = save("big.ttx");
    } else if (from == "pool") {
        jxsysthread_pool* pool = nullptr;
        jxsysthread_pool::Create(pool, 0, 0, 1, 0);
        {
            jxsysthread_job_ptr job;
            jxsysthread_job::Create(job);
            jxsysthread_pool::Submit(pool, 2, job, [&](void**) {
                saved = save("big.ttx");
                return 0;
            });
            jxsysthread_job::Destroy(job);
        }
        jxsysthread_pool::Destroy(pool);
    } else if (from == "loop") {
        jxsysthread_workers::ForEach(1, 0, [&](uint64) { saved = save("big.ttx"); });
    } else {
        std::thread other([&] { saved2 = save("big2.ttx"); });
        saved = save("big.ttx");
        other.join();
        EXPECT_TRUE(saved2);
    }
    ASSERT_TRUE(saved);
    test_all b;
    jx2file loader;
    ASSERT_TRUE(loader.LoadFile(path("big.ttx"), {test_all::GetType(), &b}));
    ASSERT_EQ(b.values.count, floats);
    EXPECT_EQ(std::memcmp(b.values.items, a.values.items, floats * sizeof(float32)), 0);
}

INSTANTIATE_TEST_SUITE_P(sizes_and_threads, large_compressed_file,
                         ::testing::Values(large_save{8, "main"}, large_save{8, "pool"}, large_save{8, "loop"},
                                           large_save{8, "two threads"}, large_save{24, "pool"},
                                           large_save{64, "main"}),
                         [](const ::testing::TestParamInfo<large_save>& info) {
                             std::string name = std::to_string(info.param.mib) + "_mib_from_" + info.param.from;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST_F(compressed_file, saved_with_lzham_recognised_and_loaded)
{
    test_all a;
    fill(a);
    jx2file saver;
    ASSERT_TRUE(saver.SaveFile(path("all.ttx"), {test_all::GetType(), &a}, 1, 3));

    const jxlist<uint8> file = read_file("all.ttx");
    ASSERT_GT(file.count, kPackedAt);
    EXPECT_EQ(bytes(file.items, file.items + 8), (bytes{0xb5, 0xfe, 0x24, 0xc7, 0xb7, 0x3c, 0xeb, 0xb7}));
    EXPECT_EQ(get<uint64>(file, 16), file.count);  // root size

    // Sizes and sums describe the payload and the packed bytes.
    const jxlist<uint8> payload = payload_of_filled();
    const jxfile_compressed record = read_record(file);
    EXPECT_EQ(record.SizeUncompressed, payload.count);
    EXPECT_EQ(record.SizeCompressed, record.Compressed.count);
    EXPECT_EQ(record.ChecksumUncompressed, jxcrc32(payload.items, payload.count));
    EXPECT_EQ(record.ChecksumCompressed, jxcrc32(record.Compressed.items, record.Compressed.count));
    EXPECT_EQ(get<uint32>(record.Compressed, 4), kLzhamHeaderMagic);
    EXPECT_EQ(get<uint32>(record.Compressed, 48), 21u);
    EXPECT_LT(record.SizeCompressed, payload.count);
    jxlist<uint8> unpacked;
    ASSERT_TRUE(jxuncompress_buffer(record.Compressed, unpacked, 0, 0));
    EXPECT_EQ(to_bytes(unpacked), to_bytes(payload));

    // LoadFile recognises the form without being told.
    test_all b;
    bool ok = false;
    const std::string log = logged([&] {
        jx2file loader;
        ok = loader.LoadFile(path("all.ttx"), {test_all::GetType(), &b});
    });
    EXPECT_EQ(log, "");
    ASSERT_TRUE(ok);
    expect_filled(b);
}

TEST_F(compressed_file, methods_and_levels)
{
    struct Case {
        uint32 method, level;
        bool lzham;     // else zlib
        uint8 flevel;   // the stream header's level bits
    };
    const Case kCases[] = {
        // method level  lzham  flevel
        {  1,     3,     true,  3 },  // LZHAM uber
        {  5,     7,     true,  3 },  // any method but 2 is LZHAM; level 7 is stored as 3
        {  1,     0,     true,  1 },  // LZHAM faster
        {  2,     0,     false, 1 },  // zlib level 3
        {  2,     2,     false, 3 },  // zlib level 7
        {  2,     9,     false, 3 },  // zlib level 9
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "method " << c.method << " level " << c.level);
        test_all a;
        fill(a);
        jx2file saver;
        ASSERT_TRUE(saver.SaveFile(path("m.ttx"), {test_all::GetType(), &a}, c.method, c.level));
        const jxfile_compressed record = read_record(read_file("m.ttx"));
        const jxlist<uint8>& packed = record.Compressed;
        ASSERT_GT(packed.count, 66u);
        if (c.lzham) {
            EXPECT_EQ(get<uint32>(packed, 4), kLzhamHeaderMagic);
            EXPECT_EQ(packed.items[65] >> 6, c.flevel);
        } else {
            EXPECT_EQ(packed.items[0], 0x78);
            EXPECT_EQ(packed.items[1] >> 6, c.flevel);
        }
        test_all b;
        jx2file loader;
        ASSERT_TRUE(loader.LoadFile(path("m.ttx"), {test_all::GetType(), &b}));
        expect_filled(b);
    }
}

TEST_F(compressed_file, checksums_are_checked_only_with_a_key)
{
    test_all a;
    fill(a);
    jx2file saver;
    ASSERT_TRUE(saver.SaveFile(path("plain.ttx"), {test_all::GetType(), &a}, 1, 3));
    const jxlist<uint8> plain = read_file("plain.ttx");

    // A wrong sum of the payload is never compared.
    jxlist<uint8> wrong_sum = plain;
    put<uint32>(wrong_sum, kChecksumUncompressedAt, 0xdeadbeef);
    test_all b;
    bool ok = false;
    EXPECT_EQ(load_logged(wrong_sum, {test_all::GetType(), &b}, ok), "");
    EXPECT_TRUE(ok);
    expect_filled(b);

    // Packed bytes damaged where LZHAM does not look (a reserved header
    // field) are accepted without a key.
    jxlist<uint8> damaged = plain;
    damaged.items[kPackedAt + 24] ^= 0xff;
    test_all c;
    EXPECT_EQ(load_logged(damaged, {test_all::GetType(), &c}, ok), "");
    EXPECT_TRUE(ok);
    expect_filled(c);
}

TEST_F(compressed_file, keyed_files)
{
    const string8u key("not a real key");
    test_all a;
    fill(a);
    jx2file saver;
    ASSERT_TRUE(saver.SaveFile(path("keyed.ttx"), {test_all::GetType(), &a}, 1, 3, key));
    const jxlist<uint8> keyed = read_file("keyed.ttx");

    // The list is padded to a multiple of 8; SizeCompressed keeps the true length.
    const jxfile_compressed record = read_record(keyed);
    EXPECT_EQ(record.Compressed.count % 8, 0u);
    EXPECT_GE(record.Compressed.count, record.SizeCompressed);
    EXPECT_LT(record.Compressed.count, record.SizeCompressed + 8);

    // The same key restores the exact packed bytes.
    test_all b;
    bool ok = false;
    EXPECT_EQ(load_logged(keyed, {test_all::GetType(), &b}, ok, key), "");
    ASSERT_TRUE(ok);
    expect_filled(b);

    // A damaged packed byte, or another key: the checksum message.
    struct Case { const char* what; uint64 flip_at; const char* key; };
    const Case kCases[] = {
        { "damaged byte", kPackedAt + 100, "not a real key" },
        { "other key",    0,               "another key"    },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        jxlist<uint8> file = keyed;
        if (c.flip_at != 0)
            file.items[c.flip_at] ^= 0x10;
        test_all d;
        const std::string log = load_logged(file, {test_all::GetType(), &d}, ok, string8u(c.key));
        EXPECT_FALSE(ok);
        const std::string expected = "ERROR:  error loading file 'damaged.ttx':  size(" +
                                     std::to_string(record.SizeCompressed) + "," +
                                     std::to_string(record.SizeCompressed) + ") -> checksums don't match\n";
        EXPECT_TRUE(contains(log, expected)) << log;
        EXPECT_EQ(d.count, 0u);  // the target is untouched
    }

    // Fewer packed bytes than SizeCompressed claims: false, no message.
    jxlist<uint8> short_list = keyed;
    put<uint64>(short_list, kSizeCompressedAt, record.Compressed.count + 1);
    test_all e;
    EXPECT_EQ(load_logged(short_list, {test_all::GetType(), &e}, ok, key), "");
    EXPECT_FALSE(ok);

    // Without the key the enciphered bytes do not unpack.
    test_all f;
    const std::string log = load_logged(keyed, {test_all::GetType(), &f}, ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(contains(log, "ERROR:  tinfl_decompress() failed with status ")) << log;
}

TEST_F(compressed_file, zlib_payload_and_size_hint)
{
    const jxlist<uint8> payload = payload_of_filled();
    jx2file saver;
    ASSERT_TRUE(saver.SaveCompressed(path("z.ttx"), payload, 2, 3, string8u()));
    jxlist<uint8> file = read_file("z.ttx");
    test_all b;
    bool ok = false;
    EXPECT_EQ(load_logged(file, {test_all::GetType(), &b}, ok), "");
    ASSERT_TRUE(ok);
    expect_filled(b);

    // A SizeUncompressed below the payload: the unpacking fails, nothing is
    // written beyond the hint.
    put<uint64>(file, kSizeUncompressedAt, payload.count / 2);
    test_all c;
    const std::string log = load_logged(file, {test_all::GetType(), &c}, ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(contains(log, "ERROR:  tinfl_decompress() failed with status 2!\n")) << log;
}

TEST_F(compressed_file, wrong_root_size_fails_in_the_unpacking_step)
{
    test_all a;
    fill(a);
    jx2file saver;
    ASSERT_TRUE(saver.SaveFile(path("r.ttx"), {test_all::GetType(), &a}, 1, 3));
    jxlist<uint8> file = read_file("r.ttx");
    put<uint64>(file, 16, file.count + 8);
    test_all b;
    bool ok = true;
    const std::string log = load_logged(file, {test_all::GetType(), &b}, ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(contains(log, "ERROR:  tinfl_decompress() failed with status -4!\n")) << log;
    EXPECT_EQ(b.count, 0u);
}

TEST_F(compressed_file, text_payloads_are_read_as_text)
{
    const char kText[] = "<[file][][]\n    <[test_inner][][]\n        <[int32][id][42]>\n"
                         "        <[string8u][label][from text]>\n    >\n>\n";
    for (bool bom : {false, true}) {
        SCOPED_TRACE(bom);
        jxlist<uint8> payload;
        if (bom)
            payload.AppendRange(reinterpret_cast<const uint8*>("\xEF\xBB\xBF"), 3);
        payload.AppendRange(reinterpret_cast<const uint8*>(kText), sizeof kText - 1);
        jx2file saver;
        ASSERT_TRUE(saver.SaveCompressed(path("t.ttx"), payload, 1, 3, string8u()));
        test_inner t;
        jx2file loader;
        ASSERT_TRUE(loader.LoadFile(path("t.ttx"), {test_inner::GetType(), &t}));
        EXPECT_EQ(t.id, 42);
        EXPECT_EQ(t.label, string8u("from text"));
    }
}

// Payloads that unpack but are no object record: short ones are not compared
// beyond their end, damaged ones are refused by the record reader.
TEST_F(compressed_file, damaged_payloads_are_refused)
{
    jxlist<uint8> damaged = payload_of_filled();
    put<uint64>(damaged, 16, damaged.count + 64);  // object record reaching past the payload

    const jxlist<uint8> kPayloads[] = {
        to_list(bytes{'<', '[', 'f', 'i'}),
        to_list(bytes{0xEF, 0xBB, 0xBF, '<', '[', 'f', 'i', 'l', 'e', '['}),
        to_list(bytes(20, 0x11)),
        damaged,
    };
    for (const jxlist<uint8>& payload : kPayloads) {
        SCOPED_TRACE(payload.count);
        jx2file saver;
        ASSERT_TRUE(saver.SaveCompressed(path("d.ttx"), payload, 1, 3, string8u()));
        test_all b;
        bool ok = true;
        const std::string log = load_logged(read_file("d.ttx"), {test_all::GetType(), &b}, ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(contains(log, "ERROR:  (jx2file: file 'damaged.ttx' is damaged: ")) << log;
    }
}

// Every cut-short file and every file with a byte too many is refused (each
// prefix in its own allocation, so the sanitizer sees reads past it).
TEST_F(compressed_file, cut_short_and_lengthened_files_are_refused)
{
    test_inner t;
    t.id = 5;
    t.label = string8u("short file");
    jx2file saver;
    ASSERT_TRUE(saver.SaveFile(path("s.ttx"), {test_inner::GetType(), &t}, 1, 3));
    const jxlist<uint8> file = read_file("s.ttx");
    for (uint64 n = 0; n < file.count; ++n) {
        SCOPED_TRACE(n);
        jxlist<uint8> prefix;
        prefix.Reserve(n);
        prefix.AppendRange(file.items, n);
        test_inner back;
        bool ok = true;
        load_logged(prefix, {test_inner::GetType(), &back}, ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(back.id, 0);
    }
    jxlist<uint8> longer = file;
    longer.Append(0);
    test_inner back;
    bool ok = true;
    load_logged(longer, {test_inner::GetType(), &back}, ok);
    EXPECT_FALSE(ok);
}

TEST_F(compressed_file, packing_failure_writes_nothing)
{
    // Noise does not shrink, so zlib cannot pack it into its own length.
    const jxlist<uint8> payload = to_list(noise_input(3000));
    jx2file saver;
    bool ok = true;
    const jxpath file = path("n.ttx");
    const std::string log = logged([&] { ok = saver.SaveCompressed(file, payload, 2, 0, string8u()); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(contains(log, "ERROR:  compressor failed with status 0!\n")) << log;
    const std::string full = (folder / "n.ttx").string();
    EXPECT_TRUE(contains(log, "ERROR:  failed to compress data for '" + full + "'.  size = 3000\n")) << log;
    EXPECT_FALSE(std::filesystem::exists(folder / "n.ttx"));

    // The same bytes pack with LZHAM (stored blocks).
    ASSERT_TRUE(saver.SaveCompressed(file, payload, 1, 0, string8u()));
}

}  // namespace
