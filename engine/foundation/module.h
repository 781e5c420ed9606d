// module.h: engine modules: objects that register themselves when they are
// constructed (as static objects) and are started once, in priority order,
// by jxmodule::InitModules.
// Uses foundation (lists, sort, log).
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/string_view.h"

namespace jx {

class jxmodule {
public:
    // Appends this module to the registry.
    jxmodule();
    // Empties the whole registry (its storage stays).
    virtual ~jxmodule();

    // Start-up work; a negative result is a failure. Default: 1.
    virtual int32 Init();
    // Not called by the registry. Default: 1.
    virtual int32 SecondHook();
    // Zero-terminated name.
    virtual const char* GetName() = 0;
    // Smaller starts first.
    virtual int32 GetPriority() = 0;

    // The registry (plain pointers, owns no module), built on first use.
    static jxlist<jxmodule*>& GetModuleList();

    // Sorts the registry by ascending priority, logs the modules and starts
    // each; a failing module is logged and start-up goes on.
    static void InitModules();

    // 1 when a's priority is greater than b's, -1 when smaller, else 0.
    static int32 ComparePriority(jxmodule* const& a, jxmodule* const& b);

    // Logs message without arguments as information on the tag "jxmodule".
    static void Log(const jxstring_view& message);
};

}  // namespace jx
