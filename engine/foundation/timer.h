// timer.h: the timer module "jxsystimer" (priority 1): seconds since it
// started, from the platform's high-resolution counter, and sleeping.
// Uses foundation (modules, log); the counter through the platform layer.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/module.h"

namespace jx {

class jxsystimer : public jxmodule {
public:
    // Reads the counter frequency and the start count; logs
    // "(jxsystimer=" and "f=%u) " on the tag "jxsystimer". Returns 1.
    int32 Init() override;
    const char* GetName() override { return "jxsystimer"; }
    int32 GetPriority() override { return 1; }

    // Seconds since Init; 0 before Init has run. Any thread.
    static double GetTime();

    // Suspends the calling thread.
    static void Sleep(uint32 milliseconds);
};

}  // namespace jx
