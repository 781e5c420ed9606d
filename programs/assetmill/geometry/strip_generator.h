// strip_generator.h: the adjacency strip generator. It turns one triangle
// list into triangle strips by a greedy walk over face adjacency: a strip
// starts at a free face with the fewest free neighbours, walks on to the
// neighbour with the fewest free neighbours left (ties broken by a chosen
// rule), extends backwards from its start, and is written as a vertex
// sequence with a repeated vertex (a swap) wherever the walk turns the
// "wrong" way.
// Every table belongs to one run (one strip_generator_run call): runs on
// different threads are independent. The driver that joins the strips into
// one index list is run_stripper (stripper.h).
// Uses foundation (lists, log). Plain arrays, no scene types.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"

namespace jx {

// Tie-breaking rules among equally good next faces.
enum strip_tie_option : int32 {
    kStripTieFirst = 0,        // no tie-breaking: the first candidate
    kStripTieRandom = 1,       // a pseudo-random tie
    kStripTieAlternate = 2,    // tie 0, 1, 0, 1, ... across the whole process
    kStripTieLookAhead = 3,    // prefer ties whose sides all have free neighbours
    kStripTieSequential = 4,   // the tie that continues the strip's last edge
};

// Number of adjacency buckets (free-neighbour counts 0 to 59).
constexpr uint32 kStripBuckets = 60;

// The generator's strips: each finished strip stored as its length followed by
// its 0-based vertex ids, in the order the strips were finished.
struct strip_buffer {
    jxlist<uint32> data;
    int32 strip_count = 0;
    int32 index_total = 0;
};

// Runs the generator on face_count faces (three distinct vertex ids each, all
// below vertex_count; the caller checks that) and appends its strips to out.
// The pseudo-random generator of the random and look-ahead rules starts from
// seed; orientation_check inserts the vertex that keeps each strip's first
// triangle in its face's winding. Problems are logged as "stripping problem"
// lines and the run goes on.
void strip_generator_run(const uint32* faces, uint32 face_count, uint32 vertex_count, int32 tie_option,
                         uint32 seed, bool orientation_check, strip_buffer& out);

// The generator's pseudo-random numbers: state = state * 214013 + 2531011
// (modulo 2^32), giving (state >> 16) & 0x7FFF.
uint32 strip_random_next(uint32& state);

}  // namespace jx
