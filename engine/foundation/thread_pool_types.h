// thread_pool_types.h: temporary stand-ins until the engine's list and
// callable land.
#pragma once

#include <functional>
#include <vector>

template <typename T>
struct jxlist : std::vector<T>
{
};

template <typename F>
using jxfunction = std::function<F>;
