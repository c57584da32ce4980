#include "install/damage_check/crc32c_engines.h"

#include <cstring>

namespace {

// The instruction takes four bytes at a time but gives its result only some cycles later, so
// that one chain of it waits on itself. Three neighbouring stretches of the bytes are taken at
// once, each its own chain, and joined after: that keeps the instruction busy every cycle.
constexpr size_t ChainLength = 8192;

// The product of two polynomials modulo the Castagnoli polynomial, both reversed (x^0 in the
// highest bit), as the register holds them.
constexpr uint32_t MultiplyModulo(uint32_t a, uint32_t b)
{
    uint32_t product = 0;
    for (int i = 0; i < 32; ++i) {
        product ^= b & (0u - (a >> 31));
        a <<= 1;
        b = (b >> 1) ^ (Crc32cPolynomial & (0u - (b & 1)));
    }
    return product;
}

// What a chain's register is multiplied by when the bytes of a chain follow it.
constexpr uint32_t ChainFactor = XPowerModulo(8 * ChainLength);

uint32_t LoadWord(const unsigned char* bytes)
{
    uint32_t word;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
}

}  // namespace

__attribute__((target("sse4.2"))) uint32_t Crc32cInstructionRegister(uint32_t crc, const unsigned char* bytes, size_t length)
{
    for (; length >= 3 * ChainLength; bytes += 3 * ChainLength, length -= 3 * ChainLength) {
        uint32_t first = crc, second = 0, third = 0;
        for (size_t i = 0; i < ChainLength; i += 4) {
            first = __builtin_ia32_crc32si(first, LoadWord(bytes + i));
            second = __builtin_ia32_crc32si(second, LoadWord(bytes + ChainLength + i));
            third = __builtin_ia32_crc32si(third, LoadWord(bytes + 2 * ChainLength + i));
        }
        // The register is linear in what came before: each chain's start moved on by the bytes
        // of the chains after it, then the three added.
        crc = MultiplyModulo(ChainFactor, MultiplyModulo(ChainFactor, first) ^ second) ^ third;
    }
    for (; length >= 4; bytes += 4, length -= 4) crc = __builtin_ia32_crc32si(crc, LoadWord(bytes));
    for (; length > 0; ++bytes, --length) crc = __builtin_ia32_crc32qi(crc, *bytes);
    return crc;
}
