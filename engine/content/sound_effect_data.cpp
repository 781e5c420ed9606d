/*
 * Reads and writes one sound effect as a property file through its reflected class descriptor.
 * GetType builds that descriptor naming the three fields, and Load and Save hand the record with
 * it to a jx2file reader or writer. A static object below calls GetType while the program starts,
 * so the descriptor is built then rather than on first use.
 */
#include "jx/content/sound_effect_data.h"

#include "jx/foundation/file_system.h"
#include "jx/foundation/log.h"
#include "jx/reflect/property_file.h"
#include "jx/reflect/reflect_class.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "jxsyssound";

// Property-file method of the compressed form (LZHAM) and its level.
constexpr uint32 kMethodBinary = 0;
constexpr uint32 kMethodLzham = 1;
constexpr uint32 kLevel = 3;

}  // namespace

const jxtype_descriptor* jxsoundeffect_data::GetType()
{
    using C = jxsoundeffect_data;
    // A function-local static, so the descriptor is built on the first call only and every later
    // call returns the same pointer.
    static const jxtype_descriptor* type = jxreflect_class<C>("jxsoundeffect_data", {
        //  name            field
        {   "format",       &C::format      },
        {   "frequency",    &C::frequency   },
        {   "data",         &C::data        },
    });
    return type;
}

bool jxsoundeffect_data::Load(const jxpath& file, jxsoundeffect_data& data)
{
    // GetFileSize reports an empty or unopenable path as a negative value; checking first gives a
    // missing file its own error line.
    if (jxsysfile::GetFileSize(file) < 0) {
        jxlog_error(kTag, "(sound file '%s' not found)\n", file);
        return false;
    }
    jx2file context;
    return context.LoadFile(file, {GetType(), &data}, string8u());
}

bool jxsoundeffect_data::Save(const jxpath& file, const jxsoundeffect_data& data, bool compressed)
{
    // An empty sample list is refused before any file is opened.
    if (data.data.count == 0) {
        jxlog_error(kTag, "(unable to save sound '%s', no memory block exists)\n", file);
        return false;
    }
    jx2file context;
    // The writer only reads the object.
    const jxobject_ref target{GetType(), const_cast<jxsoundeffect_data*>(&data)};
    // kLevel is passed with both methods; only the method changes with compressed.
    return context.SaveFile(file, target, compressed ? kMethodLzham : kMethodBinary, kLevel, string8u());
}

namespace {

struct descriptor_at_start {
    descriptor_at_start() { jxsoundeffect_data::GetType(); }
} g_descriptor_at_start;

}  // namespace

}  // namespace jx
