// The text form of property files: the writer, which refuses a value that
// the reader would give back otherwise (the form has no quoting and no
// escapes).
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

#include "jx/reflect/property_file.h"

#include <charconv>
#include <vector>

#include "jx/foundation/file_system.h"
#include "jx/foundation/log.h"
#include "jx/reflect/member_descriptor.h"
#include "jx/reflect/text_property_file.h"
#include "jx/reflect/text_property_internal.h"
#include "jx/reflect/type_ids.h"
#include "jx/reflect/value_codec.h"

namespace jx {

constexpr jxstring_view kTag = kPropertyFileTag;

namespace {

using text_form::kBlank;
using text_form::kCR;
using text_form::kLF;
using text_form::kTab;

void append_indent(string8& out, uint64 indent)
{
    for (uint64 i = 0; i < indent; ++i)
        out.AppendUnit(kBlank);
}

void append_ascii(string8& out, const char* text)
{
    for (; *text != 0; ++text)
        out.AppendUnit(uint8(*text));
}

void append_decimal(string8& out, uint64 value)
{
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof(digits), value);
    out.AppendChars(uint64(end.ptr - digits), digits);
}

// Why a value text would not read back as written (null: it would). The
// reader ends a value at its first ']', reads CR as LF and TAB as a blank,
// and blanks a line whose first non-blank units are "//"; a lone surrogate
// has no UTF-8 form.
const char* unreadable_value(const uint16* text, uint64 length)
{
    for (uint64 i = 0; i < length; ++i) {
        const uint16 u = text[i];
        if (u == ']')
            return "holds ']', which ends a value in the text form";
        if (u == kCR)
            return "holds a carriage return, which the text form reads as a line break";
        if (u == kTab)
            return "holds a tab, which the text form reads as a blank";
        if (u == kLF) {
            uint64 next = i + 1;
            while (next < length && (text[next] == kLF || text[next] == kBlank))
                ++next;
            if (next + 1 < length && text[next] == '/' && text[next + 1] == '/')
                return "holds a line that begins with '//', which the text form reads as a comment";
        }
        const bool high = u >= 0xD800 && u <= 0xDBFF;
        if (high && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;
        } else if (high || (u >= 0xDC00 && u <= 0xDFFF)) {
            return "holds half of a UTF-16 surrogate pair, which UTF-8 cannot hold";
        }
    }
    return nullptr;
}

// Why a string element of a list or array would not come back as the same
// token (null: it would): the reader splits the text at blanks, TAB, LF and
// CR, takes a leading quote mark or '(' for a delimiter and turns units of
// 256 and above into '?'.
const char* unreadable_element(const uint16* text, uint64 length)
{
    if (length == 0)
        return "is empty, which a list's text form drops";
    if (text[0] == '"' || text[0] == '(')
        return "begins with a quote mark or '(', which a list's text form takes for a delimiter";
    for (uint64 i = 0; i < length; ++i) {
        const uint16 u = text[i];
        if (u == kBlank || u == kTab || u == kLF || u == kCR)
            return "holds a blank or a line break, which splits it in a list's text form";
        if (u >= 256)
            return "holds a character beyond Latin-1, which a list's text form turns into '?'";
    }
    return nullptr;
}

// The text writer: the text, and the first value that would not read back.
struct text_writer {
    string8& out;
    jxtext_unwritable* unwritable;
    // The members (and element indices) from the stored object down to the
    // one being written, for naming a value that cannot be written.
    struct step {
        const jxmember_descriptor* member;
        uint64 index;  // kNoIndex: the member itself
    };
    static constexpr uint64 kNoIndex = ~uint64(0);
    std::vector<step> path;

    void Refuse(const char* reason, uint64 element = kNoIndex)
    {
        if (unwritable->found)
            return;
        unwritable->found = true;
        unwritable->reason = reason;
        string8& name = unwritable->member;
        name.Clear();
        for (const step& s : path) {
            if (name.length != 0 && s.index == kNoIndex)
                name.AppendUnit('.');
            if (s.index == kNoIndex) {
                name.Append(s.member->name);
            } else {
                name.AppendUnit('[');
                append_decimal(name, s.index);
                name.AppendUnit(']');
            }
        }
        if (element != kNoIndex) {
            name.AppendUnit('[');
            append_decimal(name, element);
            name.AppendUnit(']');
        }
    }

    // A string list or array: every element must come back as its token.
    void CheckElements(const jxmember_descriptor* member, void* object)
    {
        const jxtype_descriptor* type = member->GetType();
        const bool bytes = type != nullptr && type->type_id == jxtype_id::kString8u;
        const bool units = type != nullptr && type->type_id == jxtype_id::kString8;
        if (!bytes && !units)
            return;
        const uint64 count = member->GetCount(object);
        string8 element;
        for (uint64 i = 0; i < count && !unwritable->found; ++i) {
            const void* at = member->GetElementAddress(object, i);
            if (at == nullptr)
                continue;
            element.Clear();
            if (bytes)
                jxvalue_codec<string8u>::AppendText(element, *static_cast<const string8u*>(at));
            else
                element = *static_cast<const string8*>(at);
            if (const char* reason = unreadable_element(element.data, element.length))
                Refuse(reason, i);
        }
    }

    void Members(const jxtype_descriptor* type, void* object, uint64 indent)
    {
        for (uint64 b = 0; b < type->bases.count; ++b)
            Members(type->bases.items[b], object, indent);
        for (uint64 i = 0; i < type->members.count; ++i) {
            path.push_back({type->members.items[i], kNoIndex});
            Member(type->members.items[i], object, indent);
            path.pop_back();
        }
    }

    void Member(const jxmember_descriptor* member, void* object, uint64 indent)
    {
        const bool is_object = member->IsObject();
        const bool is_sequence = member->IsList() || member->IsArray();
        if (is_object && !is_sequence && member->GetAddress(object) == nullptr)
            return;
        if (member->IsHiddenInText())
            return;
        string8u type_name;
        member->GetTypeName(type_name);
        append_indent(out, indent);
        append_ascii(out, "<[");
        out.Append(type_name);
        append_ascii(out, "][");
        out.Append(member->name);
        append_ascii(out, "][");
        if (is_object && is_sequence) {
            append_ascii(out, "]\n");
            const jxtype_descriptor* element_type = member->GetType();
            const uint64 count = member->GetCount(object);
            for (uint64 i = 0; i < count; ++i) {
                append_indent(out, indent + 4);
                append_ascii(out, "<[");
                out.Append(element_type->name);
                append_ascii(out, "][element][");
                append_decimal(out, i);
                append_ascii(out, "]\n");
                if (void* element = member->GetElementAddress(object, i)) {
                    path.push_back({member, i});
                    Members(element_type, element, indent + 8);
                    path.pop_back();
                }
                append_indent(out, indent + 4);
                append_ascii(out, ">\n");
            }
            append_indent(out, indent);
            append_ascii(out, ">\n");
        } else if (is_object) {
            append_ascii(out, "]\n");
            Members(member->GetType(), member->GetAddress(object), indent + 4);
            append_indent(out, indent);
            append_ascii(out, ">\n");
        } else {
            const uint64 value_start = out.length;
            member->WriteText(out, object);
            if (!unwritable->found) {
                if (const char* reason = unreadable_value(out.data + value_start, out.length - value_start))
                    Refuse(reason);
                else if (is_sequence)
                    CheckElements(member, object);
            }
            append_ascii(out, "]>\n");
        }
    }
};

}  // namespace

bool jx2file::WriteText(string8& out, jxobject_ref object, jxtext_unwritable* unwritable)
{
    jxtext_unwritable own;
    text_writer writer{out, unwritable != nullptr ? unwritable : &own, {}};
    writer.unwritable->found = false;
    append_ascii(out, "<[file][][]\n    <[");
    if (object.type != nullptr)
        out.Append(object.type->name);
    append_ascii(out, "][][]\n");
    if (object.type != nullptr && object.object != nullptr)
        writer.Members(object.type, object.object, 8);
    append_ascii(out, "    >\n>\n");
    return !writer.unwritable->found;
}

bool jx2file::SaveTextFile(const jxpath& file, jxobject_ref target)
{
    string8 text(0x8000);
    jxtext_unwritable unwritable;
    if (!WriteText(text, target, &unwritable)) {
        // Nothing is written: a file that reads back otherwise would pass
        // for the object, and an earlier file stays as it was.
        jxlog_error(kTag, "(jx2file: cannot save '%s' as text: the value of '%s' %s)\n", file, unwritable.member,
                    unwritable.reason);
        return false;
    }
    return jxsysfile::WriteTextFile(file, text);
}

}  // namespace jx
