// consumer: a tool of its own built on the jx engine (see engine_checks.cpp).
// Run it in an empty folder. Exit code 0 when every check holds.
// "consumer bad_alloc" throws a std::bad_alloc that nothing catches, which
// the C++ run time ends as it always does (abort): the engine installs no
// terminate handler of its own in a program that does not ask for one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine_checks.h"

// The tool's own global allocation functions, counting what it asks for: the
// engine defines none, so they link.
static unsigned long long g_allocations = 0;

void* operator new(std::size_t size)
{
    ++g_allocations;
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "bad_alloc") == 0)
        throw std::bad_alloc();
    const int failures = run_engine_checks();
    std::printf("%llu allocations through the tool's own operator new\n", g_allocations);
    return failures == 0 && g_allocations > 0 ? 0 : 1;
}
