// property_file.h: the property-file context: loading a reflected object
// from a file in any of its three forms (text, binary records, compressed)
// and saving it in the binary or text form. Uses foundation (lists, paths,
// log, files) and reflect (descriptors, value codecs).
//
// Binary record form: every record starts with 32 bytes, all little-endian:
//   type id, name hash (FNV-1a 64 of the member name and a zero byte), size,
//   first-child offset.
// A container record (root, object, embedded object, list, list element)
// holds its children from the first-child offset (32) to its size; a value
// record holds the value bytes after its header (size = 32 + value bytes,
// first-child offset = the size rounded up to 8) and zero padding. The root
// record (name hash jxrecord_hash::kRoot) holds one object record (name hash
// of "object") whose children are the member records of the stored object,
// in member order.
//
// The binary reader checks every size and offset against the bytes that
// remain: a damaged file is refused with a log line, never read outside its
// contents. The text form is in text_property_writer.cpp and
// text_property_file.cpp (the reader).
#pragma once

#include <vector>

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"
#include "jx/foundation/string8.h"
#include "jx/reflect/type_descriptor.h"

namespace jx {

struct jxtext_findings;
struct jxtext_unwritable;

// A record tree written for streaming: the records' own bytes, with the
// block of every block-copied list member of at least kSmallestBlock bytes
// left out and taken by reference to the object's storage (which must stay
// as it is until the pieces are used). The pieces in order are the bytes of
// WriteRootRecord / WriteObjectRecord.
struct jxrecord_pieces {
    static constexpr uint64 kSmallestBlock = 64 * 1024;

    struct block {
        uint64 at = 0;  // offset in bytes before which the block goes
        const uint8* data = nullptr;
        uint64 length = 0;
    };
    jxlist<uint8> bytes;
    std::vector<block> blocks;  // in order of at

    // The whole length.
    uint64 Size() const;
    // Calls put(data, length) for every non-empty piece in order; false as
    // soon as put returns false.
    template <class Put>
    bool ForEach(Put&& put) const
    {
        uint64 from = 0;
        for (const block& b : blocks) {
            if (b.at > from && !put(bytes.items + from, b.at - from))
                return false;
            if (b.length != 0 && !put(b.data, b.length))
                return false;
            from = b.at;
        }
        return from == bytes.count || put(bytes.items + from, bytes.count - from);
    }
    // Appends the whole record tree to out.
    void Flatten(jxlist<uint8>& out) const;
};

// Size of a record header.
constexpr uint64 kRecordHeaderSize = 32;

class jx2file {
public:
    jx2file() = default;
    ~jx2file() = default;
    jx2file(const jx2file&) = delete;
    jx2file& operator=(const jx2file&) = delete;

    // Reads the file and fills target in place; the form is recognised by the
    // first bytes. Members without a record keep their values. Type ids are
    // not compared: every record whose name is a member of target's type is
    // taken, whatever type wrote the file. The key only matters for
    // compressed files (empty everywhere in the engine). False, with an error
    // line, when the file cannot be read; false without a line for fewer than
    // 12 bytes or a root size that differs from the file size; false with an
    // error line for a damaged binary file, for a text file whose object does
    // not close before the end of the text (a file cut short), and for a
    // file whose object holds member records (or text entries) of which not
    // one is a member of target's type (a file of another kind, or one whose
    // head is damaged). An object without member records loads.
    bool LoadFile(const jxpath& file, jxobject_ref target, const string8u& key = {});

    // Reads a property file for Load as LoadFile does (jxsysfile::ReadFile's
    // results): whole when its first bytes show the text head, or a record
    // whose size is the file's; else those bytes alone, which Load refuses
    // as it would the whole file, so that a file of another kind costs its
    // first bytes whatever its size.
    static int64 ReadContents(const jxpath& file, jxlist<uint8>& contents);

    // Method 0: the binary record form; any other method: the compressed form
    // with that method, level and key. True when the file was written whole.
    bool SaveFile(const jxpath& file, jxobject_ref target, uint32 method = 0, uint32 level = 0,
                  const string8u& key = {});

    // The text form, UTF-8 without byte-order mark, LF line ends. False, and
    // nothing written (an earlier file stays), with an error line naming the
    // member and the file, when a value would not read back as written
    // (WriteText); false when the file cannot be written.
    bool SaveTextFile(const jxpath& file, jxobject_ref target);

    // Loads target from `contents` as LoadFile does after reading the file
    // (file_name names it in messages).
    bool Load(jxobject_ref target, const string8u& key = {});

    // The binary record form in `contents` into target.
    bool LoadBinary(jxobject_ref target);

    // The text form in `contents` into target; false, with an error line,
    // when the object does not close before the end of the text or none of
    // its entries is a member of target's type. An entry whose '>' is
    // missing, so that the entry on a later line is not read, is logged as a
    // warning naming both lines.
    bool LoadText(jxobject_ref target);

    // The compressed form in `contents` (the whole file) into target: the
    // jxfile_compressed record is read, its packed bytes deciphered and
    // checked when a key is given, unpacked into `contents` and read as an
    // object record (or as a text file when they start with its head).
    bool LoadCompressed(jxobject_ref target, const string8u& key);

    // Writes the compressed form of target: its object record, packed by
    // SaveCompressed.
    bool SaveFileCompressed(const jxpath& file, jxobject_ref target, uint32 method, uint32 level,
                            const string8u& key);

    // Packs payload (method 2: zlib, any other: LZHAM; levels above 2 become
    // 3), enciphers it when a key is given and writes the jxfile_compressed
    // file. False, writing nothing, when packing fails.
    bool SaveCompressed(const jxpath& file, const jxlist<uint8>& payload, uint32 method, uint32 level,
                        const string8u& key);

    // Reads the children of the container record at `record_offset` of
    // `bytes` as member records of target. False, with an error line naming
    // file_name, when a record is damaged (a size below 32, a record reaching
    // past its parent, a first-child offset inside the header or past the
    // record's padded end, nesting deeper than kMaxRecordDepth) and when
    // there are children but none is a member of target's type.
    bool ReadRecordChildren(const jxlist<uint8>& bytes, uint64 record_offset, jxobject_ref target);

    // Numbers the findings[first..] of a text load by line and logs the
    // warning of every unclosed entry, entry whose value has no '[' on its
    // line, missing close (these three unless the caller tells them itself),
    // head without its '>' and stray text among them.
    void ReportTextFindings(jxtext_findings& findings, uint64 first) const;

    // The error line of a file whose `records` member records (or text
    // entries) hold none of type's members.
    static void LogNoMemberTaken(const jxpath& file, const jxtype_descriptor* type, uint64 records);

    // Appends the root record of object (the whole binary file); returns the
    // bytes appended.
    static uint64 WriteRootRecord(jxlist<uint8>& out, jxobject_ref object);
    // Appends the object record of object (the payload of a compressed file).
    static uint64 WriteObjectRecord(jxlist<uint8>& out, jxobject_ref object);
    // The same two as pieces (out replaced), for writing them out or packing
    // them without a copy of the object's large lists.
    static void WriteRootPieces(jxrecord_pieces& out, jxobject_ref object);
    static void WriteObjectPieces(jxrecord_pieces& out, jxobject_ref object);

    // Appends the whole text form of object. False when a value would not
    // read back as written (a string holding ']', a CR or a TAB, a line that
    // begins with "//", half a surrogate pair, or a string list element that
    // its tokens would not give back): the first such value is told in
    // unwritable, and SaveTextFile writes nothing for it.
    static bool WriteText(string8& out, jxobject_ref object, jxtext_unwritable* unwritable = nullptr);

    // Deepest nesting of records the reader follows.
    static constexpr uint32 kMaxRecordDepth = 256;

    jxpath file_name;
    jxlist<uint8> contents;
    // When set, a text load appends what its reader met (text_property_file.h),
    // with lines, for the caller to judge.
    jxtext_findings* text_findings = nullptr;
};

}  // namespace jx
