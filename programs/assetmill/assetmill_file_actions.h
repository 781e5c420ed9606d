// assetmill_file_actions.h: what the folder jobs of every folder type do
// with one file by its extension: the table of actions, the up-to-date rule
// of conversions, the outputs a job's files reach (never two files for one
// output), the converters of sounds, animations and engine files, and the
// output names of textures.
// Uses foundation (strings, paths, files, log) and the converter table.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "assetmill_config.h"
#include "assetmill_converters.h"
#include "assetmill_made_records.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"
#include "jx/foundation/string8.h"

namespace jx {

enum class file_action {
    convert_wav,
    resave_geometry,
    resave_sound,
    convert_animation,
    texture,
    exporter_geometry,
    copy_always,      // "jxc": copied on every run ("poi": light configurations)
    copy_when_newer,  // every extension the table does not name
};

// One file of a job: its input path, its output path in the output folder
// (the folder as given, the name lower-cased: the converters write
// lower-case names) and its lower-cased extension.
struct job_file {
    jxpath input;
    jxpath output;
    string8 extension;
};

// The job_file of name (a file of folder; both folders end in '/').
job_file job_file_of(const jxpath& folder, const jxpath& output_folder, const string8u& name);

// The action of a lower-cased extension (no dot).
file_action action_of_extension(const string8& extension);

// Leaves an output that its conversion wrote despite counted errors with its
// input's last-write time, which the up-to-date rule does not take as newer:
// the next run converts it again, and counts its errors again, until the
// input (or what it names) is mended. Outputs written without errors keep
// the time of their writing.
void leave_output_due(const jxpath& input, const jxpath& output);

// The files besides output that the conversion of an exporter geometry file
// writes: the text twin (output + ".txt") with write_text_format, and under
// the place rules ("xref" and "poi" folders) with write_object_summary the
// scene summary (scene_summary_path).
jxlist<jxpath> geometry_companions(const jxpath& output, bool write_text_format, bool place_rules,
                                   bool write_object_summary);

// Removes the text twin of output (output + ".txt") when there is one, once
// output itself is removed: a twin outlives no file. False, after the counted
// error "(cannot remove the text twin '%s' of a removed file. errors=%u)",
// when it stays.
bool remove_text_twin(const jxpath& output);

// What job_outputs finds of a conversion.
enum class conversion_state {
    due,          // convert now
    up_to_date,   // the output is up to date (output_is_up_to_date)
    passed_over,  // not tried: a path too long, an output taken by an earlier
                  // file or by a folder (each a counted error line)
};

// The outputs the files of one folder job reach. Output names are lower
// case, so two inputs that differ only in case (or only in an extension that
// maps to the same output, such as a.png and a.tif) reach one output: the
// first in the job's order keeps it, and every later one is skipped with a
// counted error line naming both. The same holds across the jobs and folder
// pairs of a run (claimed_outputs): an output that another input of the run
// reached is not written again, except by that same input (a pair listed
// twice).
class job_outputs {
public:
    explicit job_outputs(uint32 verbose_mode) : verbose_mode_(verbose_mode) {}

    // Takes output for input. False when either path is too long for the
    // system, or when an earlier file of the job, or another input of the
    // run, took output: "(file '%s' skipped: its output '%s' is the output
    // of '%s'. errors=%u)" (each a counted error line).
    bool Claim(const jxpath& input, const jxpath& output);

    // Whether input is converted into output now: Claim, then the up-to-date
    // rule (output_is_up_to_date), then output must not name a folder
    // (skip_for_folder_output). A conversion that also writes companions
    // (such as a text twin) is up to date only when every one of them is up
    // to date too, each by its own record, so that a rerun completes what
    // an interrupted run left out. A conversion that reads other sources
    // besides input (the alpha image a map merges) is up to date only when
    // each of them is as it was when the output was made too. An output
    // counted as missing (CountAsMissing) is never up to date.
    // An output (or a companion) made by another conversion, or with other
    // settings than with, is not up to date either.
    bool ConversionDue(const jxpath& input, const jxpath& output, const made_with& with,
                       const jxlist<jxpath>& companions = jxlist<jxpath>(),
                       const jxlist<jxpath>& other_sources = jxlist<jxpath>());

    // As ConversionDue, telling an up-to-date output from one not tried.
    conversion_state StateOf(const jxpath& input, const jxpath& output, const made_with& with,
                             const jxlist<jxpath>& companions = jxlist<jxpath>(),
                             const jxlist<jxpath>& other_sources = jxlist<jxpath>());

    // Files the up-to-date rule takes as missing while they exist: the
    // place files of an earlier run, which stay until their place is written
    // anew (names compared without regard to case).
    void CountAsMissing(const jxlist<jxpath>& outputs);

    uint32 VerboseMode() const { return verbose_mode_; }

    // What a texture made with setting is made with (made_with_texture),
    // worked out once per setting of the job.
    const made_with& TextureMadeWith(const jx_config_texture_settings& setting);

private:
    // The path with its folder as the system reaches it (links, "." and ".."
    // resolved; the last folder resolved is kept).
    jxpath Reached(const jxpath& path, jxpath& folder, jxpath& reached) const;

    uint32 verbose_mode_;
    std::unordered_map<std::u16string, jxpath> claimed_;  // lower-cased output -> input
    std::unordered_set<std::u16string> missing_;          // lower-cased outputs
    std::unordered_map<const jx_config_texture_settings*, made_with> texture_made_with_;
    jxpath input_folder_, input_reached_;
    jxpath output_folder_, output_reached_;
};

// Reports (a counted error) a file whose converter is not part of this build.
void report_missing_converter(const jxpath& input, const char* what);

// Converts a sound (convert_wav: output extension "tsb"), an engine geometry
// or sound file or an animation (output unchanged) when outputs finds the
// conversion due; an output written despite counted errors is left due
// (leave_output_due). False when the conversion failed (a counted error):
// the file loop ends.
bool convert_engine_file(file_action action, const jxpath& input, jxpath& output,
                         const assetmill_converter_table& converters, job_outputs& outputs);

// The output of a texture chosen by setting: extension "ttc" for a ttc type
// or an input whose extension is "ttc" in any case, else "ttx".
void set_texture_output_extension(const jx_config_texture_settings& setting, const jxpath& input, jxpath& output);

// Whether a texture input is converted into output now, as
// job_outputs::ConversionDue on the file the conversion writes: a bump or
// gloss map writes under a name of its own (texture_written_path), which it
// takes besides output, so that it and an image of that name (x_bump.png and
// x_normal.png) never both write it, and which decides whether it is up to
// date. An image the conversion passes over by name (texture_skipped_by_name)
// is never due and takes no output (at verbose mode 1 and above, "  (skipping
// texture '%s')" tells it).
bool texture_conversion_due(job_outputs& outputs, const jx_config_texture_settings& setting, const jxpath& input,
                            const jxpath& output);

// The request of the place geometry conversion for one exporter file of a
// job, with the configuration's and the pair's values; the caller sets the
// place, the cultivation and is_xref. Holds the addresses of its arguments.
geometry_place_request place_geometry_request(const jx_config& config, const jx_config_folderpair& pair,
                                              const jxpath& input, const jxpath& output,
                                              const jxlist<string8u>& files,
                                              jxlist<string8>& unreferenced_image_names);

// The job's line for a failed exporter geometry conversion (a counted error).
void report_failed_geometry(const jxpath& input);

// The job's line for a file that could not be converted, showing errors (the
// count it raised): "(cannot convert <what> file '<input>'. errors=%u)", or
// when the heap refused a buffer for the file, "(cannot convert <what> file
// '<input>': not enough memory (%u bytes could not be allocated).
// errors=%u)"; a blank line after it when blank_line is set.
void report_cannot_convert(const char* what, const jxpath& input, uint32 errors, bool blank_line);

}  // namespace jx
