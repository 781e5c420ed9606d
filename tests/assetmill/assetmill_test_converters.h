// assetmill_test_converters.h: stand-in converters for folder job tests.
// Each writes its output with a text that names what made it, and fails for
// inputs whose path contains "broken".
#pragma once

#include <atomic>
#include <string>

#include "assetmill_converters.h"
#include "assetmill_run_state.h"
#include "file_system.h"
#include "path.h"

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

// Writes "texture <max_size>": the setting's max_size tells which one chose it.
inline bool test_texture(const jxpath& input, const jxpath& output, const jx_config_texture_settings& settings,
                         bool, std::atomic<uint32>*, std::atomic<uint32>* written)
{
    if (is_broken(input))
        return false;
    write_output(output, "texture " + std::to_string(settings.max_size));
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

// A table of the two.
inline assetmill_converter_table test_converters()
{
    assetmill_converter_table table;
    table.convert_texture = &test_texture;
    table.convert_wav = &test_wav;
    return table;
}

}  // namespace jxtest
