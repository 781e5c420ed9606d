/*
 * Keeps a process-wide registry of module objects that add themselves when constructed, and starts
 * each of them once in ascending priority order. InitModules sorts the registry with
 * ComparePriority, logs the count and each name with its priority, then calls Init on each module
 * in that order. A negative Init result is logged as an error, and the remaining modules still
 * start.
 */
#include "jx/foundation/module.h"

#include "jx/foundation/function.h"
#include "jx/foundation/log.h"

namespace jx {

jxmodule::jxmodule()
{
    GetModuleList().Append(this);
}

jxmodule::~jxmodule()
{
    // Any module going away empties the registry; nothing is started after
    // static destruction has begun.
    GetModuleList().count = 0;
}

int32 jxmodule::Init()
{
    return 1;
}

int32 jxmodule::SecondHook()
{
    return 1;
}

jxlist<jxmodule*>& jxmodule::GetModuleList()
{
    // A function-local static, so the registry exists before any module constructor that runs
    // during static initialisation appends to it.
    static jxlist<jxmodule*> modules;
    return modules;
}

int32 jxmodule::ComparePriority(jxmodule* const& a, jxmodule* const& b)
{
    const int32 pa = a->GetPriority();
    const int32 pb = b->GetPriority();
    if (pa > pb)
        return 1;
    if (pa < pb)
        return -1;
    return 0;
}

void jxmodule::Log(const jxstring_view& message)
{
    jxsysdebug::Debug(false, "jxmodule", message, jxsysdebug_parameters{});
}

void jxmodule::InitModules()
{
    jxlist<jxmodule*>& modules = GetModuleList();
    if (modules.count == 0)
        return;
    if (modules.count >= 2) {
        const jxfunction<int32(jxmodule* const&, jxmodule* const&)> compare(&ComparePriority);
        // Sorts the whole range in place. ComparePriority orders by ascending priority, so a
        // smaller value starts first.
        jxquicksort<jxmodule*>(0, static_cast<int64>(modules.count) - 1, modules, compare);
    }
    jxlog_info("jxmodule", "(%u modules) ", modules.count);
    for (uint64 i = 0; i < modules.count; ++i) {
        jxmodule* module = modules.items[i];
        const char* name = module->GetName();
        const int64 priority = module->GetPriority();
        jxlog_info("jxmodule", "(%s,%d) ", name, priority);
    }
    Log("\n");
    Log("init modules=");
    for (uint64 i = 0; i < modules.count; ++i) {
        jxmodule* module = modules.items[i];
        if (module->Init() < 0) {
            const char* name = module->GetName();
            jxlog_error("jxmodule", "(module init %s failed)\n", name);
        }
    }
    Log("done\n");
}

}  // namespace jx
