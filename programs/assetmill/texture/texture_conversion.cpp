#include "texture/texture_conversion.h"

#include <cstring>
#include <string>
#include <utility>

#include "assetmill_made_records.h"
#include "assetmill_run_state.h"
#include "jx/reflect/compress_buffer.h"
#include "jx/foundation/file_system.h"
#include "jx/scene/image_load.h"
#include "jx/foundation/log.h"
#include "jx/scene/s3tc_decode.h"
#include "jx/scene/texture.h"
#include "texture/derived_images.h"
#include "texture/texture_readers.h"
#include "jx/scene/texture_encoder.h"
#include "jx/scene/texture_encoder_stream.h"
#include "jx/scene/texture_load.h"
#include "jx/scene/texture_value.h"
#include "jx/scene/ttc_file.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "dummy";

struct format_row {
    jxstring_view type;
    uint32 code;
};

// Setting types and the encoder's format codes; any other type is as "ttx_dxt".
constexpr format_row kFormatCodes[] = {
    //  type          code
    {   "ttx_dxt",    kTextureFormatBc   },
    {   "ttx_bu",     2                  },
    {   "ttx_etc2",   kTextureFormatEtc2 },
    {   "ttc_bu",     7                  },
    {   "ttc_dxt",    8                  },
    {   "ttc_etc2",   9                  },
};

enum class normal_mode { none, bump, normal };

// The interpolation index the conversion hands the encoder (Lanczos levels).
constexpr uint8 kLevelInterpolation = 1;

jxpath drop_last(const jxpath& path, uint64 n)
{
    return path.length > n ? path.Left(path.length - n) : jxpath();
}

// Where a bump map's normal map goes: x_bump.ttx -> x_normal.ttx (the
// output less its last 9 characters).
jxpath normal_output_path(const jxpath& output)
{
    return drop_last(output, 9) + jxstring_view("_normal.") + output.GetExtension();
}

// Whether the output's name asks for a normal map: "x_bump" (made from a
// height map) or "x_normal".
bool names_normal_map(const jxpath& output)
{
    return output.Find("_bump.") > 0 || output.Find("_normal.") > 0;
}

// Images the conversion passes over by their names: the alpha images that
// specular and colour maps merge, and previews.
bool skipped_by_name(const jxpath& input)
{
    return input.GetBaseName().EndsWith("_alpha") || input.FindNoCase(jxstring_view("preview_")) >= 0;
}

// Where a gloss map's reflection map goes: x_gloss.ttx -> x_reflection.ttx.
jxpath reflection_output_path(const jxpath& output)
{
    return drop_last(output, 10) + jxstring_view("_reflection") + output.Right(4);
}

// Engine, legacy, DDS and ttc texture files are re-saved; everything else
// is an image.
enum class texture_source { texture_file, legacy_file, dds, ttc, image };

// By the extension without regard to case, as the folder job chose the
// conversion: Sky.DDS is read as a DDS file, not as an image.
texture_source source_of(const jxpath& input)
{
    string8 extension = input.GetExtension();
    extension.ToLower();
    if (extension == jxstring_view("ttx"))
        return texture_source::texture_file;
    if (extension == jxstring_view("jxt"))
        return texture_source::legacy_file;
    if (extension == jxstring_view("dds"))
        return texture_source::dds;
    if (extension == jxstring_view("ttc"))
        return texture_source::ttc;
    return texture_source::image;
}

void count_texture(std::atomic<uint32>* counter)
{
    if (counter != nullptr)
        counter->fetch_add(1);
}

// The encoder takes the error counter as a plain 32-bit word and raises it
// through std::atomic_ref; the run's counter is a std::atomic<uint32> of the
// same size and representation.
static_assert(sizeof(std::atomic<uint32>) == sizeof(uint32) && alignof(std::atomic<uint32>) == alignof(uint32));
static_assert(std::atomic<uint32>::is_always_lock_free);
uint32* encoder_counter(std::atomic<uint32>* counter)
{
    return reinterpret_cast<uint32*>(counter);
}

uint32 get32(const uint8* p)
{
    return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

bool is_power_of_two(uint32 v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

// A mip chain needs sides that are powers of two, unless the image is made
// square (and so resized to them).
bool sides_suit_settings(uint32 width, uint32 height, const jx_config_texture_settings& settings)
{
    return settings.make_square || !settings.mipmaps || (is_power_of_two(width) && is_power_of_two(height));
}

// reason: the system's, as jxsysfile_failure_watch::Suffix gives it, or empty.
bool report_invalid(const jxpath& input, std::atomic<uint32>* error_counter, const string8u& reason = string8u())
{
    const uint32 errors = count_error(error_counter);
    jxlog_error(kTag, "(texture '%s' is invalid%s. errors=%u)\n\n", input, reason, errors);
    return false;
}

bool report_save_failed(const jxpath& input, std::atomic<uint32>* error_counter, const jxsysfile_failure_watch& failure)
{
    const uint32 errors = count_error(error_counter);
    jxlog_error(kTag, "(texture '%s' issue saving%s. errors=%u)\n\n", input, failure.Suffix(), errors);
    return false;
}

// Engine texture files (ttx) and legacy texture files (jxt): re-saved.
bool convert_texture_file(const jxpath& input, const jxpath& output, bool legacy,
                          const jx_config_texture_settings& settings, std::atomic<uint32>* error_counter,
                          std::atomic<uint32>* texture_counter)
{
    jxtexture texture;
    {
        const jxsysfile_failure_watch read_failure;
        texture = legacy ? read_legacy_texture(input, error_counter) : jxtexture_load_default(input);
        if (texture.IsEmpty())
            return report_invalid(input, error_counter, read_failure.Suffix());
    }
    const jxsysfile_failure_watch failure;
    if (!jxtexture_save(texture, output, settings.compress_file))
        return report_save_failed(input, error_counter, failure);
    count_texture(texture_counter);
    return true;
}

// The largest level of a DDS texture as an 8-bit image: RGBA, or RGB for
// DXT1 and for textures read without alpha.
jximage decode_first_level(const jxtexture& texture, const jx_config_texture_settings& settings)
{
    const uint32 type = texture.GetTypeCode();
    jximage image(uint32(texture.GetWidth()), uint32(texture.GetHeight()), 4, 8, string8("bmp"));
    const jxlist<uint8>& data = texture.GetData();
    bool decoded = false;
    if (type == kTextureTypeDXT1) {
        decoded = jxs3tc_decode_dxt1(data, image.width, image.height, image.pixels);
    } else {
        decoded = jxs3tc_decode_dxt35_colour(data, image.width, image.height, image.pixels);
        // The colour decoder leaves alpha at 0; the alpha half restores it.
        if (decoded && type == kTextureTypeDXT3)
            decoded = jxs3tc_decode_dxt3_alpha(data, image.width, image.height, image.pixels);
        else if (decoded && type == kTextureTypeDXT5)
            decoded = jxs3tc_decode_dxt5_alpha(data, image.width, image.height, image.pixels);
    }
    if (!decoded)
        return {};
    if (type == kTextureTypeDXT1 || settings.dds_remove_alpha)
        image.convertorgb();
    return image;
}

// The DDS name of a DDS texture's blocks.
jxstring_view dds_block_name(uint32 type)
{
    if (type == kTextureTypeDXT1)
        return "DXT1";
    return type == kTextureTypeDXT3 ? jxstring_view("DXT3") : jxstring_view("DXT5");
}

bool convert_dds(const jxpath& input, const jxpath& output, const jx_config_texture_settings& settings, bool verbose,
                 uint32 format, std::atomic<uint32>* error_counter, std::atomic<uint32>* texture_counter)
{
    const jxtexture texture = read_dds_texture(input, settings);
    if (texture.IsEmpty())
        return report_invalid(input, error_counter);
    if (verbose) {
        jxlog_info(kTag, "  ttx '%s':  size=%ux%u  c=%u  nummip=%u  usemip=%u  cf=%u  ", input,
                   uint32(texture.GetWidth()), uint32(texture.GetHeight()), texture.GetComponents(),
                   uint32(texture.GetMipmapCount()), uint32(settings.mipmaps), uint32(settings.compress_file));
    }

    // A chain is kept as its blocks unless the type is "ttx_etc2" (also
    // under "ttc_etc2", Basis Universal types or uncompressed settings).
    const bool single_level = texture.GetMipmapCount() <= 1 && settings.mipmaps;
    if (single_level || format == kTextureFormatEtc2) {
        if (verbose) {
            jxlog_info(kTag, single_level ? jxstring_view("(low quality mipmap generation!)  ")
                                          : jxstring_view("(low quality generation! dds -> etc2!)  "));
        }
        const jximage image = decode_first_level(texture, settings);
        if (!image.IsValid() ||
            compress_texture_image(image, output, format, 0, kLevelInterpolation, settings.mipmaps,
                                   settings.compress_file,
                                   encoder_counter(error_counter), verbose) != 1) {
            const uint32 errors = count_error(error_counter);
            jxlog_error(kTag, "(texture '%s' issue compressing. errors=%u)\n\n", input, errors);
            return false;
        }
        jxlog_info(kTag, "\n");
    } else {
        const jxsysfile_failure_watch failure;
        if (!jxtexture_save(texture, output, settings.compress_file))
            return report_save_failed(input, error_counter, failure);
        // Said at every verbose level: the setting's type may ask for other
        // blocks or another file. At verbose 1 the line above is still open.
        jxlog_info(kTag,
                   "%s(dds '%s' keeps its %u levels of %s blocks: written as they are into the ttx texture "
                   "'%s')\n",
                   verbose ? jxstring_view("") : jxstring_view("  "), input, uint32(texture.GetMipmapCount()),
                   dds_block_name(texture.GetTypeCode()), output);
    }
    count_texture(texture_counter);
    return true;
}

// ttc files: checked, then rewritten with the payload packed.
bool convert_ttc(const jxpath& input, const jxpath& output, const jx_config_texture_settings& settings, bool verbose,
                 std::atomic<uint32>* error_counter, std::atomic<uint32>* texture_counter)
{
    string8u reason;  // why the file could not be read, when the system said
    auto invalid = [&]() {
        const uint32 errors = count_error(error_counter);
        jxlog_error(kTag, "(%s file '%s' is invalid%s. errors=%u)\n\n", jxstring_view("ttc"), input, reason, errors);
        return false;
    };

    jxlist<uint8> file;
    int64 read = 0;
    {
        const jxsysfile_failure_watch failure;
        read = jxsysfile::ReadFile(input, file, 0, 0);
        reason = failure.Suffix();
    }
    if (read <= int64(kTtcHeaderSize) || get32(file.items + 4) != kTtcHeaderSize || get32(file.items) != kTtcMagic)
        return invalid();
    const uint32 stored = get32(file.items + 12);
    const uint32 size = get32(file.items + 16);

    uint8 header[kTtcHeaderSize];
    std::memcpy(header, file.items, kTtcHeaderSize);

    jxlist<uint8> payload;
    if (stored == size) {
        // A plain payload must lie within the file.
        if (uint64(stored) > file.count - kTtcHeaderSize)
            return invalid();
        payload.AppendRange(file.items + kTtcHeaderSize, stored);
    } else {
        // A packed payload must unpack to exactly the size the header states:
        // no more, and no less (a short one would be padded with zeros).
        if (uint64(size) > kTtcMaxPayload)
            return invalid();
        std::memmove(file.items, file.items + kTtcHeaderSize, file.count - kTtcHeaderSize);
        file.count -= kTtcHeaderSize;
        if (jxuncompress_bounded(file, payload, size, size) != jxunpack_result::ok || payload.count != size)
            return invalid();
    }
    const jxsysfile_failure_watch failure;
    if (!write_ttc_file(output, header, payload, true))
        return report_save_failed(input, error_counter, failure);

    if (verbose) {
        const float64 in_size = float64(read);
        const float64 out_size = float64(jxsysfile::GetFileSize(output));
        const float64 saved = 100.0 - 100.0 * out_size / in_size;
        jxlog_info(kTag, "  %s '%s':  size=%ux%u  sizeb=%u  cf=%u  compressed=%.0f\n", jxstring_view("ttc"), input,
                   get32(header + 20), get32(header + 24), uint32(payload.count), uint32(settings.compress_file),
                   saved);
    }
    count_texture(texture_counter);
    return true;
}

// Whether a loaded image of these sizes goes from the loader straight to the
// encoder, as convert_image takes it (outside normal maps): a size the
// power-of-two check lets through, no expansion of grey and alpha, no
// scaling, no white alpha, no derived map by name.
bool goes_straight_to_encoder(const jxpath& input, const jxpath& output, const jx_config_texture_settings& settings,
                              const jximage& image)
{
    const texture_scale scale = texture_scale_of(image.width, image.height, settings);
    return sides_suit_settings(image.width, image.height, settings) && image.components != 2 && !scale.refused && !scale.changed &&
           !settings.expand_alpha_to_white_rgba_alpha && !texture_named_for_derived_image(input, output);
}

// Begins the encoding while the image is decoded, when the image goes
// straight to the encoder: the decoding thread keeps decoding while the
// other cores encode the rows that are in.
class encode_while_decoding final : public jximage_row_listener {
public:
    encode_while_decoding(jxtexture_encoder_stream& stream, const jxpath& input, const jxpath& output,
                          const jx_config_texture_settings& settings, uint32 format)
        : stream_(stream), input_(input), output_(output), settings_(settings), format_(format)
    {
    }

    void Begin(const jximage& image) override
    {
        if (goes_straight_to_encoder(input_, output_, settings_, image))
            stream_.Begin(image, format_, kLevelInterpolation, settings_.mipmaps);
    }
    void Rows(uint32 first, uint32 end) override { stream_.Rows(first, end); }
    void Abandon() override { stream_.Stop(); }

private:
    jxtexture_encoder_stream& stream_;
    const jxpath& input_;
    const jxpath& output_;
    const jx_config_texture_settings& settings_;
    uint32 format_ = 0;
};

// Whether written, the file that the image input writes for output under a
// name of its own (a bump or gloss map's), is up to date by the rule the
// folder jobs decide by.
bool written_is_up_to_date(const jxpath& input, const jxpath& output, const jxpath& written,
                           const jx_config_texture_settings& settings)
{
    jxlist<jxpath> sources;
    sources.Append(input);
    for (const jxpath& source : texture_other_sources(input, output, settings))
        sources.Append(source);
    return output_is_up_to_date(written, sources, made_with_texture(settings), 0);
}

bool convert_image(const jxpath& input, jxpath output, const jx_config_texture_settings& settings, bool verbose,
                   uint32 format, std::atomic<uint32>* error_counter, std::atomic<uint32>* texture_counter)
{
    // Normal maps by name: x_bump writes x_normal; skipped when that is up
    // to date.
    normal_mode mode = normal_mode::none;
    const jxpath requested = output;
    const jxpath normal_output = normal_output_path(output);
    const bool named_normal = output.Find("_normal.") > 0;
    if (names_normal_map(output)) {
        if (written_is_up_to_date(input, requested, normal_output, settings))
            return true;
        mode = named_normal ? normal_mode::normal : normal_mode::bump;
    }

    if (skipped_by_name(input)) {
        if (verbose)
            jxlog_info(kTag, "  (skipping texture '%s')\n", input);
        return true;
    }

    const bool load_flip = !settings.flip_vertical;
    // Declared before the stream, so that the encoding begun on its storage
    // stops before the storage goes, whichever way this call ends.
    jximage image;
    jxtexture_encoder_stream stream;
    encode_while_decoding listener(stream, input, output, settings, format);
    {
        const jxsysfile_failure_watch failure;
        image = jximage_load(input, load_flip, false, mode == normal_mode::none ? &listener : nullptr);
        if (!image.IsValid())
            return report_invalid(input, error_counter, failure.Suffix());
    }

    if (!sides_suit_settings(image.width, image.height, settings)) {
        const uint32 errors = count_error(error_counter);
        jxlog_error(kTag, "(image '%s' dimensions is not power of two -> %u x %u. errors=%u)\n\n", input, image.width,
                    image.height, errors);
        return false;
    }

    const uint32 loaded_width = image.width;
    const uint32 loaded_height = image.height;
    std::string description = "  image '" + std::string(input.ToString8u().AsStringView()) +
                              "':  size=" + std::to_string(image.width) + "x" + std::to_string(image.height) +
                              "  c=" + std::to_string(image.components) +
                              "  compr=" + std::to_string(int(settings.compressed)) +
                              "  flipv=" + std::to_string(int(load_flip)) +
                              "  mip=" + std::to_string(int(settings.mipmaps)) +
                              "  cf=" + std::to_string(int(settings.compress_file));

    // Grey with alpha takes the road of RGBA: the grey repeated into red,
    // green and blue.
    if (image.components == 2) {
        jximage rgba = jximage_convert_to_rgba(image);
        rgba.name = image.name;
        image = std::move(rgba);
    }

    // An image that texture_warn_non_square refuses is one counted error,
    // its own line: nothing is written, and the caller adds no line of its
    // own.
    const bool refused = texture_scale_of(image.width, image.height, settings).refused;
    image = scale_texture_image(input, std::move(image), settings, error_counter);
    if (refused)
        return true;

    bool white_alpha = false;
    if (settings.expand_alpha_to_white_rgba_alpha) {
        if (image.components != 1) {
            const uint32 errors = count_error(error_counter);
            jxlog_error(kTag,
                        "(expand alpha to white_alpha. image '%s' is not a one component image. size=%u x %u. "
                        "errors=%u)\n\n",
                        input, loaded_width, loaded_height, errors);
            return false;
        }
        jxlog_info(kTag, "converting one component image '%s' %ux%u to white alpha\n", input, image.width,
                   image.height);
        jximage rgba(image.width, image.height, 4, 8, image.name);
        for (uint32 y = 0; y < image.height; ++y) {
            for (uint32 x = 0; x < image.width; ++x)
                rgba.SetPixelRGBA(x, y, 1.0, 1.0, 1.0, image.GetPixel(x, y).x);
        }
        image = std::move(rgba);
        white_alpha = true;
    }

    if (mode != normal_mode::none) {
        format = kTextureFormatNormalMap;
        if (mode == normal_mode::bump) {
            image = normal_map_from_height(image, 1.0);
            output = normal_output;
            description += "  (bump2normal '" + std::string(output.ToString8u().AsStringView()) + "')";
        } else {
            image = renormalize_normal_map(image);
            description += "  (normal2comp '" + std::string(output.ToString8u().AsStringView()) + "')";
        }
    } else if (!white_alpha) {
        int32 step = combine_specular_alpha(input, output, settings, image, error_counter);
        if (step == kDerivedFailed)
            return false;
        if (step == kDerivedNotApplicable) {
            step = combine_color_alpha(input, output, settings, image, error_counter);
            if (step == kDerivedFailed)
                return false;
        }
        if (step == kDerivedNotApplicable) {
            if (names_gloss_map(input)) {
                output = reflection_output_path(output);
                if (written_is_up_to_date(input, requested, output, settings))
                    return true;
            }
            if (convert_reflection_map(input, output, settings, image, format, error_counter) == kDerivedFailed)
                return false;
        }
    }

    // The encoding begun while the image was decoded ends here (it is begun
    // only on an image that comes here as it was loaded); the image is given
    // back before the file is written.
    if (stream.Finish(std::move(image), output, format, 0, kLevelInterpolation, settings.mipmaps,
                      settings.compress_file, encoder_counter(error_counter), verbose) != 1)
        return false;
    count_texture(texture_counter);
    if (verbose)
        jxlog_info(kTag, "%s\n", string8u(description.data(), description.size()));
    return true;
}

}  // namespace

uint32 texture_format_code(const jx_config_texture_settings& settings)
{
    if (!settings.compressed)
        return kTextureFormatRaw;
    for (const format_row& row : kFormatCodes) {
        if (settings.type == row.type)
            return row.code;
    }
    return kTextureFormatBc;
}

bool convert_texture(const jxpath& input, const jxpath& output, const jx_config_texture_settings& settings,
                     bool verbose, std::atomic<uint32>* error_counter, std::atomic<uint32>* texture_counter)
{
    const uint32 format = texture_format_code(settings);
    switch (source_of(input)) {
    case texture_source::texture_file:
    case texture_source::legacy_file:
        return convert_texture_file(input, output, source_of(input) == texture_source::legacy_file, settings,
                                    error_counter, texture_counter);
    case texture_source::dds:
        return convert_dds(input, output, settings, verbose, format, error_counter, texture_counter);
    case texture_source::ttc:
        return convert_ttc(input, output, settings, verbose, error_counter, texture_counter);
    case texture_source::image:
        break;
    }
    return convert_image(input, output, settings, verbose, format, error_counter, texture_counter);
}

jxpath texture_written_path(const jxpath& input, const jxpath& output, const jx_config_texture_settings& settings)
{
    if (source_of(input) != texture_source::image)
        return output;
    // As convert_image: a bump map's normal map, else (unless its alpha
    // becomes white) a gloss map's reflection map.
    if (output.Find("_bump.") > 0 && !(output.Find("_normal.") > 0))
        return normal_output_path(output);
    if (output.Find("_normal.") > 0 || settings.expand_alpha_to_white_rgba_alpha)
        return output;
    if (names_gloss_map(input))
        return reflection_output_path(output);
    return output;
}

bool texture_skipped_by_name(const jxpath& input)
{
    return source_of(input) == texture_source::image && skipped_by_name(input);
}

bool texture_conversion_writes(const jxpath& input, const jxpath& output, const jx_config_texture_settings& settings)
{
    if (source_of(input) != texture_source::image)
        return true;
    if (skipped_by_name(input))
        return false;
    const jxpath written = texture_written_path(input, output, settings);
    return written == output || !written_is_up_to_date(input, output, written, settings);
}

bool texture_is_alpha_image(const jxpath& input)
{
    return source_of(input) == texture_source::image && input.GetBaseName().EndsWith("_alpha") &&
           input.FindNoCase(jxstring_view("preview_")) < 0;
}

jxpath texture_merged_alpha_file(const jxpath& input, const jxpath& output, const jx_config_texture_settings& settings)
{
    // As convert_image: normal maps, white alpha and the images passed over
    // by name merge no alpha image.
    if (source_of(input) != texture_source::image || skipped_by_name(input) || names_normal_map(output) ||
        settings.expand_alpha_to_white_rgba_alpha)
        return jxpath();
    if (names_specular_map(output))
        return specular_alpha_file(input);
    if (names_color_map(input))
        return color_alpha_file(input);
    return jxpath();
}

jxlist<jxpath> texture_other_sources(const jxpath& input, const jxpath& output,
                                     const jx_config_texture_settings& settings)
{
    jxlist<jxpath> sources;
    const jxpath alpha = texture_merged_alpha_file(input, output, settings);
    if (alpha.length != 0)
        sources.Append(alpha);
    return sources;
}

}  // namespace jx
