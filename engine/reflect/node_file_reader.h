// node_file_reader.h: jxfile_reader turns a node file into a tree of
// jxfile_node objects and answers lookups by name hash; jxfile_node_ref is
// a {link, reader} handle passed by value.
// Uses foundation (lists, strings, files, log, Blowfish) and reflect (the
// node-file module, value nodes, the compression front end).
//
// Three forms, each opened by its own function:
//   binary (tgb)      the root node at offset 0 (bytes after it ignored); a
//                     root child named "compressed_file" may hold the real
//                     tree packed, with sizes and CRC-32 sums; a root child
//                     of type "dictionary" maps the file's name hashes to
//                     names (node_file_reader.cpp, node_file_package.cpp)
//   text (tgt)        nested entries '<[type][name][value] children >',
//                     '//' comments outside brackets (node_file_text.cpp)
//   package (tgc)     a Blowfish-enciphered 64-byte header {uint32 n, uint32
//                     m, ...} and an m-byte body enciphered twice around a
//                     packed binary node file; the keys are a setting of the
//                     module (node_file_package.cpp)
//
// Node files come from outside: every size, count and offset is checked
// against the bytes before use, nesting deeper than kMaxDepth is refused,
// and a damaged file fails its open with an error line on the tag "jxfile".
// A failed open returns a null node with this reader and adds 1 to the error
// count. A reader serves one thread at a time.
#pragma once

#include <unordered_map>

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/reflect/node_file_node.h"
#include "jx/foundation/string8.h"
#include "jx/foundation/string_view.h"

namespace jx {

class jxfile_reader;

// A node of a reader's tree, or "not found" when node is null.
struct jxfile_node_ref {
    jxfile_tree_node* node = nullptr;
    jxfile_reader* reader = nullptr;

    bool IsNull() const { return node == nullptr; }
    // The node's value object, or null.
    jxfile_node* GetNode() const { return node != nullptr ? node->node : nullptr; }

    // The first child with the name hash (the node is expanded first when
    // it is not); null when there is none or this reference is null.
    jxfile_node_ref FindChild(uint64 name_hash) const;
    jxfile_node_ref FindChild(const jxstring_view& name) const { return FindChild(name.hash.value); }
    // The next sibling with this node's name hash, or null.
    jxfile_node_ref NextSameName() const;
};

// A file range read for lazy expansion.
struct jxfile_read_window {
    jxlist<uint8> bytes;
    uint64 file_offset = 0;
};

class jxfile_reader {
public:
    // Deepest nesting of nodes the reader follows (the root is depth 0).
    static constexpr uint32 kMaxDepth = 256;
    // Largest package a reader opens.
    static constexpr int64 kMaxPackageSize = 0xEFFFFFFF;
    // Largest node file a compressed child or a package may declare and
    // unpack to (256 MiB; exporter files stay far below it).
    static constexpr uint64 kMaxUnpackedSize = uint64(256) << 20;
    // Shortest window read for lazy expansion.
    static constexpr uint64 kMinWindow = 4096;

    // No file; the root is an unexpanded plain node of type "file".
    jxfile_reader();
    ~jxfile_reader();
    jxfile_reader(const jxfile_reader&) = delete;
    jxfile_reader& operator=(const jxfile_reader&) = delete;

    // Deletes the tree, the remaps and the windows; root null, error count
    // 0. The file bytes and the path stay.
    void Clear();

    // ---- Opens: each begins with Clear and returns {root, this reader} ----

    // A binary node file, unpacking a compressed root child.
    jxfile_node_ref OpenBinary(const string8& path);
    // A text node file (UTF-8, or Latin-1 when not well-formed UTF-8).
    jxfile_node_ref OpenText(const string8& path);
    // An enciphered package (needs the module's package keys).
    jxfile_node_ref OpenEnciphered(const string8& path);

    // The same from bytes already in memory; name only names the data in
    // messages, and no window can read a file.
    jxfile_node_ref OpenBinaryBytes(jxlist<uint8>&& bytes, const string8& name);
    jxfile_node_ref OpenTextString(const string8& text, const string8& name);
    jxfile_node_ref OpenEncipheredBytes(jxlist<uint8>&& bytes, const string8& name);

    // ---- Tree ----

    // The root, or a null node after a failed open.
    jxfile_node_ref GetRoot() { return {root, this}; }
    // Applies the last "dictionary" child of the root: each entry's name
    // hash is mapped to the hash of its string8 value throughout the tree.
    // Returns the dictionary, or a null node.
    jxfile_node_ref ApplyDictionary();
    // Creates the children of an unexpanded node from its file (through
    // windows). A damaged child stops the expansion with an error line and
    // adds 1 to the error count.
    void ExpandNode(jxfile_tree_node* link);
    // length bytes of the file at path from offset: the file's bytes, zeros
    // past its end. Valid until Clear. Null when the range is absurd (longer
    // than both the file and kMinWindow, or beyond 64 bits).
    const uint8* GetWindow(uint64 offset, uint64 length);
    // Links node as the last child of parent, or as the root when there is
    // none. The reader owns both.
    jxfile_tree_node* LinkNode(jxfile_tree_node* parent, jxfile_node* node);
    // Replaces the name hashes of the link and everything below it by their
    // remaps.
    void RemapNames(jxfile_tree_node* link);
    // Unlinks a link from its parent and siblings (root null when it is the
    // root). Its nodes stay allocated until Clear.
    void RemoveTree(jxfile_tree_node* link);

    // Failures counted since the last Clear: failed opens, dictionary
    // entries without a name, missing fields of a compressed child, damaged
    // expansions, and what users of the tree add.
    uint32 GetErrorCount() const { return error_count; }

    jxlist<uint8> file_bytes;
    jxfile_tree_node* root = nullptr;
    uint32 error_count = 0;

private:
    struct parse_failure;

    // Deletes nodes, links, remaps and windows; root null.
    void DropTree();
    // Counts a failed open: {null, this}.
    jxfile_node_ref Failed();
    // Parses file_bytes as a binary node file and applies its dictionary;
    // false, with an error line naming name, when they are damaged.
    bool ParseTree(const string8& name);
    // The node at offset, which must end by end, with its children.
    bool ParseNode(uint64 offset, uint64 end, jxfile_tree_node* parent, uint32 depth, uint64& size,
                   parse_failure& failure);
    // After the file bytes are in: tree, dictionary, compressed child.
    jxfile_node_ref FinishBinary(const string8& name);
    // Replaces the tree by the one packed in the "compressed_file" child.
    jxfile_node_ref OpenCompressedChild(const string8& path, jxfile_node_ref child);
    // Unpacks an enciphered package into file_bytes.
    bool DecipherPackage(jxlist<uint8>& package, const string8& name);
    // Blanks the comments of text and parses its first entry as the tree.
    jxfile_node_ref FinishText(string8& text, const string8& name);
    // The entry at or after start; returns the units consumed.
    uint64 ParseTextNode(const string8& text, uint64 start, jxfile_tree_node* parent, uint32 depth,
                         bool& too_deep);
    // Creates a node from a checked header; null when its payload is bad.
    jxfile_node* MakeNode(const uint8* header, const uint8* payload);

    std::unordered_map<uint64, uint64> remaps_;  // old name hash -> new
    jxlist<jxfile_read_window*> windows_;        // oldest first
    jxlist<jxfile_node*> nodes_;
    jxlist<jxfile_tree_node*> links_;
    string8 path_;  // the file that windows read
};

}  // namespace jx
