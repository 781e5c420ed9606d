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

// Reads the normalised text of a property file into target; unknown members
// are logged as warnings and skipped. Always true.
bool jxtext_read(const string8& normalised, jxobject_ref target);
