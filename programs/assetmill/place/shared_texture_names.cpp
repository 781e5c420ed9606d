/*
 * Builds the fixed list of shared texture names once and answers, in one pass, whether a text
 * contains any of them, ignoring ASCII case. The list comes from three sources in this order:
 * every surface, type and brightness combination of the tagged ground surfaces, the six numbered
 * green-concrete variations, and the literal names. The static_asserts tie those counts to
 * kSharedTextureNameCount. A name_automaton is compiled from that list on first use and kept in a
 * function-local static, like the list itself. Namespace-scope references make static
 * initialization build both, so contains_shared_texture_name only walks finished tables.
 */
#include "place/shared_texture_names.h"

#include <iterator>
#include <queue>
#include <utility>
#include <vector>

#include "jx/foundation/string_view.h"

namespace jx {

namespace {

// Ground surfaces with a colour tag: surface + "__type" + type +
// "__brightness" + two digits + "_color", for every combination.
constexpr jxstring_view kTaggedSurfaces[] = {
    "asphalt_apron",
    "asphalt_runway",
    "concrete_apron",
    "concrete_plate",
};
constexpr jxstring_view kTaggedTypes[] = {
    "blue",
    "std",
};
// Looped from 0 to kBrightnessLevels - 1 and written as two digits by append_numbered, so it must
// stay at or below 100; 8 gives brightness00 to brightness07.
constexpr int32 kBrightnessLevels = 8;  // 00 to 07

// Green concrete with a variation tag: 00 to 05.
constexpr jxstring_view kVariationSurface = "concrete_ground_green__typestd__variation";
// The digits are appended straight to kVariationSurface, so the names run from
// concrete_ground_green__typestd__variation00_color to ...variation05_color.
constexpr int32 kVariationLevels = 6;

// The names of the shared sets, as they stand.
constexpr jxstring_view kNamedTextures[] = {
    "asphalt_apron_color",
    "asphalt_apron_detail_color",
    "asphalt_runway_color",
    "asphalt_runway_detail_color",
    "concrete_apron_color",
    "concrete_apron_detail_color",
    "concrete_ground_green_color",
    "concrete_ground_green_detail_color",
    "concrete_plate_color",
    "concrete_plate_detail_color",
    "dirt_standard_00_color",
    "dirt_standard_01_color",
    "dirt_standard_02_color",
    "dirt_standard_02_grass_color",
    "dirt_standard_03_color",
    "dirt_standard_03_grass_color",
    "grass00_color",
    "grass00_detail_color",
    "grass01_color",
    "grass01_detail_color",
    "hangar_circle_plates_rim_color",
    "helipad_decal_00_color",
    "helipad_decal_01_color",
    "red_taxi_numbers_color",
    "red_taxi_numbers_detail_color",
    "runway_decal_00_color",
    "runway_decal_00_detail_color",
    "runway_decal_01_color",
    "runway_decal_01_detail_color",
    "runway_decal_02_color",
    "runway_decal_02_detail_color",
    "asphalt_weld_color",
    "circular_hangar_floor00_color",
    "concrete_border00_color",
    "dirt_circular_hangar00_color",
    "dirt_module00_color",
    "dirt_module01_color",
    "sand00_color",
    "sand00_detail_color",
    "stones00_color",
    "stones00_detail_color",
    "stones01_color",
    "stones01_detail_color",
    "asphalt_apron_mod_00_color",
    "concrete_apron_mod_00_color",
    "grass_apron_00_color",
    "grass_apron_00_detail_color",
    "grass_apron_mod_00_color",
    "grass_runway_00_color",
    "grass_runway_00_detail_color",
    "rwy_grass_mod_coarse_00_color",
    "rwy_mod_coarse_00_color",
    "rwy_skidmark_coarse_00_color",
    "rwy_skidmark_coarse_00_detail_color",
    "rwy_skidmark_fine_00_color",
    "bridge_set_00_color",
    "bridge_set_01_color",
    "corners_concrete_00_color",
    "corners_concrete_01_color",
    "corners_concrete_02_color",
    "corners_concrete_03_color",
    "corners_concrete_04_color",
    "corners_concrete_05_color",
    "doors_collection_00_color",
    "facade_bricks_00_color",
    "facade_cargo_00_color",
    "facade_cargo_01_color",
    "facade_cargo_dock_00_color",
    "facade_cargo_dock_01_color",
    "facade_cargo_doors_00_color",
    "facade_concrete_00_color",
    "facade_door_02_trans_color",
    "facade_door_glass_00_color",
    "facade_door_glass_01_color",
    "facade_door_metal_00_bu_color",
    "facade_door_metal_00_color",
    "facade_door_metal_01_color",
    "facade_door_metal_02_color",
    "facade_office_00_bgbu_blank_color",
    "facade_office_00_bgbu_window_color",
    "facade_office_00_brbr_blank_color",
    "facade_office_00_brbr_window_color",
    "facade_office_00_gyog_blank_color",
    "facade_office_00_gyog_window_color",
    "facade_office_00_gyye_blank_color",
    "facade_office_00_gyye_window_color",
    "facade_office_00_whrd_blank_color",
    "facade_office_00_whrd_window_color",
    "facade_office_00_whwh_blank_color",
    "facade_office_00_whwh_window_color",
    "facade_office_01_mimo_blank_color",
    "facade_office_01_mimo_window_color",
    "facade_office_01_gyog_blank_color",
    "facade_office_01_gyog_window_color",
    "facade_office_01_gyye_blank_color",
    "facade_office_01_gyye_window_color",
    "facade_office_01_whrd_blank_color",
    "facade_office_01_whrd_window_color",
    "facade_office_01_whwh_blank_color",
    "facade_office_01_whwh_window_color",
    "facade_office_02_bgbu_blank_color",
    "facade_office_02_bgbu_window_color",
    "facade_office_02_gyog_blank_color",
    "facade_office_02_gyog_window_color",
    "facade_office_02_gyye_blank_color",
    "facade_office_02_gyye_window_color",
    "facade_office_02_whrd_blank_color",
    "facade_office_02_whrd_window_color",
    "facade_office_02_whwh_blank_color",
    "facade_office_02_whwh_window_color",
    "facade_office_03_bu_window_color",
    "facade_office_03_wh_window_color",
    "facade_office_04_wh_window_color",
    "facade_parking_00_color",
    "facade_parking_01_color",
    "facade_parking_02_color",
    "facade_parking_03_color",
    "facade_parking_04_color",
    "facade_parking_05_color",
    "facade_plates_24_color",
    "facade_plates_blank_wh_20_color",
    "facade_plates_bu_02_color",
    "facade_plates_bu_05_color",
    "facade_plates_bu_06_color",
    "facade_plates_bu_11_color",
    "facade_plates_bu_17_color",
    "facade_plates_bu_23_color",
    "facade_plates_bu_26_color",
    "facade_plates_gn_05_color",
    "facade_plates_gn_27_color",
    "facade_plates_gy_28_color",
    "facade_plates_gy_30_color",
    "facade_plates_metal_22_color",
    "facade_plates_rd_25_color",
    "facade_plates_wh_00_color",
    "facade_plates_wh_01_color",
    "facade_plates_wh_03_color",
    "facade_plates_wh_04_color",
    "facade_plates_wh_05_color",
    "facade_plates_wh_07_color",
    "facade_plates_wh_08_color",
    "facade_plates_wh_09_color",
    "facade_plates_wh_10_color",
    "facade_plates_wh_12_color",
    "facade_plates_wh_13_color",
    "facade_plates_wh_14_color",
    "facade_plates_wh_15_color",
    "facade_plates_wh_16_color",
    "facade_plates_wh_28_color",
    "facade_plates_wh_29_color",
    "facade_plates_wh_31_color",
    "facade_plates_window_bu_18_color",
    "facade_plates_window_wh_19_color",
    "facade_plates_window_wh_21_color",
    "facade_plates_ye_00_color",
    "facade_terminal_00_color",
    "facade_terminal_01_color",
    "facade_terminal_02_color",
    "facade_terminal_03_color",
    "facade_terminal_04_color",
    "facade_terminal_05_color",
    "facade_terminal_06_color",
    "fence_wire_00_color",
    "floor_asphalt_00_color",
    "floor_asphalt_01_color",
    "glass00_trans_color",
    "glass_generic_00_color",
    "glass_generic_00_trans_color",
    "glass_generic_01_color",
    "glass_generic_02_color",
    "glass_generic_02_trans_color",
    "glass_generic_03_color",
    "glass_generic_04_color",
    "glass_generic_05_color",
    "glass_generic_06_color",
    "glass_generic_07_color",
    "glass_generic_07_trans_color",
    "glass_generic_08_color",
    "glass_generic_08_trans_color",
    "glass_generic_09_color",
    "glass_generic_09_trans_color",
    "glass_generic_10_color",
    "glass_generic_11_color",
    "glass_generic_12_color",
    "glass_generic_13_color",
    "glass_generic_14_color",
    "glass_generic_14_trans_color",
    "glass_generic_15_color",
    "glass_generic_16_color",
    "glass_generic_16_trans_color",
    "glass_generic_17_color",
    "glass_generic_18_color",
    "glass_generic_19_color",
    "glass_generic_20_color",
    "glass_generic_21_color",
    "logo_collection_00_color",
    "roof_bitumen_bu_04_color",
    "roof_bitumen_gy_01_color",
    "roof_bitumen_gy_02_color",
    "roof_bitumen_gy_03_color",
    "roof_bitumen_gy_05_color",
    "roof_bitumen_gy_06_color",
    "roof_bitumen_wh_00_color",
    "roof_bitumen_wh_07_color",
    "roof_bitumen_wh_08_color",
    "roof_carpark_00_color",
    "roof_concrete_00_color",
    "roof_fabric_00_color",
    "roof_gravel_00_color",
    "roof_gravel_01_color",
    "roof_green_00_color",
    "roof_green_01_color",
    "roof_green_02_color",
    "roof_green_03_color",
    "roof_metal_00_color",
    "roof_metal_airducts_00_color",
    "roof_plates_00_color",
    "roof_plates_01_color",
    "roof_plates_02_color",
    "roof_plates_03_color",
    "roof_plates_04_color",
    "roof_plates_05_color",
    "roof_plates_06_color",
    "roof_plates_07_color",
    "roof_prefab_conditioners_00_color",
    "roof_prefab_conditioners_01_color",
    "roof_prefab_conditioners_02_color",
    "roof_prefab_window_00_color",
    "roof_prefab_window_00_trans_color",
    "roof_prefab_window_01_color",
    "roof_prefab_window_02_color",
    "roof_tiles_bu_01_color",
    "roof_tiles_rd_00_color",
    "roof_tiles_rd_02_color",
    "roof_tiles_rd_03_color",
    "roof_tiles_slate_bu_00_color",
    "roof_tiles_slate_gy_01_color",
    "roof_tiles_wood_00_color",
    "roof_tiles_wood_01_color",
    "solarpanels_00_color",
    "stairs_collection_01_color",
    "stairs_metal_00_color",
    "terminal_building_garage_color",
    "terminal_building_garage_dark_color",
    "terminal_carpark01_color",
    "terminal_roof_01_color",
    "terminal_roof_02_color",
    "terminal_roof_03_color",
    "terminal_roof_05_color",
    "terminal_roof_09_color",
    "terminal_roof_10_color",
    "terminal_roof_11_color",
    "terminal_roof_12_color",
    "terminal_roof_13_color",
    "terminal_roof_14_color",
    "terminal_roof_15_color",
    "terminal_wall_01_color",
    "terminal_wall_02_color",
    "terminal_wall_03_color",
    "terminal_wall_04_color",
    "terminal_wall_04_light",
    "terminal_wall_03_light",
    "terminal_wall_02_light",
    "terminal_wall_01_light",
    "terminal_building_garage_light",
    "terminal_wall_04_reflection",
    "terminal_wall_02_reflection",
    "terminal_wall_01_reflection",
    "terminal_wall_03_specular",
};

// 4 surfaces × 2 types × 8 levels = 64 generated names.
constexpr uint64 kTaggedCount = std::size(kTaggedSurfaces) * std::size(kTaggedTypes) * kBrightnessLevels;
static_assert(kTaggedCount == 64);
static_assert(std::size(kNamedTextures) == 269);
// 64 + 6 + 269 = 339. Adding or removing an entry, or changing a level count, fails the build
// until kSharedTextureNameCount in the header matches, which keeps the Reserve below exact.
static_assert(kTaggedCount + kVariationLevels + std::size(kNamedTextures) == kSharedTextureNameCount);

// Appends prefix, the two digits of n and suffix.
void append_numbered(jxlist<string8u>& names, const jxstring_view& prefix, int32 n, const jxstring_view& suffix)
{
    // Correct only for n in 0..99: n / 10 is the tens digit and n % 10 the units, so 7 gives "07"
    // and 12 gives "12". A negative n, or one of 100 or more, yields characters that are not
    // digits.
    string8u name(prefix);
    name.AppendChar(static_cast<char>('0' + n / 10));
    name.AppendChar(static_cast<char>('0' + n % 10));
    name.Append(suffix);
    names.Append(std::move(name));
}

// The 64 tagged names come first, ordered by surface, then type, then brightness; then the six
// variations; then kNamedTextures in table order.
jxlist<string8u> build_shared_texture_names()
{
    jxlist<string8u> names;
    // The count is exact, as the static_asserts check, so the list never needs more than this
    // reservation.
    names.Reserve(kSharedTextureNameCount);
    for (const jxstring_view& surface : kTaggedSurfaces) {
        for (const jxstring_view& type : kTaggedTypes) {
            // The prefix, e.g. asphalt_apron__typeblue__brightness, is built once per surface and
            // type and reused for all eight levels, giving
            // asphalt_apron__typeblue__brightness00_color and so on.
            string8u prefix(surface, "__type");
            prefix.Append(type);
            prefix.Append(jxstring_view("__brightness"));
            for (int32 b = 0; b < kBrightnessLevels; ++b)
                append_numbered(names, prefix.View(), b, "_color");
        }
    }
    for (int32 v = 0; v < kVariationLevels; ++v)
        append_numbered(names, kVariationSurface, v, "_color");
    // A repeated entry would appear twice in the list; in name_automaton it would walk the same
    // states and mark the same end.
    for (const jxstring_view& name : kNamedTextures)
        names.Append(string8u(name));
    return names;
}

// All names searched at once (Aho-Corasick): a state is the longest end of
// the text read so far that begins a name; every state has a move for every
// class of unit, so the search takes one table step per unit. The names are
// ASCII; units that none of them holds share one class.
class name_automaton {
public:
    // Works in three phases. First, each distinct folded ASCII unit of the names gets a class from
    // 1 upward. Next, a trie over those classes is built with state 0 as the root. Last, fallbacks
    // and missing moves are filled in breadth first, so every table cell holds a real state. move_
    // ends with states × classes cells.
    explicit name_automaton(const jxlist<string8u>& names)
    {
        for (const string8u& name : names) {
            for (uint64 i = 0; i < name.length; ++i) {
                // Folding here and again in ClassOf gives 'A' and 'a' one class, which is what
                // makes matching ignore ASCII case; a unit of 128 or more in a name keeps class 0.
                const uint8 byte = static_cast<uint8>(FoldAscii(name.data[i]));
                if (byte < kAscii && class_of_[byte] == 0)
                    class_of_[byte] = ++classes_;
            }
        }
        // After the loop classes_ equals the number k of distinct units, used as classes 1..k;
        // this increment adds class 0, so each row has k + 1 cells.
        ++classes_;  // class 0: any unit that no name holds
        // The root is the empty end of the text. It must be created only after classes_ is final,
        // since AddState sizes every row by classes_.
        AddState();
        for (const string8u& name : names) {
            // An empty name is skipped; if kept, it would mark the root itself as the end of a
            // name.
            if (name.length == 0)
                continue;
            uint32 state = 0;
            for (uint64 i = 0; i < name.length; ++i) {
                const uint32 c = ClassOf(name.data[i]);
                // kNone marks a trie edge not made yet, so a state is added only the first time a
                // prefix is seen and names sharing a prefix share its states. The cell is indexed
                // again below rather than through a held reference, because AddState resizes move_
                // and may move its storage.
                if (move_[state * classes_ + c] == kNone)
                    move_[state * classes_ + c] = AddState();
                state = move_[state * classes_ + c];
            }
            // Marks where the whole name ends; names that end inside a longer trie path are marked
            // in the breadth-first pass.
            ends_name_[state] = true;
        }
        // Breadth first, so a state's fallback is complete before its own
        // moves are: a missing move takes the fallback's move.
        std::vector<uint32> fallback(ends_name_.size(), 0);
        std::queue<uint32> next;
        // Fills the root's row: a missing move loops back to the root, and each real child is
        // queued with fallback 0, which the vector's zero fill already gives.
        for (uint32 c = 0; c < classes_; ++c) {
            uint32& to = move_[c];
            if (to == kNone)
                to = 0;
            else
                next.push(to);
        }
        while (!next.empty()) {
            const uint32 state = next.front();
            next.pop();
            // With names "abc" and "b", the state for "ab" falls back to "b", which ends a name,
            // so it is marked too and Contains stops after reading "ab".
            ends_name_[state] = ends_name_[state] || ends_name_[fallback[state]];
            for (uint32 c = 0; c < classes_; ++c) {
                uint32& to = move_[state * classes_ + c];
                // The fallback lies at a smaller depth and was dequeued earlier, so its row is
                // complete and this value is never kNone.
                const uint32 fallback_move = move_[fallback[state] * classes_ + c];
                if (to == kNone) {
                    to = fallback_move;
                } else {
                    // A real child's fallback is where the parent's fallback goes on the same
                    // class: the longest proper suffix of the child's string that is also a state.
                    fallback[to] = fallback_move;
                    next.push(to);
                }
            }
        }
    }

    // Returns true at the first unit where a name ends, so the cost is at most one table lookup
    // per unit of text; an empty text returns false.
    bool Contains(const string8& text) const
    {
        uint32 state = 0;
        for (uint64 i = 0; i < text.length; ++i) {
            // If char is signed, a byte above 127 converts to a large uint32, which ClassOf still
            // maps to class 0.
            state = move_[state * classes_ + ClassOf(text.data[i])];
            if (ends_name_[state])
                return true;
        }
        return false;
    }

private:
    // class_of_ covers units 0..127; any folded unit at or above this goes to class 0.
    static constexpr uint32 kAscii = 128;
    // All ones marks a move not yet made. It does not survive construction, since every non-root
    // state is a trie child, is queued, and has its row filled.
    static constexpr uint32 kNone = ~0u;

    // As the name searches compare: ASCII letters folded, other units as they are.
    static uint32 FoldAscii(uint32 unit) { return unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit; }

    uint32 ClassOf(uint32 unit) const
    {
        const uint32 folded = FoldAscii(unit);
        return folded < kAscii ? class_of_[folded] : 0;
    }

    uint32 AddState()
    {
        // Appends one row of classes_ cells, all kNone, and one end flag. The new state's number
        // is the previous state count, e.g. the root is 0 and the first child is 1.
        move_.resize(move_.size() + classes_, kNone);
        ends_name_.push_back(false);
        return static_cast<uint32>(ends_name_.size() - 1);
    }

    // Maps a folded ASCII unit to its class, with 0 where no name holds the unit; the zero fill
    // lets the first constructor loop detect an unseen unit.
    uint32 class_of_[kAscii] = {};
    uint32 classes_ = 0;
    std::vector<uint32> move_;     // state * classes_ + class -> state
    std::vector<bool> ends_name_;  // a name ends here, or at a shorter end
};

const name_automaton& shared_name_automaton()
{
    // Built once, on the first call, with the thread-safe initialization C++ gives local statics;
    // it reads the list through shared_texture_names, which builds the list first if needed.
    static const name_automaton automaton(shared_texture_names());
    return automaton;
}

// Built before main runs, so folder jobs only ever read them.
[[maybe_unused]] const jxlist<string8u>& kBuiltAtStart = shared_texture_names();
// These namespace-scope references are initialized during dynamic initialization, which calls both
// functions; the list's reference comes first, though building the automaton would build the list
// anyway.
[[maybe_unused]] const name_automaton& kAutomatonBuiltAtStart = shared_name_automaton();

}  // namespace

const jxlist<string8u>& shared_texture_names()
{
    // Built on the first call, whether from this file's initialization or an earlier caller, and
    // kept for the rest of the program.
    static const jxlist<string8u> names = build_shared_texture_names();
    return names;
}

// Each call only reads the finished tables of the shared automaton.
bool contains_shared_texture_name(const string8& text) { return shared_name_automaton().Contains(text); }

}  // namespace jx
