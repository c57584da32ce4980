#pragma once
// The two engines of the CRC-32C. Both work on the bare register: the inversion before and
// after, which makes the CRC of no bytes 0, is the caller's. The table engine builds on nothing
// but the language, so that the build can compute the recorded values with the same code.
#include <cstddef>
#include <cstdint>

// The reversed Castagnoli polynomial (x^0 in the highest bit).
constexpr uint32_t Crc32cPolynomial = 0x82F63B78u;

uint32_t Crc32cTableRegister(uint32_t crc, const unsigned char* bytes, size_t length);

// Only where ProcessorHasCrc32Instruction().
uint32_t Crc32cInstructionRegister(uint32_t crc, const unsigned char* bytes, size_t length);
bool ProcessorHasCrc32Instruction();
