// lzham_internal.h: what the LZHAM decoder and encoder share: stream
// constants, distance slots, the quasi-adaptive Huffman table, binary models,
// the LZ state machine, Adler-32 and the allocation hooks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "lzham.h"

namespace lzham
{

constexpr uint32_t kMinDictLog2 = 15;
constexpr uint32_t kMaxDictLog2 = 29;
constexpr uint32_t kNumStates = 12;
constexpr uint32_t kNumLitStates = 7;
constexpr uint32_t kMinMatchLen = 2;
constexpr uint32_t kMaxMatchLen = 65536;
constexpr uint32_t kMaxSlots = 66;
constexpr uint32_t kMaxMainSymbols = 2 + 8 * (kMaxSlots - 1);
constexpr uint32_t kLargeLenSymbols = 250;
constexpr uint32_t kRepLenSymbols = 257;
constexpr uint32_t kHugeLenBase = 258;
constexpr uint32_t kMaxRawBlock = 1u << 24;
constexpr uint8_t kZlibMethod = 14;

enum BlockType : uint32_t
{
    kBlockSync = 0,
    kBlockCompressed = 1,
    kBlockRaw = 2,
    kBlockEof = 3,
};

// Distance slots: base distance and raw extra bits per slot.
struct SlotInfo
{
    uint32_t base;
    uint32_t extra;
};
constexpr std::array<SlotInfo, kMaxSlots> make_slots()
{
    std::array<SlotInfo, kMaxSlots> t{};
    for (uint32_t s = 0; s < kMaxSlots; ++s)
    {
        t[s].extra = s < 4 ? 0 : (s / 2 - 1 < 25 ? s / 2 - 1 : 25);
        t[s].base = s < 4 ? s : t[s - 1].base + (1u << t[s - 1].extra);
    }
    return t;
}
inline constexpr std::array<SlotInfo, kMaxSlots> kSlots = make_slots();
static_assert(kSlots[29].base == 24576 && kSlots[54].base == 0x8000000 && kSlots[65].base == 0x1E000000);

// Number of distance slots (1 + highest slot used) for a dictionary size.
uint32_t slot_count(uint32_t dict_log2);
inline uint32_t main_symbol_count(uint32_t dict_log2) { return 2 + 8 * (slot_count(dict_log2) - 1); }

// Slot of distance d (1 <= d < 2^29): the largest s with base[s] <= d.
inline uint32_t slot_of(uint32_t d)
{
    if (d < 4)
    {
        return d;
    }
    if (d >= 0x8000000)
    {
        return 54 + ((d - 0x8000000) >> 25);
    }
    const uint32_t msb = 31 - uint32_t(__builtin_clz(d));
    return 2 * msb + ((d >> (msb - 1)) & 1);
}

// Huge lengths 258..65536: unary prefix index 0..3, base and value bits.
struct HugeLenClass
{
    uint32_t base;
    uint32_t bits;
};
constexpr HugeLenClass kHugeLen[4] = {{258, 8}, {514, 10}, {1538, 12}, {5634, 16}};

// New LZ state after each kind of item.
constexpr uint32_t state_after_literal(uint32_t s) { return s < 4 ? 0 : (s < 10 ? s - 3 : s - 6); }
constexpr uint32_t state_after_match(uint32_t s) { return s < kNumLitStates ? 7 : 10; }
constexpr uint32_t state_after_rep(uint32_t s) { return s < kNumLitStates ? 8 : 11; }
constexpr uint32_t state_after_short_rep(uint32_t s) { return s < kNumLitStates ? 9 : 11; }

// Huffman table rebuild schedule from the table update rate and overrides.
struct UpdateSchedule
{
    uint32_t max_interval = 2048;
    uint32_t slow_rate = 384;
};
UpdateSchedule update_schedule(uint32_t rate, uint32_t max_interval_override, uint32_t slow_rate_override);

// ---- binary models ------------------------------------------------------------

constexpr uint32_t kProbBits = 11;
constexpr uint32_t kProbOne = 1u << kProbBits;
constexpr uint32_t kProbInit = kProbOne / 2;
constexpr uint32_t kProbMove = 5;

struct BinaryModels
{
    uint16_t is_match[kNumStates];
    uint16_t is_rep[kNumStates];
    uint16_t is_rep0[kNumStates];
    uint16_t is_rep0_single_byte[kNumStates];
    uint16_t is_rep1[kNumStates];
    uint16_t is_rep2[kNumStates];

    void reset()
    {
        for (uint32_t i = 0; i < kNumStates; ++i)
        {
            is_match[i] = is_rep[i] = is_rep0[i] = is_rep0_single_byte[i] = is_rep1[i] = is_rep2[i] = kProbInit;
        }
    }
};

inline void update_prob(uint16_t& p, uint32_t bit)
{
    if (bit == 0)
    {
        p = uint16_t(p + ((kProbOne - p) >> kProbMove));
    }
    else
    {
        p = uint16_t(p - (p >> kProbMove));
    }
}

// ---- quasi-adaptive Huffman table ------------------------------------------

constexpr uint32_t kMaxCodeLen = 16;
constexpr uint32_t kMaxSymbols = 522;
constexpr uint32_t kLookupBits = 11;

// One adaptive table. Fixed-size arrays, so a table never allocates and a
// state can be copied to take a snapshot. The decoder variant keeps lookup
// tables, the encoder variant the codes.
struct HuffTable
{
    uint32_t n = 0;
    uint32_t total = 0;
    uint32_t cycle = 0;
    uint32_t left = 0;
    uint32_t max_cycle = 0;
    uint32_t slow_rate = 0;
    uint32_t version = 0; // changes whenever the code lengths change
    bool decode = false;
    uint16_t freq[kMaxSymbols];
    uint8_t len[kMaxSymbols];

    // Encoder side: canonical code of each symbol.
    uint16_t code[kMaxSymbols];

    // Decoder side: lookup on the next kLookupBits bits: symbol | (length << 16),
    // or 0 when the code is longer; then max_code / sorted for longer codes.
    uint32_t lookup[1u << kLookupBits];
    uint32_t limit[kMaxCodeLen + 2]; // exclusive upper bound of left-justified 16-bit codes of length L
    int32_t offset[kMaxCodeLen + 1]; // sorted index = (code >> (16 - L)) + offset[L]
    uint16_t sorted[kMaxSymbols];

    // What a restore needs: counts, schedule and code lengths.
    struct Saved
    {
        uint32_t total, cycle, left;
        uint16_t freq[kMaxSymbols];
        uint8_t len[kMaxSymbols];
    };
    void save(Saved& s) const
    {
        s.total = total;
        s.cycle = cycle;
        s.left = left;
        std::memcpy(s.freq, freq, n * sizeof(freq[0]));
        std::memcpy(s.len, len, n);
    }
    void restore(const Saved& s);

    // Becomes a copy of an encoder's table as far as coding goes (counts,
    // schedule, code lengths and codes; not the decoder's lookup tables).
    void copy_for_coding(const HuffTable& t)
    {
        n = t.n;
        total = t.total;
        cycle = t.cycle;
        left = t.left;
        max_cycle = t.max_cycle;
        slow_rate = t.slow_rate;
        version = t.version;
        decode = t.decode;
        std::memcpy(freq, t.freq, n * sizeof(freq[0]));
        std::memcpy(len, t.len, n);
        std::memcpy(code, t.code, n * sizeof(code[0]));
    }

    void init(uint32_t symbols, const UpdateSchedule& schedule, bool for_decoding);
    void reset();
    void reset_update_rate();
    void rebuild();

    // Counts a symbol just coded with the current code; rebuilds when due.
    inline void note(uint32_t sym)
    {
        ++freq[sym];
        if (--left == 0)
        {
            rebuild();
        }
    }

private:
    void make_codes();
};

// Code lengths from counts (stable sort + in-place minimum-redundancy + 16-bit
// limit). Exposed for the tests. n >= 2.
void huffman_lengths(const uint16_t* freq, uint32_t n, uint8_t* lengths);

// The flat code used on a reset.
void flat_lengths(uint32_t n, uint8_t* lengths);

// All eight tables of a stream.
struct HuffModels
{
    HuffTable lit;
    HuffTable delta_lit;
    HuffTable main;
    HuffTable rep_len[2];
    HuffTable large_len[2];
    HuffTable dist_lsb;

    void init(uint32_t dict_log2, const UpdateSchedule& schedule, bool for_decoding);
    void reset();
    void reset_update_rate();
    // Encoder models: a copy of from's, as far as coding goes.
    void copy_for_coding(const HuffModels& from);

    static constexpr uint32_t kTables = 8;
    HuffTable* table(uint32_t i)
    {
        HuffTable* t[kTables] = {&lit, &delta_lit, &main, &rep_len[0], &rep_len[1], &large_len[0], &large_len[1], &dist_lsb};
        return t[i];
    }
};

// ---- helpers ----------------------------------------------------------------

uint32_t adler32(uint32_t adler, const uint8_t* p, size_t n);

// The header bytes for a dictionary size and compression level.
void zlib_header(uint32_t dict_log2, uint32_t level, uint8_t out[2]);

void* mem_alloc(size_t size);
void* mem_realloc(void* p, size_t size);
void mem_free(void* p);

// Objects created through the allocation hooks (default-initialised: large
// tables are filled by their owners' init, not zeroed here).
template <class T>
T* make_object()
{
    static_assert(alignof(T) <= alignof(std::max_align_t), "the hooks align to std::max_align_t only");
    void* p = mem_alloc(sizeof(T));
    return p ? new (p) T : nullptr;
}

template <class T>
void destroy_object(T* p)
{
    if (p)
    {
        p->~T();
        mem_free(p);
    }
}

// A growable byte buffer through the allocation hooks.
class ByteBuffer
{
public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer() { mem_free(data_); }

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    void clear() { size_ = 0; }

    // Grows the capacity to at least n bytes (contents kept); false on failure.
    bool reserve(size_t n);
    // Sets the size, growing if needed (new bytes unspecified); false on failure.
    bool resize(size_t n);
    bool append(const uint8_t* p, size_t n);
    // Drops the first n bytes.
    void consume(size_t n);

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// A growable array of trivially copyable values through the allocation hooks.
template <class T>
class PodArray
{
public:
    PodArray() = default;
    PodArray(const PodArray&) = delete;
    PodArray& operator=(const PodArray&) = delete;
    ~PodArray() { mem_free(data_); }

    T* data() { return data_; }
    const T* data() const { return data_; }
    size_t size() const { return size_; }
    void clear() { size_ = 0; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    T& back() { return data_[size_ - 1]; }

    bool reserve(size_t n)
    {
        if (n <= capacity_)
        {
            return true;
        }
        const size_t cap = n > capacity_ * 2 ? n : capacity_ * 2;
        void* p = mem_realloc(data_, cap * sizeof(T));
        if (!p)
        {
            return false;
        }
        data_ = static_cast<T*>(p);
        capacity_ = cap;
        return true;
    }

    // Sets the size, growing if needed (new values unspecified); false on failure.
    bool resize(size_t n)
    {
        if (!reserve(n))
        {
            return false;
        }
        size_ = n;
        return true;
    }

    // Appends; the caller has reserved room (see reserve), else grows.
    inline bool push(const T& v)
    {
        if (size_ == capacity_ && !reserve(size_ + 1))
        {
            return false;
        }
        data_[size_++] = v;
        return true;
    }

private:
    T* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

} // namespace lzham
