// text_property_internal.h: what the sources of property files share: the
// tag of their messages, and the units the text form's reader stops at and
// its writer must keep out of values.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/string_view.h"

namespace jx {

// Tag of every message of the property files.
constexpr jxstring_view kPropertyFileTag("jxfile_properties");

namespace text_form {

constexpr uint16 kLF = 10;
constexpr uint16 kCR = 13;
constexpr uint16 kTab = 9;
constexpr uint16 kBlank = 32;

}  // namespace text_form

}  // namespace jx
