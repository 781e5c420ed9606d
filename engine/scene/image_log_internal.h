// image_log_internal.h: the log lines of the image code, on the tag "jximage".
#pragma once

#include "jx/foundation/log.h"

namespace jx {

inline constexpr jxstring_view kImageLogTag("jximage");

template <class... Args>
void image_log_error(const jxstring_view& format, const Args&... args) {
    jxlog_error(kImageLogTag, format, args...);
}

template <class... Args>
void image_log_info(const jxstring_view& format, const Args&... args) {
    jxlog_info(kImageLogTag, format, args...);
}

}  // namespace jx
