// assetmill_folder_job.h: the work of one folder of a "default", "place" or
// "xref" folder pair: list its files by the pair's file types, make its
// output folder, convert or copy each file by its extension, queue the images
// that a texture setting selects and convert them at the end in parallel.
// Uses foundation (lists, strings, paths, files, log, parallel-for), the
// configuration types and the converter table.
#pragma once

#include <set>
#include <string>

#include "assetmill_config.h"
#include "assetmill_converters.h"
#include "assetmill_source_watch.h"
#include "jx/foundation/error_tally.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"
#include "jx/foundation/string8.h"

namespace jx {

// One queued image.
struct image_job {
    jxpath input;
    jxpath output;
    jx_config_texture_settings settings;
};

// Results of convert_folder.
constexpr int32 kFolderDone = 0;    // handled to its end (also: no files)
constexpr int32 kFolderFailed = 2;  // folder not listed, no output folder, or a failure ended the file loop

// Converts the folder (a path ending in '/') of the pair with the given
// converters. Every failure is logged; the counted ones raise error_count.
int32 convert_folder(const jx_config& config, const jx_config_folderpair& pair, const jxpath& folder,
                     const assetmill_converter_table& converters);

// The output folder of folder below the base output folder: the pair's
// output folder, extra, and the folder's path below the input folder (or,
// with use_last_folder_as_output, its last component).
jxpath output_folder_below_base(const jx_config_folderpair& pair, const jxpath& folder, const string8& extra);

// The output folder of folder, ending in '/', made on disk level by level
// below base (base itself is not made) and named as spelled on disk (a
// level found in another case keeps its case); the levels that did not
// exist are recorded in created_output_folders. The temporary files that
// whole-file writes of a run that was killed left in it are removed (those
// of a running process stay). Empty, after a counted error line, when a
// level cannot be made.
jxpath make_output_folder(const jx_config_folderpair& pair, const jxpath& folder, const jxpath& base,
                          const string8& extra);

// The names (with extension) of the folder's files for each of the pair's
// file types in turn, each type's names in byte order: the files of a job,
// each listed once (a file that two types match, such as a type named twice,
// where the first puts it). A file of one of those types whose name no engine
// name can hold (a character above U+00FF, a name that is not UTF-8, or one
// holding a control character below U+0020) is not listed and is one counted
// error line, "(file '%s' skipped: its name holds characters beyond Latin-1,
// which engine names cannot hold. errors=%u)", "(file '%s' skipped: its name
// is not UTF-8 text. errors=%u)" or "(file '%s' skipped: its name holds
// control characters, which engine names cannot hold. errors=%u)", with its
// path as the log shows 16-bit text (control characters as '?'). A listed
// file that is not a regular file (a named pipe, a socket or a device) is
// not listed either, and is the counted error line "(file '%s' skipped: it
// is not a regular file. errors=%u)": nothing waits on it. False, with
// files empty, when the system would not list the folder: that is named
// with a counted error line (report_unreadable_folder) and nothing of the
// folder is converted.
bool list_job_files(const jx_config_folderpair& pair, const jxpath& folder, jxlist<string8u>& files);

// Converts one queued image with the table's texture converter; a missing
// converter or a failed conversion is a counted error line. A texture written
// despite counted errors is left due (leave_output_due).
void convert_image_job(const image_job& job, uint32 verbose_mode, const assetmill_converter_table& converters);

// Tells that no texture setting matched an image of a job, which is then left
// alone: the information line "  (image '%s' matched no texture setting: not
// converted)" and one more in images_without_setting (not an error: a setting
// may leave images out on purpose).
void report_image_without_setting(const jxpath& input);

// The alpha images of one job ("<name>_alpha" images, which the texture
// conversion passes over by their names) and the alpha images that its other
// images merge by their names (texture_merged_alpha_file).
class job_alpha_images {
public:
    // Notes an image of the job that setting selected for output.
    void Note(const jxpath& input, const jxpath& output, const jx_config_texture_settings& setting);

    // Tells, once the job's files are all noted, each alpha image that no
    // image of the job merges: the information line "  (alpha image '%s' not
    // converted, and merged into no image: only an image NAME_specular takes
    // NAME_specular_alpha, and an image NAME_color takes NAME_alpha.bmp or
    // NAME_color_alpha.bmp)" and one more in unused_alpha_images (not an
    // error).
    void ReportUnused() const;

private:
    jxlist<jxpath> alpha_images_;
    std::set<std::u16string> merged_;  // the merged files, lower case
};

// After an exporter geometry conversion that wrote output: when it counted
// errors (tally, made right before it) beyond the unused_images it reported,
// which are verdicts on those images that the folder's image check repeats
// on every run, the output is left due (leave_output_due), so that the next
// run converts it and counts its errors again; else it is recorded as made
// from the sources watched (source_watch::Made).
void settle_geometry_output(const source_watch& sources, const jxerror_tally& tally, uint64 unused_images,
                            const jxpath& input, const jxpath& output);

// Appends {input, output, settings} (copies) to queue.
void append_image_job(jxlist<image_job>& queue, const jxpath& input, const jxpath& output,
                      const jx_config_texture_settings& settings);

// Whether the base name (file name without extension) of input equals one
// of the unreferenced image names exactly: an image that the texture checks
// of a place geometry reported as unused, which is not converted.
bool is_unreferenced_image(const jxpath& input, const jxlist<string8>& unreferenced_image_names);

// Removes from queue, keeping the order of the rest, every image that
// is_unreferenced_image names: the images queued before the geometry file
// that reported them.
void drop_unreferenced_images(jxlist<image_job>& queue, const jxlist<string8>& unreferenced_image_names);

// Appends the names without extension of the folder's "*.bmp", then "*.png",
// then "*.tif", then "*.tiff" files, each pattern's names in byte order.
void list_folder_images(const jxpath& folder, jxlist<string8u>& names);

// Makes the C++ library's lazily filled locale tables, which regular
// expressions read, ready once per process; the run calls it on the main
// thread before any pool starts (every texture_matcher calls it too).
void prepare_texture_matching();

// Regular expressions of texture settings, compiled once per job. An
// expression that does not compile is reported once (a counted error) and
// matches nothing; so is one whose match gives up on its complexity.
class texture_matcher {
public:
    texture_matcher();
    ~texture_matcher();
    texture_matcher(const texture_matcher&) = delete;
    texture_matcher& operator=(const texture_matcher&) = delete;

    // The first setting, in list order, one of whose expressions (in list
    // order) matches the whole file name; null when none does. The name and
    // each expression are cut to 254 characters first.
    const jx_config_texture_settings* Select(const jxlist<jx_config_texture_settings>& settings,
                                             const string8u& file_name);

    // The last setting one of whose expressions matches (every setting is
    // tried, in list order); null when none does.
    const jx_config_texture_settings* SelectLast(const jxlist<jx_config_texture_settings>& settings,
                                                 const string8u& file_name);

private:
    struct cache;
    // Whether one of the setting's expressions matches name (cut already).
    bool Matches(const jx_config_texture_settings& setting, const string8u& cut_name);
    cache* compiled;
};

}  // namespace jx
