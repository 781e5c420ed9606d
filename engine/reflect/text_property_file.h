// text_property_file.h: what the text property-file writer refuses, and the
// steps of the reader, for the property-file context and its tests. Uses
// foundation (strings, paths).
#pragma once

#include "jx/foundation/list.h"
#include "jx/foundation/path.h"
#include "jx/foundation/string8.h"
#include "jx/reflect/type_descriptor.h"

namespace jx {

// Decodes file bytes as UTF-8 (a leading byte-order mark skipped); bytes that
// are not well-formed UTF-8 make the whole text Latin-1, up to the first
// zero byte.
void jxtext_decode(const jxlist<uint8>& bytes, string8& text);

// In place: CR becomes LF, TAB a blank, and every line whose first non-blank
// units are "//" is blanked up to its LF.
void jxtext_normalise(string8& text);

// The first value that the text form cannot hold, as the writer found it.
struct jxtext_unwritable {
    bool found = false;
    // The member's path from the stored object: names joined by '.', an
    // element's index in brackets ("material_list[0].name").
    string8 member;
    const char* reason = "";  // what the value holds, told after the member
};

// Member entries of the stored object that the reader met, and how many of
// them are members of the target's type.
struct jxtext_read_counts {
    uint64 entries = 0;
    uint64 taken = 0;
    // The stored object's entry was still open at the end of the text (a
    // file cut short); a text without that entry is not cut short.
    bool cut_short = false;
};

// What the reader met in a text that a caller may hold against the file.
enum class jxtext_finding_kind {
    unknown_member,   // an entry whose name its type does not have (skipped)
    unclosed_member,  // an entry whose closing '>' comes only after the start
                      // of an entry on a later line, which is then not read
    unopened_value,   // an entry of a member whose third field has no '[' on
                      // the entry's line: its value is not read, and the next
                      // line is read as an entry of its own
    missing_close,    // the text ends one '>' short, and no entry above
                      // accounts for it: every '>' after the entry that lacks
                      // its own closed the entry it stands in. Named where
                      // the layout tells (the first value entry whose '>'
                      // stands on a later line than its value, or entry whose
                      // '>' stands on a line indented less than its own), or
                      // where a list or embedded object took, indented no
                      // deeper than itself, an entry of its owner's members
                      // (it is named: it, or the last entry within it, lacks
                      // its '>')
    head_unclosed,    // the text ends one '>' short and nothing shows an
                      // entry inside lacking it: the head's own '>' is the
                      // one missing, which changes nothing read (the reader
                      // never reads past the stored object); named "file"
    stray_text,       // text before an entry on its line that is no "//"
                      // comment: ignored, and the entry is read (text holds it)
    stray_close_text, // the same before a closing '>': ignored, the '>' read
    value,            // a value member read (recorded only when asked for)
    object,           // an object or list member read (recorded with values)
    element,          // a list element read (recorded with values)
};

struct jxtext_finding {
    jxtext_finding_kind kind = jxtext_finding_kind::value;
    // The member's name as written; for a list element, the list's name
    // followed by " element " and the element's index.
    string8 name;
    const jxtype_descriptor* type = nullptr;      // the type being read (null for the head)
    const jxmember_descriptor* member = nullptr;  // value, object: the member read; element: its list
    string8 text;                                 // value: its text; stray: the text
    // value, object: the object read into, numbered in the order its block
    // starts: entries with the same number set members of one object;
    // element: the element's own number.
    uint64 block = 0;
    uint64 at = 0;         // the entry's first unit (stray: the text's) in the decoded text
    uint64 line = 0;       // its line, from 1 (0 until numbered)
    uint64 next_at = 0;    // unclosed: the first unit of the entry not read
    uint64 next_line = 0;  // and its line
};

struct jxtext_findings {
    bool values = false;  // also record every value, object and list member and element read
    // The caller names the unclosed, unopened and missing-close findings
    // itself (as counted mistakes): the load then logs no warning of its own
    // for them, so that each is told once.
    bool caller_tells_brackets = false;
    jxlist<jxtext_finding> items;
};

// Reads the normalised text of a property file into target; unknown members
// are logged as warnings and skipped. Returns the counts of the stored
// object's own entries (nested entries are not counted) and whether it
// closed. With findings, the unknown, unclosed and unopened entries, a
// missing close (or the head's own '>' missing) and stray text (and, when
// asked, the members and elements read) are appended, with their positions;
// their lines are left to jxtext_number_lines.
jxtext_read_counts jxtext_read(const string8& normalised, jxobject_ref target,
                               jxtext_findings* findings = nullptr);

// Sets the lines of findings[first..] from the decoded text (before it was
// normalised): a line ends at LF, CR or CR LF.
void jxtext_number_lines(const string8& decoded, jxtext_findings& findings, uint64 first = 0);

}  // namespace jx
