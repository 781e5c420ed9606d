// The compressed form of property files. Packing and unpacking come with the
// compression front end; until then both directions fail with a clear line.

#include "property_file.h"

#include "log.h"

// Tag of every message of the property files.
constexpr jxstring_view kTag("jxfile_properties");

bool jx2file::LoadCompressed(jxobject_ref, const string8u&)
{
    jxlog_error(kTag, "(jx2file: compressed property file '%s' cannot be read: no compression support)\n", file_name);
    return false;
}

bool jx2file::SaveFileCompressed(const jxpath& file, jxobject_ref, uint32, uint32, const string8u&)
{
    jxlog_error(kTag, "(jx2file: '%s' cannot be saved compressed: no compression support)\n", file);
    return false;
}
