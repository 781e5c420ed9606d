// tilecut_log.h: the log tag of tilecut's own lines.
#pragma once

#include "jx/foundation/string_view.h"

namespace jx {

constexpr jxstring_view kTilecutTag = "tvj9_cc";

}  // namespace jx
