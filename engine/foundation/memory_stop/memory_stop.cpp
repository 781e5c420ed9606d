// memory_stop.cpp: the programs' out-of-memory stop for the C++ run time.
// Linked into a program (jx::memory_stop), it replaces the global operator new
// and delete with ones on the same C run-time heap that note the size of a
// refused request (jx::jxsysmemory::NoteRefusedRequest) before std::bad_alloc is
// thrown, and installs, before any other static object of the program is
// made, a terminate handler that turns a std::bad_alloc nothing caught into
// the exhausted heap's stop (jx::jxsysmemory::Exhausted: its line on standard
// error and in the log, exit code kOutOfMemoryExitCode). Any other uncaught
// exception goes on to the handler that was there before.
//
// The engine libraries define neither: a program that does not link this
// keeps the C++ run time's own operator new and terminate behaviour.
#include "jx/foundation/memory.h"

#include <cstddef>
#include <cstdlib>
#include <exception>
#include <new>

namespace {

// What the C++ run time does with an exception nothing caught: a
// std::bad_alloc (a string, a container or a library's working state that
// the heap refused, outside any loop that catches what its work throws) is
// the exhausted heap's stop; anything else goes on as it would have.
std::terminate_handler g_previous_terminate = nullptr;

[[noreturn]] void OnTerminate()
{
    if (const std::exception_ptr escaped = std::current_exception()) {
        try {
            std::rethrow_exception(escaped);
        } catch (const std::bad_alloc&) {
            jx::jxsysmemory::Exhausted(jx::jxsysmemory::RefusedRequest());
        } catch (...) {
        }
    }
    if (g_previous_terminate != nullptr)
        g_previous_terminate();
    std::abort();
}

// Set before any other static object of the program is made, so that an
// exhausted heap while they are made stops as well.
struct terminate_setup {
    terminate_setup() { g_previous_terminate = std::set_terminate(OnTerminate); }
};
__attribute__((init_priority(101))) terminate_setup g_terminate_setup;

}  // namespace

// operator new and delete on the C run-time heap, as the standard library's
// own, except that a refused request notes its size (NoteRefusedRequest)
// before std::bad_alloc is thrown: the out-of-memory stop of a std::bad_alloc
// that nothing catches, and the line of a file whose conversion caught one,
// then say how much was asked for. The sanitizers keep their own (they check
// that blocks go back the way they came).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define JX_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define JX_SANITIZER_HEAP 1
#endif
#endif

#if !defined(JX_SANITIZER_HEAP)

namespace {

// A block of size bytes, or, when the heap refuses and no new-handler frees
// memory, std::bad_alloc with the size noted (null for a nothrow request,
// whose caller does without: nothing is noted).
void* NewBlock(std::size_t size, std::size_t alignment, bool nothrow = false)
{
    if (size == 0)
        size = 1;
    for (;;) {
        void* block = nullptr;
        if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            block = std::malloc(size);
        else if (posix_memalign(&block, alignment, size) != 0)
            block = nullptr;
        if (block != nullptr)
            return block;
        // The standard's loop: a new-handler may free memory, or throw.
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            if (nothrow)
                return nullptr;
            jx::jxsysmemory::NoteRefusedRequest(size);
            throw std::bad_alloc();
        }
        handler();
    }
}

void* NewBlockOrNull(std::size_t size, std::size_t alignment) noexcept
{
    try {
        return NewBlock(size, alignment, true);
    } catch (...) {
        return nullptr;  // what a new-handler threw
    }
}

}  // namespace

void* operator new(std::size_t size) { return NewBlock(size, 0); }
void* operator new[](std::size_t size) { return NewBlock(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) { return NewBlock(size, std::size_t(alignment)); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return NewBlock(size, std::size_t(alignment)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewBlockOrNull(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NewBlockOrNull(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewBlockOrNull(size, std::size_t(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewBlockOrNull(size, std::size_t(alignment));
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }

#endif
