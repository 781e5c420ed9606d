#include "place/place_folder_job.h"

#include "assetmill_file_actions.h"
#include "assetmill_folder_job.h"
#include "assetmill_path_checks.h"
#include "assetmill_run_state.h"
#include "assetmill_source_watch.h"
#include "jx/content/cultivation.h"
#include "jx/foundation/file_system.h"
#include "geometry/geometry_save.h"
#include "jx/scene/geometry_file.h"
#include "jx/content/lights_config.h"
#include "jx/foundation/log.h"
#include "jx/content/place.h"
#include "place/place_check_scene.h"
#include "place/place_export.h"
#include "jx/reflect/property_file.h"
#include "jx/scene/scene.h"
#include "jx/foundation/work_note.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

// Compression of the place's cultivation file and place list: LZHAM, level 3.
constexpr uint32 kPlaceFileMethod = 1;
constexpr uint32 kPlaceFileLevel = 3;

// The geometry parts of a place, merged in this order into one file.
struct geometry_part {
    jxstring_view object_type;  // the place object that stands for the part
    jxstring_view suffix;       // after the place name
    jxstring_view tag;          // given to every geometry of the part
    uint32 least;               // objects of that type the merge asks for
    uint32 most;
};

constexpr geometry_part kGeometryParts[] = {
    //  object type  suffix          tag                           least  most
    {   "ground",    "_rwy.jxb",     "type_ground_with_runway",    1,     1   },
    {   "decal",     "_decal.jxb",   "type_decal",                 0,     1   },
    {   "object",    "_obj.jxb",     "type_object_solid 0000",     0,     1   },
};

// The tag the objects of type "object" get when their geometry is merged.
constexpr jxstring_view kMergedObjectTag = "0000";

// The path of one of the place's own files: the output folder, the
// definition's file name with its last three characters replaced.
jxpath place_file(const jxpath& output_folder, const jxpath& definition, const jxstring_view& extension)
{
    const jxpath name = definition.GetFileName();
    jxpath path = output_folder + name.Left(name.length >= 3 ? name.length - 3 : 0);
    path.Append(extension);
    return path;
}

// A light configuration replaces the light groups of the cultivation; one
// that does not load is a counted error, and the place keeps the lights it
// had (none, unless an earlier configuration gave some).
void take_light_configuration(const jxpath& input, cultivation& cult)
{
    jxlights_config config;
    const jxsysfile_failure_watch failure;
    if (!jxlights_config::Load(input, config)) {
        const uint32 errors = count_error();
        jxlog_error(kTag, "(light configuration '%s' did not load: the place gets no lights from it%s. errors=%u)\n",
                    input, failure.Suffix(), errors);
        return;
    }
    jxlist<lightc_group> groups;
    for (const jxlight_config_group& group : config.light_groups) {
        lightc_group* out = groups.AppendDefault();
        out->name = group.name;
        for (const jxlight_config_light& light : group.lights) {
            lightc* l = out->lights.AppendDefault();
            l->position = light.position;
            l->direction = light.direction;
            l->color = light.color;
            l->intensity = light.intensity;
            l->radius = light.radius;
            l->cone_data = light.cone;
        }
    }
    cult.SetLightGroups(groups);
}

// What one place folder job holds.
struct place_job {
    place_job(const jx_config& config, const jx_config_folderpair& pair, const jxpath& folder,
              const assetmill_converter_table& converters)
        : config(config), pair(pair), folder(folder), converters(converters), outputs(config.verbose_mode)
    {
    }

    const jx_config& config;
    const jx_config_folderpair& pair;
    const jxpath& folder;
    const assetmill_converter_table& converters;
    jxlist<string8u> files;
    jxpath output_folder;
    jxsimulator_scenery_place place;
    jxpath definition;
    // The place files of an earlier run: they go once the place list is
    // written anew, and stay (with the place list that names them) when the
    // job ends before.
    jxlist<earlier_place_file> earlier_files;
    cultivation cult;
    jxlist<string8> unreferenced_image_names;
    // What every geometry file of the place is checked against: it depends
    // only on the place and the folder, so it is built once.
    place_check_scene check_scene;
    jxlist<image_job> image_queue;
    texture_matcher matcher;
    job_alpha_images alpha_images;
    job_outputs outputs;

    bool ConvertFile(const string8u& name);
    void QueueTexture(const string8u& name, const jxpath& input, jxpath& output);
    bool ConvertGeometry(const jxpath& input, jxpath& output);
    void ConvertImages();
    void WriteCultivation();
    void MergeGeometry();
    bool WritePlaceList();
};

// One file of the loop; false when a failed conversion ends the loop.
bool place_job::ConvertFile(const string8u& name)
{
    job_file file = job_file_of(folder, output_folder, name);
    const jxpath& input = file.input;
    jxpath& output = file.output;
    const jxwork_note note(input);

    const file_action action = action_of_extension(file.extension);
    switch (action) {
    case file_action::convert_wav:
    case file_action::resave_geometry:
    case file_action::resave_sound:
    case file_action::convert_animation:
        return convert_engine_file(action, input, output, converters, outputs);
    case file_action::texture:
        QueueTexture(name, input, output);
        return true;
    case file_action::exporter_geometry:
        return ConvertGeometry(input, output);
    case file_action::copy_always:
        // Read on every run; a later configuration replaces an earlier one.
        if (input.Find("light_config") >= 0)
            take_light_configuration(input, cult);
        return true;
    case file_action::copy_when_newer:
        return true;
    }
    return true;
}

// Of several settings that match, the last one chooses.
void place_job::QueueTexture(const string8u& name, const jxpath& input, jxpath& output)
{
    const jx_config_texture_settings* setting = matcher.SelectLast(pair.texture_settings, name);
    if (setting == nullptr) {
        report_image_without_setting(input);
        return;
    }
    set_texture_output_extension(*setting, input, output);
    alpha_images.Note(input, output, *setting);
    if (is_unreferenced_image(input, unreferenced_image_names))
        return;
    if (texture_conversion_due(outputs, *setting, input, output))
        append_image_job(image_queue, input, output, *setting);
}

bool place_job::ConvertGeometry(const jxpath& input, jxpath& output)
{
    output.SetExtension("jxb");
    const jxlist<jxpath> companions =
        geometry_companions(output, config.write_text_format, true, pair.geometry_settings.write_object_summary);
    const made_with with = made_with_geometry(pair);
    if (!outputs.ConversionDue(input, output, with, companions))
        return true;
    if (converters.convert_geometry_place == nullptr) {
        report_missing_converter(input, "geometry");
        return true;
    }
    geometry_place_request request =
        place_geometry_request(config, pair, input, output, files, unreferenced_image_names);
    request.place = &place;
    request.cult = &cult;
    request.is_xref = false;
    request.check_scene = &check_scene;
    const jxerror_tally tally;
    const uint64 unused_before = unreferenced_image_names.count;
    source_watch sources(with);
    sources.Watch(input);
    sources.WatchOutput(output, companions);
    const bool converted = converters.convert_geometry_place(request);
    sources.Settle(output, companions);
    if (converted) {
        settle_geometry_output(sources, tally, unreferenced_image_names.count - unused_before, input, output);
        return true;
    }
    report_failed_geometry(input);
    return false;
}

// One after another, on the job's own thread, after the alpha images that
// no image merges are told. An image that a geometry file of the place
// reported as unused is never converted, also when it came before that file
// in the file list.
void place_job::ConvertImages()
{
    alpha_images.ReportUnused();
    drop_unreferenced_images(image_queue, unreferenced_image_names);
    for (const image_job& job : image_queue)
        convert_image_job(job, config.verbose_mode, converters);
}

// The cultivation file, when there is anything to cultivate; the place
// names it only once it is written.
void place_job::WriteCultivation()
{
    if (!cult.HasObjects())
        return;
    const jxpath path = place_file(output_folder, definition, "toc");
    if (skip_for_length("file", path))
        return;
    {
        const jxsysfile_failure_watch failure;
        if (!cult.Save(path, false, kPlaceFileMethod, kPlaceFileLevel)) {
            const uint32 errors = count_error();
            jxlog_error(kTag, "(cannot write cultivation file '%s'%s. errors=%u)\n", path, failure.Suffix(), errors);
            return;
        }
    }
    place.AddCultivationFile(path.GetBaseName().ToString8(), string8(), false, false);
    const jxsysfile_failure_watch failure;
    if (config.write_text_format && !skip_for_length("file", path + jxstring_view(".txt")) &&
        !cult.Save(path + jxstring_view(".txt"), true, kPlaceFileMethod, kPlaceFileLevel)) {
        const uint32 errors = count_error();
        jxlog_error(kTag, "(cannot write cultivation file '%s'%s. errors=%u)\n", path + jxstring_view(".txt"),
                    failure.Suffix(), errors);
    }
}

// The runway, decal and object parts become one geometry file named after
// the place, with its text twin when the configuration asks for text. The
// place switches to it and the parts (with their twins) go only once every
// part loaded and the merged file is written; otherwise the parts stay and
// the place keeps its objects' geometries.
void place_job::MergeGeometry()
{
    const jxpath place_name = definition.GetBaseName();
    jxpath parts[std::size(kGeometryParts)];
    for (size_t i = 0; i < std::size(kGeometryParts); ++i) {
        const geometry_part& part = kGeometryParts[i];
        uint32 objects = 0;
        for (const jxsimulator_scenery_object& object : place.objects)
            objects += object.type == part.object_type ? 1 : 0;
        if (objects < part.least || objects > part.most)
            return;
        parts[i] = output_folder + place_name;
        parts[i].Append(part.suffix);
        // A part of an earlier run that this run did not make again is no
        // part of this place.
        if (jxsysfile::GetFileSize(parts[i]) <= 0 || names_earlier_file(earlier_files, parts[i]))
            return;
    }

    jxxglscene merged;
    for (size_t i = 0; i < std::size(kGeometryParts); ++i) {
        jxxglscene scene;
        const jxsysfile_failure_watch failure;
        if (jxxgl_load_geometry(parts[i], nullptr, false, jxlist<string8u>(), 0, scene) != kGeometryLoaded) {
            const uint32 errors = count_error();
            jxlog_error(kTag, "(cannot merge the geometry of place '%s': part '%s' did not load%s. errors=%u)\n",
                        place_name, parts[i], failure.Suffix(), errors);
            return;
        }
        scene.SetTag(string8u(kGeometryParts[i].tag));
        merged.Append(scene);
    }
    jxpath merged_path = output_folder + place_name;
    merged_path.Append(jxstring_view(".jxb"));
    if (skip_for_length("file", merged_path))
        return;
    {
        const jxsysfile_failure_watch failure;
        if (!jxxgl_save_geometry(merged_path, merged, true, false)) {
            const uint32 errors = count_error();
            jxlog_error(kTag, "(cannot write merged geometry '%s'; its parts are kept%s. errors=%u)\n", merged_path,
                        failure.Suffix(), errors);
            return;
        }
    }
    if (config.write_text_format && !skip_for_length("file", merged_path + jxstring_view(".txt")))
        save_geometry_text_twin(merged_path, merged);

    place.SetGeometry(place_name.ToString8u());
    for (jxsimulator_scenery_object& object : place.objects) {
        object.geometry.Clear();
        if (object.type == jxstring_view("object"))
            object.tag = kMergedObjectTag;
    }
    // A part's text twin goes with it.
    for (const jxpath& part : parts) {
        const jxsysfile_failure_watch failure;
        if (jxsysfile::DeleteFile(part)) {
            remove_text_twin(part);
            continue;
        }
        const uint32 errors = count_error();
        jxlog_error(kTag, "(cannot remove the merged part '%s'%s. errors=%u)\n", part, failure.Suffix(), errors);
    }
}

// True when the place list is written (its text twin aside).
bool place_job::WritePlaceList()
{
    const jxpath path = place_file(output_folder, definition, "tsl");
    if (skip_for_length("file", path))
        return false;
    jxsimulator_scenery_place_simple simple = place.MakeSimple();
    const jxobject_ref record{jxsimulator_scenery_place_simple::GetType(), &simple};
    jx2file file;
    bool written = false;
    {
        const jxsysfile_failure_watch failure;
        written = file.SaveFile(path, record, kPlaceFileMethod, kPlaceFileLevel, string8u());
        if (!written) {
            const uint32 errors = count_error();
            jxlog_error(kTag, "(cannot write place list '%s'%s. errors=%u)\n", path, failure.Suffix(), errors);
        }
    }
    if (!config.write_text_format)
        return written;
    const jxpath text_path = path + jxstring_view(".txt");
    const jxsysfile_failure_watch failure;
    if (!skip_for_length("file", text_path) && !file.SaveTextFile(text_path, record)) {
        const uint32 errors = count_error();
        jxlog_error(kTag, "(cannot write place list '%s'%s. errors=%u)\n", text_path, failure.Suffix(), errors);
    }
    return written;
}

}  // namespace

int32 convert_place_folder(const jx_config& config, const jx_config_folderpair& pair, const jxpath& folder,
                           const assetmill_converter_table& converters)
{
    place_job job(config, pair, folder, converters);

    // 1. The files, grouped by file type in the pair's order.
    if (!list_job_files(pair, folder, job.files))
        return kPlaceFailed;
    if (job.files.count == 0)
        return kPlaceDone;

    // 2. Banner.
    jxlog_info(kTag, "\n====================================================================================\n");
    jxlog_info(kTag, "converting folder place = '%s'\n", shortened_for_log(folder));

    // 3. The place.
    // A place the airports filter leaves out has been told and is no error.
    const place_export_result exported = export_place(pair, folder, job.files, jxpath(config.base_output_folder),
                                                      config.verbose_mode, job.output_folder, job.place,
                                                      job.definition, job.earlier_files);
    if (exported != place_export_result::exported) {
        if (exported == place_export_result::failed)
            jxlog_error(kTag, "folder '%s': export place returned false\n", shortened_for_log(folder));
        return kPlaceNotExported;
    }

    // 4. The files; a failed conversion ends the job before anything of the
    // place is written, and the place files of an earlier run stay. Until
    // the place is written anew they count as missing: what they stood for
    // is converted again.
    jxlist<jxpath> earlier_paths;
    for (const earlier_place_file& file : job.earlier_files)
        earlier_paths.Append(file.path);
    job.outputs.CountAsMissing(earlier_paths);
    for (const string8u& name : job.files) {
        if (!job.ConvertFile(name))
            return kPlaceFailed;
    }

    // 5. to 11.
    job.ConvertImages();
    job.WriteCultivation();
    jxlog_info(kTag, "  writing scenery tsl file '%s'\n", place_file(job.output_folder, job.definition, "tsl"));
    job.MergeGeometry();
    if (job.WritePlaceList())
        remove_earlier_place_files(job.earlier_files);
    return kPlaceDone;
}

}  // namespace jx
