// assetmill_source_watch.h: outputs that must not look current when a
// source changed while they were made. A conversion notes what each of its
// sources is before it reads them; once its outputs are written, a source
// that is no longer what it was (rewritten, replaced, touched, removed)
// leaves the outputs older than the sources, so the next run makes them
// again from what the sources hold then. An output written without errors
// from sources that stayed as they were is recorded as made from them, with
// what it was made with (assetmill_made_records.h), and so is each of its
// companions (a text twin, a scene summary) that the conversion wrote.
// Uses foundation (paths, lists, files, log).
#pragma once

#include "assetmill_made_with.h"
#include "jx/foundation/file_system.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"

namespace jx {

class source_watch {
public:
    // A conversion made with `with` (the conversion and its settings).
    explicit source_watch(const made_with& with) : with_(with) {}

    // Notes what source is now; call before the conversion reads it. An
    // empty path is ignored.
    void Watch(const jxpath& source);

    // Notes what the conversion's output and its companions are before they
    // are written, so that Made records only the files that the conversion
    // wrote.
    void WatchOutput(const jxpath& output, const jxlist<jxpath>& companions = jxlist<jxpath>());

    // After the conversion: when a watched source changed since Watch, every
    // output that exists gets a last-write time one unit older than the
    // oldest watched source that exists (it keeps an older time it has), so
    // that the up-to-date rule takes none of them as newer, and the
    // information line "  (file '%s' changed while it was converted: '%s' is
    // converted again on the next run)" names the first changed source and
    // output. True when a source changed. Outputs of unchanged sources keep
    // the time of their writing.
    bool Settle(const jxpath& output, const jxlist<jxpath>& companions = jxlist<jxpath>());

    // After a conversion that wrote the output of WatchOutput without
    // counted errors, and after Settle: records that the output, and each
    // companion written now, were made from the watched sources as Watch
    // found them. Nothing when a source changed while it was made or the
    // output was not written now.
    void Made() const;

private:
    struct watched {
        jxpath path;
        jxsysfile_identity identity;
    };
    made_with with_;
    jxlist<watched> sources_;
    watched output_;
    jxlist<watched> companions_;
    bool changed_ = false;
};

}  // namespace jx
