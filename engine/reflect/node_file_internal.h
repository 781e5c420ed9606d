// node_file_internal.h: what the sources of the node-file reader share.
#pragma once

#include "jx/foundation/string_view.h"

namespace jx {

// Tag of every message of the node-file module.
constexpr jxstring_view kNodeFileTag("jxfile");

}  // namespace jx
