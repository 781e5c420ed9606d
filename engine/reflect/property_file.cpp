/*
 * Loads and saves reflected objects as trees of binary records. Each record starts with a 32-byte
 * header holding its type id, name hash, size at offset 16 and first-child offset at offset 24. A
 * root record (kRoot) holds one object record (kObject), whose children are member records: value
 * records carry a member's binary bytes, and container records nest lists, arrays and embedded
 * objects. Load chooses the text, compressed or binary reader from the first bytes. record_reader
 * walks the binary tree, checking each header against its parent's bounds, and matches records to
 * members by name hash. Writing appends headers with zero sizes and patches them later, optionally
 * leaving large member blocks outside the byte stream as pieces.
 */
#include "jx/reflect/property_file.h"

#include <cstring>

#include "jx/foundation/file_system.h"
#include "jx/foundation/log.h"
#include "jx/reflect/member_descriptor.h"
#include "jx/reflect/record_header.h"
#include "jx/reflect/text_property_internal.h"
#include "jx/reflect/type_ids.h"
#include "jx/reflect/value_codec.h"

namespace jx {

constexpr jxstring_view kTag = kPropertyFileTag;

namespace {

using record_header = jxrecord_header;

// Records are laid out at their size plus jxpad8's padding.
uint64 round8(uint64 n) { return n + jxpad8(n); }

// The header at `at`, when 32 bytes remain before `end`.
bool read_header(const jxlist<uint8>& bytes, uint64 at, uint64 end, record_header& h)
{
    // The checks come in this order so that end - at is only computed when at <= end, and the
    // header is read only when 32 bytes lie inside both the parent and the buffer.
    if (end > bytes.count || at > end || end - at < kRecordHeaderSize)
        return false;
    h = jxread_record_header(bytes.items + at);
    return true;
}

// Patches 8 bytes in place, filling a header field once the record's contents are known.
void put_uint64(jxlist<uint8>& out, uint64 at, uint64 value) { std::memcpy(out.items + at, &value, 8); }

// --------------------------------------------------------------------------
// Reading

// Records whose member is unknown are skipped silently for these names and
// for targets of these types (files of older versions carry them).
bool skip_silently(uint64 name_hash, const jxtype_descriptor* type)
{
    // Function-local statics, so the hashes are computed on the first call only. Names are checked
    // before types.
    static const uint64 kNames[] = {
        jxstringhash("num_vertices").value,
        jxstringhash("face_index_list").value,
    };
    static const uint64 kTypes[] = {
        jxstringhash("jxxglgeometry_virtual_impexp").value,
        jxstringhash("jxworld_airport_base_rwy").value,
        jxstringhash("cultivation").value,
    };
    for (uint64 h : kNames) {
        if (h == name_hash)
            return true;
    }
    for (uint64 h : kTypes) {
        if (h == type->name.hash.value)
            return true;
    }
    return false;
}

// Reads member records within given bounds; every size and offset is checked
// against the bounds of the parent record before it is used.
class record_reader {
public:
    // Holds references to the path and the bytes, so the reader must not outlive either.
    record_reader(const jxpath& file, const jxlist<uint8>& data) : file_name(file), bytes(data) {}

    // The children [first, end) of a container record as members of target.
    bool Children(uint64 first, uint64 end, jxobject_ref target, uint32 depth)
    {
        // Fresh counters: records inside nested containers never reach an outer Object check.
        uint64 records = 0;
        uint64 taken = 0;
        return Children(first, end, target, depth, records, taken);
    }

    // The member records of the stored object, [first, end) of the object
    // record. Records that are there but none of which the type takes are
    // not the object's: the file is of another kind, or its head is damaged.
    bool Object(uint64 first, uint64 end, jxobject_ref target)
    {
        uint64 records = 0;
        uint64 taken = 0;
        if (!Children(first, end, target, 0, records, taken))
            return false;
        // An object with no records is accepted, and so is one where at least one record matched.
        // With 5 records and none taken, the error is logged and the load fails.
        if (records == 0 || taken != 0)
            return true;
        jx2file::LogNoMemberTaken(file_name, target.type, records);
        return false;
    }

    // Checks the record header at `at` inside a parent ending at `end`.
    bool Child(uint64 at, uint64 end, record_header& h)
    {
        if (!read_header(bytes, at, end, h))
            return Fail("truncated record header", at);
        // A size of at least 32 also guarantees that the sibling loops always advance.
        if (h.size < kRecordHeaderSize)
            return Fail("record size below 32", at);
        // Checked before round8(h.size) below, so the padded size stays within the buffer's range.
        if (h.size > end - at)
            return Fail("record reaches past its parent", at);
        // A value record's children start at its padded end, a container's
        // at 32 (at its end when it is empty).
        if (h.first_child > round8(h.size))
            return Fail("first-child offset past the record's end", at);
        return true;
    }

    // Bounds of the children of the container record at `at`. A first-child
    // offset at the record's end means no children.
    bool ContainerRange(uint64 at, const record_header& h, uint64& first, uint64& end)
    {
        // Without this check the child range could start inside the record's own header and reread
        // it as a child.
        if (h.first_child < kRecordHeaderSize)
            return Fail("first-child offset inside the header", at);
        end = at + h.size;
        // A container at 64 with size 32 and first child 32 is empty: first = end = 96.
        first = h.first_child < h.size ? at + h.first_child : end;
        return true;
    }

    bool Fail(const char* what, uint64 at)
    {
        jxlog_error(kTag, "(jx2file: file '%s' is damaged: %s at offset %u)\n", file_name, what, at);
        return false;
    }

private:
    bool Children(uint64 first, uint64 end, jxobject_ref target, uint32 depth, uint64& records, uint64& taken)
    {
        // Depth grows by one per embedded object, list element or array element, which bounds the
        // recursion however deeply the records nest.
        if (depth > jx2file::kMaxRecordDepth)
            return Fail("records nested too deeply", first);
        uint64 at = first;
        while (at < end) {
            record_header h;
            if (!Child(at, end, h))
                return false;
            ++records;
            if (!Member(at, h, target, depth, taken))
                return false;
            // Each record occupies its padded size. The padding of a last value record may run
            // past end, which just ends the loop.
            at += round8(h.size);
        }
        return true;
    }

    // One member record; taken counts the records the type has a member for.
    bool Member(uint64 at, const record_header& h, jxobject_ref target, uint32 depth, uint64& taken)
    {
        // Records are matched by name hash only; the record's type id is not compared.
        jxmember_descriptor* member = target.type->FindMember(h.name_hash);
        if (member == nullptr) {
            if (!skip_silently(h.name_hash, target.type))
                jxlog_info(kTag, "file '%s': property not found in this context %s\n", file_name, target.type->name);
            // Unknown records are skipped rather than failing, so files with extra members still
            // load.
            return true;
        }
        ++taken;
        if (!member->IsObject()) {
            // The member gets the whole buffer, the payload's offset, and its unpadded length
            // (size minus the header).
            member->ReadBinary(bytes.items, at + kRecordHeaderSize, h.size - kRecordHeaderSize, target.object);
            return true;
        }
        uint64 first = 0, end = 0;
        if (!ContainerRange(at, h, first, end))
            return false;
        const jxtype_descriptor* element_type = member->GetType();
        if (member->IsList())
            return List(member, element_type, first, end, target.object, depth);
        if (member->IsArray())
            return Array(member, element_type, first, end, target.object, depth);
        // An embedded object with a null address is skipped; otherwise its children are read into
        // it one level deeper.
        void* embedded = member->GetAddress(target.object);
        if (embedded == nullptr)
            return true;
        return Children(first, end, {element_type, embedded}, depth + 1);
    }

    // Replaces the list with one element per child record.
    bool List(const jxmember_descriptor* member, const jxtype_descriptor* element_type, uint64 first, uint64 end,
              void* object, uint32 depth)
    {
        // The first pass only checks and counts the child headers, so a damaged header fails
        // before the list is cleared.
        uint64 count = 0;
        for (uint64 at = first; at < end; ++count) {
            record_header h;
            if (!Child(at, end, h))
                return false;
            at += round8(h.size);
        }
        member->Clear(object);
        member->Reserve(object, count);
        for (uint64 at = first; at < end;) {
            record_header h;
            // The result is not needed: the first pass already checked this same header.
            Child(at, end, h);
            uint64 element_first = 0, element_end = 0;
            if (!ContainerRange(at, h, element_first, element_end))
                return false;
            // A null element from AppendElement skips this record, but the walk still advances.
            void* element = member->AppendElement(object);
            if (element != nullptr && !Children(element_first, element_end, {element_type, element}, depth + 1))
                return false;
            at += round8(h.size);
        }
        return true;
    }

    // The i-th child record into element i; records beyond the array's
    // elements are skipped.
    bool Array(const jxmember_descriptor* member, const jxtype_descriptor* element_type, uint64 first, uint64 end,
               void* object, uint32 depth)
    {
        uint64 index = 0;
        // index follows the record position, so the n-th child goes to element n even when earlier
        // elements were null.
        for (uint64 at = first; at < end; ++index) {
            record_header h;
            if (!Child(at, end, h))
                return false;
            uint64 element_first = 0, element_end = 0;
            if (!ContainerRange(at, h, element_first, element_end))
                return false;
            void* element = member->GetElementAddress(object, index);
            if (element != nullptr && !Children(element_first, element_end, {element_type, element}, depth + 1))
                return false;
            at += round8(h.size);
        }
        return true;
    }

    const jxpath& file_name;
    const jxlist<uint8>& bytes;
};

// --------------------------------------------------------------------------
// Writing

// Where records are written: their own bytes, and the blocks of block-copied
// members taken by reference when `pieces` is given (else copied in).
struct record_out {
    jxlist<uint8>& bytes;
    // Null for the flat writers (WriteRootRecord, WriteObjectRecord), where every member is copied
    // into bytes.
    jxrecord_pieces* pieces = nullptr;
    // Stream offsets add spliced to bytes.count, because block bytes live outside bytes.
    uint64 spliced = 0;  // bytes of the blocks so far

    // A record's place: in the whole stream, and in `bytes`.
    struct place {
        // Offset in the whole stream, used to compute sizes.
        uint64 at;
        // Where the header lies in bytes, used to patch it. After a 4096-byte block with 100 bytes
        // written, Here() gives {4196, 100}.
        uint64 in_bytes;
    };
    place Here() const { return {bytes.count + spliced, bytes.count}; }
    uint64 End() const { return bytes.count + spliced; }
    void Put(const place& p, uint64 field, uint64 value) { put_uint64(bytes, p.in_bytes + field, value); }
};

record_out::place begin_record(record_out& out, uint64 type_id, uint64 name_hash)
{
    // Size and first-child offset are written as 0 and patched by end_container or write_value.
    const record_out::place p = out.Here();
    const record_header h{type_id, name_hash, 0, 0};
    jxappend_bytes(out.bytes, &h, kRecordHeaderSize);
    return p;
}

uint64 end_container(record_out& out, const record_out::place& p)
{
    // A container's children always start right after its header. An empty container gets size 32
    // with first child 32, which ContainerRange reads as having no children.
    const uint64 size = out.End() - p.at;
    out.Put(p, 16, size);
    out.Put(p, 24, kRecordHeaderSize);
    return size;
}

// Records of a null type get type id 0.
uint64 type_id_of(const jxtype_descriptor* type) { return type != nullptr ? type->type_id : 0; }

void write_members(record_out& out, const jxtype_descriptor* type, void* object);

void write_nested(record_out& out, const jxmember_descriptor* member, jxobject_ref element)
{
    // The name hash is kEmpty when there is no member.
    const record_out::place p = begin_record(out, type_id_of(element.type),
                                             member != nullptr ? member->name.hash.value : jxrecord_hash::kEmpty);
    if (element.type != nullptr)
        write_members(out, element.type, element.object);
    end_container(out, p);
}

void write_list(record_out& out, const jxmember_descriptor* member, void* object)
{
    const jxtype_descriptor* element_type = member->GetType();
    // The list record takes the element type's id. Each element becomes a nested record that
    // carries the list member's name hash.
    const record_out::place p = begin_record(out, type_id_of(element_type), member->name.hash.value);
    const uint64 count = member->GetCount(object);
    for (uint64 i = 0; i < count; ++i) {
        void* element = member->GetElementAddress(object, i);
        if (element != nullptr)
            write_nested(out, member, {element_type, element});
    }
    end_container(out, p);
}

void write_value(record_out& out, const jxmember_descriptor* member, const void* object)
{
    const record_out::place p = begin_record(out, type_id_of(member->GetType()), member->name.hash.value);
    uint64 block_bytes = 0;
    // A block is taken only when pieces is set and the member returns at least kSmallestBlock
    // bytes; smaller blocks are copied in.
    const uint8* block = out.pieces != nullptr ? member->GetBinaryBlock(object, block_bytes) : nullptr;
    if (block != nullptr && block_bytes >= jxrecord_pieces::kSmallestBlock) {
        // Only the block's pointer is kept, marked at the current end of bytes, so the object's
        // block must stay valid until the pieces are consumed.
        out.pieces->blocks.push_back({out.bytes.count, block, block_bytes});
        out.spliced += block_bytes;
    } else {
        member->WriteBinary(out.bytes, object);
    }
    // size leaves out the padding, and the first-child offset is the padded end. A 5-byte payload
    // gives size 37 and 3 appended zeros, so the first child is at 40, matching Child's
    // round8(size) check.
    const uint64 size = out.End() - p.at;
    jxappend_zeros(out.bytes, jxpad8(size));
    out.Put(p, 16, size);
    out.Put(p, 24, out.End() - p.at);
}

void write_members(record_out& out, const jxtype_descriptor* type, void* object)
{
    // Base members come first, recursively, then the type's own members.
    for (uint64 b = 0; b < type->bases.count; ++b)
        write_members(out, type->bases.items[b], object);
    for (uint64 i = 0; i < type->members.count; ++i) {
        const jxmember_descriptor* member = type->members.items[i];
        if (member->IsObject()) {
            // Arrays are written like lists, with one nested record per element; elements with a
            // null address are left out.
            if (member->IsList() || member->IsArray()) {
                write_list(out, member, object);
            } else if (void* embedded = member->GetAddress(object)) {
                write_nested(out, member, {member->GetType(), embedded});
            }
        } else {
            write_value(out, member, object);
        }
    }
}

uint64 write_object_record(record_out& out, jxobject_ref object)
{
    const record_out::place p = begin_record(out, type_id_of(object.type), jxrecord_hash::kObject);
    if (object.type != nullptr && object.object != nullptr)
        write_members(out, object.type, object.object);
    return end_container(out, p);
}

uint64 write_root_record(record_out& out, jxobject_ref object)
{
    // The root wraps exactly one object record, so its first child is at 32 and its size covers
    // the whole stream, which ReadContents and LoadBinary check.
    const record_out::place p = begin_record(out, type_id_of(object.type), jxrecord_hash::kRoot);
    write_object_record(out, object);
    return end_container(out, p);
}

constexpr char kTextHead[] = "<[file][";
// The eight characters of kTextHead, without the terminating zero.
constexpr uint64 kTextHeadLength = 8;

bool starts_with_text_head(const jxlist<uint8>& bytes)
{
    if (bytes.count >= kTextHeadLength && std::memcmp(bytes.items, kTextHead, kTextHeadLength) == 0)
        return true;
    // Also accepts the head after a UTF-8 byte order mark (EF BB BF).
    return bytes.count >= 3 + kTextHeadLength && bytes.items[0] == 0xEF && bytes.items[1] == 0xBB &&
           bytes.items[2] == 0xBF && std::memcmp(bytes.items + 3, kTextHead, kTextHeadLength) == 0;
}

}  // namespace

// ----------------------------------------------------------------------------

int64 jx2file::ReadContents(const jxpath& file, jxlist<uint8>& contents)
{
    // The callback judges the first kRecordHeaderSize bytes; text files pass on their head alone.
    return jxsysfile::ReadFileWhen(file, contents, kRecordHeaderSize, [&file](const jxlist<uint8>& head) {
        if (starts_with_text_head(head))
            return true;
        // The binary and the compressed form: a root record as large as the file.
        uint64 size = 0;
        // The root header's size field, which must equal the file's size.
        std::memcpy(&size, head.items + 16, 8);
        return size == static_cast<uint64>(jxsysfile::GetFileSize(file));
    });
}

bool jx2file::LoadFile(const jxpath& file, jxobject_ref target, const string8u& key)
{
    // Set first so that every later message names the file.
    file_name = file;
    const jxsysfile_failure_watch failure;
    if (ReadContents(file, contents) <= 0) {
        jxlog_error(kTag, "(jx2file::LoadFile failed. error loading file '%s'%s)\n", file, failure.Suffix());
        return false;
    }
    return Load(target, key);
}

bool jx2file::Load(jxobject_ref target, const string8u& key)
{
    if (target.type == nullptr || target.object == nullptr)
        return false;
    // Contents under 12 bytes are refused before any form is tried.
    if (contents.count < 12)
        return false;
    if (starts_with_text_head(contents))
        return LoadText(target);
    uint64 first = 0;
    // The first header field, the root's type id, marks the compressed form.
    std::memcpy(&first, contents.items, 8);
    if (first == jxtype_id::kFileCompressed)
        return LoadCompressed(target, key);
    return LoadBinary(target);
}

bool jx2file::LoadBinary(jxobject_ref target)
{
    record_header root;
    // The root must span exactly the contents, as write_root_record produces.
    if (!read_header(contents, 0, contents.count, root) || root.size != contents.count)
        return false;
    record_reader reader(file_name, contents);
    const uint64 object_at = root.first_child;
    record_header object;
    if (object_at < kRecordHeaderSize)
        return reader.Fail("object record inside the root header", 0);
    if (!reader.Child(object_at, contents.count, object))
        return false;
    uint64 first = 0, end = 0;
    if (!reader.ContainerRange(object_at, object, first, end))
        return false;
    return reader.Object(first, end, target);
}

bool jx2file::ReadRecordChildren(const jxlist<uint8>& bytes, uint64 record_offset, jxobject_ref target)
{
    if (target.type == nullptr || target.object == nullptr)
        return false;
    record_reader reader(file_name, bytes);
    record_header h;
    if (!reader.Child(record_offset, bytes.count, h))
        return false;
    uint64 first = 0, end = 0;
    if (!reader.ContainerRange(record_offset, h, first, end))
        return false;
    return reader.Object(first, end, target);
}

void jx2file::LogNoMemberTaken(const jxpath& file, const jxtype_descriptor* type, uint64 records)
{
    jxlog_error(kTag, "(jx2file: file '%s' has no member of type %s: none of its %u records matches)\n", file,
                type->name, records);
}

bool jx2file::SaveFile(const jxpath& file, jxobject_ref target, uint32 method, uint32 level, const string8u& key)
{
    // A non-zero method chooses the compressed writer.
    if (method != 0)
        return SaveFileCompressed(file, target, method, level, key);
    // Written piece by piece: large lists go from the object to the file
    // without a copy.
    jxrecord_pieces pieces;
    WriteRootPieces(pieces, target);
    jxsysfile_replacement out;
    // && stops at the first failing step, so Commit runs only after every piece has been appended
    // in order.
    return out.Open(file) && pieces.ForEach([&](const uint8* data, uint64 n) { return out.Append(data, n); }) &&
           out.Commit();
}

uint64 jx2file::WriteRootRecord(jxlist<uint8>& out, jxobject_ref object)
{
    // No pieces here: every member is copied into out.
    record_out records{out};
    return write_root_record(records, object);
}

uint64 jx2file::WriteObjectRecord(jxlist<uint8>& out, jxobject_ref object)
{
    record_out records{out};
    return write_object_record(records, object);
}

void jx2file::WriteRootPieces(jxrecord_pieces& out, jxobject_ref object)
{
    // Resets out so that no earlier bytes or blocks remain.
    out = {};
    record_out records{out.bytes, &out};
    write_root_record(records, object);
}

void jx2file::WriteObjectPieces(jxrecord_pieces& out, jxobject_ref object)
{
    out = {};
    record_out records{out.bytes, &out};
    write_object_record(records, object);
}

uint64 jxrecord_pieces::Size() const
{
    // The bytes plus the lengths of all spliced blocks.
    uint64 size = bytes.count;
    for (const block& b : blocks)
        size += b.length;
    return size;
}

void jxrecord_pieces::Flatten(jxlist<uint8>& out) const
{
    // Reserves the full size once, then appends each piece through ForEach.
    out.Reserve(out.count + Size());
    ForEach([&](const uint8* data, uint64 n) {
        out.AppendRange(data, n);
        return true;
    });
}

}  // namespace jx
