// lzham_common.cpp: stream constants, the adaptive Huffman tables, Adler-32
// and the allocation hooks shared by the decoder and the encoder.
#include "lzham_internal.h"

#include <algorithm>
#include <cstdlib>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lzham
{

namespace
{

// (max interval, slow rate) by table update rate 1..20.
struct RateRow
{
    uint16_t max_interval;
    uint16_t slow_rate;
};
// Row rate - 1 gives a table update rate's schedule; for example, the default rate 8 gives a
// maximum interval of 64 and a slow rate of 64.
constexpr RateRow kRateRows[20] = {
    //  max interval  slow rate
    {4, 32},    {5, 33},    {6, 34},    {7, 35},    {8, 36},  // 1..5
    {16, 48},   {32, 72},   {64, 64},   {98, 80},   {128, 96}, // 6..10
    {192, 112}, {256, 128}, {512, 160}, {1024, 192}, {2048, 224}, // 11..15
    {2048, 256}, {2048, 288}, {2048, 320}, {2048, 352}, {2048, 384}, // 16..20
};

// Process-wide allocator hook set by lzham_lib_set_memory_callbacks; while it is null, memory
// comes from malloc, realloc and free.
lzham_realloc_func g_realloc = nullptr;
void* g_user = nullptr;

} // namespace

uint32_t slot_count(uint32_t dict_log2)
{
    uint32_t n = 0;
    // Counts the leading kSlots entries whose base lies below the dictionary size 2^dict_log2, at
    // most kMaxSlots.
    while (n < kMaxSlots && uint64_t(kSlots[n].base) < (uint64_t(1) << dict_log2))
    {
        ++n;
    }
    return n;
}

UpdateSchedule update_schedule(uint32_t rate, uint32_t max_interval_override, uint32_t slow_rate_override)
{
    UpdateSchedule s;
    // Either nonzero override replaces the whole rate table, and the other value then defaults to
    // 64.
    if (max_interval_override || slow_rate_override)
    {
        s.max_interval = max_interval_override ? max_interval_override : 64;
        s.slow_rate = slow_rate_override ? slow_rate_override : 64;
        return s;
    }
    if (rate == 0)
    {
        rate = LZHAM_DEFAULT_TABLE_UPDATE_RATE;
    }
    // Rates above 20 act as 20, so rate 25 gives {2048, 384}.
    rate = std::clamp<uint32_t>(rate, 1, 20);
    s.max_interval = kRateRows[rate - 1].max_interval;
    s.slow_rate = kRateRows[rate - 1].slow_rate;
    return s;
}

// ---- code lengths -------------------------------------------------------------

void flat_lengths(uint32_t n, uint8_t* lengths)
{
    // b is floor(log2 n), and 2(n - 2^b) symbols take b + 1 bits, the rest b bits, a complete
    // code: for n = 6, b = 2 and m = 4, giving lengths 3,3,3,3,2,2. n must be at least 1, since
    // clz of 0 is undefined.
    const uint32_t b = 31 - uint32_t(__builtin_clz(n));
    const uint32_t m = std::min(n, 2 * (n - (1u << b)));
    for (uint32_t i = 0; i < n; ++i)
    {
        lengths[i] = uint8_t(i < m ? b + 1 : b);
    }
}

void huffman_lengths(const uint16_t* freq, uint32_t n, uint8_t* lengths)
{
    // No code is needed for zero symbols; a lone symbol still gets a 1-bit code.
    if (n < 2)
    {
        if (n == 1)
        {
            lengths[0] = 1;
        }
        return;
    }
    // Stable ascending sort by count (equal counts keep symbol order): a
    // radix sort on the count's low byte, then on its high byte.
    uint32_t low_at[256] = {}, high_at[256] = {};
    for (uint32_t i = 0; i < n; ++i)
    {
        ++low_at[freq[i] & 0xFF];
        ++high_at[freq[i] >> 8];
    }
    // Turns both histograms into starting positions (exclusive prefix sums), so each pass below is
    // a stable counting sort over 256 buckets.
    for (uint32_t v = 0, low_sum = 0, high_sum = 0; v < 256; ++v)
    {
        const uint32_t lo = low_at[v], hi = high_at[v];
        low_at[v] = low_sum;
        high_at[v] = high_sum;
        low_sum += lo;
        high_sum += hi;
    }
    uint16_t by_low[kMaxSymbols];
    uint16_t sorted[kMaxSymbols];
    for (uint32_t i = 0; i < n; ++i)
    {
        by_low[low_at[freq[i] & 0xFF]++] = uint16_t(i);
    }
    for (uint32_t j = 0; j < n; ++j)
    {
        const uint16_t sym = by_low[j];
        sorted[high_at[freq[sym] >> 8]++] = sym;
    }

    // In-place minimum-redundancy code (Moffat and Katajainen).
    uint32_t a[kMaxSymbols];
    const int m = int(n);
    for (int i = 0; i < m; ++i)
    {
        a[i] = freq[sorted[i]];
    }
    // Phase one builds the tree in place: leaves are taken from l onwards and internal nodes from
    // r, each new node t joins the two lightest, and a consumed internal node's slot keeps its
    // parent's index.
    a[0] += a[1];
    int r = 0;
    int l = 2;
    for (int t = 1; t < m - 1; ++t)
    {
        uint32_t w;
        if (l >= m || (r < t && a[r] < a[l]))
        {
            w = a[r];
            a[r] = uint32_t(t);
            ++r;
        }
        else
        {
            w = a[l];
            ++l;
        }
        if (l >= m || (r < t && a[r] < a[l]))
        {
            w += a[r];
            a[r] = uint32_t(t);
            ++r;
        }
        else
        {
            w += a[l];
            ++l;
        }
        a[t] = w;
    }
    // Phase two: the root, the last internal node, has depth 0, and each other internal node is
    // one deeper than its parent.
    a[m - 2] = 0;
    for (int t = m - 3; t >= 0; --t)
    {
        a[t] = a[a[t]] + 1;
    }
    // Phase three: at each depth, the nodes available but not internal are leaves, written from
    // the top of a down, so the most frequent symbols get the shortest lengths. Counts 1,1,2,4 end
    // as lengths 3,3,2,1.
    int avail = 1;
    int used = 0;
    uint32_t depth = 0;
    r = m - 2;
    int t = m - 1;
    while (avail > 0)
    {
        while (r >= 0 && a[r] == depth)
        {
            ++used;
            --r;
        }
        while (avail > used)
        {
            a[t] = depth;
            --t;
            --avail;
        }
        avail = 2 * used;
        ++depth;
        used = 0;
    }

    uint32_t max_len = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        lengths[sorted[i]] = uint8_t(a[i]);
        max_len = std::max(max_len, a[i]);
    }
    if (max_len <= kMaxCodeLen)
    {
        return;
    }

    // Limit to 16 bits.
    uint32_t count[64] = {};
    for (uint32_t i = 0; i < n; ++i)
    {
        count[std::min<uint32_t>(lengths[i], 63)]++;
    }
    // Lengths past 16 are first cut to 16, which overfills the code space; kraft measures it in
    // units of 2^-16, and a complete code has exactly 2^16.
    for (uint32_t L = kMaxCodeLen + 1; L < 64; ++L)
    {
        count[kMaxCodeLen] += count[L];
        count[L] = 0;
    }
    uint32_t kraft = 0;
    for (uint32_t L = 1; L <= kMaxCodeLen; ++L)
    {
        kraft += count[L] << (kMaxCodeLen - L);
    }
    while (kraft != (1u << kMaxCodeLen))
    {
        // Each pass drops one 16-bit code and splits the longest shorter code into two one bit
        // longer: that lowers kraft by exactly one unit and keeps the symbol count.
        count[kMaxCodeLen]--;
        for (uint32_t L = kMaxCodeLen - 1; L >= 1; --L)
        {
            if (count[L])
            {
                count[L]--;
                count[L + 1] += 2;
                break;
            }
        }
        kraft--;
    }
    uint32_t order[kMaxSymbols];
    for (uint32_t i = 0; i < n; ++i)
    {
        order[i] = (uint32_t(lengths[i]) << 16) | i;
    }
    // Ascending (old length, symbol) order hands the new lengths shortest first, so the symbols
    // that had shorter codes keep codes no longer than the others, ties going by symbol.
    std::sort(order, order + n);
    uint32_t k = 0;
    for (uint32_t L = 1; L <= kMaxCodeLen; ++L)
    {
        for (uint32_t c = 0; c < count[L]; ++c)
        {
            lengths[order[k++] & 0xFFFF] = uint8_t(L);
        }
    }
}

// ---- adaptive table -----------------------------------------------------------

void HuffTable::init(uint32_t symbols, const UpdateSchedule& schedule, bool for_decoding)
{
    n = symbols;
    decode = for_decoding;
    // The rebuild interval is capped by symbol count and schedule: 256 symbols at interval 64
    // gives (256 + 6) * 64 = 16768; 16 symbols count as 24, giving 1920; and the cap is 32767.
    max_cycle = std::min<uint32_t>(32767, (std::max<uint32_t>(24, n) + 6) * schedule.max_interval);
    slow_rate = schedule.slow_rate;
    reset();
}

void HuffTable::reset()
{
    for (uint32_t i = 0; i < n; ++i)
    {
        freq[i] = 1;
    }
    total = n;
    flat_lengths(n, len);
    // Every symbol starts with count 1 and a flat code, and the first rebuild comes after at most
    // 16 coded symbols.
    cycle = left = std::min<uint32_t>(max_cycle, 16);
    make_codes();
}

void HuffTable::restore(const Saved& s)
{
    total = s.total;
    cycle = s.cycle;
    left = s.left;
    std::memcpy(freq, s.freq, n * sizeof(freq[0]));
    std::memcpy(len, s.len, n);
    // Recomputes the codes from the saved lengths, bumping version like any other rebuild.
    make_codes();
}

void HuffTable::reset_update_rate()
{
    // cycle - left adds the symbols coded since the last rebuild; once total exceeds the symbol
    // count, the counts are halved, rounding up so none reaches 0, and the next interval is capped
    // at 8.
    total += cycle - left;
    if (total > n)
    {
        total = 0;
        for (uint32_t i = 0; i < n; ++i)
        {
            freq[i] = uint16_t((freq[i] + 1) >> 1);
            total += freq[i];
        }
    }
    cycle = left = std::min<uint32_t>(8, cycle);
}

void HuffTable::rebuild()
{
    total += cycle;
    // Halving until the total is below 32768 keeps every count within uint16_t, as huffman_lengths
    // needs, and every count stays at least 1.
    while (total >= 32768)
    {
        total = 0;
        for (uint32_t i = 0; i < n; ++i)
        {
            freq[i] = uint16_t((freq[i] + 1) >> 1);
            total += freq[i];
        }
    }
    huffman_lengths(freq, n, len);
    make_codes();
    // The next interval grows by slow_rate / 32, rounded up: cycle 16 at slow rate 64 becomes (31
    // + 1024) >> 5 = 32. A slow rate below 32 acts as 32, so the interval never shrinks, and it
    // stops at max_cycle.
    cycle = std::min<uint32_t>(max_cycle, (31 + cycle * std::max<uint32_t>(32, slow_rate)) >> 5);
    left = cycle;
}

void HuffTable::make_codes()
{
    // version changes on every rebuild, so anything derived from the codes can tell that they
    // changed.
    ++version;
    uint32_t count[kMaxCodeLen + 1] = {};
    for (uint32_t i = 0; i < n; ++i)
    {
        count[len[i]]++;
    }
    uint32_t first[kMaxCodeLen + 2];
    uint32_t c = 0;
    for (uint32_t L = 1; L <= kMaxCodeLen; ++L)
    {
        first[L] = c;
        // Canonical codes: first[L] is the first code of length L, one past the last code of
        // length L - 1 shifted left by one bit.
        c = (c + count[L]) << 1;
    }
    if (!decode)
    {
        uint32_t next[kMaxCodeLen + 1];
        std::memcpy(next, first, sizeof(next));
        for (uint32_t i = 0; i < n; ++i)
        {
            // The encoder gives codes of each length to symbols in ascending symbol order,
            // matching the decoder's sorted table.
            code[i] = uint16_t(next[len[i]]++);
        }
        return;
    }

    uint32_t start[kMaxCodeLen + 2];
    uint32_t k = 0;
    for (uint32_t L = 1; L <= kMaxCodeLen; ++L)
    {
        start[L] = k;
        k += count[L];
        // The decoder maps a code cd of length L to sorted[cd + offset[L]]; limit[L] is the end of
        // the length-L codes left-aligned to 16 bits, so a 16-bit peek below limit[L] holds a code
        // of length at most L. The final entry is an end marker.
        offset[L] = int32_t(start[L]) - int32_t(first[L]);
        limit[L] = (first[L] + count[L]) << (kMaxCodeLen - L);
    }
    limit[kMaxCodeLen + 1] = 0xFFFFFFFFu;
    std::memset(lookup, 0, sizeof(lookup));
    uint32_t next[kMaxCodeLen + 1];
    std::memcpy(next, first, sizeof(next));
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t L = len[i];
        const uint32_t cd = next[L]++;
        sorted[start[L] + (cd - first[L])] = uint16_t(i);
        if (L <= kLookupBits)
        {
            const uint32_t shift = kLookupBits - L;
            const uint32_t entry = i | (L << 16);
            // A code of length L fills all 2^(kLookupBits - L) entries that begin with it, each
            // entry being the symbol with L in bits 16 and up.
            for (uint32_t j = cd << shift, e = (cd + 1) << shift; j < e; ++j)
            {
                lookup[j] = entry;
            }
        }
    }
}

void HuffModels::init(uint32_t dict_log2, const UpdateSchedule& schedule, bool for_decoding)
{
    // All eight tables share one update schedule: 256 literal and 256 delta-literal symbols, a
    // main table sized by the dictionary, two rep-length tables, two large-length tables, and 16
    // distance low-bit symbols.
    lit.init(256, schedule, for_decoding);
    delta_lit.init(256, schedule, for_decoding);
    main.init(main_symbol_count(dict_log2), schedule, for_decoding);
    for (HuffTable& t : rep_len)
    {
        t.init(kRepLenSymbols, schedule, for_decoding);
    }
    for (HuffTable& t : large_len)
    {
        t.init(kLargeLenSymbols, schedule, for_decoding);
    }
    dist_lsb.init(16, schedule, for_decoding);
}

void HuffModels::copy_for_coding(const HuffModels& from)
{
    lit.copy_for_coding(from.lit);
    delta_lit.copy_for_coding(from.delta_lit);
    main.copy_for_coding(from.main);
    for (uint32_t i = 0; i < 2; ++i)
    {
        rep_len[i].copy_for_coding(from.rep_len[i]);
        large_len[i].copy_for_coding(from.large_len[i]);
    }
    dist_lsb.copy_for_coding(from.dist_lsb);
}

void HuffModels::reset()
{
    for (HuffTable* t : {&lit, &delta_lit, &main, &rep_len[0], &rep_len[1], &large_len[0], &large_len[1], &dist_lsb})
    {
        t->reset();
    }
}

void HuffModels::reset_update_rate()
{
    for (HuffTable* t : {&lit, &delta_lit, &main, &rep_len[0], &rep_len[1], &large_len[0], &large_len[1], &dist_lsb})
    {
        t->reset_update_rate();
    }
}

// ---- helpers ----------------------------------------------------------------

uint32_t adler32(uint32_t adler, const uint8_t* p, size_t n)
{
    constexpr uint32_t kMod = 65521;
    // Within a run, s1 and s2 cannot overflow before the modulus is applied, so reduction happens
    // once per run.
    constexpr size_t kMaxRun = 5552; // largest run without 32-bit overflow
    uint32_t s1 = adler & 0xFFFF;
    uint32_t s2 = adler >> 16;
    while (n > 0)
    {
        size_t run = std::min(n, kMaxRun);
        n -= run;
#if defined(__SSE2__)
        // 16 bytes at a time: s2 gains 16 * s1 per chunk plus the bytes
        // weighted 16..1; s1 gains the byte sum.
        if (run >= 16)
        {
            const size_t chunks = run / 16;
            const __m128i zero = _mm_setzero_si128();
            const __m128i w_lo = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
            const __m128i w_hi = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
            __m128i v_s1 = zero, v_ps = zero, v_s2 = zero;
            for (size_t i = 0; i < chunks; ++i)
            {
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
                // v_ps adds up s1 as it stood before each chunk; the 16 bytes of a chunk each add
                // it to s2, hence the 16 * sum_ps term below.
                v_ps = _mm_add_epi32(v_ps, v_s1);
                v_s1 = _mm_add_epi32(v_s1, _mm_sad_epu8(b, zero));
                v_s2 = _mm_add_epi32(v_s2, _mm_madd_epi16(_mm_unpacklo_epi8(b, zero), w_lo));
                v_s2 = _mm_add_epi32(v_s2, _mm_madd_epi16(_mm_unpackhi_epi8(b, zero), w_hi));
            }
            alignas(16) uint32_t a1[4], ap[4], a2[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(a1), v_s1);
            _mm_store_si128(reinterpret_cast<__m128i*>(ap), v_ps);
            _mm_store_si128(reinterpret_cast<__m128i*>(a2), v_s2);
            // _mm_sad_epu8 leaves two 64-bit sums whose low halves are 32-bit lanes 0 and 2, while
            // the madd results fill all four lanes.
            const uint64_t sum1 = uint64_t(a1[0]) + a1[2];
            const uint64_t sum_ps = uint64_t(ap[0]) + ap[2];
            const uint64_t sum2 = uint64_t(a2[0]) + a2[1] + a2[2] + a2[3];
            // The run's s1 on entry adds to s2 once for each of the 16 * chunks bytes, and a run
            // under 5552 bytes keeps this sum well inside 64 bits.
            const uint64_t t2 = uint64_t(s2) + uint64_t(s1) * (16 * chunks) + 16 * sum_ps + sum2;
            s1 = uint32_t((s1 + sum1) % kMod);
            s2 = uint32_t(t2 % kMod);
            p += 16 * chunks;
            run -= 16 * chunks;
        }
#endif
        while (run--)
        {
            s1 += *p++;
            s2 += s1;
        }
        s1 %= kMod;
        s2 %= kMod;
    }
    return (s2 << 16) | s1;
}

void zlib_header(uint32_t dict_log2, uint32_t level, uint8_t out[2])
{
    static constexpr uint8_t kFlevel[5] = {0, 1, 2, 2, 3};
    // CMF holds the method in its low nibble and dict_log2 - 15 in its high nibble; FLG holds a
    // level class in bits 6 and 7, plus check bits that make CMF * 256 + FLG a multiple of 31, as
    // zlib requires.
    const uint32_t cmf = kZlibMethod | ((dict_log2 - kMinDictLog2) << 4);
    uint32_t flg = uint32_t(kFlevel[std::min<uint32_t>(level, 4)]) << 6;
    const uint32_t rem = (cmf * 256 + flg) % 31;
    if (rem)
    {
        flg += 31 - rem;
    }
    out[0] = uint8_t(cmf);
    out[1] = uint8_t(flg);
}

void* mem_alloc(size_t size)
{
    if (size == 0)
    {
        // A zero-byte request allocates one byte, so success always gives a non-null pointer.
        size = 1;
    }
    if (g_realloc)
    {
        size_t actual = 0;
        // Allocations are always marked movable; the actual size the callback reports is ignored.
        return g_realloc(nullptr, size, &actual, 1, g_user);
    }
    return std::malloc(size);
}

void* mem_realloc(void* p, size_t size)
{
    if (g_realloc)
    {
        size_t actual = 0;
        return g_realloc(p, size, &actual, 1, g_user);
    }
    return std::realloc(p, size);
}

void mem_free(void* p)
{
    if (!p)
    {
        return;
    }
    if (g_realloc)
    {
        size_t actual = 0;
        g_realloc(p, 0, &actual, 1, g_user);
        return;
    }
    std::free(p);
}

bool ByteBuffer::reserve(size_t n)
{
    if (n <= capacity_)
    {
        return true;
    }
    // Capacity grows to at least 1.5 times its old value: capacity 100 and n 101 give 150. On
    // failure the old buffer and its contents stay.
    size_t cap = std::max<size_t>(n, capacity_ + capacity_ / 2);
    void* p = mem_realloc(data_, cap);
    if (!p)
    {
        return false;
    }
    data_ = static_cast<uint8_t*>(p);
    capacity_ = cap;
    return true;
}

bool ByteBuffer::resize(size_t n)
{
    if (!reserve(n))
    {
        return false;
    }
    // Bytes added by growing are left uninitialised.
    size_ = n;
    return true;
}

bool ByteBuffer::append(const uint8_t* p, size_t n)
{
    if (n == 0)
    {
        // An empty append succeeds without reading p, so p may then be null.
        return true;
    }
    if (!reserve(size_ + n))
    {
        return false;
    }
    std::memcpy(data_ + size_, p, n);
    size_ += n;
    return true;
}

void ByteBuffer::consume(size_t n)
{
    // Drops the first n bytes, n clamped to the size, and shifts the rest to the front.
    n = std::min(n, size_);
    if (n && n < size_)
    {
        std::memmove(data_, data_ + n, size_ - n);
    }
    size_ -= n;
}

} // namespace lzham

extern "C" void lzham_lib_set_memory_callbacks(lzham_realloc_func pRealloc, lzham_msize_func, void* pUser_data)
{
    lzham::g_realloc = pRealloc;
    // The msize callback is not used; without a realloc callback the user data is cleared too.
    lzham::g_user = pRealloc ? pUser_data : nullptr;
}
