// platform_cpus_internal.h: the CPUs a process may keep busy, as the system
// limits them: its affinity mask and the CPU quota of its control group.
// Internal to the platform layer; the engine asks hardware_concurrency().
#pragma once

#include <cstdint>
#include <string_view>

namespace jx {

namespace jxplatform::detail {

// The CPUs in the calling thread's affinity mask; 0 when the system does not
// say.
uint32_t affinity_cpus();

// The CPUs that the CPU quota of the process's control group allows, quota
// over period rounded up (at least 1); 0 when no quota is set. proc_cgroup and
// mountinfo are the texts of /proc/self/cgroup and /proc/self/mountinfo; the
// quota files are read below the mount points that mountinfo names (cgroup v2
// "cpu.max", cgroup v1 "cpu.cfs_quota_us" and "cpu.cfs_period_us"). Every
// group from the process's own up to the root of the mount counts: the
// smallest quota wins.
uint32_t cgroup_cpu_limit(std::string_view proc_cgroup, std::string_view mountinfo);

// The CPUs the process may keep busy, asked now: the affinity mask (the
// machine's count where the system does not say), limited by the control
// group's quota; at least 1.
uint32_t usable_cpus();

}  // namespace jxplatform::detail

}  // namespace jx
