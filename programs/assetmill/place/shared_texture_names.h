// shared_texture_names.h: the names of the textures the simulator's shared
// texture sets provide (ground surfaces with their colour tags, building
// facades, roofs, glass and the like). A place geometry texture whose name
// contains one of them counts as provided without an image of its own.
// Uses foundation (lists, strings).
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/string8.h"

namespace jx {

inline constexpr uint64 kSharedTextureNameCount = 339;

// The list, built once before main runs and never changed; read it from any
// thread without a lock. Its order has no meaning.
const jxlist<string8u>& shared_texture_names();

// Whether text contains one of the names, ignoring ASCII case. One pass over
// text, one step per unit whatever its content and however many names there
// are (an automaton of all names built with the list), so a texture name of
// megabytes is checked in time linear in its length.
bool contains_shared_texture_name(const string8& text);

}  // namespace jx
