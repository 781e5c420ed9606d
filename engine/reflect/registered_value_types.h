// registered_value_types.h: the self-test runtime's 23 value types: one
// descriptor each, with its fixed type id (type_ids.h), its name, no members
// and a factory of the default value (zero, false, empty, or the identity
// for matrices).
// Uses the runtime's type descriptors (registered_type.h) and the values'
// defaults (value_types.h).
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/reflect/registered_type.h"
#include "jx/foundation/string8.h"
#include "jx/foundation/string_view.h"

namespace jx {

// The descriptor of value type T, built on first call (thread-safe) and
// destroyed at process exit. Defined for the types below.
template <class T>
const jxregistered_type* jxregistered_type_of();

template <> const jxregistered_type* jxregistered_type_of<bool>();
template <> const jxregistered_type* jxregistered_type_of<float64>();
template <> const jxregistered_type* jxregistered_type_of<float32>();
template <> const jxregistered_type* jxregistered_type_of<int16>();
template <> const jxregistered_type* jxregistered_type_of<int32>();
template <> const jxregistered_type* jxregistered_type_of<int64>();
template <> const jxregistered_type* jxregistered_type_of<int8>();
template <> const jxregistered_type* jxregistered_type_of<matrix3_float64>();
template <> const jxregistered_type* jxregistered_type_of<matrix3_float32>();
template <> const jxregistered_type* jxregistered_type_of<matrix4_float64>();
template <> const jxregistered_type* jxregistered_type_of<matrix4_float32>();
template <> const jxregistered_type* jxregistered_type_of<string8>();
template <> const jxregistered_type* jxregistered_type_of<jxstringhash>();
template <> const jxregistered_type* jxregistered_type_of<vector2_float64>();
template <> const jxregistered_type* jxregistered_type_of<vector2_float32>();
template <> const jxregistered_type* jxregistered_type_of<vector3_float64>();
template <> const jxregistered_type* jxregistered_type_of<vector3_float32>();
template <> const jxregistered_type* jxregistered_type_of<vector4_float64>();
template <> const jxregistered_type* jxregistered_type_of<vector4_float32>();
template <> const jxregistered_type* jxregistered_type_of<uint16>();
template <> const jxregistered_type* jxregistered_type_of<uint32>();
template <> const jxregistered_type* jxregistered_type_of<uint64>();
template <> const jxregistered_type* jxregistered_type_of<uint8>();

// Builds every value type's descriptor in the order above (the order of
// registration at start-up). Descriptors already built keep their place.
void jxregistered_register_value_types();

}  // namespace jx
