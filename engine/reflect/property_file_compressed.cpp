// The compressed form of property files: a binary property file whose one
// object is a jxfile_compressed record holding the packed object record of
// the stored object, its sizes and CRC-32 sums. An optional key enciphers
// the packed bytes with Blowfish.

#include "property_file.h"

#include <cstring>

#include "blowfish.h"
#include "compress_buffer.h"
#include "file_compressed.h"
#include "file_system.h"
#include "log.h"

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

}  // namespace

bool jx2file::SaveFileCompressed(const jxpath& file, jxobject_ref target, uint32 method, uint32 level,
                                 const string8u& key)
{
    file_name = file;
    contents.Clear();
    WriteObjectRecord(contents, target);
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
