#include "jx/foundation/timer.h"

#include <atomic>

#include "jx/foundation/log.h"
#include "jx/platform/platform_system.h"

namespace jx {

namespace {

// Written once by Init, read by any thread.
std::atomic<int64> g_frequency{1};
std::atomic<double> g_reciprocal{0.0};
std::atomic<int64> g_start{0};

// The process's timer module, registered during static initialisation.
jxsystimer g_timer_module;

}  // namespace

int32 jxsystimer::Init()
{
    jxlog_info("jxsystimer", "(jxsystimer=");
    const int64 frequency = jxplatform::counter_frequency();
    g_frequency.store(frequency);
    g_start.store(jxplatform::counter_now());
    g_reciprocal.store(1.0 / static_cast<double>(frequency));
    jxlog_info("jxsystimer", "f=%u) ", frequency);
    return 1;
}

double jxsystimer::GetTime()
{
    const double reciprocal = g_reciprocal.load();
    return static_cast<double>(jxplatform::counter_now() - g_start.load()) * reciprocal;
}

void jxsystimer::Sleep(uint32 milliseconds)
{
    jxplatform::sleep_milliseconds(milliseconds);
}

}  // namespace jx
