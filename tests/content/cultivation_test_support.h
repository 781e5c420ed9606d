// cultivation_test_support.h: the sample cultivation of the reference files
// in tests/data/cultivation (one entry of each kind), its bytes, and a
// fixture with a private working folder and log whose lines show their tag.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jx/content/cultivation.h"
#include "foundation/log_test_support.h"
#include "jx/foundation/log.h"
#include "jx/reflect/property_file.h"
#include "test_data.h"

using namespace jx;

namespace jxtest {

// What a cultivation line starts with in the fixture's log.
constexpr const char* kCultivationLine = "        0.00-jxterrain_cultivation:ERROR:  ";

class cultivation_fixture : public log_fixture {
protected:
    void SetUp() override
    {
        log_fixture::SetUp();
        // Switched on after the base SetUp, so every line the test logs carries its tag and can be
        // matched against kCultivationLine.
        jxsysdebug::SetShowTag(true);
    }

    // The file's bytes in the working folder.
    std::string file_bytes(const char* name) const
    {
        // Binary mode keeps the bytes as stored, with no line-ending translation. If the file
        // cannot be opened, the stream reads nothing and the result is an empty string.
        std::ifstream in(folder() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// The binary form of c (root record and all), as SaveFile writes it.
inline std::string binary_of(cultivation& c)
{
    // WriteRootRecord appends the whole root record for c to this byte list. Its items and count
    // then give the exact bytes, which are copied into the string so tests can compare them
    // directly with golden() output.
    jxlist<uint8> bytes;
    jx2file::WriteRootRecord(bytes, {cultivation::GetType(), &c});
    return std::string(reinterpret_cast<const char*>(bytes.items), bytes.count);
}

// A reference file of tests/data/cultivation.
inline std::string golden(const char* name)
{
    // The name is looked up under cultivation/ in the test data folder. The bytes come back as a
    // std::string so they compare directly with binary_of and write_text results.
    const std::vector<uint8_t> bytes = jxtest_read_file(jxtest_data_path(std::string("cultivation/") + name));
    return std::string(bytes.begin(), bytes.end());
}

// The cultivation of the reference files sample.toc and sample.toc.txt.
inline void fill_sample(cultivation& c)
{
    // Each list gets exactly one entry, and every member not set here keeps its default. The
    // reference files therefore also carry defaults such as the light's direction1_falloff of -2
    // -1 and the lightc colour.
    c.buildings_texture_folder = string8("textures/buildings/");

    plant* p = c.plant_list.AppendDefault();
    p->position = {8.5, 47.25};
    p->altitude = 410.5f;
    p->height_range = {2, 6.5f};
    // conifer is 7 characters in a 12-character fixed text; the read-back test expects a length of
    // 7 with the rest zero.
    p->group = jxstringt8c_from<12>("conifer");
    p->species = jxstringt8c_from<8>("spruce");

    plant_collections& pc = c.plant_collection_list;
    pc.num_plants = 3;
    // plants_raw_data is a list of uint8, so each value goes in as one byte; 250 still fits.
    for (uint8 b : {1, 2, 3, 250})
        pc.plants_raw_data.Append(b);
    plant_collection* cell = pc.plant_collections.AppendDefault();
    cell->world_grid_position = {8.25, 47.125};
    cell->world_grid_size = 0.125;
    cell->plant_group = string8u("broadleaf");
    cell->plant_species = 7;
    cell->num_plants = 3;
    cell->first_index = 0;

    building* b = c.building_list.AppendDefault();
    b->position = {1.5, 2.5, 3.25};
    b->direction = 90;
    b->length = 12;
    b->width = 8;
    b->floors = 3;
    b->roof = jxstringt8c_from<8>("hip");
    b->usage = jxstringt8c_from<16>("commercial");

    building_shaped* s = c.building_shaped_list.AppendDefault();
    s->position = {4, 5, 6};
    s->size_dir = {10, 20, 9, 45};
    s->usage = jxstringt8c_from<16>("industrial");
    s->form = jxstringt8c_from<16>("lshape");
    s->roof = jxstringt8c_from<8>("flat");
    s->shape = 2;
    // The comma operator chains the assignments on one line. i_val holds four elements and f_val
    // two, matching their defaults in the member table.
    s->i_val[0] = 7, s->i_val[1] = 8, s->i_val[2] = 9, s->i_val[3] = 10;
    s->f_val[0] = 0.25f, s->f_val[1] = -1.5f;

    building_complex* x = c.building_complex_list.AppendDefault();
    x->position = {7, 8, 9};
    x->size_dir = {30, 40, 12, 180};
    x->usage = jxstringt8c_from<16>("office");
    x->form = jxstringt8c_from<16>("courtyard");
    x->roof = jxstringt8c_from<8>("gable");
    // The point list is filled by setting count and indexing items directly. It has room for 16
    // points, so 3 leaves 13 slots unused.
    x->point.count = 3;
    x->point.items[0] = {1, 2}, x->point.items[1] = {3, 4}, x->point.items[2] = {-5, 6.5f};
    x->ival = 11;

    light* l = c.light_list.AppendDefault();
    l->position = {0.5, 0.25, 100};
    l->direction1 = {0, 0, -1};
    l->color = {1, 0.5f, 0.25f};
    l->intensity = 3;
    l->flashing = {0.5f, 0, 1, 0};
    l->group_index = 2;

    lightc_group* g = c.lightc_group_list.AppendDefault();
    g->name = string8u("apron");
    // The group's only lightc sets just its position, so its colour stays at the default that the
    // read-back test checks as 248/255.
    g->lights.AppendDefault()->position = {10, 20, 30};

    airport_light* a = c.airport_light_list.AppendDefault();
    a->type_name = string8u("edge");
    a->configuration = string8u("white");
    a->position = {1, 2, 3};
    a->orientation = 270.5;
    a->group_index = 1;

    generic_object* o = c.generic_object_list.AppendDefault();
    o->type = string8u("windsock");
    o->tags = string8u("animated lit");
    o->position = {11, 12, 13};
    o->size_dir = {1, 1, 6, 30};
    o->i_val[0] = -3, o->i_val[1] = 4;
    // 18446744073709551615 is 2^64-1, the largest uint64, so the reference files and the round
    // trips show that the top of the unsigned range is kept.
    o->u_val[0] = 5, o->u_val[1] = 18446744073709551615ull;
    o->f_val[0] = 0.75f, o->f_val[1] = 2;

    xref* r = c.xref_list.AppendDefault();
    r->name = string8u("hangar_a");
    r->position = {14, 15, 16};
    r->direction = 12.5f;
    r->scale_factor = 2;
}

}  // namespace jxtest
