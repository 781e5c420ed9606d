#include "place/place_export.h"

#include <cmath>

#include "assetmill_file_actions.h"
#include "assetmill_folder_job.h"
#include "assetmill_path_checks.h"
#include "assetmill_run_state.h"
#include "jx/foundation/file_system.h"
#include "jx/foundation/geodesy.h"
#include "jx/foundation/log.h"
#include "jx/reflect/property_file.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

constexpr float64 kPi = 3.14159265358979323846;
constexpr float64 kDegreesPerRadian = 57.29577951308232;

// Half the width of the web Mercator world (131072 units).
constexpr float64 kMercatorHalfWorld = 65536.0;

enum class position_reading {
    degrees,       // x longitude, y latitude in degrees, z height
    web_mercator,  // x, y in web Mercator units (y = 0 at the northern edge)
    unknown,
};

struct coordinate_reading {
    jxstring_view name;
    position_reading reading;
};

// How a coordinate system name reads positions; names compared exactly.
constexpr coordinate_reading kCoordinateReadings[] = {
    //  name            reading
    {   "web_mercator", position_reading::web_mercator  },
    {   "lonlat",       position_reading::degrees       },
    {   "flat",         position_reading::degrees       },
};

position_reading reading_of(const string8u& name)
{
    for (const coordinate_reading& row : kCoordinateReadings) {
        if (name == row.name)
            return row.reading;
    }
    return position_reading::unknown;
}

// The earth-centred position of an object.
vector3_float64 object_position(const jxsimulator_scenery_object& object, position_reading place_reading)
{
    position_reading reading = reading_of(object.coordinate_system);
    if (reading == position_reading::unknown)
        reading = place_reading;
    const vector3_float64& p = object.position;
    vector3_float64 lon_lat_height;
    if (reading == position_reading::web_mercator) {
        lon_lat_height.x = p.x * kPi / kMercatorHalfWorld - kPi;
        lon_lat_height.y = 2.0 * std::atan(std::exp((kMercatorHalfWorld - p.y) * kPi / kMercatorHalfWorld)) - kPi / 2;
    } else {
        lon_lat_height.x = p.x * kPi / 180.0;
        lon_lat_height.y = p.y * kPi / 180.0;
    }
    lon_lat_height.z = p.z;
    vector3_float64 ecef;
    jxwgs84_lonlatheight_to_ecef(ecef, lon_lat_height);
    return ecef;
}

// A longitude in degrees folded into [-180, 180].
float64 fold_longitude(float64 lon)
{
    if (lon < -180.0)
        return lon + std::trunc((180.0 - lon) / 360.0) * 360.0;
    if (lon > 180.0)
        return lon - std::trunc((lon + 180.0) / 360.0) * 360.0;
    return lon;
}

// 'positive' or 'negative', then trunc(|degrees| * 100) with at least width
// digits.
void append_coordinate(string8& prefix, float64 degrees, char positive, char negative, int32 width)
{
    prefix.AppendUnit(static_cast<uint8>(degrees >= 0 ? positive : negative));
    const uint64 hundredths = static_cast<uint64>(std::trunc(std::fabs(degrees) * 100.0));
    prefix.Append(string8::FromUInt64(hundredths, width, 10));
}

bool equals_no_case(const string8u& a, const string8u& b)
{
    return a.length == b.length && (a.length == 0 || a.FindNoCase(b) == 0);
}

bool is_definition(const string8u& name)
{
    string8u last = name.Right(3);
    last.ToLower();
    return last.EqualsLiteral("tsc");
}

// Output extensions the staleness scan gives inputs; other names stay.
struct scan_extension {
    jxstring_view input;  // lower case, no dot
    jxstring_view output;
};

constexpr scan_extension kScanExtensions[] = {
    //  input   output
    {   "tgi",  "jxb"   },
    {   "png",  "ttx"   },
    {   "tif",  "ttx"   },
    {   "tiff", "ttx"   },
    {   "bmp",  "ttx"   },
    {   "jpg",  "ttx"   },
    {   "jpeg", "ttx"   },
};

// The place files of an earlier run, removed before a rebuild.
constexpr jxstring_view kPlaceFilePatterns[] = {"*.tsc", "*.jxb", "*.tll"};

// True when every listed file's output looks up to date (output_looks_up_to_date).
bool place_is_up_to_date(const jxpath& folder, const jxlist<string8u>& files, const jxpath& output_folder,
                         uint32 verbose_mode)
{
    for (const string8u& name : files) {
        job_file file = job_file_of(folder, output_folder, name);
        for (const scan_extension& row : kScanExtensions) {
            if (file.extension == row.input) {
                file.output.SetExtension(row.output);
                break;
            }
        }
        if (!output_looks_up_to_date(file.input, file.output, verbose_mode))
            return false;
    }
    return true;
}

// The place files of an earlier run in the output folder, as they are now.
jxlist<earlier_place_file> find_place_files(const jxpath& output_folder)
{
    jxlist<earlier_place_file> files;
    for (const jxstring_view& pattern : kPlaceFilePatterns) {
        for (const string8u& name : jxsysfile::ListFiles(output_folder, pattern, true, true)) {
            const jxpath path = output_folder + name;
            files.Append(earlier_place_file{path, jxsysfile::GetIdentity(path),
                                            jxsysfile::GetIdentity(path + jxstring_view(".txt"))});
        }
    }
    return files;
}

// The counted error line of an object whose position the definition does not
// give whole: the numbers it lacks would silently be 0, placing the object
// (and naming a place without identifier) at or near the origin.
struct position_message {
    jxposition_given given;
    bool animated;          // an object of objects_animated
    jxstring_view message;  // the object's index, the definition, the error count
};

constexpr position_message kPositionMessages[] = {
    //  given                        animated  message
    {   jxposition_given::absent,    false,    "(object %u of '%s' has no position. errors=%u)\n"                    },
    {   jxposition_given::cut_short, false,    "(object %u of '%s' has a position of fewer than three numbers. "
                                               "errors=%u)\n"                                                        },
    {   jxposition_given::absent,    true,     "(animated object %u of '%s' has no position. errors=%u)\n"           },
    {   jxposition_given::cut_short, true,     "(animated object %u of '%s' has a position of fewer than three "
                                               "numbers. errors=%u)\n"                                               },
};

// False, after a counted error line naming the object, when the position of
// object number index (of the animated ones when animated) is absent or cut
// short.
bool check_object_position(jxposition_given given, bool animated, uint64 index, const jxpath& definition_path)
{
    for (const position_message& row : kPositionMessages) {
        if (row.given != given || row.animated != animated)
            continue;
        const uint32 errors = count_error();
        jxlog_error(kTag, row.message, uint32(index), definition_path, errors);
        return false;
    }
    return true;
}

// False, after a counted error line naming the first such object, when a
// placed or an animated object's position is absent or cut short.
bool check_object_positions(const jxsimulator_scenery_place& place, const jxpath& definition_path)
{
    for (uint64 i = 0; i < place.objects.count; ++i) {
        if (!check_object_position(place.objects.items[i].position_given, false, i, definition_path))
            return false;
    }
    for (uint64 i = 0; i < place.objects_animated.count; ++i) {
        if (!check_object_position(place.objects_animated.items[i].position_given, true, i, definition_path))
            return false;
    }
    return true;
}

// The counted error line of a place without identifier that cannot be named
// by where it lies.
struct unplaced_message {
    location_prefix_result result;
    jxstring_view message;  // names the definition, then the error count
};

constexpr unplaced_message kUnplacedMessages[] = {
    //  result                                          message
    {   location_prefix_result::bad_coordinate_system,  "(no valid coordinate system specified for '%s'. errors=%u)\n"     },
    {   location_prefix_result::no_objects,             "(no identifier and no objects to place '%s' by. errors=%u)\n"     },
    {   location_prefix_result::no_position,            "(the objects of '%s' give no position on the earth. errors=%u)\n" },
};

}  // namespace

location_prefix_result place_location_prefix(const jxsimulator_scenery_place& place, string8& prefix)
{
    prefix.Clear();
    const position_reading place_reading = reading_of(place.coordinate_system);
    if (place_reading == position_reading::unknown)
        return location_prefix_result::bad_coordinate_system;
    if (place.objects.count == 0)
        return location_prefix_result::no_objects;

    vector3_float64 sum{0, 0, 0};
    for (const jxsimulator_scenery_object& object : place.objects) {
        const vector3_float64 p = object_position(object, place_reading);
        sum.x += p.x;
        sum.y += p.y;
        sum.z += p.z;
    }
    const float64 scale = 1.0 / static_cast<float64>(place.objects.count);
    const vector3_float64 mean{sum.x * scale, sum.y * scale, sum.z * scale};
    vector2_float64 lon_lat;
    jxwgs84_ecef_to_lonlat(lon_lat, mean);
    const float64 lon = fold_longitude(lon_lat.x * kDegreesPerRadian);
    const float64 lat = lon_lat.y * kDegreesPerRadian;
    // Far-off or broken positions give no place on the earth; the digits
    // below must stay within their widths.
    if (!std::isfinite(lon) || !std::isfinite(lat) || std::fabs(lon) > 180.0 || std::fabs(lat) > 90.0)
        return location_prefix_result::no_position;

    append_coordinate(prefix, lon, 'e', 'w', 5);
    append_coordinate(prefix, lat, 'n', 's', 4);
    prefix.AppendUnit('_');
    return location_prefix_result::made;
}

bool is_still_earlier(const earlier_place_file& file)
{
    return file.identity.exists && jxsysfile::GetIdentity(file.path) == file.identity;
}

bool names_earlier_file(const jxlist<earlier_place_file>& files, const jxpath& path)
{
    jxpath folded = path;
    folded.ToLower();
    for (const earlier_place_file& file : files) {
        jxpath name = file.path;
        name.ToLower();
        if (name == folded)
            return is_still_earlier(file);
    }
    return false;
}

void remove_earlier_place_files(const jxlist<earlier_place_file>& files)
{
    // A place file that stays would be taken for this run's: each one that
    // cannot be removed is a counted error. A text twin goes with its file.
    for (const earlier_place_file& file : files) {
        if (!is_still_earlier(file)) {
            // Written anew: a text twin it had, which was not, goes.
            const jxpath twin = file.path + jxstring_view(".txt");
            const jxsysfile_failure_watch failure;
            if (file.twin.exists && !file.twin.folder && jxsysfile::GetIdentity(twin) == file.twin &&
                !jxsysfile::DeleteFile(twin)) {
                const uint32 errors = count_error();
                jxlog_error(kTag, "(cannot remove '%s' of an earlier run%s. errors=%u)\n", twin, failure.Suffix(),
                            errors);
            }
            continue;
        }
        const jxsysfile_failure_watch failure;
        if (jxsysfile::DeleteFile(file.path)) {
            remove_text_twin(file.path);
            continue;
        }
        const uint32 errors = count_error();
        jxlog_error(kTag, "(cannot remove '%s' of an earlier run%s. errors=%u)\n", file.path, failure.Suffix(), errors);
    }
}

place_export_result export_place(const jx_config_folderpair& pair, const jxpath& folder,
                                 const jxlist<string8u>& files, const jxpath& base_output_folder,
                                 uint32 verbose_mode, jxpath& output_folder, jxsimulator_scenery_place& place,
                                 jxpath& definition_path, jxlist<earlier_place_file>& earlier_files)
{
    constexpr place_export_result kFailed = place_export_result::failed;
    // 1. The definition; a later one is read into the same record.
    bool skipped = false;
    for (const string8u& name : files) {
        if (!is_definition(name))
            continue;
        definition_path = folder + name;
        if (skip_for_length("file", definition_path))
            return kFailed;
        jx2file file;
        const jxsysfile_failure_watch failure;
        if (!file.LoadFile(definition_path, jxobject_ref{jxsimulator_scenery_place::GetType(), &place}, string8u())) {
            const uint32 errors = count_error();
            jxlog_error(kTag, "(error loading scenery definition file '%s'%s. errors=%u)\n\n", definition_path,
                        failure.Suffix(), errors);
            return kFailed;
        }
        if (pair.airports_filter.count != 0) {
            skipped = true;
            for (const string8u& wanted : pair.airports_filter)
                skipped = skipped && !equals_no_case(wanted, place.icao);
        }
    }

    // 2. The airports filter.
    if (skipped) {
        jxlog_info(kTag, "skipping place '%s' due to airports filter. identifier='%s'\n", definition_path,
                   place.icao);
        return place_export_result::skipped;
    }

    // 3. Object kinds.
    for (jxsimulator_scenery_object& object : place.objects)
        jxsimulator_rename_object_type(object.type);
    if (!check_object_positions(place, definition_path))
        return kFailed;

    // 4. A place without identifier is named by where it lies.
    string8 prefix;
    if (place.icao.length == 0) {
        const location_prefix_result result = place_location_prefix(place, prefix);
        for (const unplaced_message& row : kUnplacedMessages) {
            if (row.result != result)
                continue;
            const uint32 errors = count_error();
            jxlog_error(kTag, row.message, definition_path, errors);
            return kFailed;
        }
    }

    // 5. The output folder.
    output_folder = make_output_folder(pair, folder, base_output_folder, prefix);
    if (output_folder.length == 0)
        return kFailed;

    // 6. Anything whose output is not up to date asks for a rebuild.
    if (place_is_up_to_date(folder, files, output_folder, verbose_mode))
        return place_export_result::exported;

    // 7. The place files of an earlier run go once the place is written
    // anew, but never from a folder that holds sources.
    if (!check_folders_apart(folder, output_folder) || !check_folders_apart(jxpath(pair.input_folder), output_folder))
        return kFailed;
    earlier_files = find_place_files(output_folder);
    return place_export_result::exported;
}

}  // namespace jx
