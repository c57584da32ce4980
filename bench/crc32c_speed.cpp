// The speed of each CRC-32C engine that this processor runs, in GB/s (10^9 bytes a second), in
// one process, the engines in turn in each repetition:
//
//   crc32c-speed.exe <repetitions>
//
//   cached  one piece of 256 KiB, taken again and again: what the check of a written file costs,
//           as it takes each piece of 256 KiB just before the write copies it;
//   memory  256 MB taken once, far more than the processor's caches hold: the bytes come from
//           memory.
// Each engine's value is compared with the tables' first: an engine measured fast and wrong
// ends the program with exit code 1.
// Prints one line per figure, engine and repetition: "<figure> <engine> <value>".
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "clock.h"

#include "install/damage_check/crc32c.h"

namespace {

constexpr uint32_t PieceLength = 256 * 1024;
constexpr uint32_t MemoryLength = 256u * 1024 * 1024;
// The cached bytes are taken again until this many milliseconds have passed.
constexpr double CachedMilliseconds = 100;

struct Engine {
    Crc32cEngine engine;
    const char* name;
};

// The engines in the order of their speed; this processor runs those up to the preferred one.
constexpr Engine Engines[] = {
    {Crc32cEngine::Table, "tables"},
    {Crc32cEngine::ProcessorInstruction, "instruction"},
    {Crc32cEngine::CarrylessFolding, "folding"},
};

double GigabytesPerSecond(double bytes, double milliseconds) { return bytes / milliseconds / 1e6; }

}  // namespace

int main(int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::atoi(argv[1]) : 15;
    auto* bytes = static_cast<unsigned char*>(VirtualAlloc(nullptr, MemoryLength, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!bytes) {
        std::fprintf(stderr, "VirtualAlloc of %u bytes failed: error %lu\n", MemoryLength, GetLastError());
        return 1;
    }
    // Bytes without a pattern, every page written once before any timing.
    uint32_t state = 1;
    for (uint32_t i = 0; i < MemoryLength; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<unsigned char>(state >> 23);
    }
    uint32_t engineCount = 1;
    while (engineCount < 3 && Engines[engineCount - 1].engine != PreferredCrc32cEngine()) ++engineCount;
    const uint32_t pieceCrc = Crc32cUpdateWith(Crc32cEngine::Table, 0, bytes, PieceLength);
    const uint32_t memoryCrc = Crc32cUpdateWith(Crc32cEngine::Table, 0, bytes, MemoryLength);

    for (int r = 0; r < repetitions; ++r) {
        for (uint32_t e = 0; e < engineCount; ++e) {
            const Engine& engine = Engines[e];
            double start = Now(), elapsed = 0;
            uint64_t taken = 0;
            do {
                if (Crc32cUpdateWith(engine.engine, 0, bytes, PieceLength) != pieceCrc) {
                    std::fprintf(stderr, "%s: a wrong CRC-32C of 256 KiB\n", engine.name);
                    return 1;
                }
                taken += PieceLength;
                elapsed = Now() - start;
            } while (elapsed < CachedMilliseconds);
            std::printf("crc32c-cached-gbps %s %.2f\n", engine.name, GigabytesPerSecond(static_cast<double>(taken), elapsed));
            // From bytes that the cached run did not leave in the caches: the piece lies at the start.
            start = Now();
            const uint32_t crc = Crc32cUpdateWith(engine.engine, 0, bytes, MemoryLength);
            elapsed = Now() - start;
            if (crc != memoryCrc) {
                std::fprintf(stderr, "%s: a wrong CRC-32C of 256 MB\n", engine.name);
                return 1;
            }
            std::printf("crc32c-memory-gbps %s %.2f\n", engine.name, GigabytesPerSecond(MemoryLength, elapsed));
        }
        std::fflush(stdout);
    }
    return 0;
}
