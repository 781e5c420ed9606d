// node_file_node.h: the nodes of node files: jxfile_node, the base of every
// typed, named value in a node tree; jxfile_tree_node, the link that places a
// node in its tree; jxfile_node_factory, which makes the node of one type;
// and jxfile_text_writer, the text that nodes append their value to.
// Uses foundation (lists, strings).
//
// Binary form of one node, little-endian: a 32-byte header {type id, name
// hash, node size, first-child offset}, the value's payload padded with zeros
// to a multiple of 8 (first-child offset = 32 + padded payload length), then
// the children one after another (node size = everything together).
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/string8.h"
#include "jx/reflect/type_ids.h"

namespace jx {

struct jxfile_tree_node;

// Size of the binary header of a node.
constexpr uint64 kNodeHeaderSize = 32;

// Name hash of a new node until a reader names it: the hash of the empty name.
constexpr uint64 kNodeDefaultNameHash = jxrecord_hash::kEmpty;

// What node values append their text form to.
struct jxfile_text_writer {
    string8 text;
};

class jxfile_node {
public:
    // A node without value of the given type: node size 32, the given
    // first-child offset, the default name hash.
    jxfile_node(uint64 type_id, uint64 first_child_offset = kNodeHeaderSize);
    virtual ~jxfile_node() = default;
    jxfile_node(const jxfile_node&) = delete;
    jxfile_node& operator=(const jxfile_node&) = delete;

    // Sets the first-child offset of a variable payload from the value, then
    // node size := first-child offset + the ComputeSize of every child of
    // self. Returns the node size.
    virtual uint64 ComputeSize(const jxfile_tree_node& self);
    // Sets the value from its text form; text that does not parse reads 0.
    // Base: nothing.
    virtual void ReadText(const string8& text);
    // Sets the value from the length bytes of payload that follow the header.
    // False when those bytes cannot hold the value (too short, a count or
    // length beyond them); the value is then unspecified. Base: true.
    virtual bool ReadBinary(const uint8* payload, uint64 length);
    // Appends the padded binary payload. Base: nothing.
    virtual void WriteBinary(jxlist<uint8>& out) const;
    // Appends the value's text form. Base: nothing.
    virtual void WriteText(jxfile_text_writer& writer) const;
    // Number of elements. Base: 1.
    virtual uint32 GetCount() const;
    // The first element of an array value; null for others. Base: null.
    virtual const void* GetData() const;

    bool IsExpanded() const { return expanded; }

    uint64 name_hash = kNodeDefaultNameHash;
    uint64 type_id = 0;
    uint64 node_size = kNodeHeaderSize;
    uint64 first_child_offset = kNodeHeaderSize;
    // Position of the node in its file; set only when a node is created by
    // lazy expansion, else 0.
    uint64 file_offset = 0;
    // The value: inside the node, a buffer it owns, or bytes of the reader.
    const void* payload = nullptr;
    bool owns_payload = false;
    // The node's children have been created.
    bool expanded = false;
};

// The place of a node in its tree. Children stay in file order; a new child
// is appended after the last one.
struct jxfile_tree_node {
    jxfile_node* node = nullptr;
    jxfile_tree_node* parent = nullptr;
    jxfile_tree_node* next = nullptr;
    jxfile_tree_node* previous = nullptr;
    jxfile_tree_node* first_child = nullptr;
    jxfile_tree_node* last_child = nullptr;

    // Links child as the last child of this link.
    void AppendChild(jxfile_tree_node* child);
};

// Makes the nodes of one type. Base: a plain node of type "generic".
class jxfile_node_factory {
public:
    virtual ~jxfile_node_factory() = default;
    // A new node owned by the caller.
    virtual jxfile_node* Create() const;
};

// The factory of a node class.
template <class Node>
class jxfile_node_factory_of : public jxfile_node_factory {
public:
    jxfile_node* Create() const override { return new Node(); }
};

// The factory of plain nodes of one type id.
class jxfile_plain_node_factory : public jxfile_node_factory {
public:
    explicit jxfile_plain_node_factory(uint64 type_id) : type_id_(type_id) {}
    jxfile_node* Create() const override { return new jxfile_node(type_id_); }

private:
    uint64 type_id_;
};

// node as Node when it is one (a value node of that class), else null.
template <class Node>
const Node* jxfile_node_as(const jxfile_node* node)
{
    return dynamic_cast<const Node*>(node);
}

}  // namespace jx
