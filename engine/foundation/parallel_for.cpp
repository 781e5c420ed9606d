#include "parallel_for.h"

#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "log.h"
#include "platform_system.h"

namespace
{

constexpr jxstring_view kTag = "tp";

// What one chunk saw go wrong: the number of calls that threw and the first
// one's message.
struct ChunkFailures
{
    uint64 count = 0;
    uint64 first_index = 0;
    std::string first_message;
};

void RunChunk(const jxfunction<void(uint64)>& fn, uint64 begin, uint64 end,
              ChunkFailures& failures)
{
    for (uint64 i = begin; i < end; ++i)
    {
        try
        {
            fn(i);
        }
        catch (...)
        {
            if (failures.count++ == 0)
            {
                failures.first_index = i;
                try
                {
                    throw;
                }
                catch (const std::exception& e)
                {
                    failures.first_message = e.what();
                }
                catch (...)
                {
                    failures.first_message = "unknown exception";
                }
            }
        }
    }
}

} // namespace

bool jxsysthread_parallel_for::DoWork(uint64 count, uint32 threads,
                                      jxfunction<void(uint64)> fn)
{
    if (count == 0)
        return true;

    uint64 n = 1;
    if (count > 1)
    {
        const uint32 t = threads != 0 ? threads : jxplatform::hardware_concurrency();
        n = t < 2 ? 1 : t;
        n = std::min<uint64>(n, count);
    }
    const uint64 chunk = count / n;

    // One record per chunk; the last is the caller's.
    std::vector<ChunkFailures> failures(n);
    std::vector<std::thread> started;
    started.reserve(n - 1);
    std::vector<uint64> not_started;
    for (uint64 k = 0; k + 1 < n; ++k)
    {
        try
        {
            started.emplace_back([fn, k, chunk, &failures] {
                RunChunk(fn, k * chunk, (k + 1) * chunk, failures[k]);
            });
        }
        catch (...)
        {
            // The thread could not be started (or fn not copied): the
            // caller runs this chunk after its own.
            not_started.push_back(k);
        }
    }

    RunChunk(fn, (n - 1) * chunk, count, failures[n - 1]);
    for (uint64 k : not_started)
        RunChunk(fn, k * chunk, (k + 1) * chunk, failures[k]);
    for (std::thread& thread : started)
        thread.join();

    uint64 failed = 0;
    const ChunkFailures* first = nullptr;
    for (const ChunkFailures& f : failures)
    {
        failed += f.count;
        if (first == nullptr && f.count != 0)
            first = &f;
    }
    if (failed == 0)
        return true;
    jxlog_error(kTag, "(parallel for: %u of %u calls failed; index %u: %s)\n", failed, count,
             first->first_index, first->first_message.c_str());
    return false;
}
