// text_property_file.h: the steps of the text property-file reader, for the
// property-file context and its tests. Uses foundation (strings, paths).
#pragma once

#include "list.h"
#include "path.h"
#include "string8.h"
#include "type_descriptor.h"

// Decodes file bytes as UTF-8 (a leading byte-order mark skipped); bytes that
// are not well-formed UTF-8 make the whole text Latin-1, up to the first
// zero byte.
void jxtext_decode(const jxlist<uint8>& bytes, string8& text);

// In place: CR becomes LF, TAB a blank, and every line whose first non-blank
// units are "//" is blanked up to its LF.
void jxtext_normalise(string8& text);

// Member entries of the stored object that the reader met, and how many of
// them are members of the target's type.
struct jxtext_read_counts {
    uint64 entries = 0;
    uint64 taken = 0;
    // The stored object's entry was still open at the end of the text (a
    // file cut short); a text without that entry is not cut short.
    bool cut_short = false;
};

// Reads the normalised text of a property file into target; unknown members
// are logged as warnings and skipped. Returns the counts of the stored
// object's own entries (nested entries are not counted) and whether it
// closed.
jxtext_read_counts jxtext_read(const string8& normalised, jxobject_ref target);
