/*
 * Builds, once, the reflected descriptor of the compressed property file record: its five members
 * by name, with the fixed type id in place of one derived from the name.
 */
#include "jx/reflect/file_compressed.h"

#include "jx/reflect/reflect_class.h"
#include "jx/reflect/type_ids.h"

namespace jx {

const jxtype_descriptor* jxfile_compressed::GetType()
{
    // A function-local static, so the table is built on the first call only and every later call
    // returns the same descriptor pointer.
    static const jxtype_descriptor* type = jxreflect_class<jxfile_compressed>("jxfile_compressed", {
        //  name                       field
        {   "SizeUncompressed",        &jxfile_compressed::SizeUncompressed     },
        {   "SizeCompressed",          &jxfile_compressed::SizeCompressed       },
        {   "ChecksumUncompressed",    &jxfile_compressed::ChecksumUncompressed },
        {   "ChecksumCompressed",      &jxfile_compressed::ChecksumCompressed   },
        {   "Compressed",              &jxfile_compressed::Compressed           },
    }, {.fixed_type_id = jxtype_id::kFileCompressed});
    return type;
}

}  // namespace jx
