// engine_checks.cpp: one use of each layer of the jx engine, each checked,
// in a shared library of the tool's own (the engine's static libraries are
// position-independent, so they can go into one). Files are written in the
// working folder; the engine writes nothing that the tool did not ask for
// (no "jx.log": the tool never sets the log up).
#include "engine_checks.h"

#include <memory.h>  // the C library's header: no engine header stands in for it

#include <cstdio>
#include <string>

#include <jx/content/cultivation.h>
#include <jx/foundation/list.h>
#include <jx/foundation/path.h>
#include <jx/foundation/string8.h>
#include <jx/reflect/property_file.h>
#include <jx/reflect/reflect_class.h>
#include <jx/scene/image.h>
#include <jx/scene/image_load.h>
#include <jx/scene/texture_encoder.h>
#include <jx/scene/texture_load.h>
#include <jx/scene/texture_value.h>

namespace {

// A reflected type of the tool's own: its table gives the records' order.
struct waypoint {
    jx::string8 name;
    jx::float64 latitude = 0;
    jx::float64 longitude = 0;
    jx::jxlist<jx::uint32> frequencies;

    static const jx::jxtype_descriptor* GetType()
    {
        static const jx::jxtype_descriptor* type = jx::jxreflect_class<waypoint>("waypoint", {
            //  name            field
            {   "name",         &waypoint::name         },
            {   "latitude",     &waypoint::latitude     },
            {   "longitude",    &waypoint::longitude    },
            {   "frequencies",  &waypoint::frequencies  },
        });
        return type;
    }
};

jx::jxpath path(const char* name)
{
    return jx::jxpath::FromUtf8(name, std::char_traits<char>::length(name));
}

int failures = 0;

void check(bool ok, const char* what)
{
    std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what);
    failures += ok ? 0 : 1;
}

// reflect: the tool's own type as text, binary and compressed property files.
void property_files()
{
    waypoint out;
    out.name = jx::string8("HARBOUR");
    out.latitude = 47.45;
    out.longitude = 8.54;
    out.frequencies.Append(118100u);
    out.frequencies.Append(121500u);

    const char* names[] = {"waypoint.txt", "waypoint.bin", "waypoint.jxz"};
    for (int form = 0; form < 3; ++form) {
        jx::jx2file saver;
        const jx::jxobject_ref source{waypoint::GetType(), &out};
        const bool saved = form == 0   ? saver.SaveTextFile(path(names[form]), source)
                           : form == 1 ? saver.SaveFile(path(names[form]), source)
                                       : saver.SaveFile(path(names[form]), source, 1, 3);  // LZHAM
        waypoint in;
        jx::jx2file loader;
        const bool loaded = saved && loader.LoadFile(path(names[form]), {waypoint::GetType(), &in});
        check(loaded && in.name == out.name && in.latitude == out.latitude && in.longitude == out.longitude &&
                  in.frequencies.Count() == 2 && in.frequencies[1] == 121500,
              names[form]);
    }
}

// scene: a picture encoded as a BC1 texture with its mip chain, read back.
void texture()
{
    jx::jximage picture(64, 32, 3, 8, jx::string8("gradient"));
    for (jx::uint32 y = 0; y < picture.height; ++y)
        for (jx::uint32 x = 0; x < picture.width; ++x)
            picture.SetPixelRGB(x, y, x / 63.0, y / 31.0, 0.5);
    jx::uint32 errors = 0;
    const jx::int32 written = jx::compress_texture_image(picture, path("gradient.ttx"), jx::kFormatBc, 0, 0,
                                                         /*mipmaps*/ 1, /*compress_file*/ 1, &errors, false);
    jx::jxtexturevalue value;
    const bool read = written == 1 && jx::jxtexture_load_ttx(path("gradient.ttx"), value);
    check(read && value.type == jx::kTextureTypeDXT1 && value.width == 64 && value.height == 32 &&
              value.nummipmap == 7 && errors == 0,
          "gradient.ttx: BC1, 64x32, 7 levels");

    // A failed load is a result, not a file in the working folder.
    const jx::jximage missing = jx::jximage_load(path("no_such.png"), false, false);
    check(missing.width == 0, "no_such.png is not loaded");
}

// content: a cultivation file of one plant, written as text and read back.
void cultivation_file()
{
    jx::cultivation out;
    out.AddPlant({8.54, 47.45}, 410.0f, {6.0f, 9.0f}, jx::string8u("pines"), jx::string8u("pinus"));
    jx::cultivation in;
    jx::jx2file loader;
    const bool ok = out.Save(path("harbour.toc.txt"), true, 0, 0) &&
                    loader.LoadFile(path("harbour.toc.txt"), {jx::cultivation::GetType(), &in});
    check(ok && in.plant_list.Count() == 1, "harbour.toc.txt: one plant");
}

}  // namespace

int run_engine_checks()
{
    failures = 0;
    property_files();
    texture();
    cultivation_file();
    return failures;
}
