#include "install/damage_check/crc32c.h"

#include <cpuid.h>

#include "install/damage_check/crc32c_engines.h"

namespace {

// What the processor said, asked once: in a virtual machine every CPUID is a trip to the
// hypervisor (microseconds). Only the user-interface thread asks.
bool asked = false;
Crc32cEngine preferredEngine = Crc32cEngine::Table;

// What SSE4.2 brings to the compiler with it: SSE2 (EDX), SSE3, SSSE3 and SSE4.1 (ECX).
constexpr uint32_t Sse42Ecx = bit_SSE3 | bit_SSSE3 | bit_SSE4_1 | bit_SSE4_2;

bool Has(uint32_t features, uint32_t wanted) { return (features & wanted) == wanted; }

}  // namespace

Crc32cEngine Crc32cEngineFor(uint32_t featuresEcx, uint32_t featuresEdx)
{
    if (!Has(featuresEdx, bit_SSE2) || !Has(featuresEcx, Sse42Ecx)) return Crc32cEngine::Table;
    return Has(featuresEcx, bit_PCLMUL) ? Crc32cEngine::CarrylessFolding : Crc32cEngine::ProcessorInstruction;
}

Crc32cEngine PreferredCrc32cEngine()
{
    if (!asked) {
        unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
        if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) preferredEngine = Crc32cEngineFor(ecx, edx);
        asked = true;
    }
    return preferredEngine;
}

uint32_t Crc32cUpdate(uint32_t crc, const unsigned char* bytes, uint32_t length)
{
    return Crc32cUpdateWith(PreferredCrc32cEngine(), crc, bytes, length);
}

uint32_t Crc32cUpdateWith(Crc32cEngine engine, uint32_t crc, const unsigned char* bytes, uint32_t length)
{
    const uint32_t inverted = ~crc;
    switch (engine) {
    case Crc32cEngine::CarrylessFolding:
        return ~Crc32cFoldingRegister(inverted, bytes, length);
    case Crc32cEngine::ProcessorInstruction:
        return ~Crc32cInstructionRegister(inverted, bytes, length);
    default:
        return ~Crc32cTableRegister(inverted, bytes, length);
    }
}
