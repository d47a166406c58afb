// The common case of a frame, a screen whose cells keep or raise their level, costs little more
// than the memory traffic: eight pixels (24 cells) at a time are checked for accumulation with
// vector instructions, counted for changes and updated at once. Any block with a relaxing cell,
// or near the 32-bit limits, takes the plain per-cell path.
#include "detector/cell_update.h"

#include <immintrin.h>

namespace lumivex::detail {

namespace {

// Samples below this keep e * Samples (e <= 255) within 32 bits.
constexpr int SampleLimit = 1 << 23;

// The 24 colour bytes of eight pixels, in cell order, as three vectors of eight 32-bit values;
// signExtend turns 0xFF into -1 instead of 255.
__attribute__((target("avx2"))) inline void CellBytes(__m256i bytes, bool signExtend, __m256i out[3])
{
    // Colour bytes of each 4-pixel lane packed into its first 12 bytes, the rest zero.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i packed = _mm256_shuffle_epi8(bytes, pack);
    const __m128i lo = _mm256_castsi256_si128(packed);
    const __m128i hi = _mm256_extracti128_si256(packed, 1);
    const __m128i parts[3] = {lo, _mm_or_si128(_mm_srli_si128(lo, 8), _mm_slli_si128(hi, 4)), _mm_srli_si128(hi, 4)};
    for (int j = 0; j < 3; ++j)
        out[j] = signExtend ? _mm256_cvtepi8_epi32(parts[j]) : _mm256_cvtepu8_epi32(parts[j]);
}

// Returns the number of changed cells, or -1 when the block needs the per-cell path.
__attribute__((target("avx2"))) inline int TryQuietBlock(const std::uint8_t* current, const std::uint8_t* previous,
                                                        std::int64_t pixel, bool normallyBlack,
                                                        const TCellArrays& cells)
{
    const __m256i cur = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(current + pixel * 4));
    const __m256i prev = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(previous + pixel * 4));
    const __m256i same = _mm256_cmpeq_epi8(cur, prev);
    // Bits of the colour bytes that differ (the fourth byte of each pixel does not count).
    const unsigned differ = ~unsigned(_mm256_movemask_epi8(same)) & 0x77777777u;
    const __m256i level = normallyBlack ? cur : _mm256_xor_si256(cur, _mm256_set1_epi8(char(0xFF)));
    __m256i e[3];
    CellBytes(level, false, e);
    std::int32_t* exposure = cells.Exposure + pixel * 3;
    std::int32_t* samples = cells.Samples + pixel * 3;
    __m256i x[3], s[3];
    __m256i refuse = _mm256_setzero_si256();
    const __m256i sampleLimit = _mm256_set1_epi32(SampleLimit - 1);
    const __m256i exposureLimit = _mm256_set1_epi32(std::int32_t(MaxInt32 - 255));
    for (int j = 0; j < 3; ++j) {
        x[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(exposure + 8 * j));
        s[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + 8 * j));
        const __m256i product = _mm256_mullo_epi32(e[j], s[j]);
        refuse = _mm256_or_si256(refuse, _mm256_cmpgt_epi32(x[j], product)); // below its average
        refuse = _mm256_or_si256(refuse, _mm256_cmpgt_epi32(s[j], sampleLimit));
        refuse = _mm256_or_si256(refuse, _mm256_cmpgt_epi32(x[j], exposureLimit));
    }
    if (!_mm256_testz_si256(refuse, refuse))
        return -1;
    if (differ != 0) {
        // A changed cell counts once: its mask reads -1, and subtracting it adds one.
        __m256i changedMask[3];
        CellBytes(_mm256_xor_si256(same, _mm256_set1_epi8(char(0xFF))), true, changedMask);
        std::int32_t* changes = cells.Changes + pixel * 3;
        for (int j = 0; j < 3; ++j) {
            __m256i* at = reinterpret_cast<__m256i*>(changes + 8 * j);
            _mm256_storeu_si256(at, _mm256_sub_epi32(_mm256_loadu_si256(at), changedMask[j]));
        }
    }
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i zero = _mm256_setzero_si256();
    for (int j = 0; j < 3; ++j) {
        const __m256i sum = _mm256_add_epi32(x[j], e[j]);
        // A cell that stays at 0 stays empty: its samples go back to 0.
        const __m256i count = _mm256_and_si256(_mm256_add_epi32(s[j], one), _mm256_cmpgt_epi32(sum, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(exposure + 8 * j), sum);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(samples + 8 * j), count);
    }
    return __builtin_popcount(differ);
}

} // namespace

bool HaveAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

__attribute__((target("avx2"))) std::int64_t ProcessPixelsAvx2(const std::uint8_t* current,
                                                               const std::uint8_t* previous, std::int64_t pixels,
                                                               bool normallyBlack, const TCellArrays& cells,
                                                               const TCellUpdate& update)
{
    constexpr std::int64_t block = 8;
    std::int64_t changed = 0;
    std::int64_t p = 0;
    for (; p + block <= pixels; p += block) {
        const int quiet = TryQuietBlock(current, previous, p, normallyBlack, cells);
        if (quiet >= 0) {
            changed += quiet;
            continue;
        }
        changed += normallyBlack ? ProcessPixels<true>(current, previous, p, p + block, cells, update)
                                 : ProcessPixels<false>(current, previous, p, p + block, cells, update);
    }
    changed += normallyBlack ? ProcessPixels<true>(current, previous, p, pixels, cells, update)
                             : ProcessPixels<false>(current, previous, p, pixels, cells, update);
    return changed;
}

} // namespace lumivex::detail
