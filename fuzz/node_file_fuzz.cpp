// Feeds arbitrary bytes to the node-file reader. The first byte picks the
// form:
//   0  a binary node file
//   1  a text node file (the bytes as Latin-1 units)
//   2  a package in the clear: the target enciphers its header and body with
//      the fuzzing keys, so the reader gets past the cipher
//   3  an inner binary file, packed into a "compressed_file" child
//   4  an inner binary file, made into a whole package
//   5  a control byte, 8 size bytes, then an inner binary file packed into a
//      "compressed_file" child whose declared size_uncompressed is the size
//      bytes as they are (control bit 1) or the true size plus the first
//      size byte as a signed delta; with control bit 2 the packed bytes are
//      damaged first (byte at size bytes 1-2 xor size byte 3, the sums made
//      to match), so the unpacker meets broken streams under every bound
// (3, 4 and 5 pack with zlib when the second byte is odd, else LZHAM.) Every
// tree that opens is walked: values written back in both forms, array data
// read to its last byte, and lookups made.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "jx/foundation/blowfish.h"
#include "jx/reflect/compress_buffer.h"
#include "jx/reflect/node_file_module.h"
#include "jx/reflect/node_file_reader.h"
#include "jx/reflect/node_file_values.h"
#include "jx/reflect/type_ids.h"
#include "reflect/node_file_test_writer.h"

using namespace jx;

namespace {

volatile uint8 sink = 0;

uint64 element_size(uint64 type_id)
{
    switch (type_id) {
    case jxtype_id::kVecnUInt8: return 1;
    case jxtype_id::kVecnUInt16: return 2;
    case jxtype_id::kVecnUInt32:
    case jxtype_id::kVecnInt32:
    case jxtype_id::kVecnFloat32: return 4;
    case jxtype_id::kVecnFloat64: return 8;
    case jxtype_id::kVecnVector3f: return 12;
    case jxtype_id::kVecnVector4f: return 16;
    default: return 0;
    }
}

void walk(jxfile_node_ref root)
{
    // Pre-order over the links, without recursion.
    for (jxfile_tree_node* link = root.node; link != nullptr;) {
        const jxfile_node* node = link->node;
        jxfile_text_writer text;
        node->WriteText(text);
        jxlist<uint8> bytes;
        node->WriteBinary(bytes);
        if (const uint8* data = static_cast<const uint8*>(node->GetData())) {
            const uint64 length = uint64(node->GetCount()) * element_size(node->type_id);
            for (uint64 i = 0; i < length; ++i)
                sink = sink + data[i];
        }
        jxfile_node_ref ref{link, root.reader};
        ref.FindChild(node->name_hash).NextSameName();
        if (link->first_child != nullptr) {
            link = link->first_child;
            continue;
        }
        while (link != nullptr && link->next == nullptr)
            link = link->parent;
        if (link != nullptr)
            link = link->next;
    }
}

// Form 5: bytes = control, 8 size bytes, inner file.
jxlist<uint8> declared_size_child(const jxlist<uint8>& bytes, uint32 method)
{
    constexpr uint64 kHead = 9;
    if (bytes.count < kHead)
        return {};
    const uint8 control = bytes.items[0];
    const uint8* size = bytes.items + 1;
    jxlist<uint8> inner;
    inner.AppendRange(bytes.items + kHead, bytes.count - kHead);
    jxlist<uint8> packed;
    if (!jxcompress_buffer(inner, packed, method, 0, kCompressDictionaryLog2))
        return {};
    if ((control & 4) != 0 && packed.count != 0)
        packed.items[(size[1] | uint64(size[2]) << 8) % packed.count] ^= size[3];
    uint64 declared = 0;
    if ((control & 2) != 0)
        std::memcpy(&declared, size, 8);
    else
        declared = inner.count + uint64(int64(int8(size[0])));
    jxtest::node_tree tree;
    jxtest::add_compressed_child(tree.root(), inner, packed).children[1]->set<uint64>(declared);
    return tree.binary();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool keyed = [] {
        jxfile_module::SetPackageKeys(jxtest::test_package_keys());
        return true;
    }();
    (void)keyed;
    if (size < 1)
        return 0;
    const uint8 form = data[0] % 6;
    jxlist<uint8> bytes;
    bytes.AppendRange(data + 1, size - 1);
    const jxfile_package_keys keys = jxtest::test_package_keys();
    const uint32 method = size > 1 && (data[1] & 1) != 0 ? kCompressMethodZlib : kCompressMethodLzham;

    jxfile_reader reader;
    jxfile_node_ref root;
    switch (form) {
    case 0:
        root = reader.OpenBinaryBytes(static_cast<jxlist<uint8>&&>(bytes), string8("fuzz.tgb"));
        break;
    case 1: {
        string8 text;
        for (uint64 i = 0; i < bytes.count; ++i)
            text.AppendUnit(bytes.items[i]);
        root = reader.OpenTextString(text, string8("fuzz.tgt"));
        break;
    }
    case 2: {
        if (bytes.count >= 64) {
            jxlist<uint8> header;
            header.AppendRange(bytes.items, 64);
            jxblfi::EncryptBuffer(header, keys.header_key);
            jxlist<uint8> body;
            body.AppendRange(bytes.items + 64, (bytes.count - 64) / 8 * 8);
            jxblfi::EncryptBuffer(body, keys.body_key_inner);
            jxblfi::EncryptBuffer(body, keys.body_key_outer);
            std::memcpy(bytes.items, header.items, 64);
            if (body.count != 0)
                std::memcpy(bytes.items + 64, body.items, body.count);
        }
        root = reader.OpenEncipheredBytes(static_cast<jxlist<uint8>&&>(bytes), string8("fuzz.tgc"));
        break;
    }
    case 3:
        root = reader.OpenBinaryBytes(jxtest::compressed_node_file(bytes, method), string8("fuzz.tgb"));
        break;
    case 5:
        root = reader.OpenBinaryBytes(declared_size_child(bytes, method), string8("fuzz.tgb"));
        break;
    default:
        root = reader.OpenEncipheredBytes(jxtest::node_package(bytes, keys, method), string8("fuzz.tgc"));
        break;
    }
    if (!root.IsNull())
        walk(root);
    reader.ApplyDictionary();
    return 0;
}
