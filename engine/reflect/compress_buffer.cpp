#include "jx/reflect/compress_buffer.h"
#include "jx/reflect/compress_buffer_internal.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include <zlib.h>

#include "jx/reflect/decompressor_pool.h"
#include "jx/foundation/log.h"
#include "jx/lzham/lzham.h"
#include "jx/foundation/memory.h"
#include "jx/foundation/work_threads.h"

namespace jx {

namespace {

constexpr jxstring_view kTag("jxcompress");

// Output chunk of one LZHAM compression call.
constexpr uint64 kLzhamChunk = 64 * 1024;
// Input that gives the LZHAM compressor work for one more helper thread (the
// stream's blocks are 256 KiB at the engine's 2 MiB dictionary).
constexpr uint64 kLzhamBytesPerHelper = 256 * 1024;
// Smallest room the inflater grows its output to.
constexpr uint64 kInflateGrowth = 32 * 1024;
// Output room an LZHAM header's claim gets before the stream has shown that
// it holds more: reserved, not touched, so it costs address space only.
constexpr uint64 kLzhamFirstRoom = uint64(1) << 30;
// Longest match of an LZHAM stream: the largest "huge" length.
constexpr uint64 kLzhamLongestMatch = 5634 + 65535;
// Largest slice handed to one zlib call (its counts are 32-bit).
constexpr uint64 kZlibSlice = uint64(1) << 30;
// Bytes of a CRC-32 piece summed by one task.
constexpr uint64 kCrcPiece = uint64(4) << 20;

static_assert(sizeof(lzham_compress_params) == 48, "LZHAM v1.0 compression parameters");
static_assert(sizeof(lzham_decompress_params) == 40, "LZHAM v1.0 decompression parameters");

// Status numbers of the miniz library, which the messages show.
enum class tdefl_status : int32 {
    bad_param = -2,
    okay = 0,  // not done: the output did not fit
    done = 1,
};
enum class tinfl_status : int32 {
    cannot_make_progress = -4,
    bad_param = -3,
    adler32_mismatch = -2,
    failed = -1,
    done = 0,
    has_more_output = 2,
    no_memory = -100,  // ours, not miniz's: the heap refused the output's room (logged)
};

// LZHAM compression level for an engine level 0..3.
lzham_compress_level lzham_level(uint32 level)
{
    //  engine level -> LZHAM level
    static constexpr lzham_compress_level kLevels[] = {
        LZHAM_COMP_LEVEL_FASTER,   // 0
        LZHAM_COMP_LEVEL_DEFAULT,  // 1
        LZHAM_COMP_LEVEL_BETTER,   // 2
        LZHAM_COMP_LEVEL_UBER,     // 3
    };
    return level < std::size(kLevels) ? kLevels[level] : LZHAM_COMP_LEVEL_FASTEST;
}

// Deflate level for an engine level; zlib's levels 1 to 3 parse greedily,
// 4 to 9 lazily, as miniz's flags for the same levels do.
int deflate_level(uint32 level)
{
    static constexpr int kLevels[] = {3, 5, 7};
    return level < std::size(kLevels) ? kLevels[level] : 9;
}

// zlib allocates the deflate state with the global operator new and the
// inflate state from the memory layer.
voidpf deflate_alloc(voidpf, uInt items, uInt size)
{
    return ::operator new(uint64(items) * size, std::nothrow);
}
void deflate_free(voidpf, voidpf p) { ::operator delete(p); }
voidpf inflate_alloc(voidpf, uInt items, uInt size) { return jxsysmemory::Allocate(uint64(items) * size); }
void inflate_free(voidpf, voidpf p) { jxsysmemory::Free(p); }

// The line of a buffer the heap refused: what bytes of it ("packed" or
// "unpacked") and how many.
void log_no_memory(uint64 bytes, const char* what)
{
    jxlog_error(kTag, "(not enough memory: %u bytes for the %s data)\n", bytes, what);
}

// Appends count bytes, growing the capacity to exactly the new count first;
// false, with out as it was, when the heap refuses the room.
bool try_append_exact(jxlist<uint8>& out, const uint8* bytes, uint64 count)
{
    if (count == 0)
        return true;
    if (!out.TryReserve(out.count + count))
        return false;
    out.AppendRange(bytes, count);
    return true;
}

// Most bytes a deflate stream of `available` bytes can inflate to.
uint64 inflate_reach(uint64 available)
{
    const uint64 stream = available + kDeflateExpansionSlack;
    return stream > ~uint64(0) / kDeflateMaxExpansion ? ~uint64(0) : stream * kDeflateMaxExpansion;
}

// The header at the offset, when one may be there (more than 64 bytes).
bool read_lzham_header(const jxlist<uint8>& in, uint64 offset, jxlzham_header& h)
{
    if (offset >= in.count || in.count - offset <= kLzhamHeaderSize)
        return false;
    std::memcpy(&h, in.items + offset, kLzhamHeaderSize);  // little-endian machine
    return h.header_size == kLzhamHeaderSize && h.magic == kLzhamHeaderMagic && h.size_uncompressed != 0 &&
           h.size_total != 0 && h.magic2 == kLzhamHeaderMagic2;
}

// One decoding of the whole stream straight into room bytes of out. The
// room is reserved, never written ahead: only the pages the decoder fills
// are touched, so a stream yields memory and time by what it really holds.
// False, with a message, when the decompressor refuses the header's settings.
bool decode_lzham(const jxlist<uint8>& in, uint64 stream_at, const jxlzham_header& h, uint64 room,
                  jxlist<uint8>& out, size_t& consumed, lzham_decompress_status_t& status)
{
    jxdecompressor_claim claim(jxdecompressor_pool::Get());
    lzham_decompress_params params{};
    params.m_struct_size = sizeof(lzham_decompress_params);
    params.m_dict_size_log2 = h.dictionary_log2;
    params.m_table_update_rate = h.table_update_rate;
    params.m_decompress_flags = LZHAM_DECOMP_FLAG_OUTPUT_UNBUFFERED | LZHAM_DECOMP_FLAG_READ_ZLIB_STREAM;
    lzham_decompress_state_ptr state = lzham_lib_decompress_reinit(claim.State(), &params);
    if (state == nullptr) {
        jxlog_error(kTag, "(lzham_lib_decompress_init failed)\n");
        return false;
    }
    out.Free();  // a fresh block: nothing of an earlier content is copied
    if (!out.TryReserve(room)) {
        log_no_memory(room, "unpacked");
        return false;
    }
    consumed = in.count - stream_at;
    size_t produced = room;
    status = lzham_lib_decompress(state, in.items + stream_at, &consumed, out.items, &produced, 1);
    out.count = produced;  // plain bytes, written by the decoder
    return true;
}

// Whether a decoding that ended with status after writing `produced` of
// `room` bytes stopped because the room was full: the decoder says so for a
// raw block, and reports a match that would cross the end as a bad code.
bool outgrew_room(lzham_decompress_status_t status, uint64 produced, uint64 room)
{
    if (status == LZHAM_DECOMP_STATUS_FAILED_DEST_BUF_TOO_SMALL)
        return true;
    return status == LZHAM_DECOMP_STATUS_FAILED_BAD_CODE && room - produced < kLzhamLongestMatch;
}

bool uncompress_lzham(const jxlist<uint8>& in, jxlist<uint8>& out, const jxlzham_header& h, uint64 offset,
                      uint64 first_room = kLzhamFirstRoom)
{
    if (h.dictionary_log2 > kLzhamMaxDictionaryLog2)
        return false;
    const uint64 stream_at = offset + kLzhamHeaderSize;
    const uint64 stream_length = in.count - stream_at;
    // A damaged header must not make us allocate what the stream cannot hold.
    if (h.size_uncompressed / kLzhamMaxExpansion > stream_length) {
        jxlog_error(kTag, "(lzham buffer claims %u bytes, more than its %u compressed bytes can hold)\n",
                    h.size_uncompressed, stream_length);
        return false;
    }

    // The claim is reserved up to the first room; beyond that the room
    // doubles, and the stream is decoded again, only when the stream really
    // fills it.
    uint64 room = std::min<uint64>(h.size_uncompressed, std::max<uint64>(first_room, 1));
    for (;;) {
        size_t consumed = 0;
        lzham_decompress_status_t status = LZHAM_DECOMP_STATUS_NOT_FINISHED;
        if (!decode_lzham(in, stream_at, h, room, out, consumed, status))
            return false;
        // A stream that ends before the header's size is as broken as one
        // that fails: its tail would be zeros that were never stored.
        if (status == LZHAM_DECOMP_STATUS_SUCCESS && out.count == h.size_uncompressed)
            return true;
        if (room < h.size_uncompressed && outgrew_room(status, out.count, room)) {
            room = room > h.size_uncompressed / 2 ? h.size_uncompressed : room * 2;
            continue;
        }
        jxlog_error(kTag, "(lzham_lib_decompress failed with status %d (%d %d    %d %d))\n", int32(status),
                    uint64(consumed), out.count, in.count - offset, h.size_uncompressed);
        return false;
    }
}

// Maps an inflate result onto the number tinfl would have reported.
tinfl_status inflate_failure(int result, const z_stream& z)
{
    switch (result) {
    case Z_BUF_ERROR:
        return tinfl_status::cannot_make_progress;  // the input ends inside the stream
    case Z_DATA_ERROR:
        if (z.msg != nullptr && std::strcmp(z.msg, "incorrect data check") == 0)
            return tinfl_status::adler32_mismatch;
        return tinfl_status::failed;
    case Z_STREAM_ERROR:
        return tinfl_status::bad_param;
    default:  // Z_NEED_DICT (tinfl refuses preset dictionaries), Z_MEM_ERROR
        return tinfl_status::failed;
    }
}

// Inflates the zlib stream of `available` bytes at `stream` straight into
// out: room for `room` bytes first, then geometric growth (never beyond
// limit), so no byte is copied twice. has_more_output as soon as the stream
// holds a byte past limit; out then holds limit bytes.
tinfl_status inflate_into(const uint8* stream, uint64 available, jxlist<uint8>& out, uint64 room, uint64 limit)
{
    out.Clear();
    if (!out.TryReserve(std::min(room, limit))) {
        log_no_memory(std::min(room, limit), "unpacked");
        return tinfl_status::no_memory;
    }
    z_stream z{};
    z.zalloc = &inflate_alloc;
    z.zfree = &inflate_free;
    if (inflateInit(&z) != Z_OK)
        return tinfl_status::failed;
    tinfl_status status = tinfl_status::done;
    uint64 read = 0;
    for (;;) {
        if (z.avail_in == 0 && read < available) {
            const uint64 slice = std::min(available - read, kZlibSlice);
            z.next_in = const_cast<uint8*>(stream + read);
            z.avail_in = uInt(slice);
            read += slice;
        }
        if (out.count == out.capacity && out.capacity < limit) {
            const uint64 grown = std::min(std::max(out.capacity * 2, kInflateGrowth), limit);
            if (!out.TryReserve(grown)) {
                log_no_memory(grown, "unpacked");
                status = tinfl_status::no_memory;
                break;
            }
        }
        // At the limit the stream may still end: one probe byte tells.
        uint8 probe = 0;
        const bool full = out.count == out.capacity;
        const uint64 space = full ? 1 : std::min(out.capacity - out.count, kZlibSlice);
        z.next_out = full ? &probe : out.items + out.count;
        z.avail_out = uInt(space);
        const int result = inflate(&z, Z_NO_FLUSH);
        const uint64 made = space - z.avail_out;
        if (full && made != 0) {
            status = tinfl_status::has_more_output;
            break;
        }
        if (!full)
            out.count += made;  // plain bytes, written in place
        if (result == Z_STREAM_END)
            break;
        if (result == Z_BUF_ERROR && z.avail_in == 0 && read < available)
            continue;  // the next slice of input
        if (result != Z_OK) {
            status = inflate_failure(result, z);
            break;
        }
    }
    inflateEnd(&z);
    return status;
}

}  // namespace

bool jxcompress_buffer(const jxlist<uint8>& in, jxlist<uint8>& out, uint32 method, uint32 level,
                       uint32 dictionary_log2)
{
    switch (method) {
    case kCompressMethodZlib:
        return jxcompress_deflate(in, out, level);
    case kCompressMethodLzham:
        return jxcompress_lzham(in, out, level, dictionary_log2);
    default:
        return false;
    }
}

bool jxcompress_lzham(const jxlist<uint8>& in, jxlist<uint8>& out, uint32 level, uint32 dictionary_log2)
{
    out.Clear();
    uint64 refused = 0;
    jxlzham_packer packer(in.count, level, dictionary_log2, [&out, &refused](const uint8* data, uint64 count) {
        if (!try_append_exact(out, data, count)) {
            refused = out.count + count;
            return false;
        }
        return true;
    });
    jxlzham_header h;
    packer.Put(in.items, in.count);
    if (!packer.Finish(h)) {
        if (refused != 0)
            log_no_memory(refused, "packed");
        return false;
    }
    std::memcpy(out.items, &h, kLzhamHeaderSize);
    return true;
}

struct jxlzham_packer::state {
    jxfunction<bool(const uint8*, uint64)> out;
    uint64 total = 0;
    uint64 feed = 0;
    uint32 dictionary_log2 = 0;
    jxsysthread_core_claim helpers;
    lzham_compress_state_ptr lzham = nullptr;
    lzham_compress_status_t status = LZHAM_COMP_STATUS_NOT_FINISHED;
    uint64 taken = 0;     // input handed to LZHAM and consumed
    uint64 put = 0;       // input given to Put
    uint64 packed = 0;    // bytes handed out, the header's 64 included
    bool out_failed = false;
    jxlist<uint8> chunk;  // one call's output
    jxlist<uint8> staged; // input not yet handed to LZHAM

    state(uint64 total_, uint32 dictionary_log2_, uint64 feed_, jxfunction<bool(const uint8*, uint64)>&& out_)
        : out(std::move(out_)),
          total(total_),
          feed(std::max(feed_, jxlzham_packer::kLzhamMostTaken)),
          dictionary_log2(dictionary_log2_),
          // Helper threads: one per block of input beyond the first, as many
          // as the core budget has free, so that they count against it like
          // any other work. LZHAM starts no more than this number (it counts
          // no CPUs of its own), and the stream's bytes do not depend on it.
          helpers(uint32(std::min<uint64>(total_ / kLzhamBytesPerHelper, LZHAM_MAX_HELPER_THREADS)))
    {
    }

    // Neither LZHAM nor the output has ended or failed.
    bool Going() const { return status < LZHAM_COMP_STATUS_FIRST_SUCCESS_OR_FAILURE_CODE && !out_failed; }

    bool Hand(const uint8* data, uint64 count)
    {
        if (count == 0 || out_failed)
            return !out_failed;
        out_failed = !out(data, count);
        packed += count;
        return !out_failed;
    }

    // Hands LZHAM the input until it has taken all of it (flush finish) or
    // until less than `feed` bytes remain; returns the bytes taken.
    uint64 Compress(const uint8* data, uint64 count, lzham_flush_t flush)
    {
        uint64 used = 0;
        while (Going() && (flush == LZHAM_FINISH || count - used >= feed)) {
            size_t in_size = count - used;
            size_t out_size = chunk.capacity;
            const lzham_compress_status_t got =
                lzham_lib_compress2(lzham, data + used, &in_size, chunk.items, &out_size, flush);
            used += in_size;
            Hand(chunk.items, out_size);
            status = got;
        }
        taken += used;
        return used;
    }
};

jxlzham_packer::jxlzham_packer(uint64 total, uint32 level, uint32 dictionary_log2,
                               jxfunction<bool(const uint8*, uint64)> out, uint64 feed_bytes)
{
    jxdecompressor_pool::Get();  // the allocation hooks are installed with the pool
    state_ = new state(total, dictionary_log2, feed_bytes, std::move(out));
    lzham_compress_params params{};
    params.m_struct_size = sizeof(lzham_compress_params);
    params.m_dict_size_log2 = dictionary_log2;
    params.m_level = lzham_level(level);
    params.m_table_update_rate = kLzhamTableUpdateRate;
    params.m_max_helper_threads = int32(state_->helpers.Count());
    params.m_compress_flags = LZHAM_COMP_FLAG_DETERMINISTIC_PARSING |
                              LZHAM_COMP_FLAG_TRADEOFF_DECOMPRESSION_RATE_FOR_COMP_RATIO |
                              LZHAM_COMP_FLAG_WRITE_ZLIB_STREAM;
    state_->lzham = lzham_lib_compress_init(&params);
    state_->chunk.Reserve(kLzhamChunk);
    static const uint8 kNoHeader[kLzhamHeaderSize] = {};
    state_->Hand(kNoHeader, kLzhamHeaderSize);
}

jxlzham_packer::~jxlzham_packer()
{
    lzham_lib_compress_deinit(state_->lzham);
    delete state_;
}

bool jxlzham_packer::Put(const uint8* data, uint64 count)
{
    state& s = *state_;
    s.put += count;
    while (count > 0 && s.Going()) {
        // Straight from the caller while nothing waits, in runs of `feed`.
        if (s.staged.count == 0 && count >= s.feed) {
            const uint64 used = s.Compress(data, count, LZHAM_NO_FLUSH);
            data += used;
            count -= used;
            if (count >= s.feed)
                break;  // LZHAM or the output failed
        }
        // What is left of a piece waits with the next pieces until there is
        // a run of `feed` bytes again.
        const uint64 n = std::min(count, 2 * s.feed - s.staged.count);
        s.staged.AppendRange(data, n);
        data += n;
        count -= n;
        if (s.staged.count >= s.feed) {
            const uint64 used = s.Compress(s.staged.items, s.staged.count, LZHAM_NO_FLUSH);
            std::memmove(s.staged.items, s.staged.items + used, s.staged.count - used);
            s.staged.count -= used;  // plain bytes
        }
    }
    return s.Going();
}

bool jxlzham_packer::Finish(jxlzham_header& h)
{
    state& s = *state_;
    if (s.Going())
        s.Compress(s.staged.items, s.staged.count, LZHAM_FINISH);
    s.staged.Free();
    if (s.out_failed)
        return false;
    if (s.status != LZHAM_COMP_STATUS_SUCCESS) {
        jxlog_error(kTag, "compression failed with status %d\n", int32(s.status));
        return false;
    }
    if (s.taken != s.total || s.put != s.total) {
        jxlog_error(kTag, "compressor failed to consume entire input file!\n");
        return false;
    }
    h = jxlzham_header{};
    h.header_size = kLzhamHeaderSize;
    h.magic = kLzhamHeaderMagic;
    h.size_uncompressed = s.total;
    h.size_total = s.packed;
    h.magic2 = kLzhamHeaderMagic2;
    h.dictionary_log2 = s.dictionary_log2;
    h.table_update_rate = kLzhamTableUpdateRate;
    return true;
}

bool jxcompress_deflate(const jxlist<uint8>& in, jxlist<uint8>& out, uint32 level)
{
    const int zlevel = deflate_level(level);
    z_stream z{};
    z.zalloc = &deflate_alloc;
    z.zfree = &deflate_free;
    if (deflateInit(&z, zlevel) != Z_OK) {
        jxlog_error(kTag, "failed to init compressor (level=%d)\n", int32(zlevel));
        return false;
    }

    // The stream must fit into the input's length.
    jxlist<uint8> packed;
    if (!packed.TryReserve(in.count)) {
        deflateEnd(&z);
        log_no_memory(in.count, "packed");
        return false;
    }
    uint8 no_room = 0;  // zlib refuses a null output even when it has no room
    uint8* room = packed.items != nullptr ? packed.items : &no_room;
    uint64 read = 0;
    uint64 written = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        const uint64 in_slice = std::min(in.count - read, kZlibSlice);
        const uint64 out_slice = std::min(in.count - written, kZlibSlice);
        z.next_in = in.items + read;
        z.avail_in = uInt(in_slice);
        z.next_out = room + written;
        z.avail_out = uInt(out_slice);
        const bool last = read + in_slice == in.count;
        result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        read += in_slice - z.avail_in;
        written += out_slice - z.avail_out;
        if (result == Z_OK && last && written == in.count)
            break;  // the output is full and the stream not ended
        if (result == Z_BUF_ERROR)
            break;  // no progress possible: no room left
    }
    deflateEnd(&z);
    if (result != Z_STREAM_END) {
        const tdefl_status status = result == Z_STREAM_ERROR ? tdefl_status::bad_param : tdefl_status::okay;
        jxlog_error(kTag, "compressor failed with status %d!\n", int32(status));
        return false;
    }
    packed.count = written;  // plain bytes: cutting the count is enough
    out.Free();
    if (!out.TryReserve(written)) {
        log_no_memory(written, "packed");
        return false;
    }
    out.AppendRange(packed.items, written);
    return true;
}

bool jxuncompress_buffer(const jxlist<uint8>& in, jxlist<uint8>& out, uint32 size_hint, uint32 offset)
{
    jxlzham_header h;
    if (read_lzham_header(in, offset, h))
        return uncompress_lzham(in, out, h, offset);
    return jxuncompress_inflate(in, out, size_hint, offset);
}

bool jxuncompress_inflate(const jxlist<uint8>& in, jxlist<uint8>& out, uint32 size_hint, uint32 offset)
{
    const uint64 start = std::min<uint64>(offset, in.count);
    const uint64 available = in.count - start;

    // A hint the stream cannot reach is not trusted with an allocation.
    uint64 hint = size_hint;
    if (hint > inflate_reach(available))
        hint = 0;
    const uint64 limit = hint != 0 ? hint : ~uint64(0);
    const tinfl_status status = inflate_into(in.items + start, available, out, hint, limit);
    if (status == tinfl_status::no_memory)
        return false;
    if (status != tinfl_status::done) {
        jxlog_error(kTag, "tinfl_decompress() failed with status %d!\n", int32(status));
        return false;
    }
    if (out.count < hint) {
        const uint64 made = out.count;
        out.count = hint;  // plain bytes: the room is there, zero its tail
        std::memset(out.items + made, 0, hint - made);
    }
    return true;
}

jxunpack_result jxuncompress_bounded(const jxlist<uint8>& in, jxlist<uint8>& out, uint64 expected, uint64 limit)
{
    jxlzham_header h;
    if (read_lzham_header(in, 0, h)) {
        if (h.size_uncompressed > limit)
            return jxunpack_result::too_long;
        return uncompress_lzham(in, out, h, 0) ? jxunpack_result::ok : jxunpack_result::failed;
    }
    const uint64 room = std::min({expected, limit, inflate_reach(in.count)});
    const tinfl_status status = inflate_into(in.items, in.count, out, room, limit);
    if (status == tinfl_status::has_more_output)
        return jxunpack_result::too_long;
    if (status == tinfl_status::no_memory)
        return jxunpack_result::failed;
    if (status != tinfl_status::done) {
        jxlog_error(kTag, "tinfl_decompress() failed with status %d!\n", int32(status));
        return jxunpack_result::failed;
    }
    return jxunpack_result::ok;
}

bool jxuncompress_lzham_from_room(const jxlist<uint8>& in, jxlist<uint8>& out, uint64 first_room)
{
    jxlzham_header h;
    return read_lzham_header(in, 0, h) && uncompress_lzham(in, out, h, 0, first_room);
}

uint32 jxcrc32(const uint8* data, uint64 count)
{
    if (count < 2 * kCrcPiece)
        return uint32(crc32_z(crc32(0L, Z_NULL, 0), data, count));
    // Fixed pieces summed on the worker threads, their sums joined in order:
    // the same sum as one pass.
    const uint64 pieces = (count + kCrcPiece - 1) / kCrcPiece;
    std::vector<uLong> sums(pieces);
    jxsysthread_workers::ForEachPiece(count, kCrcPiece, [&](uint64 at, uint64 length) {
        sums[at / kCrcPiece] = crc32_z(crc32(0L, Z_NULL, 0), data + at, length);
    });
    uLong crc = sums[0];
    for (uint64 i = 1; i < pieces; ++i)
        crc = crc32_combine(crc, sums[i], z_off_t(std::min(kCrcPiece, count - i * kCrcPiece)));
    return uint32(crc);
}

uint32 jxcrc32_combine(uint32 first, uint32 second, uint64 second_length)
{
    return uint32(crc32_combine(first, second, z_off_t(second_length)));
}

}  // namespace jx
