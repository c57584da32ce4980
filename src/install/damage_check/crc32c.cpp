#include "install/damage_check/crc32c.h"

#include "install/damage_check/crc32c_engines.h"

namespace {

// What the processor said, asked once: in a virtual machine every CPUID is a trip to the
// hypervisor (microseconds). Only the user-interface thread asks.
enum class Answer : uint8_t { NotAsked, Instruction, Table };
Answer preferredEngine = Answer::NotAsked;

}  // namespace

Crc32cEngine PreferredCrc32cEngine()
{
    if (preferredEngine == Answer::NotAsked) {
        preferredEngine = ProcessorHasCrc32Instruction() ? Answer::Instruction : Answer::Table;
    }
    return preferredEngine == Answer::Instruction ? Crc32cEngine::ProcessorInstruction : Crc32cEngine::Table;
}

uint32_t Crc32cUpdate(uint32_t crc, const unsigned char* bytes, uint32_t length)
{
    return Crc32cUpdateWith(PreferredCrc32cEngine(), crc, bytes, length);
}

uint32_t Crc32cUpdateWith(Crc32cEngine engine, uint32_t crc, const unsigned char* bytes, uint32_t length)
{
    const uint32_t inverted = ~crc;
    return ~(engine == Crc32cEngine::ProcessorInstruction ? Crc32cInstructionRegister(inverted, bytes, length)
                                                          : Crc32cTableRegister(inverted, bytes, length));
}
