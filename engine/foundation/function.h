// function.h: jxfunction, the engine's type-erased callable with 32 bytes of
// inline storage; carries jobs, parallel-for bodies, comparators, callbacks.
// Uses the global operator new/delete for callables kept off the object.
//
// A callable is kept inline only when it is trivially copyable and at most
// 32 bytes, because inline callables are moved by copying their bytes; any
// other callable lives in a zero-filled heap block of exactly its size.
#pragma once

#include <cassert>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "jx/foundation/jxtypes.h"

namespace jx {

template <class Signature>
class jxfunction;

template <class R, class... Args>
class jxfunction<R(Args...)> {
public:
    static constexpr uint64 kInlineSize = 32;
    using invoke_fn = R (*)(void* storage, Args&&... arguments);
    // operation 0: copy-construct from source into destination;
    // operation 1: destroy the callable at destination (source is null).
    using manage_fn = void (*)(void* destination, void* source, int32 operation);
    using function_pointer = R (*)(Args...);

    static constexpr int32 kManageCopy = 0;
    static constexpr int32 kManageDestroy = 1;

    // An empty callable: no storage used, invoke and manage null.
    jxfunction() = default;

    jxfunction(std::nullptr_t) {}

    // Holds a plain function pointer inline (a null pointer leaves it empty).
    jxfunction(function_pointer f) { AssignFunction(f); }

    // Holds any other callable: a capture-less lambda as its function
    // pointer; others inline when small and trivially copyable, else on the heap.
    template <class F>
        requires(!std::is_same_v<std::decay_t<F>, jxfunction> &&
                 std::is_invocable_r_v<R, std::decay_t<F>&, Args...>)
    jxfunction(F&& callable)
    {
        using Callable = std::decay_t<F>;
        if constexpr (std::is_convertible_v<Callable, function_pointer>) {
            AssignFunction(static_cast<function_pointer>(callable));
            return;
        } else {
            Construct<Callable>(std::forward<F>(callable));
        }
    }

    // Independent copy through the source's manage operation 0.
    jxfunction(const jxfunction& source)
    {
        if (source.manage == nullptr)
            return;
        if (!source.IsInline()) {
            storage = ::operator new(source.size);
            std::memset(storage, 0, source.size);
        }
        source.manage(storage, source.storage, kManageCopy);
        invoke = source.invoke;
        manage = source.manage;
        size = source.size;
    }

    // Takes the source's callable; the source is left empty.
    jxfunction(jxfunction&& source) noexcept { Swap(*this, source); }

    jxfunction& operator=(const jxfunction& source)
    {
        if (this != &source) {
            jxfunction copy(source);
            Swap(*this, copy);
        }
        return *this;
    }

    jxfunction& operator=(jxfunction&& source) noexcept
    {
        if (this != &source) {
            jxfunction taken(std::move(source));
            Swap(*this, taken);
        }
        return *this;
    }

    jxfunction& operator=(function_pointer f)
    {
        AssignFunction(f);
        return *this;
    }

    ~jxfunction() { Reset(); }

    // Replaces the held callable by the plain function pointer f: a
    // temporary holding f is swapped in and then destroyed with the old one.
    void AssignFunction(function_pointer f)
    {
        jxfunction temporary;
        if (f != nullptr) {
            std::memcpy(temporary.inline_storage, &f, sizeof(f));
            temporary.size = sizeof(f);
            temporary.invoke = &InvokeFunctionPointer;
            temporary.manage = &ManageFunctionPointer;
        }
        Swap(*this, temporary);
    }

    // Exchanges two callables in place. Heap blocks change owner; inline
    // callables (trivially copyable) are exchanged byte by byte.
    static void Swap(jxfunction& a, jxfunction& b) noexcept
    {
        if (&a == &b)
            return;
        const bool a_inline = a.IsInline();
        const bool b_inline = b.IsInline();
        void* const a_heap = a_inline ? nullptr : a.storage;
        void* const b_heap = b_inline ? nullptr : b.storage;
        uint8 bytes[kInlineSize];
        std::memcpy(bytes, a.inline_storage, kInlineSize);
        std::memcpy(a.inline_storage, b.inline_storage, kInlineSize);
        std::memcpy(b.inline_storage, bytes, kInlineSize);
        a.storage = b_inline ? static_cast<void*>(a.inline_storage) : b_heap;
        b.storage = a_inline ? static_cast<void*>(b.inline_storage) : a_heap;
        std::swap(a.size, b.size);
        std::swap(a.invoke, b.invoke);
        std::swap(a.manage, b.manage);
    }

    // Destroys the held callable and leaves the object empty.
    void Reset()
    {
        if (manage != nullptr)
            manage(storage, nullptr, kManageDestroy);
        if (!IsInline())
            ::operator delete(storage);
        std::memset(inline_storage, 0, kInlineSize);
        storage = inline_storage;
        size = 0;
        invoke = nullptr;
        manage = nullptr;
    }

    bool IsEmpty() const { return manage == nullptr; }
    explicit operator bool() const { return invoke != nullptr; }
    // True while the callable (if any) is held in the object itself.
    bool IsInline() const { return storage == inline_storage; }
    const void* Storage() const { return storage; }
    uint64 Size() const { return size; }

    // Calls the held callable. Calling an empty jxfunction is a caller bug.
    R operator()(Args... arguments) const
    {
        assert(invoke != nullptr && "calling an empty jxfunction");
        return invoke(storage, std::forward<Args>(arguments)...);
    }

    // invoke/manage of a held plain function pointer.
    static R InvokeFunctionPointer(void* held, Args&&... arguments)
    {
        function_pointer f;
        std::memcpy(&f, held, sizeof(f));
        return f(std::forward<Args>(arguments)...);
    }
    static void ManageFunctionPointer(void* destination, void* source, int32 operation)
    {
        if (operation == kManageCopy)
            std::memcpy(destination, source, sizeof(function_pointer));
    }

    // Whether a callable type is kept in inline_storage.
    template <class Callable>
    static constexpr bool FitsInline()
    {
        return sizeof(Callable) <= kInlineSize && std::is_trivially_copyable_v<Callable> &&
               alignof(Callable) <= alignof(std::max_align_t);
    }

private:
    template <class Callable, class F>
    void Construct(F&& callable)
    {
        static_assert(alignof(Callable) <= alignof(std::max_align_t),
                      "over-aligned callables are not supported");
        if constexpr (FitsInline<Callable>()) {
            new (inline_storage) Callable(std::forward<F>(callable));
        } else {
            storage = ::operator new(sizeof(Callable));
            std::memset(storage, 0, sizeof(Callable));
            new (storage) Callable(std::forward<F>(callable));
        }
        size = sizeof(Callable);
        invoke = &InvokeCallable<Callable>;
        manage = &ManageCallable<Callable>;
    }

    template <class Callable>
    static R InvokeCallable(void* held, Args&&... arguments)
    {
        return (*static_cast<Callable*>(held))(std::forward<Args>(arguments)...);
    }
    template <class Callable>
    static void ManageCallable(void* destination, void* source, int32 operation)
    {
        if (operation == kManageCopy)
            new (destination) Callable(*static_cast<const Callable*>(source));
        else
            static_cast<Callable*>(destination)->~Callable();
    }

    alignas(std::max_align_t) uint8 inline_storage[kInlineSize] = {};
    void* storage = inline_storage;
    uint64 size = 0;
    invoke_fn invoke = nullptr;
    manage_fn manage = nullptr;
};

}  // namespace jx
