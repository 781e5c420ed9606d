/*
 * Decodes the ETC1S sections of a .basis file: the endpoint and selector codebooks, the four
 * Huffman tables and history size shared by all slices, and each slice's block stream.
 * decode_etc1s_slice refuses to run when either codebook is empty or the history size is zero. It
 * walks blocks in raster order. Each endpoint index comes from 2x2 prediction groups. Each
 * selector index comes from the codebook, a reference into a selector history list, or a run. The
 * codebook entries are then passed to the sink.
 */
#include "basisu_etc1s.h"

#include <utility>

namespace basist {

namespace {

constexpr uint32_t kRepeatSymbol = 256;    // prediction: reuse the previous group
constexpr uint32_t kLongRunSymbol = 63;    // run length: a VLC follows
// Repeats and runs cover at least kMinRun units, so their coded lengths are stored minus 3.
constexpr uint32_t kMinRun = 3;

// Rejects the n = 0 table that read_huffman_table accepts.
bool read_nonempty_table(bit_reader& bits, huffman_table& table) {
    return read_huffman_table(bits, table) && table.num_symbols() > 0;
}

// seen gets bit k for each selector k that appears; lo and hi are its lowest and highest set bits.
// Sixteen pixels always set a bit, so both scans stop. An all-zero entry gives lo = hi = 0 and
// used = 1.
void describe_selector(etc1s_selector& s) {
    uint32_t seen = 0;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            seen |= 1u << s.at(x, y);
    s.lo = 0;
    while (!(seen & (1u << s.lo)))
        ++s.lo;
    s.hi = 3;
    while (!(seen & (1u << s.hi)))
        --s.hi;
    s.used = uint8_t(((seen >> 0) & 1) + ((seen >> 1) & 1) + ((seen >> 2) & 1) + ((seen >> 3) & 1));
}

}  // namespace

bool decode_endpoint_codebook(const uint8_t* data, size_t size, uint32_t count,
                              std::vector<etc1s_endpoint>& out) {
    // Every entry costs at least one bit; refuse counts the section cannot hold.
    if (uint64_t(count) > uint64_t(size) * 8)
        return false;
    bit_reader bits(data, size);
    huffman_table colour[3];
    huffman_table intensity;
    for (huffman_table& t : colour)
        if (!read_nonempty_table(bits, t))
            return false;
    if (!read_nonempty_table(bits, intensity))
        return false;
    const bool grey = bits.get_bit() != 0;

    out.assign(count, etc1s_endpoint{});
    // Each field is a delta from the previous entry: t modulo 8 starting at 0, and each channel
    // modulo 32 starting at 16.
    uint32_t prev_t = 0;
    uint32_t prev[3] = {16, 16, 16};
    for (etc1s_endpoint& e : out) {
        const int dt = intensity.decode(bits);
        if (dt < 0)
            return false;
        prev_t = (prev_t + uint32_t(dt)) & 7;
        e.t = uint8_t(prev_t);
        uint8_t* comp[3] = {&e.r, &e.g, &e.b};
        for (uint32_t c = 0; c < (grey ? 1u : 3u); ++c) {
            const uint32_t p = prev[c];
            // The previous channel value picks the delta table: 0..9, 10..21 or 22..31. The first
            // entry, starting from 16, therefore uses colour[1]. For example, 30 plus 5 gives 35 &
            // 31 = 3.
            const huffman_table& table = p <= 9 ? colour[0] : (p <= 21 ? colour[1] : colour[2]);
            const int d = table.decode(bits);
            if (d < 0)
                return false;
            prev[c] = (p + uint32_t(d)) & 31;
            *comp[c] = uint8_t(prev[c]);
        }
        if (grey)
            e.g = e.b = e.r;
        if (bits.overrun())
            return false;
    }
    return !bits.overrun();
}

bool decode_selector_codebook(const uint8_t* data, size_t size, uint32_t count,
                              std::vector<etc1s_selector>& out) {
    if (uint64_t(count) > uint64_t(size) * 8)
        return false;
    bit_reader bits(data, size);
    // Global and hybrid codebooks are refused, which leaves raw 8-bit rows or XOR-delta coding.
    if (bits.get_bit() != 0)   // external ("global") selector codebook
        return false;
    if (bits.get_bit() != 0)   // hybrid codebook
        return false;
    const bool raw = bits.get_bit() != 0;

    out.assign(count, etc1s_selector{});
    if (raw) {
        for (etc1s_selector& s : out)
            for (uint8_t& row : s.rows)
                row = uint8_t(bits.get_bits(8));
    } else {
        huffman_table deltas;
        if (!read_huffman_table(bits, deltas))
            return false;
        // Entry 0 is always raw, so an empty delta table is acceptable only when there is at most
        // one entry.
        if (deltas.num_symbols() == 0 && count > 1)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            etc1s_selector& s = out[i];
            for (uint32_t j = 0; j < 4; ++j) {
                if (i == 0) {
                    s.rows[j] = uint8_t(bits.get_bits(8));
                    continue;
                }
                const int d = deltas.decode(bits);
                if (d < 0 || d > 255)
                    return false;
                // Each row is the decoded symbol XOR the same row of the previous entry; a symbol
                // above 255 cannot fit an 8-bit row.
                s.rows[j] = uint8_t(uint32_t(d) ^ out[i - 1].rows[j]);
            }
            if (bits.overrun())
                return false;
        }
    }
    if (bits.overrun())
        return false;
    for (etc1s_selector& s : out)
        describe_selector(s);
    return true;
}

bool decode_slice_tables(const uint8_t* data, size_t size, etc1s_tables& tables) {
    bit_reader bits(data, size);
    if (!read_nonempty_table(bits, tables.prediction) ||
        !read_nonempty_table(bits, tables.endpoint_delta) ||
        !read_nonempty_table(bits, tables.selector) || !read_nonempty_table(bits, tables.run))
        return false;
    tables.history_size = bits.get_bits(13);
    return tables.history_size >= 1 && !bits.overrun();
}

bool decode_etc1s_slice(const etc1s_tables& tables, const uint8_t* data, size_t size, uint32_t nbx,
                        uint32_t nby, etc1s_block_sink& sink) {
    const uint32_t num_endpoints = uint32_t(tables.endpoints.size());
    const uint32_t num_selectors = uint32_t(tables.selectors.size());
    const uint32_t history_size = tables.history_size;
    if (num_endpoints == 0 || num_selectors == 0 || history_size == 0 || nbx == 0 || nby == 0)
        return false;
    // Upper bounds for repeats and runs: the number of 2x2 groups, rounded up, and the number of
    // blocks.
    const uint64_t total_blocks = uint64_t(nbx) * nby;
    const uint64_t total_groups = uint64_t((nbx + 1) / 2) * ((nby + 1) / 2);

    bit_reader bits(data, size);
    // Endpoint indices of the current and previous block rows, alternated by y parity, for the
    // above and above-left predictions.
    std::vector<uint32_t> row_endpoints[2] = {std::vector<uint32_t>(nbx, 0),
                                              std::vector<uint32_t>(nbx, 0)};
    // Upper nibble of each even-row group symbol, kept at its even x for the odd row below.
    std::vector<uint8_t> row_predictions(nbx, 0);
    // New codebook indices enter at rover, which cycles over history_size/2..history_size-1. A
    // reference to i swaps that entry with i/2, moving used entries toward the front.
    std::vector<uint32_t> history(history_size, 0);
    uint32_t rover = history_size / 2;

    uint32_t prev_endpoint = 0;
    uint32_t group_bits = 0;
    uint32_t last_symbol = 0;
    uint64_t repeat_left = 0;
    uint64_t run_left = 0;

    for (uint32_t y = 0; y < nby; ++y) {
        const uint32_t cur = y & 1;
        const uint32_t prev = cur ^ 1;
        for (uint32_t x = 0; x < nbx; ++x) {
            // a) Prediction bits, one 8-bit group per 2x2 blocks.
            if (!(x & 1)) {
                if (!(y & 1)) {
                    if (repeat_left > 0) {
                        --repeat_left;
                        group_bits = last_symbol;
                    } else {
                        const int sym = tables.prediction.decode(bits);
                        if (sym < 0 || uint32_t(sym) > kRepeatSymbol)
                            return false;
                        if (uint32_t(sym) == kRepeatSymbol) {
                            // This group and repeat_left more, vlc + 3 groups in all, reuse
                            // last_symbol; the count carries into later rows.
                            repeat_left = bits.get_vlc(4) + kMinRun - 1;
                            if (repeat_left > total_groups)
                                return false;
                            group_bits = last_symbol;
                        } else {
                            group_bits = uint32_t(sym);
                            last_symbol = group_bits;
                        }
                    }
                    row_predictions[x] = uint8_t(group_bits >> 4);
                } else {
                    group_bits = row_predictions[x];
                }
            }
            const uint32_t pred = group_bits & 3;
            group_bits >>= 2;

            // b) Endpoint index.
            uint32_t e = 0;
            // 0 copies the left block, 1 the block above and 2 the block above-left; 3 adds a
            // delta to the previous endpoint. A copy from outside the slice fails.
            switch (pred) {
                case 0:
                    if (x == 0)
                        return false;
                    e = prev_endpoint;
                    break;
                case 1:
                    if (y == 0)
                        return false;
                    e = row_endpoints[prev][x];
                    break;
                case 2:
                    if (x == 0 || y == 0)
                        return false;
                    e = row_endpoints[prev][x - 1];
                    break;
                default: {
                    const int d = tables.endpoint_delta.decode(bits);
                    if (d < 0)
                        return false;
                    // The sum wraps once: with 100 entries, 95 + 10 gives 5. A larger overshoot is
                    // caught below.
                    e = prev_endpoint + uint32_t(d);
                    if (e >= num_endpoints)
                        e -= num_endpoints;
                    break;
                }
            }
            if (e >= num_endpoints)
                return false;
            row_endpoints[cur][x] = e;
            prev_endpoint = e;

            // c) Selector index: codebook entry, history reference or run.
            uint32_t sym = 0;
            if (run_left > 0) {
                --run_left;
                sym = num_selectors;
            } else {
                const int decoded = tables.selector.decode(bits);
                if (decoded < 0)
                    return false;
                sym = uint32_t(decoded);
                // A run makes this block and the n - 1 that follow, across rows if needed, use
                // history entry 0 without moving it. Symbol 5 gives n = 8.
                if (sym == num_selectors + history_size) {
                    const int r = tables.run.decode(bits);
                    if (r < 0 || uint32_t(r) > kLongRunSymbol)
                        return false;
                    const uint64_t n = uint32_t(r) == kLongRunSymbol ? bits.get_vlc(7) + kMinRun
                                                                     : uint64_t(r) + kMinRun;
                    if (n > total_blocks)
                        return false;
                    run_left = n - 1;
                    sym = num_selectors;
                } else if (sym > num_selectors + history_size) {
                    return false;
                }
            }
            uint32_t s = 0;
            if (sym < num_selectors) {
                s = sym;
                history[rover] = s;
                if (++rover == history_size)
                    rover = history_size / 2;
            } else {
                const uint32_t i = sym - num_selectors;
                s = history[i];
                if (i != 0)
                    std::swap(history[i], history[i / 2]);
            }
            if (s >= num_selectors || bits.overrun())
                return false;

            sink.block(x, y, tables.endpoints[e], tables.selectors[s]);
        }
    }
    // Fails if a prediction repeat extends past the last group.
    return repeat_left == 0;
}

}  // namespace basist
