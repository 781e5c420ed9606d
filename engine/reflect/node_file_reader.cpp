// The node-file reader: tree ownership, the binary form, the dictionary,
// lazy expansion through file windows and the lookups. The text form is in
// node_file_text.cpp, the compressed child and the package form in
// node_file_package.cpp.
#include "jx/reflect/node_file_reader.h"

#include <cstring>

#include "jx/foundation/file_system.h"
#include "jx/foundation/log.h"
#include "jx/reflect/node_file_internal.h"
#include "jx/reflect/node_file_module.h"
#include "jx/reflect/node_file_values.h"
#include "jx/foundation/path.h"
#include "jx/reflect/record_header.h"
#include "jx/reflect/type_ids.h"

namespace jx {

namespace {

// Why the header cannot start a node of at most room bytes, or null.
const char* header_fault(const jxrecord_header& h, uint64 room)
{
    // The checks run in this order and the first that fails is reported: a header with size 36 and
    // first-child offset 32 passes the first three and is refused as not a multiple of 8.
    if (h.size < kNodeHeaderSize)
        return "node size below 32";
    if (h.first_child < kNodeHeaderSize)
        return "first-child offset inside the header";
    if (h.first_child > h.size)
        return "first-child offset past the end of the node";
    if (h.size % 8 != 0 || h.first_child % 8 != 0)
        return "size not a multiple of 8";
    // room is what is left of the parent from this node's start, or of the file for the root, so a
    // child can never run past its parent's end.
    if (h.size > room)
        return "node reaches past its parent";
    return nullptr;
}

// The link after `link` in a pre-order walk of the subtree under top.
jxfile_tree_node* next_in_subtree(jxfile_tree_node* link, const jxfile_tree_node* top)
{
    // Pre-order goes to the first child, else the next sibling, else climbs; climbing stops at
    // top, so top's own siblings are never visited and a childless top yields null at once.
    if (link->first_child != nullptr)
        return link->first_child;
    while (link != top) {
        if (link->next != nullptr)
            return link->next;
        link = link->parent;
    }
    return nullptr;
}

}  // namespace

// The first fault met while parsing and the offset of the node it was found at; ParseNode fills
// it, and ParseTree writes it into the error line.
struct jxfile_reader::parse_failure {
    const char* what = nullptr;
    uint64 offset = 0;
};

// ---------------------------------------------------------------------------
// Lifetime

jxfile_reader::jxfile_reader()
{
    // root is still null here, so the parentless link becomes the root; its node has size 32 and
    // first-child offset 32, so expanding it creates nothing.
    LinkNode(nullptr, new jxfile_node(jxtype_id::kNodeFile));
}

jxfile_reader::~jxfile_reader() { DropTree(); }

// Windows are deleted too, so every header or payload pointer taken from GetWindow is invalid
// afterwards; file_bytes and path_ are left untouched.
void jxfile_reader::DropTree()
{
    for (jxfile_node* node : nodes_)
        delete node;
    for (jxfile_tree_node* link : links_)
        delete link;
    for (jxfile_read_window* window : windows_)
        delete window;
    nodes_.Free();
    links_.Free();
    windows_.Free();
    remaps_.clear();
    root = nullptr;
}

void jxfile_reader::Clear()
{
    DropTree();
    error_count = 0;
}

jxfile_node_ref jxfile_reader::Failed()
{
    ++error_count;
    return {nullptr, this};
}

// The node and link are recorded in nodes_ and links_ before linking, so DropTree deletes them
// even after RemoveTree has detached them.
jxfile_tree_node* jxfile_reader::LinkNode(jxfile_tree_node* parent, jxfile_node* node)
{
    jxfile_tree_node* link = new jxfile_tree_node;
    link->node = node;
    nodes_.Append(node);
    links_.Append(link);
    // A null parent makes the link the root only while there is no root; any other null parent
    // trips the assert, and without asserts the link is appended under the root.
    if (parent == nullptr && root == nullptr) {
        root = link;
    } else {
        assert(parent != nullptr && "only the first link may lack a parent");
        (parent != nullptr ? parent : root)->AppendChild(link);
    }
    return link;
}

void jxfile_reader::RemoveTree(jxfile_tree_node* link)
{
    if (link == nullptr)
        return;
    // Removing the root only nulls root; its link and the whole tree stay allocated and linked to
    // one another.
    if (link == root) {
        root = nullptr;
        return;
    }
    jxfile_tree_node* parent = link->parent;
    if (link->previous != nullptr)
        link->previous->next = link->next;
    else if (parent != nullptr)
        parent->first_child = link->next;
    if (link->next != nullptr)
        link->next->previous = link->previous;
    else if (parent != nullptr)
        parent->last_child = link->previous;
    // The removed link keeps its own children, so a detached subtree stays whole.
    link->parent = link->next = link->previous = nullptr;
}

// ---------------------------------------------------------------------------
// Binary form

jxfile_node* jxfile_reader::MakeNode(const uint8* header, const uint8* payload)
{
    // The header must already have passed header_fault: a first-child offset of 48 gives a payload
    // length of 16, and an offset below 32 would wrap the length around.
    const jxrecord_header h = jxread_record_header(header);
    jxfile_node* node = jxfile_create_node(h.type_id);
    node->name_hash = h.name_hash;
    node->node_size = h.size;
    node->first_child_offset = h.first_child;
    if (!node->ReadBinary(payload, h.first_child - kNodeHeaderSize)) {
        delete node;
        return nullptr;
    }
    return node;
}

bool jxfile_reader::ParseNode(uint64 offset, uint64 end, jxfile_tree_node* parent, uint32 depth, uint64& size,
                              parse_failure& failure)
{
    const auto fail = [&](const char* what) {
        failure.what = what;
        failure.offset = offset;
        return false;
    };
    // Depth is checked before any byte is read, so a node at depth 257 is refused even if its
    // header is sound.
    if (depth > kMaxDepth)
        return fail("nodes nested too deeply");
    // Callers keep offset below end (the child loop only descends while a < h.size), so end -
    // offset cannot wrap.
    if (end - offset < kNodeHeaderSize)
        return fail("truncated node header");
    const uint8* at = file_bytes.items + offset;
    const jxrecord_header h = jxread_record_header(at);
    if (const char* fault = header_fault(h, end - offset))
        return fail(parent == nullptr && h.size > end ? "root reaches past the end of the file" : fault);
    jxfile_node* node = MakeNode(at, at + kNodeHeaderSize);
    if (node == nullptr)
        return fail("payload does not hold the node's value");
    jxfile_tree_node* link = LinkNode(parent, node);
    // Each child must end by this node's end and is at least 32 bytes and a multiple of 8, so the
    // loop always advances: size 96 with offset 32 and one 64-byte child stops at a = 96.
    for (uint64 a = h.first_child; a < h.size;) {
        uint64 child_size = 0;
        if (!ParseNode(offset + a, offset + h.size, link, depth + 1, child_size, failure))
            return false;
        a += child_size;
    }
    // Children parsed here are all linked, so the node counts as expanded; these nodes keep
    // file_offset 0 and are never read through windows.
    node->expanded = true;
    size = h.size;
    return true;
}

bool jxfile_reader::ParseTree(const string8& name)
{
    DropTree();
    parse_failure failure;
    uint64 size = 0;
    // Only the node at offset 0 is parsed; bytes after the root are never looked at.
    if (!ParseNode(0, file_bytes.count, nullptr, 0, size, failure)) {
        jxlog_error(kNodeFileTag, "(node file '%s' is damaged: %s at offset %u)\n", name, failure.what,
                    failure.offset);
        // The partial tree is dropped so a failed parse leaves root null.
        DropTree();
        return false;
    }
    // Dictionary problems only add to the error count; they never fail the parse.
    ApplyDictionary();
    return true;
}

jxfile_node_ref jxfile_reader::FinishBinary(const string8& name)
{
    if (!ParseTree(name))
        return Failed();
    constexpr uint64 kCompressedFile = jxstringhash::HashLiteral("compressed_file");
    // Compared after ApplyDictionary has remapped the root's children; the first match replaces
    // the whole tree.
    for (jxfile_tree_node* child = root->first_child; child != nullptr; child = child->next) {
        if (child->node->name_hash == kCompressedFile)
            return OpenCompressedChild(name, {child, this});
    }
    return {root, this};
}

jxfile_node_ref jxfile_reader::OpenBinary(const string8& path)
{
    Clear();
    if (jxsysfile::ReadFile(jxpath(path), file_bytes, 0, 0) <= 0) {
        file_bytes.Free();
        return Failed();
    }
    // path_ is set only after a successful read, so windows read the same file later.
    path_ = path;
    return FinishBinary(path);
}

jxfile_node_ref jxfile_reader::OpenBinaryBytes(jxlist<uint8>&& bytes, const string8& name)
{
    Clear();
    file_bytes = static_cast<jxlist<uint8>&&>(bytes);
    path_ = string8();
    if (file_bytes.count == 0)
        return Failed();
    return FinishBinary(name);
}

// ---------------------------------------------------------------------------
// Dictionary

jxfile_node_ref jxfile_reader::ApplyDictionary()
{
    if (root == nullptr)
        return {nullptr, this};
    // For a fully parsed tree this does nothing; it matters when the root was created without its
    // children.
    ExpandNode(root);
    jxfile_tree_node* dictionary = nullptr;
    // Every child is scanned and the last one of type dictionary is kept.
    for (jxfile_tree_node* child = root->first_child; child != nullptr; child = child->next) {
        if (child->node->type_id == jxtype_id::kNodeDictionary)
            dictionary = child;
    }
    if (dictionary == nullptr)
        return {nullptr, this};
    ExpandNode(dictionary);

    // The name of each hash: the first string8 entry that carries it.
    std::unordered_map<uint64, const string8*> names;
    for (jxfile_tree_node* entry = dictionary->first_child; entry != nullptr; entry = entry->next) {
        if (const auto* text = jxfile_node_as<jxfile_value_node<string8>>(entry->node))
            names.emplace(entry->node->name_hash, &text->value);
    }
    const string8 empty{};
    // Every entry is visited, string8 or not: a hash with no string8 entry counts an error and is
    // mapped to the hash of the empty name.
    for (jxfile_tree_node* entry = dictionary->first_child; entry != nullptr; entry = entry->next) {
        const uint64 old_hash = entry->node->name_hash;
        const auto found = names.find(old_hash);
        if (found == names.end())
            ++error_count;
        const uint64 new_hash = jxfile_name_hash_of(found != names.end() ? *found->second : empty);
        if (new_hash != old_hash)
            remaps_.emplace(old_hash, new_hash);  // the first remap of a hash holds
    }
    // A hash is looked up once per node, so with remaps A to B and B to C a node named A ends as
    // B, not C; the dictionary's own entries are remapped too.
    if (!remaps_.empty()) {
        const auto found = remaps_.find(root->node->name_hash);
        if (found != remaps_.end())
            root->node->name_hash = found->second;
        for (jxfile_tree_node* child = root->first_child; child != nullptr; child = child->next)
            RemapNames(child);
    }
    return {dictionary, this};
}

void jxfile_reader::RemapNames(jxfile_tree_node* link)
{
    if (remaps_.empty())
        return;
    // Only links that exist are touched; nodes created later by ExpandNode get their remap when
    // they are made.
    for (jxfile_tree_node* l = link; l != nullptr; l = next_in_subtree(l, link)) {
        const auto found = remaps_.find(l->node->name_hash);
        if (found != remaps_.end())
            l->node->name_hash = found->second;
    }
}

// ---------------------------------------------------------------------------
// Lazy expansion

const uint8* jxfile_reader::GetWindow(uint64 offset, uint64 length)
{
    // Refuses a range whose end would pass 2 to the 64.
    if (length > ~uint64(0) - offset)
        return nullptr;
    // Newest windows are searched first; a hit needs the whole range inside one window: a
    // 4096-byte window at 1000 serves 32 bytes at 5000 from its byte 4000.
    for (uint64 i = windows_.count; i-- > 0;) {
        const jxfile_read_window& w = *windows_.items[i];
        if (offset >= w.file_offset && offset - w.file_offset <= w.bytes.count &&
            length <= w.bytes.count - (offset - w.file_offset))
            return w.bytes.items + (offset - w.file_offset);
    }
    const jxpath file(path_);
    const int64 file_size = jxsysfile::GetFileSize(file);
    // limit is the larger of the file size and kMinWindow, so a length above both is refused.
    const uint64 limit = file_size > int64(kMinWindow) ? uint64(file_size) : kMinWindow;
    if (length > limit)
        return nullptr;
    jxfile_read_window* window = new jxfile_read_window;
    window->file_offset = offset;
    // Zero-filled and at least kMinWindow long, so bytes the read does not deliver, such as those
    // past the file's end, read as zero.
    window->bytes.Assign(length > kMinWindow ? length : kMinWindow, 0);
    jxlist<uint8> read;
    const int64 got = jxsysfile::ReadFile(file, read, offset, window->bytes.count);
    if (got > 0)
        std::memcpy(window->bytes.items, read.items, uint64(got) < window->bytes.count ? uint64(got) : window->bytes.count);
    // Windows are only appended and freed in DropTree, so the returned pointer stays valid until
    // then.
    windows_.Append(window);
    return window->bytes.items;
}

void jxfile_reader::ExpandNode(jxfile_tree_node* link)
{
    if (link == nullptr || link->node->expanded)
        return;
    jxfile_node* n = link->node;
    // Marked before reading, so a damaged child leaves the children created so far and the node is
    // never expanded again.
    n->expanded = true;
    for (uint64 a = n->first_child_offset; a < n->node_size;) {
        const uint64 at = n->file_offset + a;
        const char* fault = nullptr;
        jxfile_node* child = nullptr;
        // at below the node's own offset means file_offset + a wrapped around.
        const uint8* header = at >= n->file_offset ? GetWindow(at, kNodeHeaderSize) : nullptr;
        if (header == nullptr) {
            fault = "node header out of reach";
        } else {
            const jxrecord_header h = jxread_record_header(header);
            fault = header_fault(h, n->node_size - a);
            if (fault == nullptr) {
                const uint64 payload_length = h.first_child - kNodeHeaderSize;
                // An empty payload is not read; the pointer just past the header is passed with
                // length 0.
                const uint8* payload = payload_length == 0 ? header + kNodeHeaderSize
                                                           : GetWindow(at + kNodeHeaderSize, payload_length);
                // Window bytes never move: header stays valid.
                child = payload != nullptr ? MakeNode(header, payload) : nullptr;
                if (child == nullptr)
                    fault = "payload does not hold the node's value";
            }
        }
        if (fault != nullptr) {
            jxlog_error(kNodeFileTag, "(node file '%s' is damaged: %s at offset %u)\n", path_, fault, at);
            ++error_count;
            return;
        }
        // The child keeps its position and stays unexpanded, so its own children are read only
        // when first asked for.
        child->file_offset = at;
        // The remap table persists after ApplyDictionary, so lazily created nodes get the same
        // names as parsed ones.
        const auto found = remaps_.find(child->name_hash);
        if (found != remaps_.end())
            child->name_hash = found->second;
        LinkNode(link, child);
        // node_size was checked to be at least 32 and within the parent, so the walk advances.
        a += child->node_size;
    }
}

// ---------------------------------------------------------------------------
// Lookups

jxfile_node_ref jxfile_node_ref::FindChild(uint64 name_hash) const
{
    if (node == nullptr)
        return {nullptr, reader};
    // Lookup expands on demand only when the reference has a reader; otherwise only children
    // already linked are searched.
    if (!node->node->expanded && reader != nullptr)
        reader->ExpandNode(node);
    for (jxfile_tree_node* child = node->first_child; child != nullptr; child = child->next) {
        if (child->node->name_hash == name_hash)
            return {child, reader};
    }
    return {nullptr, reader};
}

jxfile_node_ref jxfile_node_ref::NextSameName() const
{
    if (node == nullptr)
        return {nullptr, reader};
    // Only later siblings are scanned, in file order, and the parent is not expanded.
    for (jxfile_tree_node* sibling = node->next; sibling != nullptr; sibling = sibling->next) {
        if (sibling->node->name_hash == node->node->name_hash)
            return {sibling, reader};
    }
    return {nullptr, reader};
}

}  // namespace jx
