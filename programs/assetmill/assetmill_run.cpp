#include "assetmill_run.h"

#include <cerrno>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "assetmill_config_checks.h"
#include "assetmill_folder_job.h"
#include "assetmill_made_records.h"
#include "assetmill_path_checks.h"
#include "assetmill_run_state.h"
#include "place/place_folder_job.h"
#include "jx/foundation/file_system.h"
#include "jx/foundation/log.h"
#include "jx/foundation/module.h"
#include "jx/reflect/node_file_module.h"
#include "jx/platform/platform_system.h"
#include "jx/reflect/property_file.h"
#include "jx/selftest/selftest_types.h"
#include "jx/reflect/text_property_file.h"
#include "jx/foundation/thread_pool.h"
#include "jx/foundation/user_folder.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

// The node-file module, which the geometry conversion reads exporter files
// with; it registers itself here and starts with the timer module.
jxfile_module node_file_module;

constexpr jxstring_view kRule = "// ----------------------------------------------------------------------------\n";
constexpr jxstring_view kBlankComment =
    "//                                                                             \n";

// The banner, one log call per row.
constexpr jxstring_view kBanner[] = {
    "\n",
    kRule,
    "//                Tarvok Q7 Assetmill version 10.0.3\n",
    kBlankComment,
    "//    Content conversion for the Tarvok Q7 flight simulation.\n",
    "//    Copyright (c) Tarvok Simulations. All rights reserved.\n",
    kBlankComment,
    "//    Converts the folder pairs of assetmill_config.jxc, or of the\n",
    "//    configuration file named as the first argument.\n",
    kBlankComment,
    "//    Textures:    png tif tiff bmp jpg jpeg tga dds ttx jxt ttc\n",
    "//    Geometry:    tgi tgb tgc jxb\n",
    "//    Sounds:      wav tsb\n",
    "//    Animations:  jxa\n",
    "//    Places:      folders of type poi\n",
    "//    Any other listed file type is copied when its source is newer.\n",
    "// ----------------------------------------------------------------------------\n\n",
};

// Folder types and texture setting types the checks accept.
constexpr jxstring_view kFolderTypes[] = {"default", "place", "poi", "xref"};
constexpr jxstring_view kTextureTypes[] = {"ttx_dxt", "ttc_dxt", "ttx_bu", "ttc_bu", "ttx_etc2", "ttc_etc2"};

constexpr jxstring_view kNoticeTitle = "Tarvok Q7 Assetmill";
constexpr jxstring_view kNoticeText = "Oh no, you have made some mistakes, please fix them!";

// Longest user name put into the base output folder (a 257-byte buffer with
// its terminating zero).
constexpr uint64 kMaxUserName = 256;

// The rules that leave folders of the walk out, each tested on the folder's
// whole path.
struct folder_rule {
    jxstring_view text;
    bool at_end;            // the path ends with the text, else holds it
    bool covers_below;      // every folder below holds the text too
    jxstring_view message;  // information line naming the folder
};

constexpr folder_rule kFolderRules[] = {
    //  text      at end  covers below  message
    {   "__",     false,  true,         "  (folder '%s' left out by the \"__\" rule: a path holding \"__\" is not converted)\n"        },
    {   "/_",     false,  true,         "  (folder '%s' left out by the \"/_\" rule: a folder name beginning with '_' is not converted)\n" },
    {   "/tex/",  true,   false,        "  (folder '%s' left out by the \"/tex/\" rule: a folder named tex is not converted, its subfolders are)\n" },
};

// True when a rule leaves the folder out (the rules on the path's end only
// when end_rules is set); then an information line tells it, unless it lies
// below `told`, a folder already told left out with all its subfolders (a
// listing is pre-order, so they follow it).
bool is_left_out(const jxpath& folder, jxpath& told, bool end_rules)
{
    for (const folder_rule& rule : kFolderRules) {
        if (rule.at_end ? !end_rules || !folder.EndsWith(rule.text) : folder.Find(rule.text) < 0)
            continue;
        if (told.length != 0 && folder.length > told.length && folder.Left(told.length) == told)
            return true;
        jxlog_info(kTag, rule.message, shortened_for_log(folder));
        if (rule.covers_below)
            told = folder;
        return true;
    }
    return false;
}

// True when a rule that leaves out every folder below the one it names
// ("__", "/_") holds for the folder.
bool covered_by_rule(const jxpath& folder)
{
    for (const folder_rule& rule : kFolderRules) {
        if (rule.covers_below && folder.Find(rule.text) >= 0)
            return true;
    }
    return false;
}

// Exact comparison with every entry of the table.
template <class Text, size_t N>
bool is_one_of(const Text& text, const jxstring_view (&table)[N])
{
    for (const jxstring_view& entry : table) {
        if (text == entry)
            return true;
    }
    return false;
}

string8 from_utf8(const std::string& text)
{
    string8 out;
    const uint8* begin = reinterpret_cast<const uint8*>(text.data());
    if (jxsysfile::Utf8ToUtf16(begin, begin + text.size(), out, true) != jxsysfile::kUtfOk) {
        out.Clear();
        for (char c : text)
            out.AppendUnit(static_cast<uint8>(c));
    }
    return out;
}

// The empty base output folder becomes the documents folder + "/Tarvok J9/";
// "%USERNAME%" in it becomes the user's name; one without its final '/' gets
// it.
void settle_base_output_folder(jx_config& config)
{
    if (config.base_output_folder.length == 0) {
        const string8 documents = jxsysmisc::GetUserFolder();
        if (documents.length != 0) {
            config.base_output_folder = documents;
            config.base_output_folder.Append(jxstring_view("/Tarvok J9/"));
            jxlog_info(kTag, "using output folder '%s'\n", config.base_output_folder);
        }
    }
    if (config.base_output_folder.FindNoCase(jxstring_view("%USERNAME%")) >= 0) {
        std::string name;
        if (!jxplatform::user_name(name))
            name.clear();
        if (name.size() > kMaxUserName)
            name.resize(kMaxUserName);
        config.base_output_folder.ReplaceAll(string8("%USERNAME%"), from_utf8(name));
    }
    join_folder_separator(config.base_output_folder);
}

// A path as a key that ignores ASCII case.
std::u16string folded_key(const jxpath& path)
{
    jxpath folded = path;
    folded.ToLower();
    return path_key(folded);
}

// The folders of a walk whose own names differ only in ASCII case from
// another folder's at the same place (in/Tex/ and in/tex/), by their folded
// paths. Folders that differ only in a parent's spelling (in/A/tex/ and
// in/a/tex/) are no twins: their own names are the same.
std::unordered_set<std::u16string> case_twins(const jxlist<jxpath>& tree)
{
    std::unordered_map<std::u16string, std::u16string> first_name;  // folded path -> own name
    std::unordered_set<std::u16string> twins;
    for (const jxpath& folder : tree) {
        std::u16string key = folded_key(folder);
        const jxpath without_slash = folder.Left(folder.length - 1);
        std::u16string name = path_key(without_slash.GetFileName());
        const auto [at, first] = first_name.emplace(key, name);
        if (!first && at->second != name)
            twins.insert(std::move(key));
    }
    return twins;
}

// A job of the pool: converts one folder with its own copy of the
// configuration.
struct folder_job {
    const jx_config_folderpair* pair;
    jx_config config;
    jxpath folder;
    const assetmill_converter_table* converters;

    int32 operator()(void**) const;
};

// A "poi" folder goes to the place folder job, any other to the folder job.
int32 run_folder_job(const folder_job& job)
{
    if (job.pair->type == jxstring_view("poi"))
        return convert_place_folder(job.config, *job.pair, job.folder, *job.converters);
    return convert_folder(job.config, *job.pair, job.folder, *job.converters);
}

int32 folder_job::operator()(void**) const
{
    return run_folder_job(*this);
}

// Removes the idle jobs; the last job takes a freed slot.
void reap_idle_jobs(jxlist<jxsysthread_job_ptr>& jobs)
{
    uint64 i = 0;
    while (i < jobs.count) {
        if (jxsysthread_job::IsBusy(jobs.items[i])) {
            ++i;
            continue;
        }
        jobs.RemoveAtMovingLast(i);
    }
}

// Runs the folder jobs of one pair, at most limit at once, and returns when
// all have ended.
void convert_pair(const jx_config& config, const jx_config_folderpair& pair, uint32 pair_index,
                  const assetmill_run_options& options)
{
    jxlist<jxpath> folders = list_pair_folders(pair);
    const uint32 limit = config.single_threaded ? 1 : jxplatform::hardware_concurrency();
    const uint32 jobs_at_once = limit > 0 ? limit : 1;

    // At most L jobs are ever queued or running, so a queue of L + 1 entries
    // never refuses one (the pool's queue holds at least 255 anyway).
    jxsysthread_pool* pool = nullptr;
    jxsysthread_pool::Create(pool, 0, 0, jobs_at_once, jobs_at_once + 1);
    if (pool == nullptr) {
        const uint32 errors = count_error();
        jxlog_error(kTag, "(unable to start the worker threads of folder pair %u. errors=%u)\n", pair_index,
                    errors);
        return;
    }
    {
        jxlist<jxsysthread_job_ptr> jobs;
        std::unordered_set<std::u16string> output_folders;  // lower case, below the base
        for (const jxpath& folder : folders) {
            // Folders that share an output folder (by their last component,
            // or names that differ only in case) run one after another in
            // list order, so that the same input keeps each output they
            // share on every run.
            const bool shared =
                !output_folders.insert(folded_key(output_folder_below_base(pair, folder, string8()))).second;
            // A new job starts the moment one of the L busy ones has ended.
            reap_idle_jobs(jobs);
            while (jobs.count >= jobs_at_once || (shared && jobs.count > 0)) {
                jxsysthread_pool::WaitForIdle(pool, jobs.items, jobs.count);
                reap_idle_jobs(jobs);
            }
            jxsysthread_job_ptr* job = jobs.AppendDefault();
            jxsysthread_job::Create(*job);
            jxsysthread_pool::Submit(pool, kThreadQueueBackgroundLow, *job,
                                     folder_job{&pair, config, folder, options.converters});
        }
        // Leaving the scope destroys the job list: each owner waits for its job.
    }
    jxsysthread_pool::Destroy(pool);
    // The records read for this pair are not kept for the next: a large
    // tree holds no more of them at once than its largest pair.
    made_outputs.Clear();
}

// Logs the summary; returns the error count it shows.
uint32 log_summary(const jx_config& config)
{
    jxlog_info(kTag, "\n");
    {
        std::lock_guard<std::mutex> lock(unreferenced_textures.mutex);
        if (unreferenced_textures.names.count != 0) {
            jxlog_info(kTag, "\n");
            jxlog_info(kTag, kRule);
            jxlog_info(kTag, "// SUMMARY OF TEXTURES NOT USED\n");
            jxlog_info(kTag, kRule);
            for (const string8& name : unreferenced_textures.names)
                jxlog_error(kTag, "  (texture '%s' is not used by any geometry)\n", name);
            jxlog_info(kTag, "\n\n");
        }
    }
    jxlog_info(kTag, kRule);
    jxlog_info(kTag, "// SUMMARY\n");
    jxlog_info(kTag, kRule);
    uint32 j = 0;
    for (const jx_config_folderpair& pair : config.folder_pairs) {
        string8 configured = config.base_output_folder;
        configured.Append(pair.output_folder);
        // As spelled on disk, where it is found in another case.
        const jxpath output = jxsysfile::SpelledOnDisk(jxpath(configured));
        jxlog_info(kTag, "  input folder  %u   = '%s'\n", j, pair.input_folder);
        jxlog_info(kTag, "  output folder %u   = '%s'\n", j, output);
        jxlog_info(kTag, "  file types        = ");
        for (const string8& file_type : pair.file_types)
            jxlog_info(kTag, "'%s' ", file_type);
        jxlog_info(kTag, " \n");
        ++j;
    }
    jxlog_info(kTag, "  %d files copied\n", files_copied.load());
    jxlog_info(kTag, "  %d textures copied\n", textures_copied.load());
    // Told only when there are any: a setting may leave images out on
    // purpose, and an alpha image may wait for the image that takes it.
    if (const uint32 unmatched = images_without_setting.load(); unmatched != 0)
        jxlog_info(kTag, unmatched == 1 ? jxstring_view("  %u image matched no texture setting\n")
                                        : jxstring_view("  %u images matched no texture setting\n"),
                   unmatched);
    if (const uint32 unused = unused_alpha_images.load(); unused != 0)
        jxlog_info(kTag, unused == 1 ? jxstring_view("  %u alpha image merged into no image\n")
                                     : jxstring_view("  %u alpha images merged into no image\n"),
                   unused);
    jxlog_info(kTag, "  %d sounds converted\n", sounds_converted.load());
    jxlog_info(kTag, "  %d geometries converted\n", geometries_converted.load());
    const uint32 errors = error_count.load();
    jxlog_info(kTag, "  %d errors\n", errors);
    return errors;
}

// Hands the configuration's node package keys to the node-file module. A
// partial set is reported and not used: enciphered node files are then
// refused as without keys.
void apply_node_package_keys(const jx_config& config)
{
    jxfile_package_keys keys;
    keys.header_key = config.node_package_header_key;
    keys.body_key_outer = config.node_package_body_key_outer;
    keys.body_key_inner = config.node_package_body_key_inner;
    if (keys.IsComplete()) {
        jxfile_module::SetPackageKeys(keys);
        return;
    }
    jxfile_module::ClearPackageKeys();
    if (keys.header_key.length != 0 || keys.body_key_outer.length != 0 || keys.body_key_inner.length != 0)
        jxlog_error(kTag, "(node package keys need node_package_header_key, node_package_body_key_outer and "
                          "node_package_body_key_inner: enciphered node files will not be read)\n");
}

// Reads and checks the configuration and makes the base output folder; false
// when the run goes straight to the summary.
bool prepare(const string8& config_file, jx_config& config)
{
    const jxpath config_path(config_file);
    // A '\' is part of a name here, but would be handed over as a '/'.
    if (config_path.FindUnit('\\') >= 0) {
        const uint32 errors = count_error();
        jxlog_error(kTag,
                    "(config file '%s' refused: its name holds a '\\', which engine names take for a folder "
                    "separator. errors=%u)\n",
                    config_file, errors);
        return false;
    }
    if (jxsysfile::IsSpecialFile(config_path)) {
        const uint32 errors = count_error();
        jxlog_error(kTag, "(config file '%s' is not a regular file. errors=%u)\n", config_file, errors);
        return false;
    }
    {
        const jxsysfile_failure_watch failure;
        if (jxsysfile::GetFileSize(config_path) < 0) {
            const uint32 errors = count_error();
            jxlog_error(kTag, "(config file '%s' not found%s. errors=%u)\n", config_file, failure.Suffix(ENOENT),
                        errors);
            return false;
        }
    }
    jx2file file;
    jxtext_findings findings;
    findings.values = true;
    findings.caller_tells_brackets = true;  // counted below, each once
    file.text_findings = &findings;
    const jxsysfile_failure_watch failure;
    if (!file.LoadFile(config_path, jxobject_ref{jx_config::GetType(), &config}, string8u())) {
        // What a file cut short held up to the cut is no configuration: the
        // summary lists none of its pairs.
        config = jx_config();
        const uint32 errors = count_error();
        jxlog_error(kTag, "(error loading config file '%s'%s. errors=%u)\n", config_file, failure.Suffix(), errors);
        return false;
    }
    // What the file says but cannot mean: every mistake is named, then the
    // checks below name theirs, and nothing is converted.
    const uint32 mistakes = report_config_findings(config_file, findings);
    // A head line alone, or a valid head followed by anything else, loads
    // without complaint but names no folder: nothing to convert is an error.
    if (config.folder_pairs.count == 0) {
        const uint32 errors = count_error();
        jxlog_error(kTag, "(config file '%s' holds no folder pairs. errors=%u)\n", config_file, errors);
        return false;
    }
    apply_node_package_keys(config);
    settle_base_output_folder(config);
    // Pairs read past an entry without its '>' are not the pairs the file
    // means (entries after it may have become pairs of defaults): their
    // checks would name mistakes the file does not hold.
    const bool checked =
        !lacks_closing_bracket(findings) && check_configuration(config, config_source_of(config_file, findings));
    if (mistakes != 0 || !checked)
        return false;
    // An empty base (no documents folder) would put the output at the root.
    // Nothing is converted then: a counted error.
    const jxsysfile_failure_watch base_failure;
    if (config.base_output_folder.length == 0 ||
        !jxsysfile::CreateFolder(jxpath(config.base_output_folder))) {
        const uint32 errors = count_error();
        jxlog_error(kTag, "(unable to create base output folder '%s'%s. errors=%u)\n", config.base_output_folder,
                    base_failure.Suffix(), errors);
        return false;
    }
    return true;
}

}  // namespace

jxlist<jxstring_view> assetmill_banner()
{
    jxlist<jxstring_view> lines;
    for (const jxstring_view& line : kBanner)
        lines.Append(line);
    return lines;
}

jxlist<jxpath> list_pair_folders(const jx_config_folderpair& pair)
{
    jxlist<jxpath> folders;
    const jxpath input(pair.input_folder);
    if (pair.recurse_level == 0) {
        folders.Append(input);
        return folders;
    }
    jxlist<jxpath> not_utf8;
    jxlist<jxpath> backslash_named;
    jxlist<jxsysfile_unreadable_folder> unreadable;
    jxlist<jxpath> tree =
        jxsysfile::ListFolderTree(input, pair.recurse_level, not_utf8, &unreadable, &backslash_named);
    // A folder the system would not list is not converted: its job could
    // not list it either.
    const auto listed = [&unreadable](const jxpath& folder) {
        for (const jxsysfile_unreadable_folder& failed : unreadable) {
            if (failed.folder == folder)
                return false;
        }
        return true;
    };
    if (listed(input))
        folders.Append(input);
    const std::unordered_set<std::u16string> twins = case_twins(tree);
    jxpath told;  // the last folder told left out with everything below it
    for (jxpath& folder : tree) {
        // A "tex" folder beside another spelling of its name (in/Tex/) is
        // walked with it: where names ignore case they are one folder.
        const bool has_twin = twins.count(folded_key(folder)) != 0;
        if (is_left_out(folder, told, !has_twin))
            continue;
        // Neither it nor anything below it can be reached.
        if (skip_for_length("folder", folder))
            continue;
        if (listed(folder))
            folders.Append(std::move(folder));
    }
    // A folder that cannot be read is a mistake to name on every run, unless
    // the rules leave it out with all below it anyway (the input folder
    // itself is always converted).
    for (const jxsysfile_unreadable_folder& failed : unreadable) {
        if (failed.folder == input || !covered_by_rule(failed.folder))
            report_unreadable_folder(failed);
    }
    // A folder no engine name can hold is skipped with all it holds, which is
    // a mistake to name, unless the rules above leave it out anyway.
    for (const jxpath& folder : not_utf8) {
        if (covered_by_rule(folder))
            continue;
        const uint32 errors = count_error();
        jxlog_error(kTag, "(folder '%s' skipped: its name is not UTF-8 text. errors=%u)\n", shortened_for_log(folder),
                    errors);
    }
    for (const jxpath& folder : backslash_named) {
        if (!covered_by_rule(folder))
            report_backslash_name("folder", folder);
    }
    return folders;
}

bool check_configuration(jx_config& config, const config_source& source)
{
    // Every mistake of every pair is named before the run stops.
    bool ok = true;
    for (uint64 index = 0; index < config.folder_pairs.count; ++index) {
        jx_config_folderpair& pair = config.folder_pairs.items[index];
        // File names are joined to the input folder as they are to the
        // output folder: "in" lists "in/a.png", never "ina.png".
        join_folder_separator(pair.input_folder);
        join_folder_separator(pair.output_folder);
        // An input folder refused as written (a quote or a blank at an end)
        // is named at its line already: it is not looked for as well.
        // Its other members are still checked.
        const bool input_refused = source.InputFolderRefused(index);
        if (!input_refused && !jxsysfile::Exists(jxpath(pair.input_folder))) {
            const uint32 errors = count_error();
            jxlog_error(kTag, "(input folder '%s' not found. errors=%u)\n\n", pair.input_folder, errors);
            continue;
        }
        // A file lists no files: the pair would convert nothing, silently.
        if (!input_refused && !jxsysfile::IsFolder(jxpath(pair.input_folder))) {
            const uint32 errors = count_error();
            jxlog_error(kTag, "(input folder '%s' is a file, not a folder. errors=%u)\n\n", pair.input_folder,
                        errors);
            continue;
        }
        if (!is_one_of(pair.type, kFolderTypes)) {
            const uint32 errors = count_error();
            jxlog_error(kTag,
                        "(type field must be 'default','place','poi' or 'xref' -> '%s' found. errors=%u)\n\n",
                        pair.type, errors);
            ok = false;
        }
        ok = check_file_types(pair, source, index) && ok;
        for (jx_config_texture_settings& setting : pair.texture_settings) {
            if (setting.type.length == 0)
                setting.type = config.texture_base_type;
            if (setting.type.length == 0)
                setting.type = jxstring_view("ttx_dxt");
            setting.type.ToLower();
            if (!is_one_of(setting.type, kTextureTypes)) {
                const uint32 errors = count_error();
                jxlog_error(kTag,
                            "(texture setting type field must be "
                            "'ttx_dxt','ttc_dxt','ttx_bu','ttc_bu','ttx_etc2','ttc_etc2' -> '%s' found. errors=%u)\n",
                            setting.type, errors);
                ok = false;
            }
        }
        ok = check_output_folder_relative(config, pair) && (input_refused || check_pair_folders_apart(config, pair)) &&
             ok;
    }
    return ok;
}

uint32 assetmill_run(int argc, const char* const* argv, const assetmill_run_options& options)
{
    // Start-up registrations, in their fixed order, before anything else.
    jxselftest_register_types();
    jxsysdebug::SetShowTag(false);
    jxsysdebug::SetColumnWidth(16);
    jxmodule::InitModules();
    jxsysdebug::Setup(options.console, false);

    for (const jxstring_view& line : kBanner)
        jxlog_info(kTag, line);
    prepare_texture_matching();

    string8 config_file(kDefaultConfigFile);
    if (argc > 1 && argv != nullptr && argv[1] != nullptr)
        config_file = from_utf8(argv[1]);

    // Outputs are claimed afresh by every run, and what they were made from
    // is read afresh.
    claimed_outputs.Clear();
    made_outputs.Clear();
    jx_config config;
    if (prepare(config_file, config)) {
        uint32 pair_index = 0;
        for (const jx_config_folderpair& pair : config.folder_pairs)
            convert_pair(config, pair, pair_index++, options);
    }

    // A log file that could not be written is a mistake of the run: its
    // line goes to standard output (the file is given up) and is counted.
    const string8u log_failure = jxsysdebug::FileFailure();
    if (log_failure.length != 0) {
        const uint32 errors = count_error();
        jxlog_error(kTag, "(cannot write the log file 'jx.log': %s. errors=%u)\n", log_failure, errors);
    }
    const uint32 errors = log_summary(config);
    if (errors != 0) {
        created_output_folders.RemoveEmpty();
        jxplatform::message_box(std::string_view(kNoticeTitle.data, kNoticeTitle.length),
                                std::string_view(kNoticeText.data, kNoticeText.length));
    }
    return errors;
}

}  // namespace jx
