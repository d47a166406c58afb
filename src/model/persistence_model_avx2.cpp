// A frame's cells are updated eight pixels (24 cells) at a time with vector instructions: cells
// that keep or raise their level accumulate, and cells that fall below their average walk back
// along the curve, computed with the same double operations as the per-cell rule (division,
// round half to even, the curve's table), so the result is bit-exact. Only blocks near the
// 32-bit limits take the plain per-cell path.
#include "model/cell_update.h"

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

// The 24 cells of a block walked back along the curve as TCellUpdate::Relaxed does it, for cells
// of exposure x > 0 at level e (other lanes give values that the caller drops). The steps run
// over all six groups of four cells at once, so the divisions and table reads of different
// groups overlap instead of waiting for each other.
__attribute__((target("avx2"))) inline void RelaxedBlock(const __m256i x[3], const __m256i e[3], __m256i out[3],
                                                        const TCellUpdate& update)
{
    constexpr int quads = 6;
    constexpr std::int32_t lastPosition = TExposureCurve::Count - 1;
    constexpr int round = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    __m128i xq[quads], eq[quads];
    for (int j = 0; j < 3; ++j) {
        xq[2 * j] = _mm256_castsi256_si128(x[j]);
        xq[2 * j + 1] = _mm256_extracti128_si256(x[j], 1);
        eq[2 * j] = _mm256_castsi256_si128(e[j]);
        eq[2 * j + 1] = _mm256_extracti128_si256(e[j], 1);
    }
    // Seconds and the whole second they round to (halves to even); past the index: the end.
    __m256d seconds[quads];
    __m128i indexed[quads];
    alignas(16) std::int32_t k[quads * 4];
    for (int i = 0; i < quads; ++i) {
        seconds[i] = _mm256_div_pd(_mm256_cvtepi32_pd(xq[i]), _mm256_set1_pd(255.0));
        const __m256d whole = _mm256_round_pd(seconds[i], round);
        const __m256d inIndex = _mm256_cmp_pd(whole, _mm256_set1_pd(double(TExposureCurve::IndexCount)), _CMP_LT_OQ);
        indexed[i] = _mm256_cvtpd_epi32(_mm256_and_pd(inIndex, _mm256_set1_pd(-1.0))); // -1 or 0
        _mm_store_si128(reinterpret_cast<__m128i*>(k + 4 * i), _mm256_cvttpd_epi32(_mm256_and_pd(whole, inIndex)));
    }
    // Plain loads: on many processors they beat a gather instruction. Lanes past the index read
    // entry 0 and then take the last position; lanes that do not walk read entry 0 of the times.
    __m128i d[quads], walked[quads];
    alignas(16) std::int32_t q[quads * 4];
    for (int i = 0; i < quads; ++i) {
        const std::int32_t* at = k + 4 * i;
        const __m128i fromIndex = _mm_setr_epi32(update.SecondIndex[at[0]], update.SecondIndex[at[1]],
                                                 update.SecondIndex[at[2]], update.SecondIndex[at[3]]);
        const __m128i p = _mm_blendv_epi8(_mm_set1_epi32(lastPosition), fromIndex, indexed[i]);
        d[i] = _mm_sub_epi32(_mm_set1_epi32(255), eq[i]);
        const __m128i position = _mm_sub_epi32(p, _mm_add_epi32(d[i], _mm_set1_epi32(1)));
        walked[i] = _mm_cmpgt_epi32(position, _mm_setzero_si128()); // else the cell empties
        _mm_store_si128(reinterpret_cast<__m128i*>(q + 4 * i), _mm_and_si128(position, walked[i]));
    }
    __m128i relaxed[quads];
    for (int i = 0; i < quads; ++i) {
        const std::int32_t* at = q + 4 * i;
        const __m256d times = _mm256_setr_pd(update.Times[at[0]], update.Times[at[1]], update.Times[at[2]],
                                             update.Times[at[3]]);
        const __m256d y = _mm256_sub_pd(seconds[i], times);
        const __m128i withinOne = _mm256_cvtpd_epi32(
            _mm256_and_pd(_mm256_cmp_pd(y, _mm256_set1_pd(1.0), _CMP_LE_OQ), _mm256_set1_pd(-1.0)));
        const __m256d dy = _mm256_round_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(d[i]), y), round);
        // Only lanes that walk more than one second use dy; the others may hold any value.
        const __m256d used = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_andnot_si128(withinOne, walked[i])));
        const __m128i step = _mm256_cvttpd_epi32(_mm256_and_pd(dy, used));
        relaxed[i] = _mm_and_si128(_mm_sub_epi32(xq[i], _mm_blendv_epi8(step, d[i], withinOne)), walked[i]);
    }
    for (int j = 0; j < 3; ++j)
        out[j] = _mm256_setr_m128i(relaxed[2 * j], relaxed[2 * j + 1]);
}

// Updates one block; returns the number of changed cells, or -1 when the block needs the
// per-cell path (values near the 32-bit limits).
__attribute__((target("avx2"))) inline int TryVectorBlock(const std::uint8_t* current, const std::uint8_t* previous,
                                                         std::int64_t pixel, bool normallyBlack,
                                                         const TCellArrays& cells, const TCellUpdate& update)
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
    __m256i x[3], s[3], relax[3];
    __m256i refuse = _mm256_setzero_si256();
    const __m256i sampleLimit = _mm256_set1_epi32(SampleLimit - 1);
    const __m256i exposureLimit = _mm256_set1_epi32(std::int32_t(MaxInt32 - 255));
    for (int j = 0; j < 3; ++j) {
        x[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(exposure + 8 * j));
        s[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + 8 * j));
        // Below its average exactly when e * Samples < Exposure.
        relax[j] = _mm256_cmpgt_epi32(x[j], _mm256_mullo_epi32(e[j], s[j]));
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
    const __m256i anyRelax = _mm256_or_si256(relax[0], _mm256_or_si256(relax[1], relax[2]));
    __m256i walkedBack[3];
    if (!_mm256_testz_si256(anyRelax, anyRelax))
        RelaxedBlock(x, e, walkedBack, update);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i zero = _mm256_setzero_si256();
    for (int j = 0; j < 3; ++j) {
        __m256i next = _mm256_add_epi32(x[j], e[j]);
        __m256i count = _mm256_add_epi32(s[j], one);
        if (!_mm256_testz_si256(relax[j], relax[j])) {
            next = _mm256_blendv_epi8(next, walkedBack[j], relax[j]);
            count = _mm256_blendv_epi8(count, s[j], relax[j]);
        }
        // A cell that ends at 0 (or below) is empty: both values go back to 0.
        const __m256i kept = _mm256_cmpgt_epi32(next, zero);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(exposure + 8 * j), _mm256_and_si256(next, kept));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(samples + 8 * j), _mm256_and_si256(count, kept));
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
        const int done = TryVectorBlock(current, previous, p, normallyBlack, cells, update);
        if (done >= 0) {
            changed += done;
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
