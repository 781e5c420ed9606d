// The compressed form of property files: a binary property file whose one
// object is a jxfile_compressed record holding the packed object record of
// the stored object, its sizes and CRC-32 sums. An optional key enciphers
// the packed bytes with Blowfish.

#include "jx/reflect/property_file.h"

#include <algorithm>
#include <cstring>

#include "jx/foundation/blowfish.h"
#include "jx/reflect/compress_buffer.h"
#include "jx/reflect/file_compressed.h"
#include "jx/foundation/file_system.h"
#include "jx/foundation/log.h"
#include "jx/reflect/record_header.h"
#include "jx/reflect/value_codec.h"

namespace jx {

namespace {

constexpr jxstring_view kTag("jxfile_properties_compressed");

// Methods of SaveFile: 2 selects zlib, every other non-zero method LZHAM.
constexpr uint32 kSaveMethodZlib = 2;

uint32 front_end_method(uint32 method) { return method == kSaveMethodZlib ? kCompressMethodZlib : kCompressMethodLzham; }
uint32 front_end_level(uint32 level) { return level <= 2 ? level : 3; }

// A payload that is a text property file ("<[file][", optionally after a
// UTF-8 byte-order mark); never compared beyond its end.
bool is_text_payload(const jxlist<uint8>& payload)
{
    constexpr char kHead[] = "<[file][";
    constexpr uint64 kHeadLength = 8;
    constexpr uint8 kBom[] = {0xEF, 0xBB, 0xBF};
    if (payload.count >= kHeadLength && std::memcmp(payload.items, kHead, kHeadLength) == 0)
        return true;
    return payload.count >= sizeof kBom + kHeadLength && std::memcmp(payload.items, kBom, sizeof kBom) == 0 &&
           std::memcmp(payload.items + sizeof kBom, kHead, kHeadLength) == 0;
}

// The compressed file up to its packed bytes, for `packed` bytes that follow
// it (and their padding): the root record of the record written with its
// byte list empty, the list's own record last, whose sizes (and those of the
// object and the root around it) then take in the bytes that follow. Empty
// when the written record is not laid out so.
jxlist<uint8> compressed_file_head(const jxfile_compressed& record, uint64 packed)
{
    jxlist<uint8> head;
    if (record.Compressed.count != 0)
        return head;
    jx2file::WriteRootRecord(head, {jxfile_compressed::GetType(), const_cast<jxfile_compressed*>(&record)});
    if (head.count < 3 * kRecordHeaderSize) {
        head.Free();
        return head;
    }
    const uint64 list_at = head.count - kRecordHeaderSize;
    const jxrecord_header root = jxread_record_header(head.items);
    const jxrecord_header object = jxread_record_header(head.items + kRecordHeaderSize);
    const jxrecord_header list = jxread_record_header(head.items + list_at);
    if (root.size != head.count || object.size != head.count - kRecordHeaderSize ||
        list.size != kRecordHeaderSize || list.first_child != kRecordHeaderSize) {
        head.Free();
        return head;
    }
    const uint64 grown = packed + jxpad8(packed);
    const uint64 sizes[][2] = {
        //  field at                          value
        {   16,                                root.size + grown                     },
        {   kRecordHeaderSize + 16,            object.size + grown                   },
        {   list_at + 16,                      kRecordHeaderSize + packed            },
        {   list_at + 24,                      kRecordHeaderSize + grown             },
    };
    for (const auto& field : sizes)
        std::memcpy(head.items + field[0], &field[1], 8);
    return head;
}

// The compressed form of payload written while it is packed (LZHAM, no key):
// the payload goes through the packer straight from the pieces, and the
// packed bytes straight to the file, so neither is ever held whole. The head
// of the file and the LZHAM header need the packed length and the sums:
// they are written over their places at the end. The bytes are those of
// SaveCompressed.
bool save_packed_as_made(const jxpath& file, const jxrecord_pieces& payload, uint32 level)
{
    const uint64 size = payload.Size();
    const uint64 head_size = compressed_file_head({}, 0).count;
    jxsysfile_replacement out;
    if (head_size == 0 || !out.Open(file))
        return false;
    const jxlist<uint8> zeros(head_size, 0);
    bool written = out.Append(zeros.items, zeros.count);

    uint64 packed = 0;            // bytes handed out by the packer, its header's 64 first
    uint32 stream_sum = 0;        // CRC-32 of the packed bytes after the header
    jxlzham_packer packer(size, level, kCompressDictionaryLog2, [&](const uint8* data, uint64 count) {
        const uint64 skip = packed < kLzhamHeaderSize ? std::min(count, kLzhamHeaderSize - packed) : 0;
        stream_sum = jxcrc32_combine(stream_sum, jxcrc32(data + skip, count - skip), count - skip);
        packed += count;
        written = written && out.Append(data, count);
        return written;
    });
    uint32 payload_sum = 0;
    payload.ForEach([&](const uint8* data, uint64 count) {
        payload_sum = jxcrc32_combine(payload_sum, jxcrc32(data, count), count);
        return packer.Put(data, count);
    });
    jxlzham_header h;
    if (!packer.Finish(h)) {
        if (written)
            jxlog_error(kTag, "failed to compress data for '%s'.  size = %u\n", file, size);
        return false;
    }
    const uint8* header = reinterpret_cast<const uint8*>(&h);  // little-endian machine

    jxfile_compressed record;
    record.SizeUncompressed = size;
    record.SizeCompressed = packed;
    record.ChecksumUncompressed = payload_sum;
    record.ChecksumCompressed =
        jxcrc32_combine(jxcrc32(header, kLzhamHeaderSize), stream_sum, packed - kLzhamHeaderSize);
    const jxlist<uint8> head = compressed_file_head(record, packed);
    return head.count == head_size && out.Append(zeros.items, jxpad8(packed)) &&
           out.WriteAt(0, head.items, head.count) && out.WriteAt(head.count, header, kLzhamHeaderSize) &&
           out.Commit();
}

}  // namespace

bool jx2file::SaveFileCompressed(const jxpath& file, jxobject_ref target, uint32 method, uint32 level,
                                 const string8u& key)
{
    file_name = file;
    contents.Clear();
    jxrecord_pieces payload;
    WriteObjectPieces(payload, target);
    if (front_end_method(method) == kCompressMethodLzham && key.length == 0)
        return save_packed_as_made(file, payload, front_end_level(level));
    payload.Flatten(contents);
    return SaveCompressed(file, contents, method, level, key);
}

bool jx2file::SaveCompressed(const jxpath& file, const jxlist<uint8>& payload, uint32 method, uint32 level,
                             const string8u& key)
{
    jxlist<uint8> packed;
    if (!jxcompress_buffer(payload, packed, front_end_method(method), front_end_level(level),
                           kCompressDictionaryLog2)) {
        jxlog_error(kTag, "failed to compress data for '%s'.  size = %u\n", file, payload.count);
        return false;
    }

    jxfile_compressed record;
    record.SizeUncompressed = payload.count;
    record.SizeCompressed = packed.count;
    record.ChecksumUncompressed = jxcrc32(payload.items, payload.count);
    record.ChecksumCompressed = jxcrc32(packed.items, packed.count);
    if (key.length != 0)
        jxblfi::EncryptBuffer(packed, key);  // pads to a multiple of 8; sizes and sums stay
    record.Compressed = static_cast<jxlist<uint8>&&>(packed);

    jxlist<uint8> out;
    WriteRootRecord(out, {jxfile_compressed::GetType(), &record});
    return jxsysfile::WriteFile(file, out);
}

bool jx2file::LoadCompressed(jxobject_ref target, const string8u& key)
{
    // A root size that does not match leaves the record zero, and the empty
    // packed bytes then fail to unpack.
    jxfile_compressed record;
    LoadBinary({jxfile_compressed::GetType(), &record});

    jxlist<uint8>& packed = record.Compressed;
    if (key.length != 0) {
        if (packed.count < record.SizeCompressed)
            return false;
        if (!jxblfi::DecryptBuffer(packed, key))
            return false;
        packed.count = record.SizeCompressed;  // drops the cipher's padding (plain bytes)
        if (jxcrc32(packed.items, packed.count) != record.ChecksumCompressed) {
            jxlog_error(kTag, "error loading file '%s':  size(%u,%u) -> checksums don't match\n", file_name,
                        packed.count, record.SizeCompressed);
            return false;
        }
    }

    const uint32 size_hint = static_cast<uint32>(record.SizeUncompressed);
    if (!jxuncompress_buffer(packed, contents, size_hint, 0))
        return false;
    packed.Free();

    if (is_text_payload(contents))
        return LoadText(target);
    // A damaged object record is reported by the reader and fails the load.
    return ReadRecordChildren(contents, 0, target);
}

}  // namespace jx
