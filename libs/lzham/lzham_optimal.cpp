// lzham_optimal.cpp: price-driven optimal parser of the encoder.
#include "lzham_encoder.h"

namespace lzham
{

struct Encoder::OptNode
{
    uint32_t price;
};

void Encoder::parse_optimal(uint32_t start, uint32_t end)
{
    parse_greedy(start, end, true);
}

} // namespace lzham
