// node_geometry_fuzz.cpp: feeds node files through the geometry conversion
// of "default" folders: the node geometry loader, welding, strips, collision
// meshes built and decimated, the geometry file saved. The first byte picks
// the input:
//   0  the rest is a binary node file (tgb)
//   1  the rest is a text node file (tgt)
//   2  the rest describes one geometry of patches, written as a binary node
//      file: vertex sizes, slots, counts, vertex values and indices come
//      from the bytes, so the layout checks meet every kind of patch
// The file is written to a private temporary folder (in memory where the
// system offers one); the log goes to
// "jx.log" in the working folder, without console echo, and is emptied now
// and then.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "geometry/default_geometry_conversion.h"
#include "jx/foundation/log.h"
#include "reflect/node_file_test_writer.h"

using namespace jx;

namespace {

using jxtest::node_tree;

// Reads the description of mode 2; past the end every read gives 0.
class byte_reader {
public:
    byte_reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool AtEnd() const { return at_ >= size_; }

    uint8 Byte() { return at_ < size_ ? data_[at_++] : 0; }

    uint32 Raw32()
    {
        uint32 value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32(Byte()) << (8 * i);
        return value;
    }

    // A key value: mostly small, sometimes an edge of the 32-bit range.
    int32 Number()
    {
        static constexpr int32 kEdges[] = {0, -1, 1, 3, 8, 0x7fffffff, INT32_MIN, 1 << 20, 0x40000000};
        const uint8 pick = Byte();
        if (pick < 200)
            return int32(pick % 24) - 2;
        if (pick < 240)
            return kEdges[pick % (sizeof(kEdges) / sizeof(kEdges[0]))];
        return int32(Raw32());
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

constexpr const char* kSlotKeys[8][2] = {
    {"vf_coordsize", "vf_coordoffset"},         {"vf_normalsize", "vf_normaloffset"},
    {"vf_colorsize", "vf_coloroffset"},         {"vf_weightssize", "vf_weightsoffset"},
    {"vf_texcoord0size", "vf_texcoord0offset"}, {"vf_texcoord1size", "vf_texcoord1offset"},
    {"vf_texcoord2size", "vf_texcoord2offset"}, {"vf_texcoord3size", "vf_texcoord3offset"},
};

void add_int32(node_tree::entry& parent, const char* key, int32 value)
{
    parent.add("int32", key).set<int32>(value);
}

// One patch from the bytes: its counts, layout, vertex values and indices.
void add_described_patch(node_tree::entry& geometry, byte_reader& in)
{
    node_tree::entry& patch = geometry.add("generic", "patch");
    add_int32(patch, "nverts", in.Number());
    add_int32(patch, "nfaces", in.Number());
    add_int32(patch, "vf_size", in.Number());
    const uint8 present = in.Byte() | 1;  // the coordinate keys are required
    for (uint32 slot = 0; slot < 8; ++slot) {
        if ((present >> slot & 1) == 0)
            continue;
        add_int32(patch, kSlotKeys[slot][0], in.Number());
        add_int32(patch, kSlotKeys[slot][1], in.Number());
    }
    add_int32(patch, "materialid", in.Byte() % 3);

    std::vector<float32> values(in.Byte());
    for (float32& v : values) {
        const uint8 pick = in.Byte();
        v = pick < 250 ? float32(pick % 16) * 0.25f : float32(int32(in.Raw32())) * 1e-3f;
    }
    patch.add("vecnfloat32", "vertices").set_elements(values);

    std::vector<uint32> indices(in.Byte());
    for (uint32& index : indices) {
        const uint8 pick = in.Byte();
        index = pick < 250 ? pick % 32 : in.Raw32();
    }
    const char* key = (in.Byte() & 1) != 0 ? "stripindices" : "indices";
    patch.add("vecnuint32", key).set_elements(indices);
}

std::string described_file(const uint8_t* data, size_t size)
{
    byte_reader in(data, size);
    node_tree tree;
    tree.root().add("int32", "version", "1");
    node_tree::entry& geometry = tree.root().add("string8", "geometry", "g");
    add_int32(geometry, "id", 1);
    for (uint32 i = 0; i < 4 && !in.AtEnd(); ++i)
        add_described_patch(geometry, in);
    for (int32 id = 0; id < 3; ++id) {
        node_tree::entry& material = tree.root().add("string8", "material", "m");
        add_int32(material, "id", id);
    }
    const jxlist<uint8> bytes = tree.binary();
    return std::string(reinterpret_cast<const char*>(bytes.items), bytes.count);
}

bool write_file(const char* name, const void* data, size_t size)
{
    FILE* file = std::fopen(name, "wb");
    if (file == nullptr)
        return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// A private folder for the input files, with a trailing '/', in memory where
// the system offers one (a file rewritten on disk for every run is slow);
// removed when the process ends. Empty when none can be made.
std::string g_folder;

void remove_private_folder()
{
    for (const char* name : {"fuzz.tgb", "fuzz.tgt", "fuzz.jxb"})
        std::remove((g_folder + name).c_str());
    rmdir(g_folder.c_str());
}

std::string make_private_folder()
{
    for (const char* base : {"/dev/shm", "/tmp"}) {
        std::string folder = std::string(base) + "/node_geometry_fuzz_XXXXXX";
        if (mkdtemp(folder.data()) == nullptr)
            continue;
        g_folder = folder + "/";
        std::atexit(remove_private_folder);
        jxsysdebug::Setup(false, false);
        return g_folder;
    }
    return std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = make_private_folder();
    static uint32 runs = 0;
    if (folder.empty() || size < 1)
        return 0;
    if (++runs % 4096 == 0)
        jxsysdebug::Setup(false, false);  // empties the log

    std::string name = folder + "fuzz.tgb";
    bool written = false;
    switch (data[0] % 3) {
    case 0: written = write_file(name.c_str(), data + 1, size - 1); break;
    case 1:
        name = folder + "fuzz.tgt";
        written = write_file(name.c_str(), data + 1, size - 1);
        break;
    default: {
        const std::string file = described_file(data + 1, size - 1);
        written = write_file(name.c_str(), file.data(), file.size());
        break;
    }
    }
    if (!written)
        return 0;

    jx_config_geometry_settings settings;
    settings.create_mesh_max_points = true;
    settings.max_points = 16;
    settings.transform_identity = (data[0] & 4) != 0;
    const std::string output = folder + "fuzz.jxb";
    convert_geometry_default(jxpath::FromUtf8(name.data(), name.size()),
                             jxpath::FromUtf8(output.data(), output.size()), false, settings, 0,
                             jxpath::FromUtf8(folder.data(), folder.size()));
    return 0;
}
