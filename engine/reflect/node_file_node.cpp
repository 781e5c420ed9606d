/*
 * Gives a node-file node its default behaviour and links nodes into a tree. Base nodes read and
 * write nothing and report one item. Tree nodes keep their children in a doubly linked list, which
 * ComputeSize walks recursively.
 */
#include "jx/reflect/node_file_node.h"

namespace jx {

jxfile_node::jxfile_node(uint64 type_id, uint64 first_child_offset)
    : type_id(type_id), first_child_offset(first_child_offset)
{
}

uint64 jxfile_node::ComputeSize(const jxfile_tree_node& self)
{
    // The size is first_child_offset plus all descendants' sizes. For example, offset 16 with
    // children of 8 and 24 gives 48, which is also stored in node_size.
    uint64 size = first_child_offset;
    for (const jxfile_tree_node* child = self.first_child; child != nullptr; child = child->next)
        size += child->node->ComputeSize(*child);
    node_size = size;
    return size;
}

void jxfile_node::ReadText(const string8&) {}

bool jxfile_node::ReadBinary(const uint8*, uint64) { return true; }

void jxfile_node::WriteBinary(jxlist<uint8>&) const {}

void jxfile_node::WriteText(jxfile_text_writer&) const {}

uint32 jxfile_node::GetCount() const { return 1; }

const void* jxfile_node::GetData() const { return nullptr; }

void jxfile_tree_node::AppendChild(jxfile_tree_node* child)
{
    // Appending takes constant time through last_child; the child's old sibling links are
    // overwritten rather than unlinked.
    child->parent = this;
    child->next = nullptr;
    child->previous = last_child;
    if (last_child != nullptr)
        last_child->next = child;
    else
        first_child = child;
    last_child = child;
}

jxfile_node* jxfile_node_factory::Create() const { return new jxfile_node(jxtype_id::kNodeGeneric); }

}  // namespace jx
