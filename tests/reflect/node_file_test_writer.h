// node_file_test_writer.h: a node-file writer for tests (nothing in the
// engine writes node files). Build a tree of typed, named values, then write
// it through the value nodes' own binary and text writers as a binary file
// (tgb), a text file (tgt), a binary file whose tree is packed in a
// "compressed_file" child, or an enciphered package (tgc).
//
//   jxtest::node_tree tree;                        // root: type "file"
//   auto& g = tree.root().add("string8", "geometry", "wing");
//   g.add("int32", "id", "7");
//   g.add("vecnfloat32", "vertices").set_elements<float32>({0, 1, 2});
//   jxlist<uint8> tgb = tree.binary();
//   std::string tgt = tree.text();
//   jxlist<uint8> tgc = jxtest::node_package(tgb, jxtest::test_package_keys());
//
// Links the reflect library (node-file module, compression front end,
// Blowfish).
#pragma once

#include <cassert>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jx/foundation/blowfish.h"
#include "jx/reflect/compress_buffer.h"
#include "jx/foundation/file_system.h"
#include "jx/foundation/list.h"
#include "jx/reflect/node_file_module.h"
#include "jx/reflect/node_file_node.h"
#include "jx/reflect/node_file_values.h"
#include "jx/foundation/string8.h"

using namespace jx;

namespace jxtest {

class node_tree {
public:
    // One node of the tree: a node made by the module for its type name,
    // which holds the value, and the children in order.
    class entry {
    public:
        entry(const std::string& type_name, const std::string& node_name, const std::string& value_text)
            : type(type_name), name(node_name),
              node(jxfile_create_node(jxfile_type_id_of_name(string8(type_name.c_str()))))
        {
            if (!value_text.empty())
                node->ReadText(string8(value_text.c_str()));
        }

        // Appends a child whose value is read from its text form.
        entry& add(const std::string& type_name, const std::string& node_name, const std::string& value_text = "")
        {
            children.push_back(std::make_unique<entry>(type_name, node_name, value_text));
            return *children.back();
        }

        // Sets the value of a value node of type T.
        template <class T>
        entry& set(const T& value)
        {
            auto* typed = dynamic_cast<jxfile_value_node<T>*>(node.get());
            assert(typed != nullptr && "set: the node does not hold a T");
            typed->value = value;
            return *this;
        }

        // Sets the elements of a vecn node of elements E.
        template <class E>
        entry& set_elements(const std::vector<E>& elements)
        {
            auto* typed = dynamic_cast<jxfile_vecn_node<E>*>(node.get());
            assert(typed != nullptr && "set_elements: the node does not hold elements of E");
            typed->Assign(elements.data(), elements.size());
            return *this;
        }

        // Writes this hash in the binary form instead of the name's (the
        // exporter's own hashes, which a dictionary maps to names).
        entry& with_name_hash(uint64 hash)
        {
            name_hash = hash;
            return *this;
        }

        // Writes these bytes (padded to a multiple of 8) as the binary
        // payload instead of the value's own.
        entry& with_payload(const std::vector<uint8>& bytes)
        {
            raw_payload = bytes;
            return *this;
        }

        std::string type;
        std::string name;
        std::optional<uint64> name_hash;
        std::optional<std::vector<uint8>> raw_payload;
        std::unique_ptr<jxfile_node> node;
        std::vector<std::unique_ptr<entry>> children;
    };

    explicit node_tree(const std::string& root_type = "file", const std::string& root_name = "")
        : root_(root_type, root_name, "")
    {
    }

    entry& root() { return root_; }

    // The binary form: every node as its 32-byte header, padded payload and
    // children.
    jxlist<uint8> binary() const
    {
        jxlist<uint8> out;
        write_binary(root_, out);
        return out;
    }

    // The text form, one entry per line, children indented.
    std::string text() const
    {
        string8 out;
        write_text(root_, out, 0);
        jxlist<uint8> bytes;
        jxsysfile::Utf16ToUtf8(out, bytes, true);
        return std::string(reinterpret_cast<const char*>(bytes.items), bytes.count);
    }

private:
    static void put_uint64(jxlist<uint8>& out, uint64 at, uint64 value) { std::memcpy(out.items + at, &value, 8); }

    static void write_binary(const entry& e, jxlist<uint8>& out)
    {
        const uint64 start = out.count;
        const uint64 header[4] = {
            e.node->type_id,
            e.name_hash ? *e.name_hash : jxfile_name_hash_of(string8(e.name.c_str())),
            0,  // node size, patched below
            0,  // first-child offset, patched below
        };
        out.AppendRange(reinterpret_cast<const uint8*>(header), sizeof header);
        if (e.raw_payload) {
            out.AppendRange(e.raw_payload->data(), e.raw_payload->size());
            while (out.count % 8 != 0)
                out.Append(uint8(0));
        } else {
            e.node->WriteBinary(out);
        }
        put_uint64(out, start + 24, out.count - start);
        for (const auto& child : e.children)
            write_binary(*child, out);
        put_uint64(out, start + 16, out.count - start);
    }

    static void write_text(const entry& e, string8& out, uint32 depth)
    {
        for (uint32 i = 0; i < depth; ++i)
            out.Append(jxstring_view("  "));
        jxfile_text_writer value;
        e.node->WriteText(value);
        out.Append(jxstring_view("<["));
        out.Append(string8(e.type.c_str()));
        out.Append(jxstring_view("]["));
        out.Append(string8(e.name.c_str()));
        out.Append(jxstring_view("]["));
        out.Append(value.text);
        out.Append(jxstring_view("]"));
        if (e.children.empty()) {
            out.Append(jxstring_view(">\n"));
            return;
        }
        out.AppendUnit('\n');
        for (const auto& child : e.children)
            write_text(*child, out, depth + 1);
        for (uint32 i = 0; i < depth; ++i)
            out.Append(jxstring_view("  "));
        out.Append(jxstring_view(">\n"));
    }

    entry root_;
};

// Appends to parent a "compressed_file" child that holds packed, the inner
// file packed by the compression front end, with the sizes and CRC-32 sums
// of both. Returns the child; its fields are children 0 to 4 in the order
// size_compressed, size_uncompressed, crc32_compressed, crc32_uncompressed,
// data.
inline node_tree::entry& add_compressed_child(node_tree::entry& parent, const jxlist<uint8>& inner,
                                              const jxlist<uint8>& packed)
{
    auto& child = parent.add("compress", "compressed_file");
    child.add("uint64", "size_compressed").set<uint64>(packed.count);
    child.add("uint64", "size_uncompressed").set<uint64>(inner.count);
    child.add("uint32", "crc32_compressed").set<uint32>(jxcrc32(packed.items, packed.count));
    child.add("uint32", "crc32_uncompressed").set<uint32>(jxcrc32(inner.items, inner.count));
    child.add("vecnuint8", "data").set_elements(std::vector<uint8>(packed.items, packed.items + packed.count));
    return child;
}

// A binary node file whose root ("file") holds only a "compressed_file"
// child with the inner file packed by the compression front end (method
// kCompressMethodLzham or kCompressMethodZlib). Empty when the front end
// cannot pack the file.
inline jxlist<uint8> compressed_node_file(const jxlist<uint8>& inner, uint32 method = kCompressMethodLzham)
{
    jxlist<uint8> packed;
    if (!jxcompress_buffer(inner, packed, method, 0, kCompressDictionaryLog2))
        return {};  // zlib refuses input that does not shrink
    node_tree tree;
    add_compressed_child(tree.root(), inner, packed);
    return tree.binary();
}

// Key material that tests encipher their own packages with.
inline jxfile_package_keys test_package_keys()
{
    jxfile_package_keys keys;
    keys.header_key = string8u("test header key");
    keys.body_key_outer = string8u("test outer body key");
    keys.body_key_inner = string8u("test inner body key");
    return keys;
}

// An enciphered package of the node file inner: the header {n, m} with
// n = inner.count, the body packed (method as above), padded with zeros to
// a multiple of 8 and enciphered with the inner then the outer body key.
// Empty when the front end cannot pack the file.
inline jxlist<uint8> node_package(const jxlist<uint8>& inner, const jxfile_package_keys& keys,
                                  uint32 method = kCompressMethodLzham)
{
    jxlist<uint8> body;
    if (!jxcompress_buffer(inner, body, method, 0, kCompressDictionaryLog2))
        return {};  // zlib refuses input that does not shrink
    jxblfi::EncryptBuffer(body, keys.body_key_inner);  // pads to a multiple of 8
    jxblfi::EncryptBuffer(body, keys.body_key_outer);

    jxlist<uint8> header;
    header.Assign(64, 0);
    const uint32 n = uint32(inner.count);
    const uint32 m = uint32(body.count);
    std::memcpy(header.items, &n, 4);
    std::memcpy(header.items + 4, &m, 4);
    jxblfi::EncryptBuffer(header, keys.header_key);

    jxlist<uint8> out;
    out.Append(header);
    out.Append(body);
    return out;
}

}  // namespace jxtest
