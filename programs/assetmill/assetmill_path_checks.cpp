/*
 * Checks the paths of a run before anything is converted: it skips a file whose input or output
 * path is too long or whose output is a folder, and it refuses a folder pair whose input and
 * output folders are the same or nest. Each refusal first counts an error through count_error,
 * then logs it with the new count. Folder comparisons work on absolute folder paths, and a path
 * that cannot be made absolute (an empty result) never causes a refusal.
 */
#include "assetmill_path_checks.h"

#include "assetmill_run_state.h"
#include "jx/foundation/file_system.h"
#include "jx/foundation/log.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

constexpr jxstring_view kEllipsis = "...";
// A shortened path is these head units, the ellipsis, and then the tail units that fill up to
// kMaxLoggedPathUnits. This assumes kMaxLoggedPathUnits is at least 103.
constexpr uint64 kShownHead = 100;  // units kept from the start of a long path

// True when inner is outer or lies below it; both are absolute paths without
// a trailing '/' (except the root "/").
bool is_within(const jxpath& inner, const jxpath& outer)
{
    // A plain prefix test is not enough. With outer "/a/b", inner "/a/bc" matches the prefix but
    // fails the test below, because its next unit is 'c' and not '/'. Inner "/a/b/c" passes.
    if (inner.length < outer.length || !(inner.Left(outer.length) == outer))
        return false;
    // The middle test covers the root "/", which already ends in '/', so every absolute path lies
    // within it.
    return inner.length == outer.length || outer.data[outer.length - 1] == '/' ||
           inner.data[outer.length] == '/';
}

struct overlap_message {
    folder_overlap overlap;
    jxstring_view message;  // names two folders, then the error count
    // Sets the order of the two folder arguments to match the message's wording.
    bool output_first;      // the output folder is the first one named
};

// The refusal of each overlap of a pair's folders.
constexpr overlap_message kOverlapMessages[] = {
    //  overlap                                message                                                              output first
    {   folder_overlap::same,                  "(output folder '%s' is the input folder '%s'. errors=%u)\n\n",        true  },
    {   folder_overlap::output_inside_input,   "(output folder '%s' lies inside input folder '%s'. errors=%u)\n\n",   true  },
    {   folder_overlap::input_inside_output,   "(input folder '%s' lies inside output folder '%s'. errors=%u)\n\n",   false },
};

}  // namespace

std::u16string path_key(const jxpath& path)
{
    // Copies the UTF-16 units as they are, with no case folding, so paths that differ only in case
    // give different keys.
    return std::u16string(reinterpret_cast<const char16_t*>(path.data), path.length);
}

jxpath shortened_for_log(const jxpath& path)
{
    if (path.length <= kMaxLoggedPathUnits)
        return path;
    // The result is exactly kMaxLoggedPathUnits units long: 100 from the head, 3 for "...", and
    // the rest from the end.
    const uint64 tail = kMaxLoggedPathUnits - kShownHead - kEllipsis.length;
    jxpath shown = path.Left(kShownHead);
    shown.Append(kEllipsis);
    shown.Append(path.Right(tail));
    return shown;
}

bool skip_for_length(const char* what, const jxpath& path)
{
    if (!jxsysfile::IsTooLong(path))
        return false;
    // The error is counted before logging, so the errors= figure includes this one.
    const uint32 errors = count_error();
    jxlog_error(kTag, "(%s '%s' skipped: its path is longer than %u characters. errors=%u)\n", what,
                shortened_for_log(path), uint32(jxsysfile::kMaxPathUnits), errors);
    return true;
}

void report_unreadable_folder(const jxsysfile_unreadable_folder& folder)
{
    const uint32 errors = count_error();
    jxlog_error(kTag, "(cannot read folder '%s': %s. errors=%u)\n", shortened_for_log(folder.folder), folder.reason,
                errors);
}

bool skip_file_for_length(const jxpath& input, const jxpath& output)
{
    // The input is checked first, so a file whose two paths are both too long counts only one
    // error.
    if (skip_for_length("file", input))
        return true;
    if (!jxsysfile::IsTooLong(output))
        return false;
    const uint32 errors = count_error();
    jxlog_error(kTag, "(file '%s' skipped: its output path '%s' is longer than %u characters. errors=%u)\n",
                shortened_for_log(input), shortened_for_log(output), uint32(jxsysfile::kMaxPathUnits), errors);
    return true;
}

bool skip_for_folder_output(const jxpath& input, const jxpath& output)
{
    if (!jxsysfile::IsFolder(output))
        return false;
    const uint32 errors = count_error();
    jxlog_error(kTag, "(file '%s' skipped: its output '%s' is a folder. errors=%u)\n", shortened_for_log(input),
                shortened_for_log(output), errors);
    return true;
}

folder_overlap overlap_of(const jxpath& input, const jxpath& output)
{
    const jxpath in = jxsysfile::AbsoluteFolderPath(input);
    const jxpath out = jxsysfile::AbsoluteFolderPath(output);
    // An unresolvable folder counts as apart, so the pair is not refused for it.
    if (in.length == 0 || out.length == 0)
        return folder_overlap::apart;
    // Equality is tested before nesting because is_within is also true for equal paths.
    if (in == out)
        return folder_overlap::same;
    if (is_within(out, in))
        return folder_overlap::output_inside_input;
    if (is_within(in, out))
        return folder_overlap::input_inside_output;
    return folder_overlap::apart;
}

bool lies_within(const jxpath& folder, const jxpath& base)
{
    const jxpath inner = jxsysfile::AbsoluteFolderPath(folder);
    const jxpath outer = jxsysfile::AbsoluteFolderPath(base);
    // Unlike overlap_of, an unresolvable folder counts here as lying within base.
    return inner.length == 0 || outer.length == 0 || is_within(inner, outer);
}

bool check_folders_apart(const jxpath& input, const jxpath& output)
{
    const folder_overlap overlap = overlap_of(input, output);
    // folder_overlap::apart has no row, so the loop finds nothing and the pair passes.
    for (const overlap_message& row : kOverlapMessages) {
        if (row.overlap != overlap)
            continue;
        const jxpath& first = row.output_first ? output : input;
        const jxpath& second = row.output_first ? input : output;
        const uint32 errors = count_error();
        jxlog_error(kTag, row.message, shortened_for_log(first), shortened_for_log(second), errors);
        return false;
    }
    return true;
}

bool check_pair_folders_apart(const jx_config& config, const jx_config_folderpair& pair)
{
    string8 output = config.base_output_folder;
    // The pair's output folder is appended directly to the base, with no separator added here.
    output.Append(pair.output_folder);
    return check_folders_apart(jxpath(pair.input_folder), jxpath(output));
}

}  // namespace jx
