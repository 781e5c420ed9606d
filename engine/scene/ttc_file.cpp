// ttc_file.cpp: ttc header bytes and the whole-file write.
#include "jx/scene/ttc_file.h"

#include <cstring>
#include <limits>

#include "jx/foundation/file_system.h"
#include "jx/foundation/path.h"
#include "jx/reflect/compress_buffer.h"

namespace jx {

namespace {

// The packing level of a ttc payload (LZHAM's uber level).
constexpr uint32 kTtcPackLevel = 3;

// Stores v as four little-endian bytes, lowest first: 0x12345672 becomes 72 56 34 12, as the
// header table of ttc_file.h requires.
void put32(uint8* p, uint32 v)
{
    p[0] = uint8(v);
    p[1] = uint8(v >> 8);
    p[2] = uint8(v >> 16);
    p[3] = uint8(v >> 24);
}

uint32 get32(const uint8* p)
{
    return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

}  // namespace

// The nine fields go out in table order at byte 4*i, so the tag (index 8) lands at offset 32.
void ttc_header_encode(const jxttc_header& header, uint8 out[kTtcHeaderSize])
{
    // The zero fill leaves bytes 36 to 255 as zero.
    std::memset(out, 0, kTtcHeaderSize);
    //                   offset  field
    const uint32 fields[] = {header.magic, header.header_size, header.user_value, header.stored_size,
                             header.payload_size, header.width, header.height, header.levels, header.tag};
    for (uint32 i = 0; i < sizeof fields / sizeof fields[0]; ++i)
        put32(out + 4 * i, fields[i]);
}

bool ttc_header_decode(const uint8* file, uint64 size, jxttc_header& out)
{
    if (file == nullptr || size < kTtcHeaderSize)
        return false;
    jxttc_header h;
    // Fields are read into a local first, so out stays untouched when any check fails.
    uint32* fields[] = {&h.magic, &h.header_size, &h.user_value, &h.stored_size,
                        &h.payload_size, &h.width, &h.height, &h.levels, &h.tag};
    for (uint32 i = 0; i < sizeof fields / sizeof fields[0]; ++i)
        *fields[i] = get32(file + 4 * i);
    // The stored size must match the file's length exactly: a file with trailing bytes, or a
    // shortened payload, is refused.
    if (h.magic != kTtcMagic || h.header_size != kTtcHeaderSize || h.stored_size != size - kTtcHeaderSize)
        return false;
    out = h;
    return true;
}

bool write_ttc_file(const jxpath& path, uint8 header[kTtcHeaderSize], const jxlist<uint8>& payload,
                    bool compress)
{
    constexpr uint64 kLimit = std::numeric_limits<uint32>::max();
    if (payload.Count() > kLimit)
        return false;
    // Both size fields start as the payload size, which is already right for an uncompressed
    // write.
    put32(header + 16, uint32(payload.Count()));
    put32(header + 12, uint32(payload.Count()));
    // Header and payload go to the file as they are, or the payload as it is
    // packed; the header is written again once the stored size is known.
    jxsysfile_replacement file;
    // The header goes first to reserve its 256 bytes, so the payload, plain or packed, follows it.
    if (!file.Open(path) || !file.Append(header, kTtcHeaderSize))
        return false;
    if (!compress)
        return file.Append(payload.Data(), payload.Count()) && file.Commit();
    uint64 stored = 0;
    // Each packed chunk is appended straight to the file, and stored counts it, because the packed
    // size is known only after Finish.
    jxlzham_packer packer(payload.Count(), kTtcPackLevel, kCompressDictionaryLog2,
                          [&](const uint8* data, uint64 count) {
                              stored += count;
                              return file.Append(data, count);
                          });
    jxlzham_header packed;
    packer.Put(payload.Data(), payload.Count());
    // On failure Commit is never reached.
    if (!packer.Finish(packed) || stored > kLimit)
        return false;
    put32(header + 12, uint32(stored));
    // The header is rewritten at offset 0 with the stored size, then the LZHAM header filled by
    // Finish goes at offset 256.
    return file.WriteAt(0, header, kTtcHeaderSize) &&
           file.WriteAt(kTtcHeaderSize, reinterpret_cast<const uint8*>(&packed), kLzhamHeaderSize) &&
           file.Commit();
}

}  // namespace jx
