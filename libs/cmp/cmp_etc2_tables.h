// cmp_etc2_tables.h: the ETC1/ETC2 and EAC constants shared by the ETC2
// encoder and decoder (library internal).
#pragma once

#include <cstdint>

namespace cmp {

// ETC1 modifier tables: pixel index 0 -> +small, 1 -> +large, 2 -> -small, 3 -> -large.
struct Etc1Table {
    int small;
    int large;
};
//                                 small  large
constexpr Etc1Table kEtc1Tables[8] = {{2, 8}, {5, 17}, {9, 29}, {13, 42},
                                      {18, 60}, {24, 80}, {33, 106}, {47, 183}};

constexpr int etc1_modifier(int table, int index)
{
    const Etc1Table& t = kEtc1Tables[table];
    return index == 0 ? t.small : index == 1 ? t.large : index == 2 ? -t.small : -t.large;
}

// T and H mode distances.
constexpr int kEtcDistance[8] = {3, 6, 11, 16, 23, 32, 41, 64};

// EAC alpha modifiers, one row per table.
constexpr int kEacModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14},   {-3, -7, -10, -13, 2, 6, 9, 12},
    {-2, -5, -8, -13, 1, 4, 7, 12},   {-2, -4, -6, -13, 1, 3, 5, 12},
    {-3, -6, -8, -12, 2, 5, 7, 11},   {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10},   {-3, -5, -8, -11, 2, 4, 7, 10},
    {-2, -6, -8, -10, 1, 5, 7, 9},    {-2, -5, -8, -10, 1, 4, 7, 9},
    {-2, -4, -8, -10, 1, 3, 7, 9},    {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},    {-1, -2, -3, -10, 0, 1, 2, 9},
    {-4, -6, -8, -9, 3, 5, 7, 8},     {-3, -5, -7, -9, 2, 4, 6, 8},
};

}  // namespace cmp
