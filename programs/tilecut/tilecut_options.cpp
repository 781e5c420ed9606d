#include "tilecut_options.h"

#include <climits>

#include "jx/foundation/file_system.h"
#include "jx/foundation/log.h"
#include "tilecut_log.h"

namespace jx {

namespace {

// What an option does.
enum class option_kind { folder_output, uncompressed, row_top, row_bottom, row_both };

struct option_rule {
    const char* word;       // the option as written, before its value
    uint32 match_length;    // characters compared without case; 0: the whole argument
    option_kind kind;
    jxstring_view usage;    // its line of the usage text
};

// The rules in the order of the usage text. An argument is compared with
// each rule in turn and the first that matches wins; no argument can match
// two of these rules, so this order decides nothing else.
//  word               match  kind                        usage line
const option_rule kOptions[] = {
    {"-folderoutput=", 14,    option_kind::folder_output, "    -folderoutput = output folder\n"},
    {"-uncompressed",  0,     option_kind::uncompressed,  "    -uncompressed = generate uncompressed tiled textures\n"},
    {"-rowtfactor",    9,     option_kind::row_top,       "    -rowtfactorX  = resize top rows 0 to X by 2^X (valid: 1,2,3,4)\n"},
    {"-rowbfactor",    9,     option_kind::row_bottom,    "    -rowbfactorX  = resize bottom rows 0 to X by 2^X (valid: 1,2,3,4)\n"},
    {"-rowfactor",     8,     option_kind::row_both,      "    -rowfactorX   = resize top/bottom rows 0 to X by 2^X (valid: 1,2,3,4)\n"},
};

char fold(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The first n characters of text and word are equal without regard to ASCII
// case (a text that ends early differs).
bool starts_no_case(const char* text, const char* word, uint64 n)
{
    for (uint64 i = 0; i < n; ++i) {
        if (fold(text[i]) != fold(word[i]))
            return false;
        if (word[i] == '\0')
            return true;
    }
    return true;
}

uint64 length_of(const char* text)
{
    uint64 n = 0;
    while (text[n] != '\0')
        ++n;
    return n;
}

bool matches(const option_rule& rule, const char* argument)
{
    if (rule.match_length == 0)
        return starts_no_case(argument, rule.word, length_of(rule.word) + 1);
    return starts_no_case(argument, rule.word, rule.match_length);
}

// The first rule the argument matches; null when it matches none.
const option_rule* find_rule(const char* argument)
{
    for (const option_rule& rule : kOptions) {
        if (matches(rule, argument))
            return &rule;
    }
    return nullptr;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The option's number after its whole word (compared without case); the
// factor keeps its value when the word or the number cannot be read.
void read_factor(const char* argument, const char* word, int32& factor)
{
    const uint64 n = length_of(word);
    if (starts_no_case(argument, word, n))
        tilecut_read_int32(argument + n, factor);
}

bool factor_in_range(int32 factor)
{
    return factor >= 1 && factor <= 4;
}

tilecut_status read_folder(const char* argument, tilecut_options& options)
{
    // The whole rest of the argument, blanks included: a shell hands
    // -folderoutput="my tiles/" over as one argument.
    const char* value = argument + length_of("-folderoutput=");
    const uint64 n = length_of(value);
    if (n == 0)
        return tilecut_status::ok;  // nothing given: the folder stays as it was
    jxpath folder = jxpath::FromUtf8(value, n);
    if (folder.length > kTilecutMaxFolderLength) {
        jxlog_info(kTilecutTag, "ERROR:  output folder longer than %u characters (%u)\n",
                   kTilecutMaxFolderLength, folder.length);
        return tilecut_status::path_too_long;
    }
    options.output_folder = static_cast<jxpath&&>(folder);
    return tilecut_status::ok;
}

tilecut_status apply(const option_rule& rule, const char* argument, tilecut_options& options)
{
    switch (rule.kind) {
    case option_kind::uncompressed:
        options.compressed = false;
        return tilecut_status::ok;
    case option_kind::row_both:
        read_factor(argument, "-rowfactor", options.top_factor);
        if (!factor_in_range(options.top_factor)) {
            jxlog_info(kTilecutTag, "ERROR:  row top/bottom factor muss bei either 1, 2, 3 or 4\n");
            return tilecut_status::bad_row_factor;
        }
        options.bottom_factor = options.top_factor;
        return tilecut_status::ok;
    case option_kind::row_top:
        read_factor(argument, "-rowtfactor", options.top_factor);
        if (!factor_in_range(options.top_factor)) {
            jxlog_info(kTilecutTag, "ERROR:  row top factor muss bei either 1, 2, 3 or 4\n");
            return tilecut_status::bad_row_factor;
        }
        return tilecut_status::ok;
    case option_kind::row_bottom:
        read_factor(argument, "-rowbfactor", options.bottom_factor);
        if (!factor_in_range(options.bottom_factor)) {
            jxlog_info(kTilecutTag, "ERROR:  row bottom factor muss bei either 1, 2, 3 or 4\n");
            return tilecut_status::bad_row_factor;
        }
        return tilecut_status::ok;
    case option_kind::folder_output:
        return read_folder(argument, options);
    }
    return tilecut_status::ok;
}

}  // namespace

bool tilecut_read_int32(const char* text, int32& value)
{
    while (is_blank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    if (*text < '0' || *text > '9')
        return false;
    int64 magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        if (magnitude <= INT64_C(1) << 32)
            magnitude = magnitude * 10 + (*text - '0');
    }
    const int64 signed_value = negative ? -magnitude : magnitude;
    value = signed_value > INT32_MAX ? INT32_MAX
            : signed_value < INT32_MIN ? INT32_MIN
                                       : static_cast<int32>(signed_value);
    return true;
}

tilecut_status tilecut_parse_arguments(int argc, const char* const* argv, tilecut_options& options)
{
    if (argc < 2) {
        jxlog_info(kTilecutTag, "ERROR: no input file specified\n");
        return tilecut_status::no_input;
    }
    // An argument that is no option is named before anything else is looked
    // at: a misspelt option is not hidden behind a missing image.
    for (int i = 4; i < argc; ++i) {
        if (find_rule(argv[i]) == nullptr) {
            // It would otherwise send the tiles elsewhere without a word.
            jxlog_info(kTilecutTag, "ERROR:  unknown option '%s' (the possible options are listed above)\n", argv[i]);
            return tilecut_status::unknown_option;
        }
    }
    options.input = jxpath::FromUtf8(argv[1], length_of(argv[1]));
    if (jxsysfile::IsSpecialFile(options.input)) {
        jxlog_info(kTilecutTag, "ERROR: input file is not a regular file\n");
        return tilecut_status::input_not_found;
    }
    if (jxsysfile::GetFileSize(options.input) <= 0) {
        jxlog_info(kTilecutTag, "ERROR: input file not found\n");
        return tilecut_status::input_not_found;
    }
    if (argc < 4) {
        jxlog_info(kTilecutTag, "ERROR: specify a and b parameters\n");
        return tilecut_status::missing_sizes;
    }

    // Text that is no number gives 0, as atoi does.
    options.a = 0;
    options.b = 0;
    tilecut_read_int32(argv[2], options.a);
    tilecut_read_int32(argv[3], options.b);
    // Only both positive (pixels) or both negative (a share of the image)
    // make a grid; anything else would divide by zero or give no rows.
    const bool both_positive = options.a > 0 && options.b > 0;
    const bool both_negative = options.a < 0 && options.b < 0;
    if (!both_positive && !both_negative) {
        jxlog_info(kTilecutTag,
                   "ERROR:  tile size %dx%d: a and b must be both positive or both negative\n",
                   options.a, options.b);
        return tilecut_status::bad_tile_size;
    }

    for (int i = 4; i < argc; ++i) {
        const char* argument = argv[i];
        const option_rule* rule = find_rule(argument);
        if (rule == nullptr)
            return tilecut_status::unknown_option;  // refused above already
        const tilecut_status status = apply(*rule, argument, options);
        if (status != tilecut_status::ok)
            return status;
    }
    return tilecut_status::ok;
}

void tilecut_log_banner()
{
    jxlog_info(kTilecutTag, "// ----------------------------------------------------------------------------\n");
    jxlog_info(kTilecutTag, "//                Tarvok Q7 Tilecut version 10.0.1\n");
    jxlog_info(kTilecutTag, "//                                                                             \n");
    jxlog_info(kTilecutTag, "//   Cuts a panorama image into texture tiles with full mip chains.\n");
    jxlog_info(kTilecutTag, "//   Use it only on images that you have the right to process.\n");
    jxlog_info(kTilecutTag, "// ----------------------------------------------------------------------------\n\n");
}

void tilecut_log_usage()
{
    jxlog_info(kTilecutTag, "\nusage:\n");
    jxlog_info(kTilecutTag, "  tilecut file.bmp/.jpg/.png/.tif a b options\n\n");
    jxlog_info(kTilecutTag, "  w = width of input bmp in pixel\n");
    jxlog_info(kTilecutTag, "  h = height of input bmp in pixel\n\n");
    jxlog_info(kTilecutTag, "  if a>0 && b>0 then tile image into textures of size (a pixel)x(b pixel)\n");
    jxlog_info(kTilecutTag, "  if a<0 && b<0 then tile image into textures of size ((w/a) pixel)x((h/b) pixel)\n");
    jxlog_info(kTilecutTag, "  possible options:\n");
    for (const option_rule& rule : kOptions)
        jxlog_info(kTilecutTag, rule.usage);
}

}  // namespace jx
