// The text form of property files: the forgiving reader (the writer is in
// text_property_writer.cpp).
//
// <[file][][]
//     <[type][][]
//         <[uint32][count][3]>
//         <[list_item][items][]
//             <[item][element][0]
//                 ...members of the element...
//             >
//         >
//     >
// >
//
// The reader ignores indentation (which only names the entry that a text one
// '>' short lacks it on) and line breaks (but for the '[' of an entry's
// value, which must be on the entry's line: one on a later line would take
// the next entry's first field as the value, so the value is not read and
// the next line is an entry of its own), skips "//" comments and warns about
// members it does not know, entries without their '>' (a text that lacks
// only the head's own '>' is read whole all the same) and text before an
// entry or a closing '>' that is no comment; once the text is read it fails
// only when the stored object's entry does not close before the end of the
// text (a file cut short, whose members after the cut would silently keep
// their defaults) or holds entries none of which is a member. It
// works on the decoded 16-bit text in place and never reads past its end,
// whatever brackets are missing.

#include "jx/reflect/property_file.h"

#include <algorithm>
#include <vector>

#include "jx/foundation/file_system.h"
#include "jx/foundation/log.h"
#include "jx/reflect/member_descriptor.h"
#include "jx/reflect/text_property_file.h"
#include "jx/reflect/text_property_internal.h"

namespace jx {

constexpr jxstring_view kTag = kPropertyFileTag;

namespace {

using text_form::kBlank;
using text_form::kCR;
using text_form::kLF;
using text_form::kTab;

// --------------------------------------------------------------------------
// Reading

class text_reader {
public:
    text_reader(const string8& source, jxtext_findings* found)
        : text(source.data), length(source.length), findings(found)
    {
    }

    // Position of the '<' of the root type line, or the end.
    uint64 FindRootEntry() const
    {
        uint64 at = 0;
        for (int field = 0; field < 3; ++field) {
            at = Find('[', at);
            at = Find(']', at);
            if (at < length)
                ++at;
        }
        return Find('<', at);
    }

    // Passes the three ']' of an entry line that starts at `at`.
    uint64 PassFields(uint64 at) const
    {
        for (int field = 0; field < 3 && at < length; ++field) {
            at = Find(']', at);
            if (at < length)
                ++at;
        }
        return at;
    }

    // Reads entries into target up to the block's closing '>' (returns the
    // position after it) or the end of the text. Every road that meets the
    // end inside a nested entry ends here too, so the stored object (depth
    // 0) is cut short exactly when its block reaches the end.
    uint64 ReadBlock(uint64 at, jxobject_ref target, uint32 depth)
    {
        const uint64 block = ++blocks;
        uint64 stray = kNone;
        while (at < length) {
            const uint16 u = text[at];
            if (u == '<') {
                NoteStray(stray, at, target.type);
                at = ReadMember(at, target, depth, block);
            } else if (u == '>') {
                NoteStray(stray, at, target.type, jxtext_finding_kind::stray_close_text);
                return at + 1;
            } else if (u == '[') {
                NoteStray(stray, at, target.type);
                at = ReadShortMember(at, target, depth, block);
            } else if (IsComment(at)) {
                stray = kNone;
                at = SkipComment(at);
            } else {
                TrackStray(stray, at);
                ++at;
            }
        }
        counts.cut_short = counts.cut_short || depth == 0;
        return length;
    }

    // Reads the stored object from its entry's '<' at `root`; then a text
    // that ends one '>' short (the head's own '>' taken by the object) is a
    // missing close where an entry inside shows to lack it, unless an entry
    // found without its '>' accounts for it. Where nothing shows one, the
    // head's own '>' is the one missing: nothing is read past the object, so
    // that changes nothing read.
    void ReadRoot(uint64 root, jxobject_ref target)
    {
        const uint64 end = ReadBlock(PassFields(root + 1), target, 0);
        if (counts.cut_short || lacking_close != 0)
            return;
        for (uint64 at = end; at < length;) {
            if (text[at] == '>')
                return;
            at = IsComment(at) ? SkipComment(at) : at + 1;
        }
        field type_field;
        uint64 after = root + 1;
        if (BlockCloseMisplaced(root, end) && NextField(after, type_field))
            Suspect(Content(type_field), target.type, root);
        const close_suspect& named = suspect.found ? suspect : owners_entry;
        if (named.found) {
            Note(jxtext_finding_kind::missing_close, named.name, named.type, named.at);
            return;
        }
        const uint64 head = Find('<', 0);
        Note(jxtext_finding_kind::head_unclosed, string8("file"), nullptr, head < root ? head : 0);
    }

    // Skips everything up to and including the next '>' of this level.
    uint64 SkipBlock(uint64 at) const
    {
        while (at < length) {
            const uint16 u = text[at];
            if (u == '<') {
                at = SkipEntry(at);
            } else if (u == '>') {
                return at + 1;
            } else if (IsComment(at)) {
                at = SkipComment(at);
            } else {
                ++at;
            }
        }
        return length;
    }

    // Skips a whole entry from its '<', nested entries included; bracketed
    // fields are passed without looking inside. Iterative, so no nesting
    // depth can exhaust the stack.
    uint64 SkipEntry(uint64 at) const
    {
        uint64 depth = 1;
        ++at;
        while (at < length) {
            const uint16 u = text[at];
            if (u == '[') {
                at = Find(']', at + 1);
                if (at < length)
                    ++at;
            } else if (u == '<') {
                ++depth;
                ++at;
            } else if (u == '>') {
                ++at;
                if (--depth == 0)
                    return at;
            } else if (IsComment(at)) {
                at = SkipComment(at);
            } else {
                ++at;
            }
        }
        return length;
    }

    // Entries of the stored object (depth 0), those its type took, and
    // whether its block was cut short.
    jxtext_read_counts counts;

private:
    struct field {
        uint64 first = 0;  // first unit of the content
        uint64 end = 0;    // its closing ']'
    };

    // The embedded object whose block is being read: an entry it does not
    // know that its owner does is one the owner lost to it, because its '>'
    // is missing.
    struct open_embedded {
        string8 name;
        const jxtype_descriptor* owner = nullptr;  // null: none
        uint64 at = 0;      // its '<'
        uint32 depth = 0;   // the depth of its members
    };

    // The list element whose block is being read: an entry of its own type
    // met among its members is the next element, so this one lacks its '>'.
    struct open_element {
        const jxmember_descriptor* list = nullptr;  // null: none
        const jxtype_descriptor* type = nullptr;
        uint64 index = 0;
        uint64 at = 0;      // its '<'
        uint32 depth = 0;   // the depth of its members
        bool lacking = false;  // found without its '>' (told once)
    };

    uint64 Find(uint16 unit, uint64 at) const
    {
        while (at < length && text[at] != unit)
            ++at;
        return at;
    }

    bool IsComment(uint64 at) const { return at + 1 < length && text[at] == '/' && text[at + 1] == '/'; }

    static constexpr uint64 kNone = ~uint64(0);

    // Longest stray text a finding keeps.
    static constexpr uint64 kMaxStrayUnits = 40;

    // Text between entries that is neither blank nor a comment: `stray` is
    // where its run on the current line starts (kNone: none), until the line
    // ends.
    void TrackStray(uint64& stray, uint64 at) const
    {
        const uint16 u = text[at];
        if (u == kLF)
            stray = kNone;
        else if (u != kBlank && stray == kNone)
            stray = at;
    }

    // An entry (or a closing '>') at `entry` with stray text before it on
    // its line: the text is ignored and the entry read, which a person may
    // not expect (a "#" or ";" meant as a comment).
    void NoteStray(uint64& stray, uint64 entry, const jxtype_descriptor* type,
                   jxtext_finding_kind kind = jxtext_finding_kind::stray_text)
    {
        const uint64 from = stray;
        stray = kNone;
        if (from == kNone)
            return;
        uint64 end = entry;
        while (end > from && text[end - 1] == kBlank)
            --end;
        string8 shown(std::min(end - from, kMaxStrayUnits), text + from);
        if (end - from > kMaxStrayUnits)
            shown.Append(jxstring_view("..."));
        if (jxtext_finding* f = Note(kind, string8(), type, from))
            f->text = std::move(shown);
    }

    // Blanks before the first unit of the line that holds `at`.
    uint64 IndentOf(uint64 at) const
    {
        uint64 start = at;
        while (start > 0 && text[start - 1] != kLF)
            --start;
        uint64 i = start;
        while (i < length && text[i] == kBlank)
            ++i;
        return i - start;
    }

    bool LineEndBetween(uint64 from, uint64 to) const { return Find(kLF, from) < to; }

    // The '>' before `end` stands on a later line than the entry at `at`,
    // indented less than the entry's own line: by the layout, it closes an
    // entry around this one.
    bool BlockCloseMisplaced(uint64 at, uint64 end) const
    {
        if (suspect.found || end == 0 || end > length || text[end - 1] != '>')
            return false;
        return LineEndBetween(at, end - 1) && IndentOf(end - 1) < IndentOf(at);
    }

    // The '>' before `end` stands on a later line than the value's ']' at
    // value_end: by the layout, it closes an entry around this one.
    bool ValueCloseMisplaced(uint64 value_end, uint64 end) const
    {
        if (suspect.found || end == 0 || end > length || text[end - 1] != '>')
            return false;
        return LineEndBetween(value_end, end - 1);
    }

    // Keeps the first entry whose '>' the layout shows to be another's: the
    // one to name when the text ends one '>' short.
    void Suspect(string8 name, const jxtype_descriptor* type, uint64 at)
    {
        if (!suspect.found)
            suspect = {true, std::move(name), type, at};
    }

    // True when the element entry at `at` (its '<'), indented no deeper than
    // the list's entry at list_at, carries on its line the name of a member
    // of the list's owner: an entry of the owner that the list took as an
    // element, because the list's '>' (or that of its last element) is
    // missing and the next '>' closed an entry within it. An entry indented
    // deeper than the list stands in it as written.
    bool TakesOwnersEntry(uint64 at, uint64 list_at, const jxtype_descriptor* owner) const
    {
        field type_field, name_field;
        uint64 after = at + 1;
        if (IndentOf(at) > IndentOf(list_at) || !NextField(after, type_field) || !NextField(after, name_field) ||
            LineEndBetween(at, name_field.end))
            return false;
        return owner->FindMember(HashOf(name_field)) != nullptr;
    }

    // Keeps the first list or embedded object that took an entry of its
    // owner: the one to name when the layout names none (a text without
    // indentation).
    void OwnersEntry(string8 list_name, const jxtype_descriptor* owner, uint64 list_at)
    {
        if (!owners_entry.found)
            owners_entry = {true, std::move(list_name), owner, list_at};
    }

    // A list element's name in findings: "items element 2".
    static string8 ElementName(const jxmember_descriptor* list, uint64 index)
    {
        string8 name(list->name);
        name.Append(jxstring_view(" element "));
        name.Append(string8::FromUInt64(index, 0, 10));
        return name;
    }

    // Skips to the next LF and past every LF that follows it.
    uint64 SkipComment(uint64 at) const
    {
        at = Find(kLF, at);
        while (at < length && text[at] == kLF)
            ++at;
        return at;
    }

    // The next bracketed field from `at`; false when it does not close.
    bool NextField(uint64& at, field& out) const
    {
        const uint64 open = Find('[', at);
        if (open >= length)
            return false;
        const uint64 close = Find(']', open + 1);
        if (close >= length)
            return false;
        out.first = open + 1;
        out.end = close;
        at = close + 1;
        return true;
    }

    void CountEntry(uint32 depth, const jxmember_descriptor* member)
    {
        if (depth != 0)
            return;
        ++counts.entries;
        counts.taken += member != nullptr ? 1 : 0;
    }

    string8 Content(const field& f) const { return string8(f.end - f.first, text + f.first); }

    uint64 HashOf(const field& f) const
    {
        string8 name = Content(f);
        return jxstringhash(name).value;
    }

    jxtext_finding* Note(jxtext_finding_kind kind, string8 name, const jxtype_descriptor* type, uint64 at)
    {
        if (findings == nullptr)
            return nullptr;
        jxtext_finding* f = findings->items.AppendDefault();
        f->kind = kind;
        f->name = std::move(name);
        f->type = type;
        f->at = at;
        return f;
    }

    // The first '<' of a later line between `from` and `end`; end when none.
    uint64 EntryOnLaterLine(uint64 from, uint64 end) const
    {
        const uint64 lf = Find(kLF, from);
        if (lf >= end)
            return end;
        const uint64 next = Find('<', lf);
        return next < end ? next : end;
    }

    void NoteUnclosed(string8 name, const jxtype_descriptor* type, uint64 at, uint64 next_at)
    {
        ++lacking_close;
        if (jxtext_finding* f = Note(jxtext_finding_kind::unclosed_member, std::move(name), type, at))
            f->next_at = next_at;
    }

    // The next element of the open element's list met inside it, at
    // next_at: one '>' is missing, the element's own or, where the layout
    // shows it, that of an entry within it (the first whose '>' stands on a
    // later line than its value, or on a line indented less than its own).
    // Told once, however many elements after it are swallowed.
    void NoteNextElement(uint64 next_at)
    {
        if (element.lacking)
            return;
        element.lacking = true;
        if (suspect.found && suspect.at > element.at) {
            NoteUnclosed(suspect.name, suspect.type, suspect.at, next_at);
            suspect = {};  // a later lack is named by its own layout
            return;
        }
        NoteUnclosed(ElementName(element.list, element.index), element.type, element.at, next_at);
    }

    // A member read: a value member with its text, or an object or list.
    void NoteRead(const field& name, const jxtype_descriptor* type, const jxmember_descriptor* member,
                  const field* value, uint64 at, uint64 block)
    {
        if (findings == nullptr || !findings->values)
            return;
        const jxtext_finding_kind kind = value != nullptr ? jxtext_finding_kind::value : jxtext_finding_kind::object;
        if (jxtext_finding* f = Note(kind, Content(name), type, at)) {
            f->member = member;
            f->block = block;
            if (value != nullptr)
                f->text = Content(*value);
        }
    }

    // True when no '[' follows `at` on its line while the line ends before
    // the text does: a value field opened on a later line is the first field
    // of the next entry, which reading it would swallow. line_end is the
    // line's LF (or the end of the text).
    bool ValueUnopened(uint64 at, uint64& line_end) const
    {
        line_end = Find(kLF, at);
        return Find('[', at) > line_end;
    }

    // An unknown entry of the open element's own type, among its members:
    // the element's '>' is missing and this is the next element.
    bool IsNextElement(const field& type_field, const jxtype_descriptor* type, uint32 depth) const
    {
        return element.list != nullptr && element.depth == depth && element.type == type &&
               jxstringhash(Content(type_field)).value == type->name.hash.value;
    }

    void WarnUnknown(const field& name, const jxtype_descriptor* type, uint64 hash, bool with_hash) const
    {
        const string8 text_name = Content(name);
        if (with_hash)
            jxlog_info(kTag, "WARNING:  property '%s' is not a member of type '%s'  hash=%u.\n", text_name, type->name, hash);
        else
            jxlog_info(kTag, "WARNING:  property '%s' is not a member of type '%s'.\n", text_name, type->name);
    }

    uint64 ReadMember(uint64 at, jxobject_ref target, uint32 depth, uint64 block)
    {
        field type_field, name_field, value_field;
        uint64 after = at + 1;
        if (!NextField(after, type_field) || !NextField(after, name_field))
            return length;
        // Without the value's '[' on its line the entry ends at its '>' on
        // that line, or with the line; the next line is an entry of its own.
        uint64 line_end = length;
        const bool unopened = ValueUnopened(after, line_end);
        if (unopened) {
            const uint64 close = Find('>', after);
            after = close < line_end ? close : line_end;
        } else if (!NextField(after, value_field)) {
            return length;
        }
        const uint64 hash = HashOf(name_field);
        jxmember_descriptor* member = target.type->FindMember(hash);
        CountEntry(depth, member);
        if (member == nullptr) {
            // One indented no deeper than the object was meant beside it.
            if (embedded.owner != nullptr && embedded.depth == depth && IndentOf(at) <= IndentOf(embedded.at) &&
                embedded.owner->FindMember(hash) != nullptr)
                OwnersEntry(embedded.name, embedded.owner, embedded.at);
            // The next element is no unknown member: the open one lacks a '>'.
            if (IsNextElement(type_field, target.type, depth)) {
                NoteNextElement(at);
            } else {
                WarnUnknown(name_field, target.type, hash, true);
                Note(jxtext_finding_kind::unknown_member, Content(name_field), target.type, at);
            }
            if (unopened)
                return EndOfUnopened(after, line_end);
            const uint64 end = SkipBlock(after);
            // Skipped whole: a value entry, or one that held entries.
            const bool held_entries = Find('<', after) < end;
            if (held_entries ? BlockCloseMisplaced(at, end) : ValueCloseMisplaced(value_field.end, end))
                Suspect(Content(name_field), target.type, at);
            return end;
        }
        if (unopened) {
            Note(jxtext_finding_kind::unopened_value, Content(name_field), target.type, at);
            if (!member->IsObject())
                return EndOfUnopened(after, line_end);
        } else if (!member->IsObject()) {
            if (!member->IsLink()) {
                member->ReadText(target.object, Content(value_field));
                NoteRead(name_field, target.type, member, &value_field, at, block);
            }
            const uint64 close = Find('>', after);
            const uint64 lost = EntryOnLaterLine(after, close);
            if (lost < close)
                NoteUnclosed(Content(name_field), target.type, at, lost);
            const uint64 end = close < length ? close + 1 : length;
            if (lost >= close && ValueCloseMisplaced(value_field.end, end))
                Suspect(Content(name_field), target.type, at);
            return end;
        }
        if (!unopened)
            NoteRead(name_field, target.type, member, nullptr, at, block);
        if (depth >= jx2file::kMaxRecordDepth)
            return SkipBlock(after);
        const jxtype_descriptor* element_type = member->GetType();
        if (member->IsList() || member->IsArray()) {
            const bool is_list = member->IsList();
            if (is_list)
                member->Clear(target.object);
            uint64 index = 0;
            uint64 stray = kNone;
            while (after < length) {
                const uint16 u = text[after];
                if (u == '<') {
                    NoteStray(stray, after, target.type);
                    if (TakesOwnersEntry(after, at, target.type))
                        OwnersEntry(Content(name_field), target.type, at);
                    void* object = is_list ? member->AppendElement(target.object)
                                           : member->GetElementAddress(target.object, index);
                    if (object == nullptr) {
                        after = SkipEntry(after);
                    } else {
                        after = ReadElement(after, member, index, {element_type, object}, depth + 1);
                    }
                    ++index;
                } else if (u == '>') {
                    NoteStray(stray, after, target.type, jxtext_finding_kind::stray_close_text);
                    if (BlockCloseMisplaced(at, after + 1))
                        Suspect(Content(name_field), target.type, at);
                    return after + 1;
                } else if (IsComment(after)) {
                    stray = kNone;
                    after = SkipComment(after);
                } else {
                    TrackStray(stray, after);
                    ++after;
                }
            }
            return length;
        }
        void* address = member->GetAddress(target.object);
        if (address == nullptr)
            return SkipBlock(after);
        const open_embedded outer = embedded;
        embedded = {Content(name_field), target.type, at, depth + 1};
        const uint64 end = ReadBlock(after, {element_type, address}, depth + 1);
        embedded = outer;
        if (BlockCloseMisplaced(at, end))
            Suspect(Content(name_field), target.type, at);
        return end;
    }

    // Reads the element of `list` whose entry starts at `at` (its '<') into
    // target, whose members lie at `depth`.
    uint64 ReadElement(uint64 at, const jxmember_descriptor* list, uint64 index, jxobject_ref target, uint32 depth)
    {
        if (findings != nullptr && findings->values) {
            if (jxtext_finding* f = Note(jxtext_finding_kind::element, ElementName(list, index), target.type, at)) {
                f->member = list;
                f->block = blocks + 1;  // the number its block is about to take
            }
        }
        const open_element outer = element;
        element = {list, target.type, index, at, depth};
        const uint64 end = ReadBlock(PassFields(at + 1), target, depth);
        element = outer;
        if (BlockCloseMisplaced(at, end))
            Suspect(ElementName(list, index), target.type, at);
        return end;
    }

    // Where an entry whose value has no '[' on its line ends: after its '>'
    // on that line, or at the line's end, when it lacks its '>' too.
    uint64 EndOfUnopened(uint64 after, uint64 line_end)
    {
        if (after < line_end)
            return after + 1;
        ++lacking_close;
        return line_end;
    }

    // "[name][value]" met directly inside a block: sets a value member. A
    // value without its '[' on the name's line is not read; reading goes on
    // with the next line.
    uint64 ReadShortMember(uint64 at, jxobject_ref target, uint32 depth, uint64 block)
    {
        const uint64 close = Find(']', at + 1);
        if (close >= length)
            return length;
        const field name_field{at + 1, close};
        uint64 after = close + 1;
        uint64 line_end = length;
        const bool unopened = ValueUnopened(after, line_end);
        field value_field;
        const bool has_value = !unopened && NextField(after, value_field);
        const uint64 hash = HashOf(name_field);
        jxmember_descriptor* member = target.type->FindMember(hash);
        CountEntry(depth, member);
        if (member == nullptr) {
            WarnUnknown(name_field, target.type, hash, false);
            Note(jxtext_finding_kind::unknown_member, Content(name_field), target.type, at);
        }
        if (unopened) {
            if (member != nullptr)
                Note(jxtext_finding_kind::unopened_value, Content(name_field), target.type, at);
            return line_end;
        }
        if (!has_value)
            return length;
        if (member != nullptr && !member->IsObject() && !member->IsLink()) {
            member->ReadText(target.object, Content(value_field));
            NoteRead(name_field, target.type, member, &value_field, at, block);
        }
        return after;
    }

    // The first entry whose '>' the layout shows to be another entry's.
    struct close_suspect {
        bool found = false;
        string8 name;
        const jxtype_descriptor* type = nullptr;
        uint64 at = 0;
    };

    const uint16* text;
    uint64 length;
    jxtext_findings* findings;
    open_element element;
    open_embedded embedded;
    uint64 blocks = 0;  // blocks started so far
    // Entries found without their '>' (closed by a later entry's, or ended
    // by their line): each accounts for one '>' the text lacks.
    uint64 lacking_close = 0;
    close_suspect suspect;
    close_suspect owners_entry;
};

}  // namespace

void jxtext_normalise(string8& text)
{
    uint16* u = text.data;
    const uint64 n = text.length;
    for (uint64 i = 0; i < n; ++i) {
        if (u[i] == kCR)
            u[i] = kLF;
        else if (u[i] == kTab)
            u[i] = kBlank;
    }
    uint64 i = 0;
    while (i < n) {
        while (i < n && (u[i] == kLF || u[i] == kBlank))
            ++i;
        if (i + 1 < n && u[i] == '/' && u[i + 1] == '/') {
            for (; i < n && u[i] != kLF; ++i)
                u[i] = kBlank;
        }
        while (i < n && u[i] != kLF)
            ++i;
    }
}

void jxtext_decode(const jxlist<uint8>& bytes, string8& text)
{
    text.Clear();
    text.Reserve(bytes.count);
    if (jxsysfile::Utf8ToUtf16(bytes.items, bytes.items + bytes.count, text, true) == 0)
        return;
    text.Clear();
    for (uint64 i = 0; i < bytes.count && bytes.items[i] != 0; ++i)
        text.AppendUnit(bytes.items[i]);
}

jxtext_read_counts jxtext_read(const string8& normalised, jxobject_ref target, jxtext_findings* findings)
{
    text_reader reader(normalised, findings);
    const uint64 root = reader.FindRootEntry();
    if (root < normalised.length)
        reader.ReadRoot(root, target);
    return reader.counts;
}

void jxtext_number_lines(const string8& decoded, jxtext_findings& findings, uint64 first)
{
    // Where each line starts; a CR LF pair ends one line.
    std::vector<uint64> starts{0};
    for (uint64 i = 0; i < decoded.length; ++i) {
        const uint16 u = decoded.data[i];
        if (u == kCR && i + 1 < decoded.length && decoded.data[i + 1] == kLF)
            ++i;
        if (u == kCR || u == kLF)
            starts.push_back(i + 1);
    }
    auto line_of = [&](uint64 at) { return uint64(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()); };
    for (uint64 i = first; i < findings.items.count; ++i) {
        jxtext_finding& f = findings.items.items[i];
        f.line = line_of(f.at);
        if (f.kind == jxtext_finding_kind::unclosed_member)
            f.next_line = line_of(f.next_at);
    }
}

bool jx2file::LoadText(jxobject_ref target)
{
    string8 text;
    jxtext_decode(contents, text);
    jxtext_normalise(text);
    jxtext_findings own;
    jxtext_findings& findings = text_findings != nullptr ? *text_findings : own;
    const uint64 first = findings.items.count;
    const jxtext_read_counts counts = jxtext_read(text, target, &findings);
    if (findings.items.count > first)
        ReportTextFindings(findings, first);
    if (counts.cut_short) {
        jxlog_error(kTag, "(jx2file: file '%s' is cut short: the text ends before its object closes)\n", file_name);
        return false;
    }
    if (counts.entries == 0 || counts.taken != 0)
        return true;
    LogNoMemberTaken(file_name, target.type, counts.entries);
    return false;
}

void jx2file::ReportTextFindings(jxtext_findings& findings, uint64 first) const
{
    // Numbered on the text as decoded: the normalised one has no CR left.
    string8 decoded;
    jxtext_decode(contents, decoded);
    jxtext_number_lines(decoded, findings, first);
    for (uint64 i = first; i < findings.items.count; ++i) {
        const jxtext_finding& f = findings.items.items[i];
        // What the caller tells as its own mistakes is not told twice.
        const bool told_by_caller = findings.caller_tells_brackets;
        if (f.kind == jxtext_finding_kind::unclosed_member && !told_by_caller)
            jxlog_info(kTag, "WARNING:  property '%s' on line %u of '%s' has no closing '>': the entry on line %u is not read.\n",
                       f.name, f.line, file_name, f.next_line);
        else if (f.kind == jxtext_finding_kind::unopened_value && !told_by_caller)
            jxlog_info(kTag, "WARNING:  property '%s' on line %u of '%s' has no '[' before its value on that line: the value is not read.\n",
                       f.name, f.line, file_name);
        else if (f.kind == jxtext_finding_kind::missing_close && !told_by_caller)
            jxlog_info(kTag, "WARNING:  property '%s' on line %u of '%s' has no closing '>': the file ends one '>' short.\n",
                       f.name, f.line, file_name);
        else if (f.kind == jxtext_finding_kind::head_unclosed)
            jxlog_info(kTag, "WARNING:  the head 'file' on line %u of '%s' has no closing '>': every entry is read all the same.\n",
                       f.line, file_name);
        else if (f.kind == jxtext_finding_kind::stray_text)
            jxlog_info(kTag, "WARNING:  text '%s' before the entry on line %u of '%s' is ignored, and the entry is read: only '//' begins a comment.\n",
                       f.text, f.line, file_name);
        else if (f.kind == jxtext_finding_kind::stray_close_text)
            jxlog_info(kTag, "WARNING:  text '%s' before the '>' on line %u of '%s' is ignored, and the '>' is read: only '//' begins a comment.\n",
                       f.text, f.line, file_name);
    }
}

}  // namespace jx
