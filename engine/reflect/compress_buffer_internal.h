// compress_buffer_internal.h: the LZHAM unpacking of the front end with the
// output room it starts from as a parameter, so that tests can make a real
// stream outgrow its first room without gigabytes of data.
// Uses the front end (compress_buffer.h).
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"

namespace jx {

// Unpacks the LZHAM buffer at the start of in as jxuncompress_buffer does,
// but reserves at most first_room bytes (at least 1) before the stream shows
// that it holds more; the room then doubles, up to the header's claim, and
// the stream is decoded again. False when in holds no LZHAM buffer (nothing
// logged) or the buffer does not unpack to exactly its claim.
bool jxuncompress_lzham_from_room(const jxlist<uint8>& in, jxlist<uint8>& out, uint64 first_room);

}  // namespace jx
