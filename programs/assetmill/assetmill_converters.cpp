/*
 * Builds the single converter table this build links in, filling each slot of
 * assetmill_converter_table with the function for its kind of file. The table is a function-local
 * static, built on the first call and returned by reference to every folder job afterwards.
 */
#include "assetmill_converters.h"

#include "geometry/default_geometry_conversion.h"
#include "place/place_geometry_conversion.h"
#include "resave/resave_converters.h"
#include "sound/sound_conversion.h"
#include "texture/texture_conversion.h"

namespace jx {

const assetmill_converter_table& assetmill_builtin_converters()
{
    // Each converter takes its slot here as it joins the program.
    static const assetmill_converter_table table = {
        .convert_wav = &convert_wav,
        .resave_geometry = &resave_geometry,
        .resave_sound = &resave_sound,
        .convert_animation = &convert_animation,
        .convert_geometry_default = &convert_geometry_default,
        .convert_geometry_place = &convert_geometry_place,
        .check_place_geometry_images = &check_place_geometry_images,
        .convert_texture = &convert_texture,
    };
    return table;
}

}  // namespace jx
