#include "assetmill_folder_job.h"

// GCC 12 reports a false "may be used uninitialized" inside the standard
// library's std::function when <regex> is built with sanitizers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <exception>
#include <locale>
#include <map>
#include <optional>
#include <regex>
#include <string>

#include "assetmill_run_state.h"
#include "jx/foundation/log.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

// Longest file name and expression handed to the matcher.
constexpr uint64 kMaxMatchLength = 254;

// std::regex reads the global locale's character tables, which the C++
// library fills lazily, character by character, without a lock: two jobs
// compiling their first expressions at once would write them together.
// Filling every entry up front leaves the jobs only reading them.
bool fill_locale_tables()
{
    const std::ctype<char>& ctype = std::use_facet<std::ctype<char>>(std::locale());
    char all[256];
    char out[256];
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<char>(i);
    ctype.narrow(all, all + 256, '\0', out);
    ctype.widen(all, all + 256, out);
    // And one expression of every kind of item the settings use, compiled
    // and matched, for whatever else the library prepares on first use.
    const std::regex warm("^[A-Za-z0-9_]+(\\.[a-z]{3}|\\d\\w\\s.*?)$", std::regex::ECMAScript);
    return std::regex_match(std::string("stone_bump.png"), warm);
}

}  // namespace

void prepare_texture_matching()
{
    static const bool prepared = fill_locale_tables();
    (void)prepared;
}

struct texture_matcher::cache {
    // Expression text -> compiled form; nullopt for one that failed.
    std::map<std::string, std::optional<std::regex>> expressions;
};

texture_matcher::texture_matcher() : compiled(new cache)
{
    prepare_texture_matching();
}

texture_matcher::~texture_matcher()
{
    delete compiled;
}

bool texture_matcher::Matches(const jx_config_texture_settings& setting, const string8u& cut_name)
{
    const std::string name(cut_name.AsStringView());
    for (const string8& expression : setting.regex) {
        const string8u text = string8u(expression).Left(kMaxMatchLength);
        const std::string key(text.AsStringView());
        auto found = compiled->expressions.find(key);
        if (found == compiled->expressions.end()) {
            std::optional<std::regex> compiled_expression;
            try {
                compiled_expression.emplace(key, std::regex::ECMAScript);
            } catch (const std::exception& e) {
                const uint32 errors = count_error();
                jxlog_error(kTag, "(texture setting expression '%s' is not valid: %s. errors=%u)\n", text,
                            e.what(), errors);
            }
            found = compiled->expressions.emplace(key, std::move(compiled_expression)).first;
        }
        if (!found->second)
            continue;
        try {
            if (std::regex_match(name, *found->second))
                return true;
        } catch (const std::exception& e) {
            // Too complex for the matcher: reported once, then it matches nothing.
            const uint32 errors = count_error();
            jxlog_error(kTag, "(texture setting expression '%s' cannot be matched against '%s': %s. errors=%u)\n",
                        text, cut_name, e.what(), errors);
            found->second.reset();
        }
    }
    return false;
}

const jx_config_texture_settings* texture_matcher::Select(const jxlist<jx_config_texture_settings>& settings,
                                                          const string8u& file_name)
{
    const string8u cut_name = file_name.Left(kMaxMatchLength);
    for (const jx_config_texture_settings& setting : settings) {
        if (Matches(setting, cut_name))
            return &setting;
    }
    return nullptr;
}

const jx_config_texture_settings* texture_matcher::SelectLast(const jxlist<jx_config_texture_settings>& settings,
                                                              const string8u& file_name)
{
    const string8u cut_name = file_name.Left(kMaxMatchLength);
    const jx_config_texture_settings* chosen = nullptr;
    for (const jx_config_texture_settings& setting : settings) {
        if (Matches(setting, cut_name))
            chosen = &setting;
    }
    return chosen;
}

}  // namespace jx
