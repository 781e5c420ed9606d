// The member kinds as the scene, animation and content units instantiate
// them: inline lists, frame lists with a non-zero default, property members
// and the further element types of the content types.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jx/reflect/property_file.h"
#include "jx/reflect/reflect_class.h"

using namespace jx;

namespace {

// Like a fixed shader uniform: a name and up to 4 floats inline.
struct uniform_like {
    string8u uniform_name;
    // value_list keeps its floats in the object itself until an append needs more room;
    // content_like::uniform_list below shows the same spill with an inline capacity of one.
    jxlist_inline<float32, 4> value_list;

    static const jxtype_descriptor* GetType()
    {
        // The static local is initialized once, on the first call, so every caller shares one
        // descriptor; each row pairs the name used in files with a pointer to the stored field.
        static const jxtype_descriptor* type = jxreflect_class<uniform_like>("uniform_like", {
            {   "uniform_name",  &uniform_like::uniform_name },
            {   "value_list",    &uniform_like::value_list   },
        });
        return type;
    }
};

// Like an animation frame: plain numbers whose default orientation is not zero.
struct frame_like {
    float64 time = 0;
    vector3_float64 position;
    // The orientation defaults to (1, 0, 0, 0) rather than all zeros; the frames test checks that
    // elements appended by the reflection code are constructed with this default.
    quaternion_float64 orientation{{1, 0, 0, 0}};

    static const jxtype_descriptor* GetType()
    {
        static const jxtype_descriptor* type = jxreflect_class<frame_like>("frame_like", {
            {   "time",         &frame_like::time        },
            {   "position",     &frame_like::position    },
            {   "orientation",  &frame_like::orientation },
        });
        return type;
    }
};

// Like a material's texture entry: stored fields reached through functions.
struct entry_like {
    string8u channel_name;
    string8 base_name;
    bool clamp_s = false;
    float32 scale = 1.0f;

    // Defined after the free getter and setter functions below, because its table takes their
    // addresses.
    static const jxtype_descriptor* GetType();
};

string8u get_channel(const entry_like& e) { return e.channel_name; }
void set_channel(entry_like& e, const string8u& v) { e.channel_name = v; }
string8 get_name(const entry_like& e) { return e.base_name; }
void set_name(entry_like& e, const string8& v) { e.base_name = v; }
// repeat_s is the inverse of the stored clamp_s: with clamp_s true the text form is "false", and
// reading "true" clears clamp_s.
bool get_repeat_s(const entry_like& e) { return !e.clamp_s; }
void set_repeat_s(entry_like& e, const bool& v) { e.clamp_s = !v; }
float32 get_scale(const entry_like& e) { return e.scale; }
void set_scale(entry_like& e, const float32& v) { e.scale = v; }

const jxtype_descriptor* entry_like::GetType()
{
    // Each row binds a file name to a getter and setter pair instead of a field pointer; names
    // need not match fields, as "uvscaling" reaches scale.
    static const jxtype_descriptor* type = jxreflect_class<entry_like>("entry_like", {
        //  name          getter and setter
        {   "channel",    jxproperty<&get_channel, &set_channel>()     },
        {   "name",       jxproperty<&get_name, &set_name>()           },
        {   "repeat_s",   jxproperty<&get_repeat_s, &set_repeat_s>()   },
        {   "uvscaling",  jxproperty<&get_scale, &set_scale>()       },
    });
    return type;
}

// The further element types of the content types and programs.
struct content_like {
    uint8 small = 0;
    vector2_float32 v2f;
    vector4_float32 v4f;
    vector2_float64 v2d;
    // fill sets all 16 characters of code16, so a fixed text at its full capacity, with no room
    // for padding, must also survive both forms.
    jxstringt8c<12> code12;
    jxstringt8c<16> code16;
    uint32 quad[4] = {};
    float32 pair_f[2] = {};
    int64 pair_i[2] = {};
    uint64 pair_u[2] = {};
    jxlist<float64> doubles;
    jxlist<string8> texts;
    jxlist<uint8> bytes;
    // An inline capacity of one makes the second append leave the inline storage.
    jxlist_inline<uniform_like, 1> uniform_list;
    jxlist<frame_like> frames;
    frame_like base_position;
    jxlist<entry_like> entries;

    static const jxtype_descriptor* GetType()
    {
        static const jxtype_descriptor* type = jxreflect_class<content_like>("content_like", {
            {   "small",         &content_like::small        },
            {   "v2f",           &content_like::v2f          },
            {   "v4f",           &content_like::v4f          },
            {   "v2d",           &content_like::v2d          },
            {   "code12",        &content_like::code12       },
            {   "code16",        &content_like::code16       },
            {   "quad",          &content_like::quad         },
            {   "pair_f",        &content_like::pair_f       },
            {   "pair_i",        &content_like::pair_i       },
            {   "pair_u",        &content_like::pair_u       },
            {   "doubles",       &content_like::doubles      },
            {   "texts",         &content_like::texts        },
            {   "bytes",         &content_like::bytes        },
            {   "uniform_list",  &content_like::uniform_list },
            {   "frames",        &content_like::frames       },
            {   "base_position", &content_like::base_position },
            {   "entries",       &content_like::entries      },
        });
        return type;
    }
};

// Finds the member by the stringhash of its name and reports the name if the lookup fails.
const jxmember_descriptor& member_of(const jxtype_descriptor* type, const char* name)
{
    const jxmember_descriptor* m = type->FindMember(jxstringhash(name, std::strlen(name)).value);
    EXPECT_NE(m, nullptr) << name;
    return *m;
}

TEST(member_instances, inline_object_list_moves_to_the_heap_by_the_list_rule)
{
    content_like c;
    const jxmember_descriptor& uniforms = member_of(content_like::GetType(), "uniform_list");
    // One element fits the inline storage; the second append spills and grows by the list rule
    // capacity*3/2 + 4, which from 1 gives 1 + 4 = 5 in integer arithmetic.
    uniforms.AppendElement(&c);
    EXPECT_TRUE(c.uniform_list.IsInline());
    uniforms.AppendElement(&c);
    EXPECT_FALSE(c.uniform_list.IsInline());
    EXPECT_EQ(c.uniform_list.Capacity(), 5u);
    // Reserve sets the capacity to exactly the asked 9 and keeps both elements.
    uniforms.Reserve(&c, 9);
    EXPECT_EQ(c.uniform_list.Capacity(), 9u);
    EXPECT_EQ(c.uniform_list.count, 2u);
}

TEST(member_instances, appended_frames_have_the_identity_orientation)
{
    content_like c;
    auto* frame = static_cast<frame_like*>(member_of(content_like::GetType(), "frames").AppendElement(&c));
    EXPECT_EQ(frame->orientation.q[0], 1.0);
    EXPECT_EQ(frame->orientation.q[3], 0.0);
    // Reading text replaces the list rather than appending: the frame appended above is gone, each
    // of the two tokens yields a new frame, and that frame again starts from the identity
    // orientation.
    member_of(content_like::GetType(), "frames").ReadText(&c, string8("a b"));
    ASSERT_EQ(c.frames.count, 2u);
    EXPECT_EQ(c.frames.items[1].orientation.q[0], 1.0);
}

TEST(member_instances, property_rows_store_through_their_functions)
{
    entry_like e;
    e.channel_name = string8u("DIFFUSE");
    e.clamp_s = true;
    string8 text;
    member_of(entry_like::GetType(), "repeat_s").WriteText(text, &e);
    EXPECT_TRUE(text == string8("false"));
    member_of(entry_like::GetType(), "repeat_s").ReadText(&e, string8("true"));
    EXPECT_FALSE(e.clamp_s);

    jxlist<uint8> bytes;
    // A string goes out as an 8-byte length, its characters and zero padding to a multiple of 8:
    // for the 7 characters of DIFFUSE that is 8 + 7 + 1 = 16 bytes.
    member_of(entry_like::GetType(), "channel").WriteBinary(bytes, &e);
    EXPECT_EQ(bytes.count, 16u);
    entry_like back;
    member_of(entry_like::GetType(), "channel").ReadBinary(bytes.items, 0, bytes.count, &back);
    EXPECT_EQ(back.channel_name, string8u("DIFFUSE"));
    string8u type_name;
    // A property reports the type name of the value its functions exchange.
    member_of(entry_like::GetType(), "uvscaling").GetTypeName(type_name);
    EXPECT_EQ(std::string(type_name.AsStringView()), "float32");
}

void fill(content_like& c)
{
    // Each value lies outside the range of a narrower or signed type (200 above int8, 4000000000
    // above int32, 18000000000000000000 above int64), so any narrowing on the way through either
    // form shows up in the comparisons below.
    c.small = 200;
    c.v2f = {1, 2};
    c.v4f = {1, 2, 3, 4};
    c.v2d = {0.5, -0.5};
    c.code12.chars[0] = 'a';
    c.code12.length = 1;
    for (int i = 0; i < 16; ++i)
        c.code16.chars[i] = char('a' + i);
    c.code16.length = 16;
    c.quad[3] = 4000000000u;
    c.pair_f[1] = 0.1f;
    c.pair_i[0] = -9000000000ll;
    c.pair_u[1] = 18000000000000000000ull;
    c.doubles.Append(1.0 / 3.0);
    c.texts.Append(string8("t1"));
    c.texts.Append(string8("t2"));
    c.bytes.Append(0);
    c.bytes.Append(255);
    c.uniform_list.AppendDefault()->value_list.Append(1.5f);
    c.frames.AppendDefault()->time = 2;
    c.base_position.position = {1, 2, 3};
    c.entries.AppendDefault()->base_name = string8("rock");
}

TEST(member_instances, content_element_types_round_trip_in_both_forms)
{
    content_like a;
    fill(a);
    jxlist<uint8> binary;
    // The same object is written in both forms; each form is then loaded into a fresh object and
    // written again, and the second writing must equal the first.
    jx2file::WriteRootRecord(binary, {content_like::GetType(), &a});
    string8 text;
    jx2file::WriteText(text, {content_like::GetType(), &a});

    content_like from_binary;
    {
        jx2file file;
        file.contents = binary;
        ASSERT_TRUE(file.LoadBinary({content_like::GetType(), &from_binary}));
    }
    jxlist<uint8> binary_again;
    jx2file::WriteRootRecord(binary_again, {content_like::GetType(), &from_binary});
    EXPECT_EQ(std::vector<uint8>(binary.items, binary.items + binary.count),
              std::vector<uint8>(binary_again.items, binary_again.items + binary_again.count));

    content_like from_text;
    {
        jx2file file;
        // The text is handed to the loader one unit per byte, keeping only the low 8 bits of each
        // unit.
        for (uint64 i = 0; i < text.length; ++i)
            file.contents.Append(uint8(text.data[i]));
        ASSERT_TRUE(file.LoadText({content_like::GetType(), &from_text}));
    }
    string8 text_again;
    jx2file::WriteText(text_again, {content_like::GetType(), &from_text});
    EXPECT_TRUE(text == text_again);
    // Checking a few fields directly catches a value lost the same way in both writings, which the
    // equal re-writing alone would not.
    EXPECT_EQ(from_text.pair_i[0], -9000000000ll);
    EXPECT_EQ(from_text.code16.length, 16);
    EXPECT_EQ(from_text.entries.items[0].base_name, string8("rock"));
}

}  // namespace
