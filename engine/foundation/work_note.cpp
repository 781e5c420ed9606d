/*
 * Copies the path into a bounded, terminated name buffer and makes the note's work record the
 * thread's current one until the destructor restores the earlier record.
 */
#include "jx/foundation/work_note.h"

#include "jx/foundation/path.h"

namespace jx {

jxwork_note::jxwork_note(const jxpath& file)
{
    uint64 n = 0;
    for (uint64 i = 0; i < file.length && n < kMaxName; ++i) {
        const uint16 unit = file.data[i];
        name_[n++] = unit < 256 ? static_cast<char>(unit) : '?';
    }
    name_[n] = 0;
    work_.name = name_;
    previous_ = jxsysmemory::SetWork(&work_);
}

jxwork_note::~jxwork_note()
{
    jxsysmemory::SetWork(previous_);
}

}  // namespace jx
