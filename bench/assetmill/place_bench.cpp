// Whole assetmill runs over one generated place (a "poi" folder): its
// definition, a ground, a decal and an object part (exporter scenes of one
// textured quad each) and the image they use.
//
// BM_place_objects: a definition of 2,000 and of 20,000 objects, all but
// two of them naming the object part. Every geometry file of a place is
// checked against the materials of all the place's objects, which the
// place's job gathers once, each distinct file loaded once. Reported:
// objects per second (of the wall time; the CPU column is the process's CPU
// time); a rate that holds from 2,000 to 20,000 shows that each object costs
// the same.
//
// BM_place_files: a place whose objects name F distinct geometry files, one
// object per file (F = 50, 100, 200), and one of 2,000 objects naming 10
// files, 200 each. Every file of the place is converted in each run (the
// outputs of the last run are removed, untimed). Reported: geometry files
// converted per second; a rate that holds as F grows shows that the files
// of a place do not each pay for the whole place again.
//
// BM_place_long_texture_name: the object part's texture name is 1, 4 and
// 16 MB of letters ending in a shared texture name (so the place converts
// without an error). Reported: megabytes of name per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "assetmill_bench_run.h"
#include "../bench_png.h"

using namespace jx;

namespace {

constexpr int kImageSide = 4;

// An exporter scene of one quad whose material uses the texture texture.
std::string part_scene(const std::string& geometry, const std::string& texture)
{
    return "<[file][][]\n<[jxxglscene_impexp][][]\n"
           "<[pointer_list_jxxglmaterial_impexp][material_list][]\n"
           "<[jxxglmaterial_impexp][element][0]\n"
           "<[string8][name][" + geometry + "_material]>\n"
           "<[list_jx_jxtexture_index_pair_impexp][texture_list][]\n"
           "<[jx_jxtexture_index_pair_impexp][element][0]\n"
           "<[string8][channel][diffuse]>\n"
           "<[string8][name][" + texture + "]>\n"
           ">\n>\n>\n>\n"
           "<[list_jxxglgeometry_impexp][geometry_list][]\n"
           "<[jxxglgeometry_impexp][element][0]\n"
           "<[int32][id][1]>\n"
           "<[string8][name][" + geometry + "]>\n"
           "<[list_jxxglpatch_impexp][patch_list][]\n"
           "<[jxxglpatch_impexp][element][0]\n"
           "<[uint32][num_vertices][4]>\n"
           "<[uint32][num_faces][2]>\n"
           "<[int32][material_id][0]>\n"
           "<[int32][vertex_format_size][8]>\n"
           "<[array_int32][vertex_attrib_size][3 3 0 0 2 0 0 0 ]>\n"
           "<[array_int32][vertex_attrib_offset][0 3 0 0 6 0 0 0 ]>\n"
           "<[list_float64][vertex_list][-1 -1 0 0 0 1 0 0 1 -1 0 0 0 1 1 0 1 1 0 0 0 1 1 1 -1 1 0 0 0 1 0 1]>\n"
           "<[list_uint32][index_list][0 1 2 0 2 3]>\n"
           ">\n>\n>\n>\n>\n>\n";
}

// A place definition of objects objects; geometry_of(i) names the file of
// object i. The first is a ground, the second a decal, the rest objects.
template <class GeometryOf>
std::string place_definition(int objects, GeometryOf geometry_of)
{
    std::string text = "<[file][][]\n<[jxsimulator_scenery_place][][]\n"
                       "<[string8][sname][Place]>\n"
                       "<[string8u][icao][BNCH]>\n"
                       "<[string8u][coordinate_system][lonlat]>\n"
                       "<[list_jxsimulator_scenery_object][objects][]\n";
    for (int i = 0; i < objects; ++i) {
        const char* type = i == 0 ? "ground" : (i == 1 ? "decal" : "object");
        text += "<[jxsimulator_scenery_object][element][" + std::to_string(i) + "]\n";
        text += "<[string8u][type][" + std::string(type) + "]>\n";
        text += "<[string8u][geometry][" + std::string(geometry_of(i)) + "]>\n";
        text += "<[vector3_float64][position][8.54 47.45 400]>\n>\n";
    }
    return text + ">\n>\n>\n";
}

// A ground, a decal, and objects - 2 objects all naming the object part.
std::string place_definition(int objects)
{
    return place_definition(objects, [](int i) { return i == 0 ? "Place_rwy" : (i == 1 ? "Place_decal" : "Place_obj"); });
}

const char kConfiguration[] = "<[file][][]\n<[jx_config][][]\n"
                              "<[string8][base_output_folder][./]>\n"
                              "<[list_jx_config_folderpair][folder_pairs][]\n"
                              "<[jx_config_folderpair][element][0]\n"
                              "<[string8][input_folder][in/]>\n"
                              "<[string8][output_folder][out/]>\n"
                              "<[string8][type][poi]>\n"
                              "<[uint32][recurse_level][1]>\n"
                              "<[list_string8][file_types][tsc tgi png]>\n"
                              "<[list_jx_config_texture_settings][texture_settings][]\n"
                              "<[jx_config_texture_settings][element][0]\n"
                              "<[list_string8][regex][.*\\.png]>\n"
                              ">\n>\n>\n>\n"
                              "<[uint32][verbose_mode][0]>\n"
                              ">\n>\n";

// The run's folder with the configuration and the place folder in/place/
// holding the place definition and the image the parts use.
bool write_place_folder(const jxbench::temporary_folder& folder, const std::string& definition)
{
    const std::filesystem::path place = folder.path / "in" / "place";
    std::filesystem::create_directories(place);
    uint8_t pixels[kImageSide * kImageSide * 3];
    for (size_t i = 0; i < sizeof pixels; ++i)
        pixels[i] = static_cast<uint8_t>(i * 37);
    return jxbench::write_file(folder.path / "place.jxc", kConfiguration) &&
           jxbench::write_file(place / "Place.tsc", definition) &&
           jxbench::write_png_rgb((place / "quay.png").string(), pixels, kImageSide, kImageSide);
}

bool write_place(const jxbench::temporary_folder& folder, int objects, const std::string& object_texture)
{
    const std::filesystem::path place = folder.path / "in" / "place";
    return write_place_folder(folder, place_definition(objects)) &&
           jxbench::write_file(place / "Place_rwy.tgi", part_scene("ground", "quay")) &&
           jxbench::write_file(place / "Place_decal.tgi", part_scene("decal", "quay")) &&
           jxbench::write_file(place / "Place_obj.tgi", part_scene("shed", object_texture));
}

// Writes the place, converts it once per iteration (each run without an
// error, converting the three parts) and reports amount per iteration as the
// rate counter.
void convert_place(benchmark::State& state, int objects, const std::string& object_texture, const char* counter,
                   double amount)
{
    const jxbench::temporary_folder folder("assetmill-place-bench-");
    if (!write_place(folder, objects, object_texture)) {
        state.SkipWithError("cannot write the place");
        return;
    }
    for (auto _ : state) {
        if (!jxbench::run_assetmill(folder.path, "place.jxc") || error_count.load() != 0 ||
            geometries_converted.load() != 3) {
            state.SkipWithError("the place did not convert");
            return;
        }
    }
    state.counters[counter] = benchmark::Counter(amount * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_place_objects(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    convert_place(state, objects, "quay", "objects_per_second", objects);
}
// The same number of objects merged in both: 10 runs of 2,000, one of 20,000.
BENCHMARK(BM_place_objects)->Arg(2000)->Iterations(10)->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_place_objects)->Arg(20000)->Iterations(1)->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->UseRealTime();

// The name of geometry file i: of equal length, so that no name occurs in
// another file's name (the place finds a file's object by its name).
std::string numbered_file(int i)
{
    std::string digits = std::to_string(i);
    return "Place_f" + std::string(digits.size() < 5 ? 5 - digits.size() : 0, '0') + digits;
}

void BM_place_files(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    const int objects = static_cast<int>(state.range(1));
    const jxbench::temporary_folder folder("assetmill-place-bench-");
    const std::filesystem::path place = folder.path / "in" / "place";
    bool written = write_place_folder(folder, place_definition(objects, [files](int i) {
        return numbered_file(i % files);
    }));
    for (int i = 0; written && i < files; ++i)
        written = jxbench::write_file(place / (numbered_file(i) + ".tgi"), part_scene(numbered_file(i), "quay"));
    if (!written) {
        state.SkipWithError("cannot write the place");
        return;
    }
    for (auto _ : state) {
        if (!jxbench::run_assetmill(folder.path, "place.jxc") || error_count.load() != 0 ||
            geometries_converted.load() != uint32_t(files)) {
            state.SkipWithError("the place did not convert");
            return;
        }
        state.PauseTiming();
        std::filesystem::remove_all(folder.path / "out");
        state.ResumeTiming();
    }
    state.counters["files_per_second"] =
        benchmark::Counter(double(files) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// Arguments: distinct geometry files, objects naming them (in turn).
BENCHMARK(BM_place_files)->Args({50, 50})->Args({100, 100})->Args({200, 200})->Args({10, 2000})
    ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_place_long_texture_name(benchmark::State& state)
{
    const int64_t megabytes = state.range(0);
    // Ends in a name of the simulator's shared sets, which provides it.
    const std::string name = std::string(static_cast<size_t>(megabytes << 20), 'x') + "grass00_color";
    convert_place(state, 3, name, "name_MB_per_second", double(megabytes));
}
BENCHMARK(BM_place_long_texture_name)->Arg(1)->Arg(4)->Arg(16)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
