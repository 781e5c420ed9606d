#include "assetmill_folder_job.h"

#include "assetmill_path_checks.h"
#include "assetmill_run_state.h"
#include "file_system.h"
#include "log.h"
#include "parallel_for.h"

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

// Threads of the image phase of one job (the job's own included).
constexpr uint32 kImageThreads = 8;

enum class file_action {
    convert_wav,
    resave_geometry,
    resave_sound,
    convert_animation,
    texture,
    exporter_geometry,
    copy_always,
    copy_when_newer,  // every extension the table does not name
};

struct extension_row {
    jxstring_view extension;  // lower case, no dot
    file_action action;
};

// What a file's lower-cased extension asks for.
constexpr extension_row kExtensionActions[] = {
    //  extension   action
    {   "wav",      file_action::convert_wav        },
    {   "jxb",      file_action::resave_geometry    },
    {   "tsb",      file_action::resave_sound       },
    {   "jxa",      file_action::convert_animation  },
    {   "png",      file_action::texture            },
    {   "tif",      file_action::texture            },
    {   "bmp",      file_action::texture            },
    {   "jpg",      file_action::texture            },
    {   "tga",      file_action::texture            },
    {   "ttx",      file_action::texture            },
    {   "jxt",      file_action::texture            },
    {   "ttc",      file_action::texture            },
    {   "dds",      file_action::texture            },
    {   "tgi",      file_action::exporter_geometry  },
    {   "tgb",      file_action::exporter_geometry  },
    {   "tgc",      file_action::exporter_geometry  },
    {   "jxc",      file_action::copy_always        },
};

file_action action_of(const string8& extension)
{
    for (const extension_row& row : kExtensionActions) {
        if (extension == row.extension)
            return row.action;
    }
    return file_action::copy_when_newer;
}

bool is_ttc_type(const string8u& type)
{
    return type == jxstring_view("ttc_dxt") || type == jxstring_view("ttc_bu") ||
           type == jxstring_view("ttc_etc2");
}

// The up-to-date rule of conversions: the output is newer than the input.
// Logs the up-to-date line at verbose mode 2 and above.
bool output_is_newer(const jxpath& input, const jxpath& output, uint32 verbose_mode)
{
    if (jxsysfile::GetLastWriteTime(output) <= jxsysfile::GetLastWriteTime(input))
        return false;
    if (verbose_mode >= 2)
        jxlog_info(kTag, "  (file '%s' is up to date)\n", output);
    return true;
}

// A file whose converter is not part of this build.
void report_missing_converter(const jxpath& input, const char* what)
{
    const uint32 errors = count_error();
    jxlog_error(kTag, "(no %s converter in this build: file '%s' not converted. errors=%u)\n", what, input,
                errors);
}

// The closure of the image phase: two plain pointers and the table.
struct image_phase {
    jxlist<image_job>* queue;
    const jx_config* config;
    const assetmill_converter_table* converters;

    void operator()(uint64 index) const;
};

void convert_image_job(const image_phase& phase, uint64 index)
{
    const image_job& job = phase.queue->items[index];
    if (phase.converters->convert_texture == nullptr) {
        report_missing_converter(job.input, "texture");
        return;
    }
    if (!phase.converters->convert_texture(job.input, job.output, job.settings, phase.config->verbose_mode != 0,
                                           &error_count, &textures_copied)) {
        const uint32 errors = count_error();
        jxlog_error(kTag, "(cannot convert image file '%s'. errors=%u)\n", job.input, errors);
    }
}

void image_phase::operator()(uint64 index) const
{
    convert_image_job(*this, index);
}

static_assert(sizeof(image_phase) <= 32, "the image phase closure is kept inline");

// Copies input to output; false (after a counted error line) when the copy
// fails.
bool copy_file(const string8u& name, const jxpath& input, const jxpath& output)
{
    jxlog_info(kTag, "  copy file %s -> %s\n", name, output);
    if (!jxsysfile::CopyFile(input, output)) {
        const uint32 errors = count_error();
        jxlog_error(kTag, "(cannot copy file '%s'. errors=%u)\n", input, errors);
        return false;
    }
    files_copied.fetch_add(1);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------

void append_image_job(jxlist<image_job>& queue, const jxpath& input, const jxpath& output,
                      const jx_config_texture_settings& settings)
{
    queue.Append(image_job{input, output, settings});
}

void list_folder_images(const jxpath& folder, jxlist<string8u>& names)
{
    for (const jxstring_view pattern : {jxstring_view("*.bmp"), jxstring_view("*.png"), jxstring_view("*.tif")})
        names.Append(jxsysfile::ListFiles(folder, pattern, false, true));
}

jxpath make_output_folder(const jx_config_folderpair& pair, const jxpath& folder, const jxpath& base,
                          const string8& extra)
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

    int64 slash = p.FindUnit('/');
    uint64 i = slash < 0 ? p.length : uint64(slash);
    for (;;) {
        const jxpath level = base + p.Left(i);
        if (skip_for_length("output folder", level))
            return jxpath();
        const bool existed = jxsysfile::Exists(level);
        if (!jxsysfile::CreateFolder(level)) {
            const uint32 errors = count_error();
            jxlog_error(kTag, "(cannot create output folder '%s'. errors=%u)\n\n", level, errors);
            return jxpath();
        }
        if (!existed)
            created_output_folders.Append(level);
        if (i >= p.length)
            break;
        slash = p.FindUnit('/', i + 1);
        i = slash < 0 ? p.length : uint64(slash);
    }
    jxpath result = base + p;
    if (result.length == 0 || result.data[result.length - 1] != '/')
        result.AppendUnit('/');
    return result;
}

int32 convert_folder(const jx_config& config, const jx_config_folderpair& pair, const jxpath& folder,
                     const assetmill_converter_table& converters)
{
    // 1. The files, grouped by file type in the pair's order.
    jxlist<string8u> files;
    for (const string8& file_type : pair.file_types) {
        jxpath pattern(jxstring_view("*."));
        pattern.Append(file_type);
        files.Append(jxsysfile::ListFiles(folder, pattern, true, true));
    }
    if (files.count == 0)
        return kFolderDone;

    jxlog_info(kTag, "\n====================================================================================\n");
    // A path near the length limit would overflow the line (the log writes
    // at most 1023 characters of a message) and swallow its line end.
    jxlog_info(kTag, "converting folder = '%s'\n", shortened_for_log(folder));

    const jxpath out_folder = make_output_folder(pair, folder, jxpath(config.base_output_folder), string8());
    if (out_folder.length == 0) {
        jxlog_error(kTag, "folder '%s': unable to create out_folder\n", shortened_for_log(folder));
        return kFolderFailed;
    }

    jxlist<image_job> image_queue;
    jxlist<string8> unreferenced_image_names;
    texture_matcher matcher;
    const uint32 verbose = config.verbose_mode;
    bool failed = false;

    for (const string8u& name : files) {
        const jxpath input = folder + name;
        jxpath output = out_folder + name;
        output.ToLower();
        string8 extension = input.GetExtension();
        extension.ToLower();

        switch (action_of(extension)) {
        case file_action::convert_wav: {
            output.SetExtension("tsb");
            if (skip_file_for_length(input, output) || output_is_newer(input, output, verbose))
                break;
            if (converters.convert_wav == nullptr) {
                report_missing_converter(input, "sound");
            } else if (!converters.convert_wav(input, output)) {
                const uint32 errors = count_error();
                jxlog_error(kTag, "(cannot convert wav file '%s'. errors=%u)\n\n", input, errors);
                failed = true;
            }
            break;
        }
        case file_action::resave_geometry:
        case file_action::resave_sound:
        case file_action::convert_animation: {
            if (skip_file_for_length(input, output) || output_is_newer(input, output, verbose))
                break;
            const file_action action = action_of(extension);
            bool (*convert)(const jxpath&, const jxpath&) =
                action == file_action::resave_geometry ? converters.resave_geometry
                : action == file_action::resave_sound  ? converters.resave_sound
                                                       : converters.convert_animation;
            if (convert == nullptr) {
                report_missing_converter(input, action == file_action::resave_geometry ? "geometry"
                                                : action == file_action::resave_sound  ? "sound"
                                                                                       : "animation");
            } else if (!convert(input, output)) {
                count_error();
                failed = true;
            }
            break;
        }
        case file_action::exporter_geometry: {
            output.SetExtension("jxb");
            if (output_is_newer(input, output, verbose))
                break;
            if (pair.type == jxstring_view("place") || skip_file_for_length(input, output))
                break;
            const bool xref = pair.type == jxstring_view("xref");
            bool converted = false;
            if (xref && converters.convert_geometry_place != nullptr) {
                const jxsimulator_scenery_place no_place{};
                geometry_place_request request;
                request.input = &input;
                request.output = &output;
                request.folder_files = &files;
                request.pair = &pair;
                request.textures_shared = &pair.textures_shared;
                request.place = &no_place;
                request.geometry_settings = &pair.geometry_settings;
                request.continue_on_error = config.continue_on_error;
                request.write_text_format = config.write_text_format;
                request.verbose_mode = verbose;
                request.unreferenced_image_names = &unreferenced_image_names;
                request.is_xref = true;
                converted = converters.convert_geometry_place(request);
            } else if (!xref && converters.convert_geometry_default != nullptr) {
                converted = converters.convert_geometry_default(input, output, config.write_text_format,
                                                                pair.geometry_settings, verbose);
            } else {
                report_missing_converter(input, "geometry");
                break;
            }
            if (!converted) {
                const uint32 errors = count_error();
                jxlog_error(kTag, "(cannot convert geometry file '%s'. errors=%u)\n\n", input, errors);
                failed = true;
            }
            break;
        }
        case file_action::texture: {
            const jx_config_texture_settings* setting = matcher.Select(pair.texture_settings, name);
            if (setting == nullptr)
                break;
            const bool ttc = is_ttc_type(setting->type) || input.EndsWith("ttc");
            output.SetExtension(ttc ? jxstring_view("ttc") : jxstring_view("ttx"));
            if (skip_file_for_length(input, output) || output_is_newer(input, output, verbose))
                break;
            const string8 base_name = input.GetBaseName().ToString8();
            bool unreferenced = false;
            for (const string8& known : unreferenced_image_names)
                unreferenced = unreferenced || known == base_name;
            if (unreferenced)
                break;
            if (!setting->convert_normals &&
                (input.FindNoCase(jxstring_view("_normal")) >= 0 || input.FindNoCase(jxstring_view("_bump")) >= 0))
                break;
            append_image_job(image_queue, input, output, *setting);
            break;
        }
        case file_action::copy_always:
            failed = !skip_file_for_length(input, output) && !copy_file(name, input, output);
            break;
        case file_action::copy_when_newer: {
            if (skip_file_for_length(input, output))
                break;
            const uint64 input_time = jxsysfile::GetLastWriteTime(input);
            const uint64 output_time = jxsysfile::GetLastWriteTime(output);
            if (output_time > input_time) {
                const uint32 errors = count_error();
                jxlog_error(kTag, "(destination file '%s' is newer than '%s'. errors=%u)\n", output, input,
                            errors);
                failed = true;
            } else if (output_time == input_time) {
                if (verbose >= 2)
                    jxlog_info(kTag, "  (file '%s' is up to date)\n", output);
            } else {
                failed = !copy_file(name, input, output);
            }
            break;
        }
        }
        if (failed)
            return kFolderFailed;
    }

    if (image_queue.count > 0) {
        jxlog_info(kTag, "\n  converting %u image files in parallel\n", image_queue.count);
        jxsysthread_parallel_for::DoWork(image_queue.count, kImageThreads,
                                         image_phase{&image_queue, &config, &converters});
    }
    return kFolderDone;
}
