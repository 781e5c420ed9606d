// assetmill_config_checks.h: the checks of a configuration as a person types
// it: what the text reader met in the file (members that their type does not
// have, entries without their '>' or without the '[' of their value, members
// given twice, numbers that are no number of their type, folders with a
// quote or a blank at an end), pairs without file types and file types that
// name no extension, and output folders that do not lie below the base
// output folder. Each mistake is one counted error line naming it; the run
// converts nothing after any of them.
// Uses foundation (strings, log), reflect (the text reader's findings) and
// the configuration types.
#pragma once

#include <vector>

#include "assetmill_config.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/string8.h"
#include "jx/reflect/text_property_file.h"

namespace jx {

// Where the configuration was read from, for the lines that name a pair.
struct config_source {
    string8 file;
    // The line of each folder pair's entry, in pair order; empty for a
    // binary or compressed file, which has no lines.
    std::vector<uint64> pair_lines;
    // Per pair, in pair order: its input_folder (the one the reader keeps)
    // was refused as no folder (a quote or a blank at an end), a mistake
    // already named at its line.
    std::vector<bool> input_folder_refused;

    // The line of the pair at index; 0 when unknown.
    uint64 LineOf(uint64 pair) const { return pair < pair_lines.size() ? pair_lines[pair] : 0; }
    bool InputFolderRefused(uint64 pair) const
    {
        return pair < input_folder_refused.size() && input_folder_refused[pair];
    }
};

// The source of a configuration file read with these findings (values
// recorded): the lines of the elements of its last folder_pairs entry, the
// one the reader keeps, and which of them have an input_folder refused.
config_source config_source_of(const string8& config_file, const jxtext_findings& findings);

// True when an entry of the file lacks its '>': the objects read are then
// not those the file means, so the pairs' own checks would judge pairs the
// file does not hold.
bool lacks_closing_bracket(const jxtext_findings& findings);

// One counted error line for every mistake among the findings of the
// configuration file's load (read with values recorded); returns how many:
// "(config file '%s' line %u: '%s' is not a member of %s. errors=%u)\n",
// "(config file '%s' line %u: '%s' has no closing '>', so the entry on line
// %u is not read. errors=%u)\n", "(config file '%s' line %u: '%s' has no
// closing '>', so the file ends one '>' short. errors=%u)\n", "(config file
// '%s' line %u: '%s' has no '[' before its value on that line, so its value
// is not read. errors=%u)\n",
// "(config file '%s' line %u: %s must be %s -> '%s' found. errors=%u)\n"
// and, for a member of one object given a second time (the reader keeps the
// last), "(config file '%s' line %u: '%s' was already given on line %u: give
// each member of %s once. errors=%u)\n".
uint32 report_config_findings(const string8& config_file, const jxtext_findings& findings);

// A folder text whose last unit is neither '/' nor '\' gets a '/'; an empty
// one stays empty. Folders are joined by plain concatenation.
void join_folder_separator(string8& folder);

// True when the folder text is absolute: it begins with '/' or '\', or with a
// drive letter, ':' and one of them.
bool is_absolute_folder(const string8& folder);

// False after one counted error line when the pair (at index in the
// configuration) has no file types, naming its input folder and, when known,
// its line: "(no file types specified for input folder '%s' (config file '%s'
// line %u). errors=%u)\n\n", or "(no file types specified for input folder
// '%s'. errors=%u)\n\n"; or one per entry that is not an extension (empty,
// or holding anything but letters and digits).
bool check_file_types(const jx_config_folderpair& pair, const config_source& source, uint64 index);

// False after one counted error line when the pair's output folder is
// absolute, or climbs out of the base output folder through ".." (decided on
// the folders as the system reaches them): output folders lie below the base
// output folder.
bool check_output_folder_relative(const jx_config& config, const jx_config_folderpair& pair);

}  // namespace jx
