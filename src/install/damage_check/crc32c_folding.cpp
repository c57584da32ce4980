#include "install/damage_check/crc32c_engines.h"

#include <immintrin.h>

// The register after some bytes is the bytes, read as one long polynomial, times x^32, modulo the
// polynomial; so the bytes can be made shorter first, by anything that keeps their remainder. Four
// lanes of 16 bytes each are each multiplied, without carries (PCLMULQDQ), by x to the power of
// 512 modulo the polynomial, which moves them 64 bytes on, and the next 64 bytes are added to
// them. The four lanes are then folded into one, 16 bytes a step, and the crc32 instruction takes
// the 16 bytes that are left, with the bytes that make no whole lane.
//
// How the processor holds a polynomial: the bytes as they lie in memory, each byte's lowest bit
// first, the first bit the highest power. Within one 16-byte lane the low 64 bits are thus the
// higher powers: a lane moved on by n bits is its low half times x^(n + 64) plus its high half
// times x^n. Read as a lane, the carry-less product of two such halves stands one power high
// (its x^0 falls in bit 126, where a lane holds x^1), and a factor held in the low 32 bits of its
// half stands 32 powers high: the factor for x^e is x^(e - 33) modulo the polynomial, in the
// register's own order.

namespace {

constexpr size_t LaneLength = 16;
constexpr size_t StepLength = 4 * LaneLength;

// The factors of a lane moved on by the given number of bits: the low half's, then the high half's.
struct LaneFactors {
    uint32_t low;
    uint32_t high;
};
constexpr LaneFactors FactorsFor(uint32_t bits) { return {XPowerModulo(bits + 64 - 33), XPowerModulo(bits - 33)}; }
constexpr LaneFactors OneStep = FactorsFor(8 * StepLength);
constexpr LaneFactors OneLane = FactorsFor(8 * LaneLength);

__attribute__((target("pclmul,sse4.2"))) inline __m128i Load(const unsigned char* bytes)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// The lane moved on by the factors' bits, plus the lane that follows it there.
__attribute__((target("pclmul,sse4.2"))) inline __m128i Fold(__m128i lane, __m128i factors, __m128i next)
{
    const __m128i low = _mm_clmulepi64_si128(lane, factors, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, factors, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

__attribute__((target("pclmul,sse4.2"))) inline __m128i Factors(LaneFactors factors)
{
    return _mm_set_epi32(0, static_cast<int>(factors.high), 0, static_cast<int>(factors.low));
}

}  // namespace

__attribute__((target("pclmul,sse4.2"))) uint32_t Crc32cFoldingRegister(uint32_t crc, const unsigned char* bytes, size_t length)
{
    // Fewer bytes than four lanes cost the instruction less than the folding's own start and end.
    if (length >= StepLength) {
        // The register goes into the first four bytes: it stands for the bytes before them.
        __m128i first = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
        __m128i second = Load(bytes + LaneLength);
        __m128i third = Load(bytes + 2 * LaneLength);
        __m128i fourth = Load(bytes + 3 * LaneLength);
        bytes += StepLength;
        length -= StepLength;
        const __m128i step = Factors(OneStep);
        for (; length >= StepLength; bytes += StepLength, length -= StepLength) {
            first = Fold(first, step, Load(bytes));
            second = Fold(second, step, Load(bytes + LaneLength));
            third = Fold(third, step, Load(bytes + 2 * LaneLength));
            fourth = Fold(fourth, step, Load(bytes + 3 * LaneLength));
        }
        const __m128i lane = Factors(OneLane);
        first = Fold(Fold(Fold(first, lane, second), lane, third), lane, fourth);
        for (; length >= LaneLength; bytes += LaneLength, length -= LaneLength) first = Fold(first, lane, Load(bytes));
        // The 16 bytes left, from a register of zeros: they stand for everything before.
        crc = _mm_crc32_u32(0, static_cast<uint32_t>(_mm_cvtsi128_si32(first)));
        crc = _mm_crc32_u32(crc, static_cast<uint32_t>(_mm_extract_epi32(first, 1)));
        crc = _mm_crc32_u32(crc, static_cast<uint32_t>(_mm_extract_epi32(first, 2)));
        crc = _mm_crc32_u32(crc, static_cast<uint32_t>(_mm_extract_epi32(first, 3)));
    }
    return Crc32cInstructionRegister(crc, bytes, length);
}
