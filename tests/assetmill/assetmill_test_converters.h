// assetmill_test_converters.h: stand-in converters for folder job tests.
// Each writes its output with a text that names what (or which input) made
// it, and fails for inputs whose path contains "broken".
#pragma once

#include <atomic>
#include <string>

#include "assetmill_converters.h"
#include "assetmill_run.h"
#include "assetmill_run_state.h"
#include "assetmill_test_support.h"
#include "jx/foundation/file_system.h"
#include "jx/foundation/path.h"
#include "texture/texture_conversion.h"

using namespace jx;

namespace jxtest {

inline std::string to_std(const jxpath& p)
{
    const string8u bytes = p.ToUtf8();
    return std::string(bytes.AsStringView());
}

inline void write_output(const jxpath& output, const std::string& text)
{
    jxlist<uint8> bytes;
    bytes.AppendRange(reinterpret_cast<const uint8*>(text.data()), text.size());
    jxsysfile::WriteFile(output, bytes);
}

inline bool is_broken(const jxpath& input)
{
    return to_std(input).find("broken") != std::string::npos;
}

// Writes "texture <max_size>" (the setting's max_size tells which one chose
// it) into the file the texture conversion would write.
inline bool test_texture(const jxpath& input, const jxpath& output, const jx_config_texture_settings& settings,
                         bool, std::atomic<uint32>*, std::atomic<uint32>* written)
{
    if (is_broken(input))
        return false;
    write_output(texture_written_path(input, output, settings), "texture " + std::to_string(settings.max_size));
    written->fetch_add(1);
    return true;
}

// Writes "sound".
inline bool test_wav(const jxpath& input, const jxpath& output)
{
    if (is_broken(input))
        return false;
    write_output(output, "sound");
    sounds_converted.fetch_add(1);
    return true;
}

// Engine files (geometry, sounds, animations): writes "from <input's file
// name>".
inline bool test_engine_file(const jxpath& input, const jxpath& output)
{
    if (is_broken(input))
        return false;
    write_output(output, "from " + to_std(input.GetFileName()));
    return true;
}

// Exporter geometry of a "default" folder: writes "from <input's file name>".
inline bool test_geometry_default(const jxpath& input, const jxpath& output, bool, const jx_config_geometry_settings&,
                                  uint32, const jxpath&)
{
    if (!test_engine_file(input, output))
        return false;
    geometries_converted.fetch_add(1);
    return true;
}

// A table of the two.
inline assetmill_converter_table test_converters()
{
    assetmill_converter_table table;
    table.convert_texture = &test_texture;
    table.convert_wav = &test_wav;
    return table;
}

// Every converter a "default" folder calls.
inline assetmill_converter_table default_folder_test_converters()
{
    assetmill_converter_table table = test_converters();
    table.resave_geometry = &test_engine_file;
    table.resave_sound = &test_engine_file;
    table.convert_animation = &test_engine_file;
    table.convert_geometry_default = &test_geometry_default;
    return table;
}

// Whole runs of "in/" into "base/out/" at verbose mode 2 with the stand-in
// converters of a "default" folder, every image matched (bump maps too).
class stand_in_run : public run_fixture {
protected:
    void run(const std::string& file_types)
    {
        write("cfg.jxc", in_out_config(file_types,
                                       texture_settings({member("list_string8", "regex", ".*") +
                                                         member("bool", "convert_normals", "true")}),
                                       member("uint32", "verbose_mode", "2")));
        assetmill_reset_run_state();
        assetmill_run_options options;
        options.converters = &converters_;
        run_with("cfg.jxc", options);
    }

private:
    assetmill_converter_table converters_ = default_folder_test_converters();
};

// The line of an output found up to date (verbose mode 2).
inline std::string up_to_date_line(const std::string& output)
{
    return "  (file '" + output + "' is up to date)";
}

}  // namespace jxtest
