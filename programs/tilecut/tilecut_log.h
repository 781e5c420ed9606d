// tilecut_log.h: the log tag of tilecut's own lines.
#pragma once

#include "string_view.h"

constexpr jxstring_view kTilecutTag = "tvj9_cc";
