// Engine geometry (jxb) and animation (jxa) files re-saved by whole runs:
// compressed output that loads back the same, the lines and counters, and
// files that cannot be loaded (damaged engine files of every kind the folder
// job re-saves, sounds included) or (called directly) saved.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jx/scene/animation.h"
#include "assetmill_test_support.h"
#include "jx/reflect/compress_buffer.h"
#include "jx/scene/geometry_file.h"
#include "jx/platform/platform_file.h"
#include "resave/resave_converters.h"
#include "jx/content/sound_effect_data.h"
#include "jx/foundation/string_view.h"
#include "jx/reflect/type_ids.h"

using namespace jx;

namespace {

using jxtest::to_path;

// Two materials, two geometries (one triangle patch each) and a reference.
void fill_scene(jxxglscene& scene)
{
    // Materials take indices 0 and 1 in list order, and each patch below sets material_id to the
    // loop index g, so "hangar" draws with "stone" and "windows" with "glass".
    scene.material_list.Append(jxxglmaterial(string8u("stone"), string8u("lit")));
    scene.material_list.Append(jxxglmaterial(string8u("glass"), string8u("transparent")));
    for (int32 g = 0; g < 2; ++g) {
        // Each geometry's id equals its loop index, and its name is what the reference at the end
        // of this function uses to find "windows".
        auto* geometry = new jxxglgeometry();
        geometry->id = g;
        geometry->SetName(string8u(g == 0 ? "hangar" : "windows"));
        jxxglpatch patch(string8u("p"));
        patch.AddVertexAttribute(0, 3);
        // Nine floats make three vertices of three components each (attribute 0 has size 3 and
        // vf_size is 3). The values are offset by g, so geometry 1 holds 1 to 9 and its last float
        // is 9, which the round-trip test checks.
        for (int i = 0; i < 9; ++i)
            patch.vertices.Append(float32(i + g));
        patch.vf_size = 3;
        // One triangle over the three vertices: three indices, so num_faces is 1.
        for (uint32 i : {0u, 1u, 2u})
            patch.index_list.Append(i);
        patch.num_faces = 1;
        patch.material_id = g;
        geometry->patch_list.Append(std::move(patch));
        scene.geometry_list.Append(geometry);
    }
    matrix4_float64 identity = kMatrix4Identity;
    // The reference gets a null geometry pointer and only the name "windows". The round-trip test
    // expects that, after loading, it points at the second geometry.
    scene.reference_geometry_list.Append(
        jxxglgeometry_reference(string8u("copy"), identity, nullptr, 1, string8u("windows")));
}

// The bytes of a file written by save into the working folder's "made" file.
template <class Save>
std::string saved_bytes(const std::string& made, Save save)
{
    // save is any callable taking a jxpath and returning success. A failed save is recorded as a
    // failed expectation, but the file is still read, so the result is empty if nothing was
    // written.
    EXPECT_TRUE(save(to_path(made)));
    // Binary mode keeps every byte as written, so the damage helpers see the exact file.
    std::ifstream in(made, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string with_first_byte_flipped(std::string bytes)
{
    // XOR with 0xFF inverts all eight bits of the first byte. Only that byte changes; the rest of
    // the file stays intact.
    bytes[0] = char(bytes[0] ^ 0xFF);
    return bytes;
}

// Makes the LZHAM header inside a compressed file claim the most its stream
// could ever unpack to.
std::string with_largest_claim(std::string bytes)
{
    // The header begins four bytes before this four-byte marker, so the offsets below are counted
    // from that point.
    const std::string magic = {'\xf4', '\xbe', '\x10', '\xa8'};
    const size_t at = bytes.find(magic);
    EXPECT_NE(at, std::string::npos);
    // With no marker, or one closer than four bytes to the start, the bytes come back unchanged,
    // and the expectation above has already failed the test.
    if (at == std::string::npos || at < 4)
        return bytes;
    const size_t header = at - 4;
    uint64 total = 0;
    // The 8 bytes at header + 16 are read as total. The claim is (total - kLzhamHeaderSize) *
    // kLzhamMaxExpansion and replaces the 8 bytes at header + 8. For example, a total of
    // kLzhamHeaderSize + 100 gives 100 * kLzhamMaxExpansion. memcpy keeps native byte order and
    // avoids unaligned access.
    std::memcpy(&total, bytes.data() + header + 16, 8);
    const uint64 claim = (total - kLzhamHeaderSize) * kLzhamMaxExpansion;
    std::memcpy(bytes.data() + header + 8, &claim, 8);
    return bytes;
}

// Sets the first-child offset of the object record of a binary property file
// (member null) or of its member record of that name.
std::string with_first_child(std::string bytes, const char* member, uint64 offset)
{
    // The object record starts at byte 32. In each record, bytes +8 hold the name hash, +16 the
    // size and +24 the first-child offset.
    constexpr uint64 kObject = 32;
    uint64 at = kObject;
    if (member != nullptr) {
        // A member is found by comparing the hash of its name with each member record's 8 bytes at
        // +8.
        const uint64 hash = jxstringhash(member, std::strlen(member)).value;
        uint64 object_size = 0;
        std::memcpy(&object_size, bytes.data() + kObject + 16, 8);
        // Member records start 32 bytes into the object record. They are walked until the object's
        // size, read from its +16 field, is reached.
        for (at = kObject + 32; at < kObject + object_size;) {
            uint64 name = 0, size = 0;
            std::memcpy(&name, bytes.data() + at + 8, 8);
            std::memcpy(&size, bytes.data() + at + 16, 8);
            if (name == hash)
                break;
            // Record sizes are rounded up to a multiple of 8 to reach the next record. A size of
            // 41 advances 48, and a size of 48 advances 48.
            at += (size + 7) / 8 * 8;
        }
        // When no member has the name, the loop ends at or past the object's end and this
        // expectation fails.
        EXPECT_LT(at, kObject + object_size) << member;
    }
    std::memcpy(bytes.data() + at + 24, &offset, 8);
    return bytes;
}

class resave : public jxtest::run_fixture {
protected:
    // The config converts only the listed space-separated extensions. The tests read their inputs
    // from "in" and find outputs under "base/out".
    void write_config(const std::string& file_types) { write("cfg.jxc", jxtest::in_out_config(file_types)); }
};

TEST_F(resave, geometry_files_are_re_saved_compressed_from_any_form)
{
    make_folder("in");
    jxxglscene scene;
    fill_scene(scene);
    // One scene is saved twice, uncompressed binary and text form (last argument true), so both
    // input forms go through the same re-save.
    ASSERT_TRUE(jxxgl_save_geometry(to_path(path("in/binary.jxb")), scene, false, false));
    ASSERT_TRUE(jxxgl_save_geometry(to_path(path("in/text.jxb")), scene, false, true));
    write_config("jxb");
    run_with("cfg.jxc");
    EXPECT_EQ(error_count.load(), 0u) << log();
    // Both inputs count as geometries converted. Nothing is counted as copied, although the output
    // keeps the input's extension.
    EXPECT_EQ(geometries_converted.load(), 2u);
    EXPECT_EQ(files_copied.load(), 0u);
    for (const char* name : {"binary", "text"}) {
        SCOPED_TRACE(name);
        const std::string out = std::string("base/out/") + name + ".jxb";
        EXPECT_EQ(count_lines("  geometry file '" + out + "':  geom=2  materials=2  compressed="), 1) << log();
        const std::string bytes = read(out);
        ASSERT_GE(bytes.size(), 8u);
        uint64_t id = 0;
        // The first 8 bytes, read in native order, are the file's type id. Both outputs must be
        // compressed, whatever form their input had.
        std::memcpy(&id, bytes.data(), 8);
        EXPECT_EQ(id, jxtype_id::kFileCompressed);

        jxxglscene back;
        ASSERT_EQ(jxxgl_load_geometry(to_path(path(out)), nullptr, false, {}, 0, back), kGeometryLoaded);
        ASSERT_EQ(back.geometry_list.count, 2u);
        EXPECT_EQ(back.geometry_list.items[1]->name, string8u("windows"));
        ASSERT_EQ(back.geometry_list.items[1]->patch_list.count, 1u);
        // vertices item 8 of geometry 1 is 8 + g with g = 1, so 9 proves the second geometry's
        // data, not just its count, survived.
        EXPECT_EQ(back.geometry_list.items[1]->patch_list.items[0].vertices.items[8], 9.0f);
        ASSERT_EQ(back.material_list.count, 2u);
        EXPECT_EQ(back.material_list.items[1].name, string8u("glass"));
        ASSERT_EQ(back.reference_geometry_list.count, 1u);
        // Pointer equality: the reference saved with only a name resolves to the loaded "windows"
        // geometry.
        EXPECT_EQ(back.reference_geometry_list.items[0].geometry, back.geometry_list.items[1]);
    }

    // A second run finds them up to date.
    assetmill_reset_run_state();
    // With the run state reset but the files kept, the outputs are newer than their inputs, so
    // nothing is converted again.
    run_with("cfg.jxc");
    EXPECT_EQ(geometries_converted.load(), 0u) << log();
}

TEST_F(resave, geometry_files_that_cannot_be_loaded_or_saved_are_one_counted_line)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* line;
    };
    // Junk text and an empty file give the same single line with errors=1.
    const Case kCases[] = {
        {"junk", "this is not a geometry file", "ERROR:  (jxb file 'in/a.jxb' is invalid. errors=1)"},
        {"empty", "", "ERROR:  (jxb file 'in/a.jxb' is invalid. errors=1)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        assetmill_reset_run_state();
        std::filesystem::remove_all(folder() / "in");
        std::filesystem::remove_all(folder() / "base");
        make_folder("in");
        write("in/a.jxb", c.bytes);
        // This file must get no line and no conversion. The expectations below require the run to
        // stop after a.jxb fails.
        write("in/b.jxb", "never reached");
        write_config("jxb");
        // run_with returns the run's error count, here the one failed load.
        EXPECT_EQ(run_with("cfg.jxc"), 1u) << log();
        EXPECT_EQ(count_lines(c.line), 1) << log();
        EXPECT_EQ(count_lines("errors="), 1) << log();
        EXPECT_EQ(count_lines("'in/b.jxb'"), 0) << log();
        EXPECT_EQ(geometries_converted.load(), 0u);
    }

    // A save that fails (into a folder that is not there) is the
    // converter's counted error, with the system's reason.
    assetmill_reset_run_state();
    jxxglscene scene;
    fill_scene(scene);
    ASSERT_TRUE(jxxgl_save_geometry(to_path(path("in/a.jxb")), scene, false, false));
    // resave_geometry is called directly. Its output folder "missing" does not exist, so the save
    // fails. The line shows the full path made by path(), not a relative one.
    EXPECT_FALSE(resave_geometry(to_path(path("in/a.jxb")), to_path(path("missing/a.jxb"))));
    EXPECT_EQ(count_lines("ERROR:  (jxb file save '" + path("missing/a.jxb") +
                          "' failed: No such file or directory. errors=1)"),
              1)
        << log();
    EXPECT_EQ(geometries_converted.load(), 0u);
}

TEST_F(resave, animation_files_are_re_saved_compressed_without_counting)
{
    jxxgl_animation animation;
    animation.duration = 2.5;
    jxxgl_animation_bone bone;
    // 4000000000 is above the largest int32, so this checks that the bone id comes back as an
    // unsigned 32-bit value.
    bone.id = 4000000000u;
    jxxgl_animation_frame frame;
    frame.time = 1.25;
    frame.position = {1, 2, 3};
    bone.frame_data_list.Append(frame);
    animation.bone_list.Append(std::move(bone));
    jxxgl_animation_sequence sequence;
    sequence.geometry_name = string8u("fan");
    sequence.geometry_name_list.Append(string8u("blade"));
    animation.sequence_list.Append(std::move(sequence));
    make_folder("in");
    // The path in the second argument gets the compressed form and the one in the third the text
    // form. Here the second is empty, so only text is written.
    ASSERT_TRUE(jxxgl_save_animation(animation, jxpath(), to_path(path("in/fan.jxa"))));  // text form

    write_config("jxa");
    run_with("cfg.jxc");
    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_EQ(count_lines("  animation file 'base/out/fan.jxa':  duration=2.50s"), 1) << log();
    // Animations are re-saved without adding to any of these three counters.
    EXPECT_EQ(files_copied.load() + geometries_converted.load() + sounds_converted.load(), 0u);

    const std::string bytes = read("base/out/fan.jxa");
    ASSERT_GE(bytes.size(), 8u);
    uint64_t id = 0;
    std::memcpy(&id, bytes.data(), 8);
    EXPECT_EQ(id, jxtype_id::kFileCompressed);
    jxxgl_animation back;
    ASSERT_TRUE(jxxgl_load_animation(back, to_path(path("base/out/fan.jxa"))));
    EXPECT_EQ(back.duration, 2.5);
    ASSERT_EQ(back.bone_list.count, 1u);
    EXPECT_EQ(back.bone_list.items[0].id, 4000000000u);
    ASSERT_EQ(back.bone_list.items[0].frame_data_list.count, 1u);
    EXPECT_EQ(back.bone_list.items[0].frame_data_list.items[0].position.z, 3);
    ASSERT_EQ(back.sequence_list.count, 1u);
    EXPECT_EQ(back.sequence_list.items[0].geometry_name, string8u("fan"));
    // No text form is written beside the compressed output.
    EXPECT_FALSE(exists("base/out/fan.txt"));
}

TEST_F(resave, animation_files_that_cannot_be_loaded_or_saved_are_one_counted_line)
{
    write("in/bad.jxa", "no animation");
    write_config("jxa");
    EXPECT_EQ(run_with("cfg.jxc"), 1u) << log();
    EXPECT_EQ(count_lines("errors="), 1) << log();
    EXPECT_EQ(count_lines("ERROR:  (animation file 'in/bad.jxa' is invalid. errors=1)"), 1) << log();

    // A save that fails (into a folder that is not there).
    assetmill_reset_run_state();
    jxxgl_animation animation;
    animation.duration = 1;
    ASSERT_TRUE(jxxgl_save_animation(animation, to_path(path("in/ok.jxa")), jxpath()));
    // convert_animation is called directly with an output folder that does not exist. Its failure
    // adds exactly one to error_count.
    EXPECT_FALSE(convert_animation(to_path(path("in/ok.jxa")), to_path(path("missing/ok.jxa"))));
    EXPECT_EQ(error_count.load(), 1u) << log();
    EXPECT_EQ(count_lines("ERROR:  (animation file save '" + path("missing/ok.jxa") +
                          "' failed: No such file or directory. errors=1)"),
              1)
        << log();
}

// A damaged engine file (a flipped first byte turns a compressed file into a
// binary one of another kind; a first-child offset far past its record) is a
// failed load: the converter's counted line names it (two for a sound), the
// folder job counts nothing more, and no output is written. Undamaged files
// still convert.
// Sound, geometry (compressed and not) and animation files as the engine
// writes them, made in the working folder's "made".
struct engine_files {
    // Each field holds the bytes of one file as the engine saved it into "made".
    std::string tsb, jxb_compressed, jxb, jxa;
};

engine_files make_engine_files(const std::function<std::string(const char*)>& path)
{
    // saved_bytes makes no folders, so "made" must exist before the first save.
    std::filesystem::create_directories(path("made"));
    jxxglscene scene;
    fill_scene(scene);
    engine_files files;
    // Both forms use the same file name. The second save overwrites the first, whose bytes were
    // already captured.
    for (const bool compressed : {true, false}) {
        (compressed ? files.jxb_compressed : files.jxb) = saved_bytes(path("made/g.jxb"), [&](const jxpath& p) {
            return jxxgl_save_geometry(p, scene, compressed, false);
        });
    }
    jxxgl_animation animation;
    animation.duration = 2;
    files.jxa = saved_bytes(path("made/a.jxa"), [&](const jxpath& p) {
        return jxxgl_save_animation(animation, p, jxpath());
    });
    jxsoundeffect_data sound;
    sound.format = string8u("mono8");
    sound.frequency = 8000;
    // 64 samples of value 128. Save's last argument true gives the compressed form that the sound
    // cases flip.
    sound.data.Assign(64, 128);
    files.tsb = saved_bytes(path("made/s.tsb"), [&](const jxpath& p) {
        return jxsoundeffect_data::Save(p, sound, true);
    });
    return files;
}

TEST_F(resave, damaged_engine_files_fail_with_their_line_and_write_nothing)
{
    // The fixture's path is wrapped in a lambda so it fits the std::function that
    // make_engine_files takes.
    const engine_files made = make_engine_files([&](const char* name) { return path(name); });
    const auto geometry = [&](bool compressed) { return compressed ? made.jxb_compressed : made.jxb; };
    const std::string& jxa = made.jxa;
    const std::string& tsb = made.tsb;

    struct Case {
        const char* what;
        const char* name;
        std::string bytes;
        const char* line;  // the counted line naming the file
        uint32 errors;
    };
    // A damaged sound costs two errors, while the other kinds cost one. The undamaged geometry
    // last is the control: no error and an output written.
    const Case kCases[] = {
        {"compressed geometry, first byte flipped", "g.jxb", with_first_byte_flipped(geometry(true)),
         "ERROR:  (jxb file 'in/g.jxb' is invalid. errors=1)", 1},
        {"compressed geometry, its header claiming far more than its stream", "g.jxb",
         with_largest_claim(geometry(true)), "ERROR:  (jxb file 'in/g.jxb' is invalid. errors=1)", 1},
        {"material list's first child at 2^40", "g.jxb", with_first_child(geometry(false), "material_list", 1ull << 40),
         "ERROR:  (jxb file 'in/g.jxb' is invalid. errors=1)", 1},
        {"object record's first child at 2^40", "g.jxb", with_first_child(geometry(false), nullptr, 1ull << 40),
         "ERROR:  (jxb file 'in/g.jxb' is invalid. errors=1)", 1},
        {"compressed animation, first byte flipped", "a.jxa", with_first_byte_flipped(jxa),
         "ERROR:  (animation file 'in/a.jxa' is invalid. errors=1)", 1},
        {"compressed sound, first byte flipped", "s.tsb", with_first_byte_flipped(tsb),
         "ERROR:  (sound file v1 'in/s.tsb' is invalid. errors=1)", 2},
        {"undamaged geometry", "g.jxb", geometry(false), "", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        assetmill_reset_run_state();
        std::filesystem::remove_all(folder() / "in");
        std::filesystem::remove_all(folder() / "base");
        write(std::string("in/") + c.name, c.bytes);
        write_config("jxb jxa tsb");
        // The run's error count must equal the case's errors. That is also the number of lines
        // containing "errors=".
        EXPECT_EQ(run_with("cfg.jxc"), c.errors) << log();
        EXPECT_EQ(count_lines("errors="), int(c.errors)) << log();
        const bool written = exists(std::string("base/out/") + c.name);
        if (c.errors == 0) {
            EXPECT_TRUE(written) << log();
            continue;
        }
        EXPECT_EQ(count_lines(c.line), 1) << log();
        EXPECT_FALSE(written);
        // A failed load adds nothing to the conversion counters.
        EXPECT_EQ(geometries_converted.load() + sounds_converted.load(), 0u);
    }
}

// Re-saves onto a disk that is full, or that fails while the input is read:
// each failure is the converter's line, with the system's reason, counted
// once; the summary counts exactly the lines that show "errors=", and an
// earlier output stays as it was.
TEST_F(resave, failed_re_saves_and_reads_count_their_lines_and_nothing_else)
{
    const engine_files made = make_engine_files([&](const char* name) { return path(name); });
    const std::string& jxb = made.jxb_compressed;
    const std::string& jxa = made.jxa;
    const std::string& tsb = made.tsb;

    struct Case {
        const char* what;
        const char* name;
        const std::string* bytes;
        bool disk_full;  // else the input's disk fails while it is read
        std::vector<std::string> lines;  // the error lines of the run, in order
    };
    const Case kCases[] = {
        {"a sound re-saved onto a full disk", "s.tsb", &tsb, true,
         {"ERROR:  (sound file save 'base/out/s.tsb' failed: No space left on device. errors=1)"}},
        {"a geometry re-saved onto a full disk", "g.jxb", &jxb, true,
         {"ERROR:  (jxb file save 'base/out/g.jxb' failed: No space left on device. errors=1)"}},
        {"an animation re-saved onto a full disk", "a.jxa", &jxa, true,
         {"ERROR:  (animation file save 'base/out/a.jxa' failed: No space left on device. errors=1)"}},
        {"a sound whose read fails", "s.tsb", &tsb, false,
         {"ERROR:  (jx2file::LoadFile failed. error loading file 'in/s.tsb': Input/output error)",
          "ERROR:  (sound file v1 'in/s.tsb' is invalid: Input/output error. errors=1)",
          "ERROR:  (sound file v2 'in/s.tsb' is invalid: Input/output error. errors=2)"}},
        {"a geometry whose read fails", "g.jxb", &jxb, false,
         {"ERROR:  (jx2file::LoadFile failed. error loading file 'in/g.jxb': Input/output error)",
          "ERROR:  (error loading geometry 'in/g.jxb')",
          "ERROR:  (jxb file 'in/g.jxb' is invalid: Input/output error. errors=1)"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        assetmill_reset_run_state();
        std::filesystem::remove_all(folder() / "in");
        std::filesystem::remove_all(folder() / "base");
        write(std::string("in/") + c.name, *c.bytes);
        write(std::string("base/out/") + c.name, "earlier output");
        // Making the earlier output older than its input forces a conversion, so the failing path
        // runs over an existing output.
        set_time(std::string("base/out/") + c.name, -100);  // older than its input: converted
        write_config("jxb jxa tsb");
        std::unique_ptr<jxplatform::scoped_write_refusal> full;
        std::unique_ptr<jxplatform::scoped_read_refusal> failing;
        if (c.disk_full)
            full = std::make_unique<jxplatform::scoped_write_refusal>(path("base"), ENOSPC, 16);
        else
            failing = std::make_unique<jxplatform::scoped_read_refusal>(path(std::string("in/") + c.name), EIO, 40);
        // Only lines containing " errors=" are counted. A sound whose read fails has three lines,
        // two counted; a geometry has three lines, one counted.
        uint32 counted = 0;
        for (const std::string& line : c.lines)
            counted += line.find(" errors=") != std::string::npos ? 1 : 0;
        EXPECT_EQ(run_with("cfg.jxc"), counted) << log();
        std::vector<std::string> lines;
        // Only lines starting with "ERROR:" are kept, in log order, and compared whole with the
        // expected list.
        for (const std::string& line : log_lines()) {
            if (line.rfind("ERROR:", 0) == 0)
                lines.push_back(line);
        }
        EXPECT_EQ(lines, c.lines) << log();
        // After the failure, the earlier output must still hold its old content.
        EXPECT_EQ(read(std::string("base/out/") + c.name), "earlier output");
        EXPECT_EQ(geometries_converted.load() + sounds_converted.load(), 0u);
    }
}

}  // namespace
