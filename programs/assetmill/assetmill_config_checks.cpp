#include "assetmill_config_checks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "assetmill_path_checks.h"
#include "assetmill_run_state.h"
#include "jx/foundation/log.h"
#include "jx/reflect/member_descriptor.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

// Plain ASCII text of a value without the blanks and line ends around it;
// false when it holds anything else (no number does).
bool ascii_of(const string8& text, std::string& out)
{
    out.clear();
    for (uint64 i = 0; i < text.length; ++i) {
        if (text.data[i] >= 128)
            return false;
        out.push_back(char(text.data[i]));
    }
    const size_t first = out.find_first_not_of(" \n\r\t");
    if (first == std::string::npos) {
        out.clear();
        return true;
    }
    out = out.substr(first, out.find_last_not_of(" \n\r\t") + 1 - first);
    return true;
}

// The digits of a number with one leading '+' taken off (as the reader takes
// it); a sign after the '+' is no number.
bool drop_plus(std::string_view& text)
{
    if (text.empty() || text[0] != '+')
        return true;
    text.remove_prefix(1);
    return text.empty() || (text[0] != '-' && text[0] != '+');
}

// The whole text is one decimal number of T. An unsigned T takes "-0"
// (zeros after the '-'), which the reader reads as 0, and no other '-'.
template <class T>
bool fits_integer(std::string_view text)
{
    if (!drop_plus(text) || text.empty())
        return false;
    if (std::is_unsigned_v<T> && text[0] == '-') {
        text.remove_prefix(1);
        return !text.empty() && text.find_first_not_of('0') == std::string_view::npos;
    }
    T value{};
    const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// The nearest T to a decimal number, as the reader takes it (strtof,
// strtod): a number too close to 0 for T gives 0 or the nearest denormal,
// one beyond the largest T an infinity.
template <class T>
T nearest_floating(const std::string& text)
{
    if constexpr (std::is_same_v<T, float>)
        return std::strtof(text.c_str(), nullptr);
    else
        return std::strtod(text.c_str(), nullptr);
}

// The whole text is one decimal number that does not exceed the largest T:
// the reader takes the nearest T, so one that only rounds to 0 (1e-50 for
// float32) fits, and reads as 0.
template <class T>
bool fits_floating(std::string_view text)
{
    if (!drop_plus(text) || text.empty())
        return false;
    T value{};
    const std::from_chars_result r =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (r.ptr != text.data() + text.size())
        return false;
    if (r.ec == std::errc())
        return std::isfinite(value);
    // Beyond the range either way: too large, or too close to 0.
    return r.ec == std::errc::result_out_of_range && std::isfinite(nearest_floating<T>(std::string(text)));
}

// The whole text is "true" or "false", in any case.
bool is_truth_value(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return lower == "true" || lower == "false";
}

// The whole text, blanks and line ends around it dropped, is plain ASCII
// that Fits takes.
template <bool (*Fits)(std::string_view)>
bool ascii_fits(const string8& text)
{
    std::string ascii;
    return ascii_of(text, ascii) && Fits(ascii);
}

bool is_quote_or_blank(uint16 u)
{
    return u == '"' || u == ' ' || u == '\t' || u == '\n' || u == '\r';
}

// A folder's text is its name whole (the form has no quoting): a double
// quote or a blank at either end would become part of the folder's name.
bool fits_folder(const string8& text)
{
    return text.length == 0 || (!is_quote_or_blank(text.data[0]) && !is_quote_or_blank(text.data[text.length - 1]));
}

struct value_rule {
    jxstring_view type;  // reflected type name of the member
    const char* expected;
    bool (*fits)(const string8&);
};

// Number and truth members: what their text must be. The reader takes any
// other text as 0, or as its low bits, and a truth value other than "true"
// (such as "yes" or "1") as false.
constexpr value_rule kNumberRules[] = {
    //  type        expected                                                         fits
    {   "uint8",    "a whole number from 0 to 255",                                  ascii_fits<fits_integer<uint8>>   },
    {   "uint32",   "a whole number from 0 to 4294967295",                           ascii_fits<fits_integer<uint32>>  },
    {   "int32",    "a whole number from -2147483648 to 2147483647",                 ascii_fits<fits_integer<int32>>   },
    {   "uint64",   "a whole number from 0 to 18446744073709551615",                 ascii_fits<fits_integer<uint64>>  },
    {   "int64",    "a whole number from -9223372036854775808 to 9223372036854775807", ascii_fits<fits_integer<int64>> },
    {   "float32",  "a number within the range of float32",                          ascii_fits<fits_floating<float>>  },
    {   "float64",  "a number within the range of float64",                          ascii_fits<fits_floating<double>> },
    {   "bool",     "true or false",                                                 ascii_fits<is_truth_value>        },
};

// Folder members are told by their member (below), not by their type.
constexpr value_rule kFolderRule = {
    "string8", "a folder without a double quote or a blank at its start or end", fits_folder};

// The members whose text names a folder.
struct folder_member {
    const jxtype_descriptor* (*owner)();
    jxstring_view name;
};

constexpr folder_member kFolderMembers[] = {
    //  owner                           member
    {   jx_config::GetType,             "base_output_folder" },
    {   jx_config_folderpair::GetType,  "input_folder"       },
    {   jx_config_folderpair::GetType,  "output_folder"      },
};

const value_rule* value_rule_of(const jxtext_finding& f)
{
    if (f.member == nullptr)
        return nullptr;
    for (const folder_member& folder : kFolderMembers) {
        if (f.type == folder.owner() && f.member->name == folder.name)
            return &kFolderRule;
    }
    string8u type;
    f.member->GetTypeName(type);
    for (const value_rule& rule : kNumberRules) {
        if (type == rule.type)
            return &rule;
    }
    return nullptr;
}

// True when the value finding's text is none that its member takes.
bool is_bad_value(const jxtext_finding& f, const value_rule*& rule)
{
    rule = value_rule_of(f);
    return rule != nullptr && !rule->fits(f.text);
}

bool is_ascii_letter_or_digit(uint16 u)
{
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool is_separator(uint16 u)
{
    return u == '/' || u == '\\';
}

// The refusals of an output folder that does not lie below the base: each
// names the output folder, its input folder, the base and the error count.
constexpr jxstring_view kAbsoluteOutput =
    "(output folder '%s' of input folder '%s' is absolute: output folders lie below the base output folder '%s'. "
    "errors=%u)\n\n";
constexpr jxstring_view kClimbingOutput =
    "(output folder '%s' of input folder '%s' climbs out of the base output folder '%s': output folders lie below "
    "it. errors=%u)\n\n";

// Only ".." climbs; where it leads is decided as the system reaches the
// folders (links included), so "a/../out/" stays and "../x/" does not.
bool climbs_out_of_base(const jx_config& config, const jx_config_folderpair& pair)
{
    if (pair.output_folder.Find(string8("..")) < 0)
        return false;
    string8 output = config.base_output_folder;
    output.Append(pair.output_folder);
    return !lies_within(jxpath(output), jxpath(config.base_output_folder));
}

}  // namespace

uint32 report_config_findings(const string8& config_file, const jxtext_findings& findings)
{
    // In the order of the file (an element without its '>' is found only
    // where the next one starts).
    std::vector<const jxtext_finding*> in_order;
    for (const jxtext_finding& f : findings.items)
        in_order.push_back(&f);
    std::stable_sort(in_order.begin(), in_order.end(),
                     [](const jxtext_finding* a, const jxtext_finding* b) { return a->at < b->at; });
    // The line each member of each object was first given on: the reader
    // keeps the last of two entries, which would silently undo the first.
    std::map<std::pair<uint64, const jxmember_descriptor*>, uint64> given;
    auto report_repeat = [&](const jxtext_finding& f) {
        const auto [where, fresh] = given.emplace(std::make_pair(f.block, f.member), f.line);
        if (fresh)
            return false;
        const uint32 errors = count_error();
        jxlog_error(kTag,
                    "(config file '%s' line %u: '%s' was already given on line %u: give each member of %s once. "
                    "errors=%u)\n",
                    config_file, f.line, f.name, where->second, f.type->name, errors);
        return true;
    };
    uint32 mistakes = 0;
    for (const jxtext_finding* found : in_order) {
        const jxtext_finding& f = *found;
        const value_rule* rule = nullptr;
        switch (f.kind) {
        case jxtext_finding_kind::unknown_member: {
            const uint32 errors = count_error();
            jxlog_error(kTag, "(config file '%s' line %u: '%s' is not a member of %s. errors=%u)\n", config_file,
                        f.line, f.name, f.type->name, errors);
            ++mistakes;
            break;
        }
        case jxtext_finding_kind::unclosed_member: {
            const uint32 errors = count_error();
            jxlog_error(kTag,
                        "(config file '%s' line %u: '%s' has no closing '>', so the entry on line %u is not read. "
                        "errors=%u)\n",
                        config_file, f.line, f.name, f.next_line, errors);
            ++mistakes;
            break;
        }
        case jxtext_finding_kind::unopened_value: {
            const uint32 errors = count_error();
            jxlog_error(kTag,
                        "(config file '%s' line %u: '%s' has no '[' before its value on that line, so its value is "
                        "not read. errors=%u)\n",
                        config_file, f.line, f.name, errors);
            ++mistakes;
            break;
        }
        case jxtext_finding_kind::missing_close: {
            const uint32 errors = count_error();
            jxlog_error(kTag,
                        "(config file '%s' line %u: '%s' has no closing '>', so the file ends one '>' short. "
                        "errors=%u)\n",
                        config_file, f.line, f.name, errors);
            ++mistakes;
            break;
        }
        case jxtext_finding_kind::value:
            if (is_bad_value(f, rule)) {
                const uint32 errors = count_error();
                jxlog_error(kTag, "(config file '%s' line %u: %s must be %s -> '%s' found. errors=%u)\n", config_file,
                            f.line, f.name, rule->expected, f.text, errors);
                ++mistakes;
            }
            mistakes += report_repeat(f) ? 1 : 0;
            break;
        case jxtext_finding_kind::object:
            mistakes += report_repeat(f) ? 1 : 0;
            break;
        case jxtext_finding_kind::head_unclosed:     // nothing is misread: the
        case jxtext_finding_kind::stray_text:        // reader's warning tells
        case jxtext_finding_kind::stray_close_text:  // these, uncounted
        case jxtext_finding_kind::element:
            break;
        }
    }
    return mistakes;
}

void join_folder_separator(string8& folder)
{
    if (folder.length != 0 && !is_separator(folder.data[folder.length - 1]))
        folder.AppendUnit('/');
}

bool is_absolute_folder(const string8& folder)
{
    if (folder.length >= 1 && is_separator(folder.data[0]))
        return true;
    const uint16 drive = folder.length >= 3 ? folder.data[0] : 0;
    return ((drive >= 'a' && drive <= 'z') || (drive >= 'A' && drive <= 'Z')) && folder.data[1] == ':' &&
           is_separator(folder.data[2]);
}

config_source config_source_of(const string8& config_file, const jxtext_findings& findings)
{
    config_source source;
    source.file = config_file;
    const jxmember_descriptor* folder_pairs =
        jx_config::GetType()->FindMember(jxstringhash(string8("folder_pairs")).value);
    const jxmember_descriptor* input_folder =
        jx_config_folderpair::GetType()->FindMember(jxstringhash(string8("input_folder")).value);
    std::vector<uint64> pair_blocks;
    // The last input_folder value read into each object (the one it keeps).
    std::map<uint64, const jxtext_finding*> input_of_block;
    for (const jxtext_finding& f : findings.items) {
        if (f.kind == jxtext_finding_kind::value && input_folder != nullptr && f.member == input_folder) {
            input_of_block[f.block] = &f;
            continue;
        }
        if (folder_pairs == nullptr || f.member != folder_pairs)
            continue;
        // A second list replaces the first, as the reader does.
        if (f.kind == jxtext_finding_kind::object) {
            source.pair_lines.clear();
            pair_blocks.clear();
        } else if (f.kind == jxtext_finding_kind::element) {
            source.pair_lines.push_back(f.line);
            pair_blocks.push_back(f.block);
        }
    }
    for (const uint64 block : pair_blocks) {
        const auto input = input_of_block.find(block);
        source.input_folder_refused.push_back(input != input_of_block.end() && !fits_folder(input->second->text));
    }
    return source;
}

bool lacks_closing_bracket(const jxtext_findings& findings)
{
    for (const jxtext_finding& f : findings.items) {
        if (f.kind == jxtext_finding_kind::unclosed_member || f.kind == jxtext_finding_kind::missing_close)
            return true;
    }
    return false;
}

bool check_file_types(const jx_config_folderpair& pair, const config_source& source, uint64 index)
{
    if (pair.file_types.count == 0) {
        const uint32 errors = count_error();
        if (const uint64 line = source.LineOf(index); line != 0)
            jxlog_error(kTag,
                        "(no file types specified for input folder '%s' (config file '%s' line %u). errors=%u)\n\n",
                        pair.input_folder, source.file, line, errors);
        else
            jxlog_error(kTag, "(no file types specified for input folder '%s'. errors=%u)\n\n", pair.input_folder,
                        errors);
        return false;
    }
    bool ok = true;
    for (const string8& file_type : pair.file_types) {
        bool extension = file_type.length != 0;
        // Units above ASCII are letters of other scripts; ASCII ones must be
        // letters or digits ('.', '*', ',' and separators name no extension).
        for (uint64 i = 0; i < file_type.length && extension; ++i)
            extension = file_type.data[i] >= 128 || is_ascii_letter_or_digit(file_type.data[i]);
        if (extension)
            continue;
        const uint32 errors = count_error();
        jxlog_error(kTag,
                    "(file type '%s' of input folder '%s' is not an extension: letters and digits only, without "
                    "'.' or '*', entries separated by blanks. errors=%u)\n\n",
                    file_type, pair.input_folder, errors);
        ok = false;
    }
    return ok;
}

bool check_output_folder_relative(const jx_config& config, const jx_config_folderpair& pair)
{
    const jxstring_view* refusal = nullptr;
    if (is_absolute_folder(pair.output_folder))
        refusal = &kAbsoluteOutput;
    else if (climbs_out_of_base(config, pair))
        refusal = &kClimbingOutput;
    if (refusal == nullptr)
        return true;
    const uint32 errors = count_error();
    jxlog_error(kTag, *refusal, pair.output_folder, pair.input_folder, config.base_output_folder, errors);
    return false;
}

}  // namespace jx
