// image_log_internal.h: the log lines of the image code, on the tag "jximage".
#pragma once

template <class... Args>
void image_log_error(const char*, const Args&...) {}

template <class... Args>
void image_log_info(const char*, const Args&...) {}
