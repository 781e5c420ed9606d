/*
 * Decides what a folder job does with each file and whether a conversion is due. job_file_of names
 * the input, the lower-cased output and the extension, and action_of_extension picks the action
 * from that extension. job_outputs then claims the output, within the job and across the run,
 * before applying the up-to-date rule. convert_engine_file and the texture helpers sit on top of
 * that claim-then-check order, and the report functions write the job's counted error lines.
 */
#include "assetmill_file_actions.h"

#include <cassert>

#include "assetmill_path_checks.h"
#include "assetmill_run_state.h"
#include "assetmill_source_watch.h"
#include "jx/foundation/file_system.h"
#include "jx/foundation/log.h"
#include "jx/foundation/memory.h"
#include "place/place_scene_summary.h"
#include "texture/texture_conversion.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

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
    {   "tiff",     file_action::texture            },
    {   "bmp",      file_action::texture            },
    {   "jpg",      file_action::texture            },
    {   "jpeg",     file_action::texture            },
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

using file_converter = bool (*)(const jxpath&, const jxpath&);

// slot is a pointer to a member, so one row picks its converter out of whatever table
// convert_engine_file is handed; kind selects the made_with record that the up-to-date rule
// compares against.
struct engine_converter {
    file_action action;
    file_converter assetmill_converter_table::*slot;
    jxstring_view output_extension;  // empty: the input's own
    const char* what;                // for the line of a missing converter
    conversion_kind kind;            // what its outputs are made with
};

// The converters of sounds, animations and engine files.
constexpr engine_converter kEngineConverters[] = {
    //  action                           slot                                          output  what         kind
    {   file_action::convert_wav,        &assetmill_converter_table::convert_wav,        "tsb",  "sound",     conversion_kind::sound           },
    {   file_action::resave_geometry,    &assetmill_converter_table::resave_geometry,    "",     "geometry",  conversion_kind::geometry_resave },
    {   file_action::resave_sound,       &assetmill_converter_table::resave_sound,       "",     "sound",     conversion_kind::sound_resave    },
    {   file_action::convert_animation,  &assetmill_converter_table::convert_animation,  "",     "animation", conversion_kind::animation       },
};

// True for the texture types written as ttc files.
bool is_ttc_type(const string8u& type)
{
    // The comparison is exact and case-sensitive: "TTC_DXT" is not taken as a ttc type.
    return type == jxstring_view("ttc_dxt") || type == jxstring_view("ttc_bu") ||
           type == jxstring_view("ttc_etc2");
}

}  // namespace

job_file job_file_of(const jxpath& folder, const jxpath& output_folder, const string8u& name)
{
    job_file file;
    file.input = folder + name;
    const jxpath output = output_folder + name;
    // Holds only the part of output after output_folder, which is name. Only that part is
    // lower-cased, so the folder keeps its case: folder "Out/" with name "Tex/A.PNG" gives output
    // "Out/tex/a.png".
    jxpath lower_name(output, output_folder.length, output.length);
    lower_name.ToLower();
    file.output = output_folder + lower_name;
    // The extension comes from the input, then is lower-cased, so "A.PNG" looks up "png".
    file.extension = file.input.GetExtension();
    file.extension.ToLower();
    return file;
}

file_action action_of_extension(const string8& extension)
{
    for (const extension_row& row : kExtensionActions) {
        if (extension == row.extension)
            return row.action;
    }
    // Any extension the table lacks, including an empty one, is copied when newer.
    return file_action::copy_when_newer;
}

void leave_output_due(const jxpath& input, const jxpath& output)
{
    // A last-write time of 0 (not known) leaves the output alone. Otherwise, an output at time 120
    // from an input at 100 is set back to 100, so the next run finds it no newer.
    const uint64 input_time = jxsysfile::GetLastWriteTime(input);
    if (input_time != 0 && jxsysfile::GetLastWriteTime(output) > input_time)
        jxsysfile::SetLastWriteTime(output, input_time);
}

jxlist<jxpath> geometry_companions(const jxpath& output, bool write_text_format, bool place_rules,
                                   bool write_object_summary)
{
    jxlist<jxpath> companions;
    // The text twin comes first, then the scene summary; the summary is listed only when both
    // place_rules and write_object_summary hold.
    if (write_text_format)
        companions.Append(output + jxstring_view(".txt"));
    if (place_rules && write_object_summary)
        companions.Append(scene_summary_path(output));
    return companions;
}

bool remove_text_twin(const jxpath& output)
{
    const jxpath twin = output + jxstring_view(".txt");
    const jxsysfile_failure_watch failure;
    // True when there is no twin or it was deleted; failure.Suffix() adds the system's reason to
    // the error line.
    if (!jxsysfile::Exists(twin) || jxsysfile::DeleteFile(twin))
        return true;
    const uint32 errors = count_error();
    jxlog_error(kTag, "(cannot remove the text twin '%s' of a removed file%s. errors=%u)\n", twin, failure.Suffix(),
                errors);
    return false;
}

jxpath job_outputs::Reached(const jxpath& path, jxpath& folder, jxpath& reached) const
{
    const jxpath directory = path.GetDirectory();
    // folder and reached cache the last directory resolved, one pair for inputs and one for
    // outputs. Resolution is redone only when the directory changes or nothing is cached, so a run
    // of files in one folder resolves it once.
    if (!(directory == folder) || reached.length == 0) {
        folder = directory;
        // An empty directory (a bare file name) is resolved as the current folder.
        reached = jxsysfile::AbsoluteFolderPath(directory.length != 0 ? directory : jxpath(jxstring_view(".")));
        if (reached.length == 0)
            reached = directory;  // cannot be resolved: as written
        else
            reached.AppendUnit('/');
    }
    return reached + path.GetFileName();
}

bool job_outputs::Claim(const jxpath& input, const jxpath& output)
{
    // A path too long for the system stops the claim before anything is recorded.
    if (skip_file_for_length(input, output))
        return false;
    jxpath folded = output;
    folded.ToLower();
    // Keyed by the lower-cased output, so "A.ttx" and "a.ttx" collide. The first input to arrive
    // is stored, and taken reports whether this call stored it.
    const auto [at, taken] = claimed_.try_emplace(path_key(folded), input);
    // A file listed twice (its type named twice) is the same input.
    if (taken || at->second == input) {
        // The run-wide key is the lower-cased path the system reaches, so outputs spelled through
        // different folders or links still collide. The input is identified by its reached path,
        // keeping its case.
        jxpath reached = Reached(output, output_folder_, output_reached_);
        reached.ToLower();
        const jxpath identity = Reached(input, input_folder_, input_reached_);
        if (claimed_outputs.Claim(path_key(reached), input, identity, at->second))
            return true;
        // at->second now names the input that keeps the output, for this and
        // every later file of the job that reaches it.
    }
    // Reached both when an earlier file of the job holds the output and when another input of the
    // run does; either way at->second names the keeper.
    const uint32 errors = count_error();
    jxlog_error(kTag, "(file '%s' skipped: its output '%s' is the output of '%s'. errors=%u)\n",
                shortened_for_log(input), shortened_for_log(output), shortened_for_log(at->second), errors);
    return false;
}

bool job_outputs::ConversionDue(const jxpath& input, const jxpath& output, const made_with& with,
                                const jxlist<jxpath>& companions, const jxlist<jxpath>& other_sources)
{
    return StateOf(input, output, with, companions, other_sources) == conversion_state::due;
}

conversion_state job_outputs::StateOf(const jxpath& input, const jxpath& output, const made_with& with,
                                      const jxlist<jxpath>& companions, const jxlist<jxpath>& other_sources)
{
    // Claim runs first, so a file that loses its output is passed over without any up-to-date
    // check.
    if (!Claim(input, output))
        return conversion_state::passed_over;
    jxpath folded = output;
    folded.ToLower();
    const bool missing = missing_.count(path_key(folded)) != 0;
    jxlist<jxpath> sources;
    // The input leads the source list, followed by the other sources in their given order.
    sources.Append(input);
    for (const jxpath& source : other_sources)
        sources.Append(source);
    // An output marked by CountAsMissing skips the record check and is treated as due.
    if (!missing && output_is_up_to_date(output, sources, with, verbose_mode_, companions))
        return conversion_state::up_to_date;
    // The folder check is made only for outputs that would otherwise be converted.
    return skip_for_folder_output(input, output) ? conversion_state::passed_over : conversion_state::due;
}

const made_with& job_outputs::TextureMadeWith(const jx_config_texture_settings& setting)
{
    // Keyed by the setting's address, so each settings object is worked out once, and it must
    // outlive this job_outputs.
    const auto [at, added] = texture_made_with_.try_emplace(&setting);
    if (added)
        at->second = made_with_texture(setting);
    return at->second;
}

void job_outputs::CountAsMissing(const jxlist<jxpath>& outputs)
{
    for (const jxpath& output : outputs) {
        jxpath folded = output;
        folded.ToLower();
        // Lower-cased here as in StateOf, so the two lookups match regardless of case.
        missing_.insert(path_key(folded));
    }
}

void report_missing_converter(const jxpath& input, const char* what)
{
    const uint32 errors = count_error();
    jxlog_error(kTag, "(no %s converter in this build: file '%s' not converted. errors=%u)\n", what, input,
                errors);
}

bool convert_engine_file(file_action action, const jxpath& input, jxpath& output,
                         const assetmill_converter_table& converters, job_outputs& outputs)
{
    const engine_converter* row = nullptr;
    // The loop has no break, so the last row matching action wins. With unique actions in the
    // table, that is the one matching row.
    for (const engine_converter& candidate : kEngineConverters)
        row = candidate.action == action ? &candidate : row;
    assert(row != nullptr && "not an engine file");
    // In builds without assertions, an action that is not an engine file does nothing and returns
    // true, so the file loop continues.
    if (row == nullptr)
        return true;
    // The extension is changed before the claim and the check, so a.wav is claimed and checked as
    // a.tsb. The caller's output changes too.
    if (row->output_extension.length != 0)
        output.SetExtension(row->output_extension);
    const made_with with = made_with_kind(row->kind);
    if (!outputs.ConversionDue(input, output, with))
        return true;
    const file_converter convert = converters.*(row->slot);
    if (convert == nullptr) {
        report_missing_converter(input, row->what);
        // A missing converter is a counted error but returns true, so the rest of the folder is
        // still converted.
        return true;
    }
    // Counts the error lines logged from here on, which is how a conversion that succeeded but
    // logged errors is told apart.
    const jxerror_tally tally;
    source_watch sources(with);
    sources.Watch(input);
    sources.WatchOutput(output);
    const bool converted = convert(input, output);
    sources.Settle(output);
    if (converted) {
        // Converted with errors: the output is set back to the input's time instead of being
        // recorded as made, so the next run converts it again.
        if (tally.Count() != 0)
            leave_output_due(input, output);
        else
            sources.Made();
        return true;
    }
    // The converters have logged their own counted lines; a sound gets the
    // job's line too, and so does a file that memory ran short for or whose
    // converter counted nothing. The job counts only the line it logs.
    if (action == file_action::convert_wav)
        report_cannot_convert("wav", input, count_error(), true);
    else if (jxsysmemory::WorkRefused() != 0 || tally.Count() == 0)
        report_cannot_convert(row->what, input, count_error(), true);
    return false;
}

void set_texture_output_extension(const jx_config_texture_settings& setting, const jxpath& input, jxpath& output)
{
    // A ttc input (any case, as it is read) is rewritten as a ttc file.
    string8 extension = input.GetExtension();
    extension.ToLower();
    // The type test is case-sensitive, while the input's extension is lower-cased first: input
    // "x.TTC" with a ttx type still gets "ttc".
    const bool ttc = is_ttc_type(setting.type) || extension == jxstring_view("ttc");
    output.SetExtension(ttc ? jxstring_view("ttc") : jxstring_view("ttx"));
}

bool texture_conversion_due(job_outputs& outputs, const jx_config_texture_settings& setting, const jxpath& input,
                            const jxpath& output)
{
    // Passed over by name: nothing to write, so no output taken and nothing
    // queued, on any run.
    if (texture_skipped_by_name(input)) {
        if (outputs.VerboseMode() != 0)
            jxlog_info(kTag, "  (skipping texture '%s')\n", input);
        return false;
    }
    const jxpath written = texture_written_path(input, output, setting);
    const jxlist<jxpath> other_sources = texture_other_sources(input, output, setting);
    const made_with& with = outputs.TextureMadeWith(setting);
    // The usual case, where the conversion writes the very output the name gives.
    if (written == output)
        return outputs.ConversionDue(input, output, with, jxlist<jxpath>(), other_sources);
    // A bump or gloss map takes the file it writes and the output its own
    // name gives, and is up to date by the file it writes (the other is never
    // written).
    if (!outputs.Claim(input, written) || !outputs.Claim(input, output))
        return false;
    return outputs.ConversionDue(input, written, with, jxlist<jxpath>(), other_sources);
}

geometry_place_request place_geometry_request(const jx_config& config, const jx_config_folderpair& pair,
                                              const jxpath& input, const jxpath& output,
                                              const jxlist<string8u>& files,
                                              jxlist<string8>& unreferenced_image_names)
{
    // place and cult stay null, check_scene stays null, and is_xref stays true until the caller
    // sets them. The request only points at its arguments, which must outlive it.
    geometry_place_request request;
    request.input = &input;
    request.output = &output;
    request.folder_files = &files;
    request.pair = &pair;
    request.textures_shared = &pair.textures_shared;
    request.geometry_settings = &pair.geometry_settings;
    request.continue_on_error = config.continue_on_error;
    request.write_text_format = config.write_text_format;
    request.verbose_mode = config.verbose_mode;
    request.unreferenced_image_names = &unreferenced_image_names;
    return request;
}

void report_failed_geometry(const jxpath& input)
{
    report_cannot_convert("geometry", input, count_error(), true);
}

void report_cannot_convert(const char* what, const jxpath& input, uint32 errors, bool blank_line)
{
    const jxstring_view end = blank_line ? jxstring_view("\n\n") : jxstring_view("\n");
    // A nonzero refused count switches to the memory message, showing how many bytes the heap
    // refused.
    const uint64 refused = jxsysmemory::WorkRefused();
    if (refused != 0)
        jxlog_error(kTag, "(cannot convert %s file '%s': not enough memory (%u bytes could not be allocated). "
                          "errors=%u)%s",
                    what, input, refused, errors, end);
    else
        jxlog_error(kTag, "(cannot convert %s file '%s'. errors=%u)%s", what, input, errors, end);
}

}  // namespace jx
