// Feeds arbitrary bytes to the property-file readers: the form dispatch, the
// binary record reader and the text reader, into a small tree of reflected
// types that has every member kind and nests into itself.

#include <cstddef>
#include <cstdint>

#include "jx/reflect/property_file.h"
#include "jx/reflect/reflect_class.h"

using namespace jx;

namespace {

// A reflected leaf holding an int, a string and a fixed float array. fuzz_node embeds it directly,
// in plain and inline lists, and through owned pointers, so every way of holding a class gets
// read.
struct fuzz_leaf {
    int32 id = 0;
    string8u label;
    float32 values[2] = {};

    // The descriptor is built once, on the first call, in a function-local static. Every later
    // call returns the same pointer, so the three loads below share one descriptor.
    static const jxtype_descriptor* GetType()
    {
        static const jxtype_descriptor* type = jxreflect_class<fuzz_leaf>("fuzz_leaf", {
            {"id", &fuzz_leaf::id}, {"label", &fuzz_leaf::label}, {"values", &fuzz_leaf::values},
        });
        return type;
    }
};

// Carries scalars, strings, vectors, matrices, fixed-size arrays and strings, and every list form.
// Because children is a list of fuzz_node, the readers can recurse to any depth the input
// describes.
struct fuzz_node {
    uint32 count = 0;
    float64 scale = 0;
    bool flag = false;
    string8 title;
    vector3_float32 direction;
    matrix4_float64 matrix;
    quaternion_float64 orientation;
    jxstringt8c<12> code;
    jxlist<uint8> bytes;
    jxlist<uint32> indices;
    jxlist<string8u> names;
    jxlist<vector3_float32> points;
    jxlist_inline<float32, 4> inline_values;
    uint64 pair[2] = {};
    jxfixed_list<vector2_float32, 16> uvs;
    fuzz_leaf leaf;
    jxlist<fuzz_leaf> leaves;
    jxlist_inline<fuzz_leaf, 1> inline_leaves;
    // The destructor deletes every pointer in this list, so leaves that a reader allocates here
    // are freed when the node leaves its scope.
    jxlist<fuzz_leaf*> owned;
    jxlist<fuzz_node> children;  // nests into itself

    fuzz_node() = default;
    // Copying is deleted, so two nodes never hold the same owned pointers and delete them twice.
    fuzz_node(const fuzz_node& other) = delete;
    fuzz_node(fuzz_node&& other) noexcept = default;
    fuzz_node& operator=(const fuzz_node&) = delete;
    ~fuzz_node()
    {
        for (uint64 i = 0; i < owned.count; ++i)
            delete owned.items[i];
    }

    static const jxtype_descriptor* GetType()
    {
        static const jxtype_descriptor* type = jxreflect_class<fuzz_node>("fuzz_node", {
            {"count", &fuzz_node::count},         {"scale", &fuzz_node::scale},
            {"flag", &fuzz_node::flag},           {"title", &fuzz_node::title},
            {"direction", &fuzz_node::direction}, {"matrix", &fuzz_node::matrix},
            {"orientation", &fuzz_node::orientation}, {"code", &fuzz_node::code},
            {"bytes", &fuzz_node::bytes},         {"indices", &fuzz_node::indices},
            {"names", &fuzz_node::names},         {"points", &fuzz_node::points},
            {"inline_values", &fuzz_node::inline_values}, {"pair", &fuzz_node::pair},
            {"uvs", &fuzz_node::uvs},             {"leaf", &fuzz_node::leaf},
            {"leaves", &fuzz_node::leaves},       {"inline_leaves", &fuzz_node::inline_leaves},
            {"owned", &fuzz_node::owned},         {"children", &fuzz_node::children},
        });
        return type;
    }
};

}  // namespace

// Each reader gets a fresh node over the same bytes, so nothing one read leaves behind affects the
// next. Each node is destroyed at the end of its block, which frees its owned leaves.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    jx2file file;
    // Reserving once means the byte-by-byte appends below never grow the list.
    file.contents.Reserve(size);
    for (size_t i = 0; i < size; ++i)
        file.contents.Append(data[i]);
    {
        // Load chooses the form from the contents, while LoadBinary and LoadText below force one
        // form each on the same bytes.
        fuzz_node node;
        file.Load({fuzz_node::GetType(), &node});
    }
    {
        fuzz_node node;
        file.LoadBinary({fuzz_node::GetType(), &node});
    }
    {
        fuzz_node node;
        file.LoadText({fuzz_node::GetType(), &node});
        // What was read writes out again in both forms.
        jxlist<uint8> out;
        // Writing back whatever the text reader produced exercises the writers on partial and
        // unusual trees.
        jx2file::WriteRootRecord(out, {fuzz_node::GetType(), &node});
        string8 text;
        jx2file::WriteText(text, {fuzz_node::GetType(), &node});
    }
    return 0;
}
