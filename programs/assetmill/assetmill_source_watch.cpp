#include "assetmill_source_watch.h"

#include "assetmill_made_records.h"
#include "assetmill_path_checks.h"
#include "jx/foundation/log.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

// Leaves an existing output no newer than time.
void leave_older(const jxpath& output, uint64 time)
{
    const uint64 written = jxsysfile::GetLastWriteTime(output);
    if (written != 0 && written > time)
        jxsysfile::SetLastWriteTime(output, time);
}

}  // namespace

void source_watch::Watch(const jxpath& source)
{
    if (source.length != 0)
        sources_.Append(watched{source, jxsysfile::GetIdentity(source)});
}

void source_watch::WatchOutput(const jxpath& output, const jxlist<jxpath>& companions)
{
    output_ = watched{output, jxsysfile::GetIdentity(output)};
    companions_.Clear();
    for (const jxpath& companion : companions)
        companions_.Append(watched{companion, jxsysfile::GetIdentity(companion)});
}

bool source_watch::Settle(const jxpath& output, const jxlist<jxpath>& companions)
{
    const watched* changed = nullptr;
    uint64 oldest = 0;
    for (const watched& source : sources_) {
        const jxsysfile_identity now = jxsysfile::GetIdentity(source.path);
        if (changed == nullptr && !(now == source.identity))
            changed = &source;
        if (now.exists && !now.folder && now.last_write_time != 0 &&
            (oldest == 0 || now.last_write_time < oldest))
            oldest = now.last_write_time;
    }
    if (changed == nullptr)
        return false;
    changed_ = true;
    // A source that is gone leaves nothing to compare with: the outputs of
    // its sources that remain are made older than those.
    if (oldest > 1) {
        leave_older(output, oldest - 1);
        for (const jxpath& companion : companions)
            leave_older(companion, oldest - 1);
    }
    jxlog_info(kTag, "  (file '%s' changed while it was converted: '%s' is converted again on the next run)\n",
               shortened_for_log(changed->path), shortened_for_log(output));
    return true;
}

void source_watch::Made() const
{
    if (changed_ || output_.path.length == 0)
        return;
    // A write puts a new file in place: an output with the identity it had
    // before was not written by this conversion.
    const jxsysfile_identity now = jxsysfile::GetIdentity(output_.path);
    if (!now.exists || now == output_.identity)
        return;
    jxlist<jxsysfile_identity> sources;
    for (const watched& source : sources_)
        sources.Append(source.identity);
    made_outputs.Record(output_.path, now, sources, with_);
    for (const watched& companion : companions_) {
        const jxsysfile_identity written = jxsysfile::GetIdentity(companion.path);
        if (written.exists && !(written == companion.identity))
            made_outputs.Record(companion.path, written, sources, with_);
    }
}

}  // namespace jx
