// assetmill_made_with.h: what besides its sources decides the bytes of an
// output: the conversion that made it, named by a number that is raised
// whenever the same sources and settings give other bytes, and a digest of
// the settings it was made with. The records of the up-to-date rule keep
// both (assetmill_made_records.h), so that an output made by an earlier
// conversion, or with other settings, is made again.
// Uses foundation (SHA-1) and reflect (the record form of the settings).
#pragma once

#include "assetmill_config.h"
#include "jx/foundation/jxtypes.h"

namespace jx {

// The conversions whose numbers are kept apart, so that a change of one
// makes only its own outputs again.
enum class conversion_kind {
    texture_dxt,       // ttx_dxt, ttc_dxt: BC1, BC3; normal maps (BC5) and uncompressed levels
    texture_etc2,      // ttx_etc2, ttc_etc2: ETC2; normal maps (BC5) and uncompressed levels
    texture_basis,     // ttx_bu, ttc_bu: Basis Universal; normal maps (BC5) and uncompressed levels
    geometry_default,  // exporter geometry of "default" folders, with its text twin
    geometry_place,    // exporter geometry under the place rules ("xref", "poi"), with its companions
    sound,             // WAV sounds into engine sound files
    geometry_resave,   // engine geometry files saved again
    sound_resave,      // engine sound files saved again
    animation,         // animations saved again
    copy,              // plain copies
    count,
};

// What an output was made with.
struct made_with {
    uint32 conversion = 0;  // the conversion's number; 0: not known (made by a version that kept none)
    uint64 settings = 0;    // the first 8 bytes of the SHA-1 digest of the settings that shape it

    bool operator==(const made_with&) const = default;
};

// The number of a conversion now.
uint32 conversion_number(conversion_kind kind);

// The kind of a conversion that has no settings (sounds, engine files,
// copies), with the digest of its name.
made_with made_with_kind(conversion_kind kind);

// A texture made with setting (its type already resolved from the
// configuration's texture_base_type): every member but the expressions that
// choose the setting and `legacy`, which nothing reads.
made_with made_with_texture(const jx_config_texture_settings& setting);

// An exporter geometry file converted in pair's folders: the geometry
// settings but `write_object_summary` (which adds a companion and changes no
// byte of the geometry file), the folder type, and under the place rules the
// shared texture names (and in "poi" folders the airport filter).
made_with made_with_geometry(const jx_config_folderpair& pair);

}  // namespace jx
