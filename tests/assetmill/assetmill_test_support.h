// assetmill_test_support.h: a whole-run fixture: a fresh temporary working
// folder (so "jx.log" is the run's own), run state reset, four hardware
// threads, helpers to write content trees and configuration text, and the
// run's log with the line prefixes taken off.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assetmill_run.h"
#include "assetmill_run_state.h"
#include "jx/foundation/log.h"
#include "jx/platform/platform_system.h"

using namespace jx;

namespace jxtest {

// Width of the line prefix the run sets (time and ':' padded to 16 columns).
constexpr size_t kPrefixWidth = 16;

class run_fixture : public ::testing::Test {
protected:
    run_fixture() : threads_(4)
    {
        std::random_device seed;
        for (;;) {
            folder_ = std::filesystem::temp_directory_path() / ("assetmill-" + std::to_string(seed()));
            if (std::filesystem::create_directory(folder_))
                break;
        }
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
        assetmill_reset_run_state();
    }

    ~run_fixture() override
    {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Path of a name inside the working folder.
    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    // Writes a file (parents made); returns its path.
    std::string write(const std::string& name, const std::string& content = "x") const
    {
        const auto file = folder_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }

    std::string read(const std::string& name) const
    {
        std::ifstream in(folder_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    bool exists(const std::string& name) const { return std::filesystem::exists(folder_ / name); }

    void make_folder(const std::string& name) const { std::filesystem::create_directories(folder_ / name); }

    // Sets a file's last-write time to `seconds` past a fixed moment.
    void set_time(const std::string& name, int seconds) const
    {
        const auto base = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1'700'000'000)));
        std::filesystem::last_write_time(folder_ / name, base + std::chrono::seconds(seconds));
    }

    std::filesystem::file_time_type time_of(const std::string& name) const
    {
        return std::filesystem::last_write_time(folder_ / name);
    }

    // Runs with the configuration file name as the argument (none when null);
    // the error count of the run's summary.
    uint32 run_with(const char* config_file, assetmill_run_options options = {})
    {
        options.console = false;
        const char* argv[] = {"assetmill", config_file, nullptr};
        return assetmill_run(config_file != nullptr ? 2 : 1, argv, options);
    }

    // For converters called directly: the log as a run sets it up, after
    // ending a line that an earlier message left open.
    void start_log()
    {
        jxlog_info(jxstring_view("test"), "\n");
        jxsysdebug::SetShowTag(false);
        jxsysdebug::SetColumnWidth(16);
        jxsysdebug::Setup(false, false);
    }

    // The log of the last run, each line without its prefix.
    std::vector<std::string> log_lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(read("jx.log"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.size() >= kPrefixWidth ? line.substr(kPrefixWidth) : std::string());
        return lines;
    }

    // The log's text with prefixes removed, lines joined by '\n'.
    std::string log() const
    {
        std::string text;
        for (const std::string& line : log_lines())
            text += line + "\n";
        return text;
    }

    // How many lines of the log contain needle.
    int count_lines(const std::string& needle) const
    {
        int n = 0;
        for (const std::string& line : log_lines())
            n += line.find(needle) != std::string::npos;
        return n;
    }

    const std::filesystem::path& folder() const { return folder_; }

private:
    jxplatform::scoped_hardware_concurrency threads_;
    std::filesystem::path folder_;
    std::filesystem::path previous_;
};

// Configuration text: one folder pair per entry of `pairs` (each the inner
// member lines of one jx_config_folderpair), with the given extra members of
// jx_config.
inline std::string config_text(const std::vector<std::string>& pairs, const std::string& members = "")
{
    std::string text = "<[file][][]\n<[jx_config][][]\n" + members +
                       "<[list_jx_config_folderpair][folder_pairs][]\n";
    for (size_t i = 0; i < pairs.size(); ++i)
        text += "<[jx_config_folderpair][element][" + std::to_string(i) + "]\n" + pairs[i] + ">\n";
    return text + ">\n>\n>\n";
}

// One member line of a value or string list.
inline std::string member(const std::string& type, const std::string& name, const std::string& value)
{
    return "<[" + type + "][" + name + "][" + value + "]>\n";
}

// Configuration text of one pair: "in/" converted into "base/" + "out/",
// with the file types given, then further members of the pair and of the
// configuration.
inline std::string in_out_config(const std::string& file_types, const std::string& pair_members = "",
                                 const std::string& config_members = "")
{
    return config_text({member("string8", "input_folder", "in/") + member("string8", "output_folder", "out/") +
                        member("list_string8", "file_types", file_types) + pair_members},
                       member("string8", "base_output_folder", "base/") + config_members);
}

// A path from UTF-8 text.
inline jxpath to_path(const std::string& text)
{
    return jxpath(jxstring_view(text.data(), uint32(text.size())));
}

// A texture settings list: one element per entry (its inner member lines).
inline std::string texture_settings(const std::vector<std::string>& settings)
{
    std::string text = "<[list_jx_config_texture_settings][texture_settings][]\n";
    for (size_t i = 0; i < settings.size(); ++i)
        text += "<[jx_config_texture_settings][element][" + std::to_string(i) + "]\n" + settings[i] + ">\n";
    return text + ">\n";
}

}  // namespace jxtest
