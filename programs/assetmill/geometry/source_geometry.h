// source_geometry.h: what both geometry conversions do with the scene of an
// exporter geometry file right after loading it.
// Uses foundation (lists, log), the scene model and the run's counters.
// Lines go to the log on the tag "tvj9_cc".
#pragma once

#include "jxtypes.h"
#include "list.h"

class jxxglgeometry;

// Deletes every geometry without patches, each with the counted error line
// "(bad geometry '%s'. empty patch list. errors=%u)"; the last geometry of the
// list fills each emptied slot, which is examined again. Returns how many
// were removed.
uint64 remove_empty_geometries(jxlist<jxxglgeometry*>& geometries);
