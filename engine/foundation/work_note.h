// work_note.h: names the file the calling thread works on, for as long as the
// note stands. The memory layer's out-of-memory stop shows the name (the
// worker threads that run the thread's loops show it too), and the note tells
// whether a fallible allocation (jxsysmemory::TryAllocate) was refused for
// the file, so the converter can say that memory, not the file, was at fault.
// Uses foundation (paths, memory layer).
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/memory.h"

namespace jx {

class jxpath;

class jxwork_note {
public:
    // The name as the log shows a path: units below 256 as that byte, others
    // as '?', cut at kMaxName bytes.
    explicit jxwork_note(const jxpath& file);
    // The thread's earlier note, if any, stands again.
    ~jxwork_note();
    jxwork_note(const jxwork_note&) = delete;
    jxwork_note& operator=(const jxwork_note&) = delete;

    // Bytes of the last fallible request refused for the file (on this
    // thread or on a worker running its loops) while the note stood; 0 when
    // none was.
    uint64 Refused() const { return work_.refused.load(); }
    const char* Name() const { return name_; }
    const jxmemory_work& Work() const { return work_; }

    static constexpr uint64 kMaxName = 1023;

private:
    char name_[kMaxName + 1];
    jxmemory_work work_;
    jxmemory_work* previous_ = nullptr;
};

}  // namespace jx
