#include "assetmill_folder_job.h"

#include <set>
#include <string>

#include "assetmill_file_actions.h"
#include "assetmill_path_checks.h"
#include "assetmill_run_state.h"
#include "assetmill_source_watch.h"
#include "jx/foundation/error_tally.h"
#include "jx/foundation/file_system.h"
#include "jx/foundation/log.h"
#include "jx/foundation/parallel_for.h"
#include "texture/texture_conversion.h"
#include "jx/foundation/work_note.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

// Threads of the image phase of one job (the job's own included).
constexpr uint32 kImageThreads = 8;

// The closure of the image phase: two plain pointers and the table.
struct image_phase {
    jxlist<image_job>* queue;
    const jx_config* config;
    const assetmill_converter_table* converters;

    void operator()(uint64 index) const;
};

void image_phase::operator()(uint64 index) const
{
    convert_image_job(queue->items[index], config->verbose_mode, *converters);
}

static_assert(sizeof(image_phase) <= 32, "the image phase closure is kept inline");

// One counted error line for each file of the folder that the listing left
// out because no engine name can hold its name; a file that two file types
// match is named once.
void report_unnamed_files(const jxpath& folder, const jxlist<string8>& left_out)
{
    std::set<std::u16string> named;
    for (const string8& name : left_out) {
        if (!named.emplace(name.data, name.data + name.length).second)
            continue;
        if (name.FindNoCase(jxstring_view("\\")) >= 0) {
            report_backslash_name("file", folder + name);
            continue;
        }
        const bool latin1 = name.TryToString8u().has_value();
        const uint32 errors = count_error();
        // A name that is Latin-1 here, without a '\', was not UTF-8 on disk
        // (the listing keeps every other UTF-8 name of Latin-1 characters).
        jxlog_error(kTag,
                    latin1 ? jxstring_view("(file '%s' skipped: its name is not UTF-8 text. errors=%u)\n")
                           : jxstring_view("(file '%s' skipped: its name holds characters beyond Latin-1, which "
                                           "engine names cannot hold. errors=%u)\n"),
                    shortened_for_log(folder + name), errors);
    }
}

// Whether a name holds a control character (below U+0020: a line feed, a
// tab), which names on the engine's own system never hold.
bool holds_control_character(const string8u& name)
{
    for (uint64 i = 0; i < name.length; ++i) {
        if (static_cast<uint8>(name.data[i]) < 0x20)
            return true;
    }
    return false;
}

// One counted error line for a file whose name holds control characters,
// each shown as '?' so that the line stays one line.
void report_control_character_name(const jxpath& folder, const string8u& name)
{
    string8u shown = name;
    for (uint64 i = 0; i < shown.length; ++i) {
        if (static_cast<uint8>(shown.data[i]) < 0x20)
            shown.data[i] = '?';
    }
    const uint32 errors = count_error();
    jxlog_error(kTag,
                "(file '%s' skipped: its name holds control characters, which engine names cannot hold. "
                "errors=%u)\n",
                shortened_for_log(folder + shown), errors);
}

// One counted error line for a listed file that is no regular file (a named
// pipe, a socket or a device): no reader opens one, and a pipe would hold the
// job for ever.
void report_special_file(const jxpath& folder, const string8u& name)
{
    const uint32 errors = count_error();
    jxlog_error(kTag, "(file '%s' skipped: it is not a regular file. errors=%u)\n",
                shortened_for_log(folder + name), errors);
}

// Copies input to output; false (after a counted error line) when the copy
// fails.
bool copy_file(const string8u& name, const jxpath& input, const jxpath& output)
{
    jxlog_info(kTag, "  copy file %s -> %s\n", name, output);
    source_watch sources(made_with_kind(conversion_kind::copy));
    sources.Watch(input);
    sources.WatchOutput(output);
    const jxsysfile_failure_watch failure;
    const bool copied = jxsysfile::CopyFile(input, output);
    sources.Settle(output);
    if (!copied) {
        const uint32 errors = count_error();
        jxlog_error(kTag, "(cannot copy file '%s'%s. errors=%u)\n", input, failure.Suffix(), errors);
        return false;
    }
    sources.Made();
    files_copied.fetch_add(1);
    return true;
}

// Whether converting a queued image writes a file: the conversion passes
// over some by name, or finds the file they write up to date.
bool images_to_write(const jxlist<image_job>& queue)
{
    for (const image_job& job : queue) {
        if (texture_conversion_writes(job.input, job.output, job.settings))
            return true;
    }
    return false;
}

// Runs the unused-image check of every "xref" geometry file of the job whose
// output was up to date. Only called while an image is to be converted: what
// it reports is then what converting those files would report, so an unused
// image is withheld and counted on every run, not only on the first.
void check_up_to_date_geometry(const jx_config& config, const jx_config_folderpair& pair,
                               const jxlist<string8u>& files, const jxlist<job_file>& up_to_date,
                               const assetmill_converter_table& converters,
                               jxlist<string8>& unreferenced_image_names)
{
    if (converters.check_place_geometry_images == nullptr)
        return;
    for (const job_file& file : up_to_date) {
        const geometry_place_request request =
            place_geometry_request(config, pair, file.input, file.output, files, unreferenced_image_names);
        converters.check_place_geometry_images(request);
    }
}

}  // namespace

// ---------------------------------------------------------------------------

void convert_image_job(const image_job& job, uint32 verbose_mode, const assetmill_converter_table& converters)
{
    if (converters.convert_texture == nullptr) {
        report_missing_converter(job.input, "texture");
        return;
    }
    const jxerror_tally tally;
    const jxwork_note note(job.input);
    source_watch sources(made_with_texture(job.settings));
    sources.Watch(job.input);
    sources.Watch(texture_merged_alpha_file(job.input, job.output, job.settings));
    const jxpath written = texture_written_path(job.input, job.output, job.settings);
    sources.WatchOutput(written);
    const bool converted = converters.convert_texture(job.input, job.output, job.settings, verbose_mode != 0,
                                                      &error_count, &textures_copied);
    sources.Settle(written);
    if (!converted) {
        report_cannot_convert("image", job.input, count_error(), false);
        return;
    }
    if (tally.Count() != 0)
        leave_output_due(job.input, written);
    else
        sources.Made();
}

void report_image_without_setting(const jxpath& input)
{
    images_without_setting.fetch_add(1);
    jxlog_info(kTag, "  (image '%s' matched no texture setting: not converted)\n", shortened_for_log(input));
}

void job_alpha_images::Note(const jxpath& input, const jxpath& output, const jx_config_texture_settings& setting)
{
    if (texture_is_alpha_image(input)) {
        alpha_images_.Append(input);
        return;
    }
    // Names are found without regard to case: compared in lower case.
    jxpath merged = texture_merged_alpha_file(input, output, setting);
    merged.ToLower();
    if (merged.length != 0)
        merged_.insert(path_key(merged));
}

void job_alpha_images::ReportUnused() const
{
    for (const jxpath& input : alpha_images_) {
        jxpath folded = input;
        folded.ToLower();
        if (merged_.count(path_key(folded)) != 0)
            continue;
        unused_alpha_images.fetch_add(1);
        jxlog_info(kTag,
                   "  (alpha image '%s' not converted, and merged into no image: only an image NAME_specular takes "
                   "NAME_specular_alpha, and an image NAME_color takes NAME_alpha.bmp or NAME_color_alpha.bmp)\n",
                   shortened_for_log(input));
    }
}

void settle_geometry_output(const source_watch& sources, const jxerror_tally& tally, uint64 unused_images,
                            const jxpath& input, const jxpath& output)
{
    if (tally.Count() > unused_images)
        leave_output_due(input, output);
    else
        sources.Made();
}

void append_image_job(jxlist<image_job>& queue, const jxpath& input, const jxpath& output,
                      const jx_config_texture_settings& settings)
{
    queue.Append(image_job{input, output, settings});
}

bool is_unreferenced_image(const jxpath& input, const jxlist<string8>& unreferenced_image_names)
{
    if (unreferenced_image_names.count == 0)
        return false;
    const string8 base_name = input.GetBaseName().ToString8();
    for (const string8& unused : unreferenced_image_names) {
        if (unused == base_name)
            return true;
    }
    return false;
}

void drop_unreferenced_images(jxlist<image_job>& queue, const jxlist<string8>& unreferenced_image_names)
{
    if (unreferenced_image_names.count == 0)
        return;
    jxlist<image_job> kept;
    for (image_job& job : queue) {
        if (!is_unreferenced_image(job.input, unreferenced_image_names))
            kept.Append(std::move(job));
    }
    queue = std::move(kept);
}

bool list_job_files(const jx_config_folderpair& pair, const jxpath& folder, jxlist<string8u>& files)
{
    files.Clear();
    jxlist<string8> left_out;
    jxlist<jxsysfile_unreadable_folder> unreadable;
    // A file that two file types match (a type named twice, or in two
    // spellings) is handled once, where its first type puts it.
    std::set<std::string, std::less<>> listed;
    for (const string8& file_type : pair.file_types) {
        jxpath pattern(jxstring_view("*."));
        pattern.Append(file_type);
        jxlist<string8u> names = jxsysfile::ListFiles(folder, pattern, true, true, left_out, &unreadable);
        if (unreadable.count != 0) {
            report_unreadable_folder(unreadable.items[0]);
            files.Clear();
            return false;
        }
        for (string8u& name : names) {
            if (!listed.emplace(name.AsStringView()).second)
                continue;
            if (holds_control_character(name)) {
                report_control_character_name(folder, name);
                continue;
            }
            if (jxsysfile::IsSpecialFile(folder + name)) {
                report_special_file(folder, name);
                continue;
            }
            files.Append(std::move(name));
        }
    }
    report_unnamed_files(folder, left_out);
    return true;
}

void list_folder_images(const jxpath& folder, jxlist<string8u>& names)
{
    for (const jxstring_view pattern :
         {jxstring_view("*.bmp"), jxstring_view("*.png"), jxstring_view("*.tif"), jxstring_view("*.tiff")})
        names.Append(jxsysfile::ListFiles(folder, pattern, false, true));
}

jxpath output_folder_below_base(const jx_config_folderpair& pair, const jxpath& folder, const string8& extra)
{
    const uint64 input_length = pair.input_folder.length;
    jxpath relative = folder.length > input_length ? folder.Right(folder.length - input_length) : jxpath();
    if (pair.use_last_folder_as_output && folder.length >= 2) {
        // The last component: the text after the last '/' before the final one.
        for (uint64 i = folder.length - 1; i-- > 0;) {
            if (folder.data[i] == '/') {
                relative = folder.SubstringFrom(i + 1);
                break;
            }
        }
    }

    jxpath p(pair.output_folder);
    p.Append(extra);
    p.Append(relative);
    return p;
}

jxpath make_output_folder(const jx_config_folderpair& pair, const jxpath& folder, const jxpath& base,
                          const string8& extra)
{
    const jxpath p = output_folder_below_base(pair, folder, extra);
    int64 slash = p.FindUnit('/');
    uint64 i = slash < 0 ? p.length : uint64(slash);
    for (;;) {
        const jxpath level = base + p.Left(i);
        if (skip_for_length("output folder", level))
            return jxpath();
        const bool existed = jxsysfile::Exists(level);
        const jxsysfile_failure_watch failure;
        if (!jxsysfile::CreateFolder(level)) {
            const uint32 errors = count_error();
            jxlog_error(kTag, "(cannot create output folder '%s'%s. errors=%u)\n\n", level, failure.Suffix(), errors);
            return jxpath();
        }
        if (!existed)
            created_output_folders.Append(level);
        if (i >= p.length)
            break;
        slash = p.FindUnit('/', i + 1);
        i = slash < 0 ? p.length : uint64(slash);
    }
    // Named as on disk, so that every line naming an output names it as it is.
    jxpath result = jxsysfile::SpelledOnDisk(base + p);
    if (result.length == 0 || result.data[result.length - 1] != '/')
        result.AppendUnit('/');
    // What the whole-file writes of a run that was killed left behind.
    jxsysfile::RemoveStaleTemporaryFiles(result);
    return result;
}

int32 convert_folder(const jx_config& config, const jx_config_folderpair& pair, const jxpath& folder,
                     const assetmill_converter_table& converters)
{
    // 1. The files, grouped by file type in the pair's order.
    jxlist<string8u> files;
    if (!list_job_files(pair, folder, files))
        return kFolderFailed;
    if (files.count == 0)
        return kFolderDone;

    jxlog_info(kTag, "\n====================================================================================\n");
    // A path near the length limit is shortened in the middle, as in the
    // lines that skip files.
    jxlog_info(kTag, "converting folder = '%s'\n", shortened_for_log(folder));

    const jxpath out_folder = make_output_folder(pair, folder, jxpath(config.base_output_folder), string8());
    if (out_folder.length == 0) {
        jxlog_error(kTag, "folder '%s': unable to create out_folder\n", shortened_for_log(folder));
        return kFolderFailed;
    }

    jxlist<image_job> image_queue;
    jxlist<string8> unreferenced_image_names;
    jxlist<job_file> up_to_date_geometry;  // "xref": not checked against the folder's images yet
    texture_matcher matcher;
    job_alpha_images alpha_images;
    const uint32 verbose = config.verbose_mode;
    job_outputs outputs(verbose);
    bool failed = false;

    for (const string8u& name : files) {
        job_file file = job_file_of(folder, out_folder, name);
        const jxpath& input = file.input;
        jxpath& output = file.output;
        const jxwork_note note(input);

        const file_action action = action_of_extension(file.extension);
        switch (action) {
        case file_action::convert_wav:
        case file_action::resave_geometry:
        case file_action::resave_sound:
        case file_action::convert_animation:
            failed = !convert_engine_file(action, input, output, converters, outputs);
            break;
        case file_action::exporter_geometry: {
            output.SetExtension("jxb");
            // A "place" folder converts no exporter geometry; the up-to-date
            // line still shows, and a line tells where geometry is converted.
            if (pair.type == jxstring_view("place")) {
                output_looks_up_to_date(input, output, verbose);
                jxlog_info(kTag,
                           "  (geometry file '%s' passed over: place folders convert no geometry; poi or xref "
                           "folders do)\n",
                           input);
                break;
            }
            const bool xref = pair.type == jxstring_view("xref");
            const jxlist<jxpath> companions = geometry_companions(
                output, config.write_text_format, xref, pair.geometry_settings.write_object_summary);
            const made_with with = made_with_geometry(pair);
            const conversion_state state = outputs.StateOf(input, output, with, companions);
            if (state == conversion_state::up_to_date && xref)
                up_to_date_geometry.Append(file);
            if (state != conversion_state::due)
                break;
            bool converted = false;
            const jxerror_tally tally;
            const uint64 unused_before = unreferenced_image_names.count;
            source_watch sources(with);
            sources.Watch(input);
            sources.WatchOutput(output, companions);
            if (xref && converters.convert_geometry_place != nullptr) {
                const jxsimulator_scenery_place no_place{};
                geometry_place_request request =
                    place_geometry_request(config, pair, input, output, files, unreferenced_image_names);
                request.place = &no_place;
                request.is_xref = true;
                converted = converters.convert_geometry_place(request);
            } else if (!xref && converters.convert_geometry_default != nullptr) {
                converted = converters.convert_geometry_default(input, output, config.write_text_format,
                                                                pair.geometry_settings, verbose,
                                                                jxpath(pair.input_folder));
            } else {
                report_missing_converter(input, "geometry");
                break;
            }
            sources.Settle(output, companions);
            if (!converted) {
                report_failed_geometry(input);
                failed = true;
                break;
            }
            settle_geometry_output(sources, tally, unreferenced_image_names.count - unused_before, input, output);
            break;
        }
        case file_action::texture: {
            const jx_config_texture_settings* setting = matcher.Select(pair.texture_settings, name);
            if (setting == nullptr) {
                report_image_without_setting(input);
                break;
            }
            set_texture_output_extension(*setting, input, output);
            alpha_images.Note(input, output, *setting);
            // Images passed over write nothing, so they take no output.
            if (is_unreferenced_image(input, unreferenced_image_names))
                break;
            if (!setting->convert_normals &&
                (input.FindNoCase(jxstring_view("_normal")) >= 0 || input.FindNoCase(jxstring_view("_bump")) >= 0))
                break;
            if (texture_conversion_due(outputs, *setting, input, output))
                append_image_job(image_queue, input, output, *setting);
            break;
        }
        case file_action::copy_always:
            failed = outputs.Claim(input, output) && !skip_for_folder_output(input, output) &&
                     !copy_file(name, input, output);
            break;
        case file_action::copy_when_newer: {
            if (!outputs.Claim(input, output))
                break;
            const copy_state state = copy_state_of(input, output);
            if (state == copy_state::destination_newer) {
                const uint32 errors = count_error();
                jxlog_error(kTag, "(destination file '%s' is newer than '%s'. errors=%u)\n", output, input,
                            errors);
                failed = true;
            } else if (state == copy_state::up_to_date) {
                if (verbose >= 2)
                    jxlog_info(kTag, "  (file '%s' is up to date)\n", output);
            } else if (!skip_for_folder_output(input, output)) {
                // An input without a time (one that cannot be read) is tried
                // too, so that its failure is counted.
                failed = !copy_file(name, input, output);
            }
            break;
        }
        }
        if (failed)
            return kFolderFailed;
    }

    alpha_images.ReportUnused();
    // An image is converted only when no geometry file of the job reported
    // it, wherever it comes in the file list and whether or not the files
    // were converted in this run.
    if (up_to_date_geometry.count > 0 && images_to_write(image_queue))
        check_up_to_date_geometry(config, pair, files, up_to_date_geometry, converters, unreferenced_image_names);
    drop_unreferenced_images(image_queue, unreferenced_image_names);
    if (image_queue.count > 0) {
        jxlog_info(kTag, "\n  converting %u image files in parallel\n", image_queue.count);
        jxsysthread_parallel_for::DoWork(image_queue.count, kImageThreads,
                                         image_phase{&image_queue, &config, &converters});
    }
    return kFolderDone;
}

}  // namespace jx
