// log_expand_internal.h: the expansion of a log message's format with its
// typed arguments (the conversions d, f, s, u, x; see log.h). Internal to the
// foundation.
#pragma once

#include "jx/foundation/log.h"
#include "jx/foundation/string8.h"

namespace jx {

// Appends the expanded format to text. The argument's recorded type, not the
// conversion letter, decides the output; a '%' without a conversion letter
// after it ends the text there.
void jxsysdebug_expand(string8u& text, const jxstring_view& format, const jxsysdebug_parameters& args);

}  // namespace jx
