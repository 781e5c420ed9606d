// stripper.h: triangle strips of one triangle list: run_stripper runs the
// adjacency strip generator (strip_generator.h) and joins its strips into one
// index list; strip decoding turns a strip back into triangles, and
// check_strip_triangles tells whether a strip stands for exactly a given
// triangle list. The generator reports through stripper_problem and
// stripper_fatal.
// Uses foundation (lists, log). Plain arrays, no scene types.
//
// A strip is a list of vertex indices; triangle n is (s[n], s[n+1], s[n+2]),
// every second one read backwards. Separate strips are joined by repeated
// indices (degenerate triangles); kStripRestart (triangle_strip.h) restarts a
// strip (read, never written here).
#pragma once

#include <array>
#include <vector>

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"

namespace jx {

// Seed of the generator's pseudo-random numbers for every run, so that runs
// on the same input give the same strips.
constexpr uint32 kStripperSeed = 17;

// Runs the generator on triangle_count triangles (three vertex indices each)
// with the given tie rule (strip_generator.h) and replaces output by its
// strips, joined in order: between two strips the last index written and the
// next strip's first index, and that first index once more after a strip of
// odd length. Triangles with two equal corners, or with a corner that is not
// below vertex_count, are left out. strip_count_out becomes 1 and
// index_count_out the output's length; an empty output holds no storage,
// any other is trimmed to its length.
void run_stripper(int32 vertex_count, int32 triangle_count, const uint32* triangles, int32 tie_option,
                  jxlist<uint32>& output, int32& strip_count_out, int32& index_count_out);

// Appends the triangles of a strip (triangle_strip.h) to out, three indices
// each.
void decode_strip_triangles(const uint32* strip, uint64 count, std::vector<uint32>& out);

// True when the strip decodes to exactly the triangle_count triangles given
// (three indices each): as many, and the same triangles in any order, each
// with its corners rotated at most (its winding kept). False for a strip of
// fewer than 3 indices.
bool check_strip_triangles(const uint32* triangles, uint64 triangle_count, const jxlist<uint32>& strip);

// The same check against one triangle list for several strips: the
// triangles are put in order once.
class strip_triangle_set {
public:
    strip_triangle_set(const uint32* triangles, uint64 triangle_count);
    bool Matches(const jxlist<uint32>& strip) const;

private:
    // Each triangle is rotated to start at its smallest corner (the winding
    // kept) and filed under that corner, when the corners are not much
    // larger than the number of triangles: the other two corners of the
    // triangles of corner c, (second << 32) | third and in ascending order,
    // are rest_[first_[c]] up to rest_[first_[c + 1]]. Otherwise the rotated
    // triangles are sorted as a whole into keys_.
    uint64 count_ = 0;
    bool grouped_ = true;
    std::vector<uint32> first_;
    std::vector<uint64> rest_;
    std::vector<std::array<uint32, 3>> keys_;
};

// The generator's problem report: the error line "stripping problem(%s)\n"
// on the tag "vorlu-exporter" with the text as its argument.
void stripper_problem(const char* text);

// The generator's fatal report: the error line "stripping fatal error(%d)\n"
// on the same tag; returns.
void stripper_fatal(int32 code);

}  // namespace jx
