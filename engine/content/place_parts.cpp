/*
 * Builds the reflection descriptors of every part of a place, each once in a function-local static
 * whose table gives the member names and their order in files. Placed and animated objects differ
 * from the rest: their position row comes from object_position_row, whose make hook replaces the
 * default member descriptor with object_position_member. That member delegates storage, output,
 * type queries and accessor binding to an ordinary vector3_float64 member. After each read it also
 * sets the object's position_given, so a loaded object records whether its file gave all three
 * components or fewer. position_given itself has no row in either table.
 */
#include "jx/content/place_parts.h"

#include "jx/reflect/member_kinds.h"
#include "jx/reflect/reflect_class.h"

namespace jx {

namespace {

// The position of a placed or animated object: stored and shown as any
// vector3_float64 member; reading it also tells the object that the file
// gave a position, and whether it gave all three numbers.
template <class Object>
class object_position_member final : public jxmember_descriptor {
public:
    // The base gets the same name and offset, and the inner value_ member sits at that same
    // offset, so every forwarded call touches the same field.
    object_position_member(const jxstring_view& member_name, uint32 member_offset)
        : jxmember_descriptor(member_name, member_offset, 0), value_(member_name, member_offset, 0)
    {
    }

    // Everything except the two readers forwards to value_. Type names, binary and text output,
    // and accessor binding therefore match a plain vector3_float64 member exactly.
    void GetTypeName(string8u& out) const override { value_.GetTypeName(out); }
    const jxtype_descriptor* GetType() const override { return value_.GetType(); }
    void* GetAddress(void* object) const override { return value_.GetAddress(object); }
    void WriteBinary(jxlist<uint8>& out, const void* object) const override { value_.WriteBinary(out, object); }
    void WriteText(string8& out, const void* object) const override { value_.WriteText(out, object); }
    bool BindAccessor(void* object, void* accessor, const jxtype_descriptor* wanted) const override
    {
        return value_.BindAccessor(object, accessor, wanted);
    }

    // Reads the vector through value_, then judges completeness from the byte length: 24 bytes or
    // more gives whole, fewer gives cut_short. For example, a 16-byte record gives cut_short.
    void ReadBinary(const uint8* data, uint64 position, uint64 length, void* object) const override
    {
        // With no object there is nothing to fill or mark.
        if (object == nullptr)
            return;
        value_.ReadBinary(data, position, length, object);
        static_cast<Object*>(object)->position_given =
            length < sizeof(vector3_float64) ? jxposition_given::cut_short : jxposition_given::whole;
    }

    // Lets value_ parse the text, then separately counts how many of the first three numbers
    // parse, using ParseFloat64 on its own position.
    void ReadText(void* object, const string8& text) const override
    {
        if (object == nullptr)
            return;
        value_.ReadText(object, text);
        // The numbers the text gives, read as the value codec reads them.
        uint64 position = 0;
        uint32 numbers = 0;
        // A call that moves the position counts one number, and one that does not counts none. For
        // example, "1 2" gives two numbers and so cut_short, while "1 2 3" gives whole.
        for (uint32 i = 0; i < 3; ++i) {
            const uint64 before = position;
            text.ParseFloat64(position);
            numbers += position != before ? 1 : 0;
        }
        static_cast<Object*>(object)->position_given =
            numbers < 3 ? jxposition_given::cut_short : jxposition_given::whole;
    }

private:
    // The plain vector member that stores and writes the position. The outer descriptor adds only
    // the position_given marking.
    jxmember_value<vector3_float64> value_;
};

// The row of an object's position, with its own member kind.
template <class C>
jxmember_row<C> object_position_row()
{
    // Starts as an ordinary row for the position field, so its name and offset come out as for any
    // other row.
    jxmember_row<C> row("position", &C::position);
    // The make hook changes how this row's descriptor is created: the reflection code gets a
    // heap-allocated object_position_member instead of the default member kind.
    row.make = [](const jxmember_row<C>& r) -> jxmember_descriptor* {
        return new object_position_member<C>(r.name, r.offset);
    };
    return row;
}

}  // namespace

// The table order is the file order, with name and type_name first, although the struct declares
// position first.
const jxtype_descriptor* jxsimulator_helipad::GetType()
{
    using C = jxsimulator_helipad;
    static const jxtype_descriptor* type = jxreflect_class<C>("jxsimulator_helipad", {
        //  name            field
        {   "name",         &C::name        },
        {   "type_name",    &C::type_name   },
        {   "position",     &C::position    },
        {   "radius",       &C::radius      },
        {   "heading",      &C::heading     },
        {   "height",       &C::height      },
    });
    return type;
}

const jxtype_descriptor* jxsimulator_parking_position::GetType()
{
    using C = jxsimulator_parking_position;
    static const jxtype_descriptor* type = jxreflect_class<C>("jxsimulator_parking_position", {
        //  name            field
        {   "position",     &C::position    },
        {   "heading",      &C::heading     },
        {   "size",         &C::size        },
        {   "name",         &C::name        },
    });
    return type;
}

// The custom indicator positions precede the glide slopes in this table, the reverse of their
// order in the struct.
const jxtype_descriptor* jxsimulator_runway::GetType()
{
    using C = jxsimulator_runway;
    static const jxtype_descriptor* type = jxreflect_class<C>("jxsimulator_runway", {
        //  name                            field
        {   "endpoint1",                    &C::endpoint1                   },
        {   "endpoint2",                    &C::endpoint2                   },
        {   "threshold1",                   &C::threshold1                  },
        {   "threshold2",                   &C::threshold2                  },
        {   "width",                        &C::width                       },
        {   "name1",                        &C::name1                       },
        {   "name2",                        &C::name2                       },
        {   "appltsys1",                    &C::appltsys1                   },
        {   "appltsys2",                    &C::appltsys2                   },
        {   "papi1",                        &C::papi1                       },
        {   "papi2",                        &C::papi2                       },
        {   "papi1_has_custom_position",    &C::papi1_has_custom_position   },
        {   "papi2_has_custom_position",    &C::papi2_has_custom_position   },
        {   "papi1_custom_position",        &C::papi1_custom_position       },
        {   "papi2_custom_position",        &C::papi2_custom_position       },
        {   "papi1_glide_slope",            &C::papi1_glide_slope           },
        {   "papi2_glide_slope",            &C::papi2_glide_slope           },
        {   "papi1_spacing",                &C::papi1_spacing               },
        {   "papi2_spacing",                &C::papi2_spacing               },
        {   "reil1",                        &C::reil1                       },
        {   "reil2",                        &C::reil2                       },
    });
    return type;
}

const jxtype_descriptor* jxsimulator_scenery_cultivation::GetType()
{
    using C = jxsimulator_scenery_cultivation;
    static const jxtype_descriptor* type = jxreflect_class<C>("jxsimulator_scenery_cultivation", {
        //  name                            field
        {   "filename",                     &C::filename                    },
        {   "building_textures_folder",     &C::building_textures_folder    },
        {   "auto_height",                  &C::auto_height                 },
        {   "use_height_offset",            &C::use_height_offset           },
    });
    return type;
}

// The position row comes from object_position_row, so reading it sets position_given.
const jxtype_descriptor* jxsimulator_scenery_object::GetType()
{
    using C = jxsimulator_scenery_object;
    static const jxtype_descriptor* type = jxreflect_class<C>("jxsimulator_scenery_object", {
        //  name                    field
        {   "type",                 &C::type                },
        {   "tag",                  &C::tag                 },
        {   "geometry",             &C::geometry            },
        object_position_row<C>(),
        {   "coordinate_system",    &C::coordinate_system   },
        {   "autoheight_override",  &C::autoheight_override },
    });
    return type;
}

// As for placed objects, reading the position row sets position_given. rot_in_degree, duration and
// time_scale follow it in files.
const jxtype_descriptor* jxsimulator_scenery_object_animated::GetType()
{
    using C = jxsimulator_scenery_object_animated;
    static const jxtype_descriptor* type = jxreflect_class<C>("jxsimulator_scenery_object_animated", {
        //  name                field
        {   "geometry",         &C::geometry        },
        {   "animation",        &C::animation       },
        object_position_row<C>(),
        {   "rot_in_degree",    &C::rot_in_degree   },
        {   "duration",         &C::duration        },
        {   "time_scale",       &C::time_scale      },
        {   "autoheight",       &C::autoheight      },
    });
    return type;
}

// runway is listed first, although the struct declares it last.
const jxtype_descriptor* jxsimulator_startposition::GetType()
{
    using C = jxsimulator_startposition;
    static const jxtype_descriptor* type = jxreflect_class<C>("jxsimulator_startposition", {
        //  name            field
        {   "runway",       &C::runway      },
        {   "aircraft",     &C::aircraft    },
        {   "heading",      &C::heading     },
    });
    return type;
}

const jxtype_descriptor* jxsimulator_view_position::GetType()
{
    using C = jxsimulator_view_position;
    static const jxtype_descriptor* type = jxreflect_class<C>("jxsimulator_view_position", {
        //  name            field
        {   "position",     &C::position    },
        {   "height",       &C::height      },
        {   "name",         &C::name        },
    });
    return type;
}

}  // namespace jx
