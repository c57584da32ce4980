#pragma once
// The three engines of the CRC-32C. All work on the bare register: the inversion before and
// after, which makes the CRC of no bytes 0, is the caller's. The table engine builds on nothing
// but the language, so that the build can compute the recorded values with the same code.
#include <cstddef>
#include <cstdint>

// The reversed Castagnoli polynomial (x^0 in the highest bit).
constexpr uint32_t Crc32cPolynomial = 0x82F63B78u;

// x to the power of the exponent, modulo the polynomial, as the register holds it (x^0 in the
// highest bit): what a register is multiplied by when exponent / 8 zero bytes follow it.
constexpr uint32_t XPowerModulo(uint32_t exponent)
{
    uint32_t power = 0x80000000u;  // x^0
    for (uint32_t bit = 0; bit < exponent; ++bit) power = (power >> 1) ^ (Crc32cPolynomial & (0u - (power & 1)));
    return power;
}

uint32_t Crc32cTableRegister(uint32_t crc, const unsigned char* bytes, size_t length);

// Only where the processor has SSE4.2 (and what comes before it).
uint32_t Crc32cInstructionRegister(uint32_t crc, const unsigned char* bytes, size_t length);

// Only where the processor has PCLMULQDQ and SSE4.2 (and what comes before it).
uint32_t Crc32cFoldingRegister(uint32_t crc, const unsigned char* bytes, size_t length);
