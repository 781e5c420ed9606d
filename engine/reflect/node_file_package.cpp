// The packed forms of node files.
//
// Compressed child: a root child named "compressed_file" holds
//   "size_compressed" uint64, "size_uncompressed" uint64,
//   "crc32_compressed" uint32, "crc32_uncompressed" uint32,
//   "data" vecnuint8 (a compressed buffer: LZHAM behind the engine's 64-byte
//   header, or a zlib stream);
// the unpacked bytes, once both sizes and sums agree, are the node file.
// They are unpacked into size_uncompressed bytes and no further: a larger
// declared size than kMaxUnpackedSize is refused unread, and a buffer that
// unpacks to more than its declared size is refused at the first byte past it.
//
// Enciphered package: a 64-byte header enciphered with the header key,
// {uint32 n; uint32 m; 56 unused bytes}, then an m-byte body enciphered with
// the inner body key and then the outer one (so deciphered outer first),
// which holds a compressed buffer of the node file (at most 2n + 8 bytes).
// Blowfish ECB throughout; the keys are the module's setting.
#include "jx/reflect/node_file_reader.h"

#include <algorithm>
#include <cstring>

#include "jx/foundation/blowfish.h"
#include "jx/reflect/compress_buffer.h"
#include "jx/foundation/file_system.h"
#include "jx/foundation/log.h"
#include "jx/reflect/node_file_internal.h"
#include "jx/reflect/node_file_module.h"
#include "jx/reflect/node_file_values.h"
#include "jx/foundation/path.h"
#include "jx/reflect/type_ids.h"

namespace jx {

namespace {

constexpr uint64 kPackageHeaderSize = 64;

// The value of the first child with the name and the node class, or nothing.
template <class Node>
const Node* find_typed(jxfile_node_ref parent, const jxstring_view& name)
{
    for (jxfile_node_ref child = parent.FindChild(name); !child.IsNull(); child = child.NextSameName()) {
        if (child.GetNode()->type_id == Node::kTypeId)
            return jxfile_node_as<Node>(child.GetNode());
    }
    return nullptr;
}

// The value of the first child with the name and type T; a missing one
// counts an error and reads 0.
template <class T>
T read_field(jxfile_node_ref parent, const jxstring_view& name, uint32& errors)
{
    const auto* node = find_typed<jxfile_value_node<T>>(parent, name);
    if (node == nullptr) {
        ++errors;
        return T{};
    }
    return node->value;
}

}  // namespace

jxfile_node_ref jxfile_reader::OpenCompressedChild(const string8& path, jxfile_node_ref child)
{
    const string8 name = path;  // path may live in this reader
    const uint64 size_compressed = read_field<uint64>(child, "size_compressed", error_count);
    const uint64 size_uncompressed = read_field<uint64>(child, "size_uncompressed", error_count);
    const uint32 crc32_compressed = read_field<uint32>(child, "crc32_compressed", error_count);
    const uint32 crc32_uncompressed = read_field<uint32>(child, "crc32_uncompressed", error_count);
    if (size_uncompressed > kMaxUnpackedSize) {
        jxlog_error(kNodeFileTag,
                    "compressed file '%s' refused:  size_uncompressed %u is more than a node file may hold (%u)\n",
                    name, size_uncompressed, kMaxUnpackedSize);
        return Failed();
    }

    // The packed bytes: the first child named "data", which must be bytes.
    jxlist<uint8> packed;
    const jxfile_node_ref data = child.FindChild("data");
    if (!data.IsNull()) {
        if (const auto* bytes = jxfile_node_as<jxfile_vecn_node<uint8>>(data.GetNode()))
            packed.AppendRange(bytes->Elements(), bytes->GetCount());
        else
            ++error_count;
    }

    const uint32 crc = jxcrc32(packed.items, packed.count);
    if (packed.count != size_compressed || crc != crc32_compressed) {
        jxlog_error(kNodeFileTag, "compressed file '%s' corrupt:  size(%u,%u)  crc32(%u,%u)\n", name, packed.count,
                    size_compressed, crc32_compressed, crc);
        return Failed();
    }
    jxlist<uint8> unpacked;
    const jxunpack_result unpack = jxuncompress_bounded(packed, unpacked, size_uncompressed, size_uncompressed);
    if (unpack == jxunpack_result::too_long) {
        jxlog_error(kNodeFileTag, "uncompressed file '%s' corrupt:  it unpacks to more than size_uncompressed (%u)\n",
                    name, size_uncompressed);
        return Failed();
    }
    if (unpack != jxunpack_result::ok) {
        jxlog_error(kNodeFileTag, "error uncompressing file '%s':  size(%u,%u)  crc32(%u,%u)\n", name, packed.count,
                    size_compressed, crc32_compressed, crc);
        return Failed();
    }
    const uint32 crc2 = jxcrc32(unpacked.items, unpacked.count);
    if (unpacked.count != size_uncompressed || crc2 != crc32_uncompressed) {
        jxlog_error(kNodeFileTag, "uncompressed file '%s' corrupt:  size(%u,%u)  crc32(%u,%u)\n", name,
                    unpacked.count, size_uncompressed, crc32_uncompressed, crc2);
        return Failed();
    }

    Clear();
    file_bytes = static_cast<jxlist<uint8>&&>(unpacked);
    path_ = string8();  // no window may read the outer file
    if (!ParseTree(name))
        return Failed();
    jxlog_info(kNodeFileTag, "loading compressed file '%s'  (%u -> %u)\n", name, size_compressed, size_uncompressed);
    return {root, this};
}

jxfile_node_ref jxfile_reader::OpenEnciphered(const string8& path)
{
    Clear();
    file_bytes.Free();
    const jxpath file(path);
    const int64 size = jxsysfile::GetFileSize(file);
    if (size > kMaxPackageSize)
        jxlog_error(kNodeFileTag, "(node package '%s' is too large: %u bytes)\n", path, size);
    jxlist<uint8> package;
    if (size < 1 || size > kMaxPackageSize || jxsysfile::ReadFile(file, package, 0, 0) <= 0)
        return Failed();
    if (!DecipherPackage(package, path))
        return Failed();
    path_ = path;
    if (!ParseTree(path))
        return Failed();
    return {root, this};
}

jxfile_node_ref jxfile_reader::OpenEncipheredBytes(jxlist<uint8>&& bytes, const string8& name)
{
    Clear();
    file_bytes.Free();
    path_ = string8();
    jxlist<uint8> package = static_cast<jxlist<uint8>&&>(bytes);
    if (package.count < 1 || package.count > uint64(kMaxPackageSize))
        return Failed();
    if (!DecipherPackage(package, name) || !ParseTree(name))
        return Failed();
    return {root, this};
}

bool jxfile_reader::DecipherPackage(jxlist<uint8>& package, const string8& name)
{
    const auto damaged = [&name](const char* what) {
        jxlog_error(kNodeFileTag, "(node package '%s' is damaged: %s)\n", name, what);
        return false;
    };
    jxfile_package_keys keys;
    if (!jxfile_module::GetPackageKeys(keys)) {
        jxlog_error(kNodeFileTag, "(node package '%s' cannot be opened: no package keys are set)\n", name);
        return false;
    }
    if (package.count < kPackageHeaderSize)
        return damaged("shorter than its 64-byte header");

    jxlist<uint8> header;
    header.AppendRange(package.items, kPackageHeaderSize);
    jxblfi::DecryptBuffer(header, keys.header_key);
    uint32 n = 0;
    uint32 m = 0;
    std::memcpy(&n, header.items, 4);
    std::memcpy(&m, header.items + 4, 4);
    if (m > package.count - kPackageHeaderSize)
        return damaged("its body reaches past the end of the file");

    jxlist<uint8> body;
    body.AppendRange(package.items + kPackageHeaderSize, m);
    package.Free();
    if (m > 0 && (!jxblfi::DecryptBuffer(body, keys.body_key_outer) || !jxblfi::DecryptBuffer(body, keys.body_key_inner)))
        return false;  // the cipher has said why
    jxlist<uint8> unpacked;
    const uint64 allowed = 2 * uint64(n) + 8;
    const jxunpack_result unpack = jxuncompress_bounded(body, unpacked, n, std::min(allowed, kMaxUnpackedSize));
    if (unpack == jxunpack_result::too_long && allowed > kMaxUnpackedSize)
        return damaged("its body unpacks to more than a node file may hold");
    if (unpack == jxunpack_result::too_long)
        return damaged("its body unpacks to more bytes than its header allows");
    if (unpack != jxunpack_result::ok)
        return damaged("its body does not unpack");
    file_bytes = static_cast<jxlist<uint8>&&>(unpacked);
    return true;
}

}  // namespace jx
