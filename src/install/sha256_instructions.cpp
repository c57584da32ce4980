#include "install/sha256_instructions.h"

#include <cpuid.h>
#include <immintrin.h>

namespace {

// The 64 round constants of SHA-256 (FIPS 180-4, 4.2.2).
alignas(16) const uint32_t RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The initial hash value (FIPS 180-4, 5.3.3).
const uint32_t InitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr uint32_t BlockLength = 64;

// Runs the compression function over whole 64-byte blocks. The instructions keep the state as
// the pairs ABEF and CDGH; the state array holds A..H. The stack is realigned on entry, since a
// thread's first frame or a caller may give only 4-byte alignment.
__attribute__((target("sha,sse4.1,ssse3"), force_align_arg_pointer)) void CompressBlocks(uint32_t state[8],
                                                                                        const unsigned char* data,
                                                                                        uint32_t blocks)
{
    // Big-endian words: the bytes of each 32-bit word reversed.
    const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);

    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; blocks > 0; --blocks, data += BlockLength) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        // words[i % 4] holds the schedule words 4i .. 4i+3 of the group being worked on; before it
        // is replaced it holds those of group i-4, and the other three those of i-3 .. i-1.
        __m128i words[4];
        for (uint32_t group = 0; group < 16; ++group) {
            __m128i w;
            if (group < 4) {
                w = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)), byteOrder);
            } else {
                const __m128i older = _mm_sha256msg1_epu32(words[group & 3], words[(group + 1) & 3]);
                const __m128i middle = _mm_alignr_epi8(words[(group + 3) & 3], words[(group + 2) & 3], 4);
                w = _mm_sha256msg2_epu32(_mm_add_epi32(older, middle), words[(group + 3) & 3]);
            }
            words[group & 3] = w;
            __m128i rounds =
                _mm_add_epi32(w, _mm_load_si128(reinterpret_cast<const __m128i*>(&RoundConstants[4 * group])));
            // Two rounds, then the next two with the upper half of the words and constants.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, rounds);
            rounds = _mm_shuffle_epi32(rounds, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, rounds);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

// The bytes not yet making a whole block, and the count of all bytes taken.
class Sha256 {
public:
    Sha256()
    {
        for (uint32_t i = 0; i < 8; ++i) state_[i] = InitialState[i];
    }

    void Take(const unsigned char* bytes, uint32_t length)
    {
        total_ += length;
        if (pending_ > 0) {
            const uint32_t room = BlockLength - pending_;
            const uint32_t taken = length < room ? length : room;
            for (uint32_t i = 0; i < taken; ++i) block_[pending_ + i] = bytes[i];
            pending_ += taken;
            bytes += taken;
            length -= taken;
            if (pending_ < BlockLength) return;
            CompressBlocks(state_, block_, 1);
            pending_ = 0;
        }
        const uint32_t whole = length / BlockLength;
        if (whole > 0) CompressBlocks(state_, bytes, whole);
        bytes += whole * BlockLength;
        length -= whole * BlockLength;
        for (uint32_t i = 0; i < length; ++i) block_[i] = bytes[i];
        pending_ = length;
    }

    // The padding: a one bit, zeros, and the message length in bits as a big-endian 64-bit number.
    void Finish(unsigned char* digest)
    {
        const uint64_t bits = total_ * 8;
        block_[pending_++] = 0x80;
        if (pending_ > BlockLength - 8) {
            while (pending_ < BlockLength) block_[pending_++] = 0;
            CompressBlocks(state_, block_, 1);
            pending_ = 0;
        }
        while (pending_ < BlockLength - 8) block_[pending_++] = 0;
        for (uint32_t i = 0; i < 8; ++i) block_[BlockLength - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
        CompressBlocks(state_, block_, 1);
        for (uint32_t i = 0; i < 8; ++i) {
            digest[4 * i] = static_cast<unsigned char>(state_[i] >> 24);
            digest[4 * i + 1] = static_cast<unsigned char>(state_[i] >> 16);
            digest[4 * i + 2] = static_cast<unsigned char>(state_[i] >> 8);
            digest[4 * i + 3] = static_cast<unsigned char>(state_[i]);
        }
    }

private:
    uint32_t state_[8];
    unsigned char block_[BlockLength];
    uint32_t pending_ = 0;
    uint64_t total_ = 0;
};

}  // namespace

namespace {

bool AskProcessor()
{
    unsigned int a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid(1, a, b, c, d);
    const bool sse = (d & bit_SSE2) && (c & bit_SSSE3) && (c & bit_SSE4_1);
    __cpuid_count(7, 0, a, b, c, d);
    return sse && (b & bit_SHA);
}

// What the processor said, asked once: in a virtual machine every CPUID is a trip to the
// hypervisor (some 8 µs here). Only the user-interface thread asks.
enum class Answer : uint8_t { NotAsked, No, Yes };
Answer shaInstructions = Answer::NotAsked;

}  // namespace

bool ProcessorHasShaInstructions()
{
    if (shaInstructions == Answer::NotAsked) shaInstructions = AskProcessor() ? Answer::Yes : Answer::No;
    return shaInstructions == Answer::Yes;
}

void Sha256WithInstructions(const ByteView* arrays, uint32_t count, unsigned char* digest)
{
    Sha256 sha;
    for (uint32_t i = 0; i < count; ++i) sha.Take(arrays[i].bytes, arrays[i].length);
    sha.Finish(digest);
}
