// compress_buffer.h: the compression front end: byte lists packed as an LZHAM
// stream behind the engine's 64-byte header or as a zlib stream, unpacked
// from either form (the LZHAM form is recognised by its header), and the
// CRC-32 of the compressed files. Uses foundation (lists, log, worker
// threads), the LZHAM codec (libs/lzham) and zlib.
//
// LZHAM buffer header, 64 bytes, little-endian:
//   0  uint32  64 (header size)        32  uint64  0 (reserved)
//   4  uint32  0xa810bef4              40  uint64  0x17f34df32797945c
//   8  uint64  uncompressed size       48  uint32  dictionary size log2
//  16  uint64  whole buffer length     52  uint32  table update rate (20)
//  24  uint64  0 (reserved)            56  uint32  0, 60 uint32 0 (reserved)
// followed by the LZHAM stream in its zlib framing (method 14, Adler-32).
//
// Every message is an error on the tag "jxcompress". Status numbers in the
// zlib messages are those of the miniz library the engine was built with
// (tdefl: 0 output does not fit, -2 bad parameter; tinfl: -1 failed,
// -2 Adler-32 mismatch, -3 bad parameter, -4 cannot make progress), so logs
// read the same.
#pragma once

#include "jx/foundation/function.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"

namespace jx {

// Compression methods of jxcompress_buffer.
constexpr uint32 kCompressMethodZlib = 0;
constexpr uint32 kCompressMethodLzham = 1;

// Dictionary size log2 every caller of the engine passes (2 MiB).
constexpr uint32 kCompressDictionaryLog2 = 21;

// The LZHAM buffer header.
constexpr uint32 kLzhamHeaderSize = 64;
constexpr uint32 kLzhamHeaderMagic = 0xa810bef4u;
constexpr uint64 kLzhamHeaderMagic2 = 0x17f34df32797945cull;
constexpr uint32 kLzhamTableUpdateRate = 20;
constexpr uint32 kLzhamMaxDictionaryLog2 = 29;

// Most bytes one byte of an LZHAM stream can unpack to: a rep match of the
// longest "huge" length (71169 bytes) costs at least 20 bits. A header that
// claims more than this times its stream length is refused unread.
constexpr uint64 kLzhamMaxExpansion = 32768;

// Most bytes one byte of a deflate stream can inflate to (258 bytes from 2
// bits), plus room for the stream's own framing. A larger size hint is
// ignored (treated as 0), and no larger output is reserved up front.
constexpr uint64 kDeflateMaxExpansion = 1032;
constexpr uint64 kDeflateExpansionSlack = 64;

struct jxlzham_header {
    uint32 header_size = 0;
    uint32 magic = 0;
    uint64 size_uncompressed = 0;
    uint64 size_total = 0;
    uint64 reserved0 = 0;
    uint64 reserved1 = 0;
    uint64 magic2 = 0;
    uint32 dictionary_log2 = 0;
    uint32 table_update_rate = 0;
    uint32 reserved2 = 0;
    uint32 reserved3 = 0;
};
static_assert(sizeof(jxlzham_header) == kLzhamHeaderSize, "the header is 64 bytes, no padding");

// --- packing ----------------------------------------------------------------

// Packs in into out (previous content replaced). method 0: a zlib stream
// (jxcompress_deflate); method 1: an LZHAM buffer (jxcompress_lzham); any
// other method: false without a message. level 0..3; dictionary_log2 is used
// by LZHAM only (15..29).
bool jxcompress_buffer(const jxlist<uint8>& in, jxlist<uint8>& out, uint32 method, uint32 level,
                       uint32 dictionary_log2);

// The 64-byte header and an LZHAM stream of in. Levels 0..3 are LZHAM's
// faster, default, better and uber levels; any other is its fastest. LZHAM
// gets one helper thread per 256 KiB of input beyond the first, as many as
// the core budget of the worker threads has free (work_threads.h), claimed
// for the call; the stream does not depend on their number. False, with a
// message, when LZHAM refuses the parameters (status 6) or fails.
bool jxcompress_lzham(const jxlist<uint8>& in, jxlist<uint8>& out, uint32 level, uint32 dictionary_log2);

// Packs an input of known length that comes in pieces into the LZHAM buffer
// jxcompress_lzham makes of the whole, handing the packed bytes out as they
// are made, so that neither the input nor the packed buffer is ever held
// whole. The first 64 bytes handed out are zeros in place of the header,
// which needs the packed length: Finish gives it, to be written over them.
// Fails (false, with jxcompress_lzham's messages) as jxcompress_lzham does,
// when the pieces do not add up to the length, or when out returns false.
class jxlzham_packer {
public:
    // out(data, count) takes every packed byte in order. feed_bytes: input
    // is handed to LZHAM only in runs of at least this many bytes (or at the
    // end), which keeps the stream that of the whole; no less than the most
    // LZHAM takes in at one call (kLzhamMostTaken).
    jxlzham_packer(uint64 total, uint32 level, uint32 dictionary_log2, jxfunction<bool(const uint8*, uint64)> out,
                   uint64 feed_bytes = kLzhamFeedBytes);
    ~jxlzham_packer();
    jxlzham_packer(const jxlzham_packer&) = delete;
    jxlzham_packer& operator=(const jxlzham_packer&) = delete;

    // The next count bytes of the input; false once the packing has failed
    // (Finish then says why).
    bool Put(const uint8* data, uint64 count);
    // Ends the stream; header receives the buffer's 64-byte header. Called
    // whatever Put returned.
    bool Finish(jxlzham_header& header);

    // The most input LZHAM takes into its window at one call (a run of
    // blocks of its uber level), and the runs the packer hands over.
    static constexpr uint64 kLzhamMostTaken = uint64(4) << 20;
    static constexpr uint64 kLzhamFeedBytes = uint64(8) << 20;

private:
    struct state;
    state* state_ = nullptr;
};

// A zlib stream of in at deflate level 3, 5, 7 or 9 for level 0, 1, 2 or
// anything else. The stream must fit into in.count bytes: when it does not
// (input that does not shrink, an empty input) the result is false with
// "compressor failed with status 0!".
bool jxcompress_deflate(const jxlist<uint8>& in, jxlist<uint8>& out, uint32 level);

// --- unpacking --------------------------------------------------------------

// Unpacks the buffer that starts offset bytes into in (an offset at or past
// the end gives an empty input). An LZHAM buffer is recognised by its header
// (more than 64 bytes after the offset, both magics, header size 64, non-zero
// sizes); anything else is inflated as a zlib stream. size_hint is used by
// the zlib path only (0: unknown). On success out holds exactly the unpacked
// bytes, except that a zlib stream shorter than a size hint leaves out at the
// hint's length with the rest zero. Safe to call from any number of threads.
// After a failure out holds whatever was produced so far.
bool jxuncompress_buffer(const jxlist<uint8>& in, jxlist<uint8>& out, uint32 size_hint, uint32 offset);

// The zlib path of jxuncompress_buffer. With a size hint out is the hint's
// length from the start; a stream longer than the hint fails (status 2, "has
// more output") and writes nothing beyond it. Without one, out grows
// geometrically: the time is linear in the output.
bool jxuncompress_inflate(const jxlist<uint8>& in, jxlist<uint8>& out, uint32 size_hint, uint32 offset);

// Outcome of jxuncompress_bounded.
enum class jxunpack_result {
    ok,        // out holds exactly the unpacked bytes
    failed,    // the buffer is damaged; the front end has logged why
    too_long,  // the buffer unpacks to more than the limit; nothing logged
};

// Unpacks the whole of in (an LZHAM buffer or a zlib stream, recognised as
// by jxuncompress_buffer) without ever holding more than limit bytes, for
// callers that know the size to expect. A zlib stream is inflated into room
// for expected bytes (no more than its own length can reach), which grows
// geometrically when the stream is longer, and stops at the first byte past
// limit; an LZHAM buffer whose header claims more than limit is not
// unpacked. After a failure out holds what was produced so far.
jxunpack_result jxuncompress_bounded(const jxlist<uint8>& in, jxlist<uint8>& out, uint64 expected, uint64 limit);

// --- checksums --------------------------------------------------------------

// CRC-32 (reflected polynomial 0xEDB88320, initial value and result
// complemented) of count bytes; 0 for none. A large buffer is summed in
// fixed pieces on the worker threads (the same sum).
uint32 jxcrc32(const uint8* data, uint64 count);

// The CRC-32 of two runs one after another, from the sums of each and the
// second's length.
uint32 jxcrc32_combine(uint32 first, uint32 second, uint64 second_length);

}  // namespace jx
