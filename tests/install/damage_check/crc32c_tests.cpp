// The CRC-32C that each written file is checked against: every engine against published check
// values, against a bit-at-a-time reference written from the definition, over every length,
// start, split and piece that their loops treat differently; and the engine chosen at start-up
// for each set of processor features.
#include <cpuid.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "install/damage_check/crc32c.h"

namespace {

// The definition, one bit at a time: reflected, polynomial 0x1EDC6F41 (reversed 0x82F63B78),
// register preset to all ones and inverted at the end; crc is the CRC of the bytes before.
uint32_t ReferenceCrc32c(const unsigned char* bytes, size_t length, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x82F63B78u : crc >> 1;
    }
    return ~crc;
}

const unsigned char* BytesOf(const std::string& bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

uint32_t ReferenceCrc32c(const std::string& bytes) { return ReferenceCrc32c(BytesOf(bytes), bytes.size()); }

uint32_t Crc32cOf(Crc32cEngine engine, const unsigned char* bytes, size_t length, uint32_t crc = 0)
{
    return Crc32cUpdateWith(engine, crc, bytes, static_cast<uint32_t>(length));
}

uint32_t Crc32cOf(Crc32cEngine engine, const std::string& bytes) { return Crc32cOf(engine, BytesOf(bytes), bytes.size()); }

// CPUID leaf 1's feature bits, as Intel's Software Developer's Manual (volume 2A, CPUID, "Feature
// Information Returned in the ECX Register" and "... in the EDX Register") numbers them.
constexpr uint32_t EcxSse3 = 1u << 0, EcxPclmulqdq = 1u << 1, EcxSsse3 = 1u << 9, EcxSse41 = 1u << 19,
                   EcxSse42 = 1u << 20;
constexpr uint32_t EdxSse = 1u << 25, EdxSse2 = 1u << 26;

// The engines that this processor runs, read here from CPUID: the tables always, the crc32
// instruction with SSE4.2 and what comes before it, the folding with PCLMULQDQ too; the fastest
// last.
std::vector<Crc32cEngine> EnginesHere()
{
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    std::vector<Crc32cEngine> engines = {Crc32cEngine::Table};
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return engines;
    const uint32_t sse42 = EcxSse3 | EcxSsse3 | EcxSse41 | EcxSse42;
    if ((edx & EdxSse2) == 0 || (ecx & sse42) != sse42) return engines;
    engines.push_back(Crc32cEngine::ProcessorInstruction);
    if (ecx & EcxPclmulqdq) engines.push_back(Crc32cEngine::CarrylessFolding);
    return engines;
}

const char* NameOf(Crc32cEngine engine)
{
    switch (engine) {
    case Crc32cEngine::Table:
        return "tables";
    case Crc32cEngine::ProcessorInstruction:
        return "crc32 instruction";
    case Crc32cEngine::CarrylessFolding:
        return "carry-less folding";
    }
    return "?";
}

std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values) bytes += static_cast<char>(value);
    return bytes;
}

// Bytes without a pattern that a wrong step could miss.
std::string Scrambled(size_t length, uint32_t seed)
{
    std::string bytes(length, '\0');
    uint32_t state = seed;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 23);
    }
    return bytes;
}

// Bytes whose first one lies at the given distance after a 64-byte boundary in memory, as a
// file's bytes may lie anywhere.
class Placed {
public:
    Placed(const std::string& bytes, size_t offset) : storage_(bytes.size() + 128, '\0')
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(storage_.data());
        start_ = reinterpret_cast<unsigned char*>(storage_.data()) + (64 - address % 64) + offset % 64;
        std::copy(bytes.begin(), bytes.end(), start_);
    }
    const unsigned char* Start() const { return start_; }

private:
    std::string storage_;
    unsigned char* start_;
};

}  // namespace

// This machine's engines, read here, are those that the tests below take; the preferred one is
// the fastest of them. Told first, so that a run on a processor without some engine says so.
TEST(Crc32c, PrefersTheFastestEngineThatThisProcessorRuns)
{
    const std::vector<Crc32cEngine> engines = EnginesHere();
    std::printf("Engines on this processor:");
    for (Crc32cEngine engine : engines) std::printf(" %s", NameOf(engine));
    std::printf("\n");
    EXPECT_EQ(PreferredCrc32cEngine(), engines.back()) << NameOf(PreferredCrc32cEngine());
    if (engines.size() < 3) GTEST_SKIP() << "this processor lacks PCLMULQDQ or SSE4.2: not every engine is tested here";
}

// The start-up choice for processors that have some of the instruction sets and not others, as a
// processor reports them, or a hypervisor that hides some of them.
TEST(Crc32c, ChoosesOnlyAnEngineWhoseEveryInstructionSetTheProcessorHas)
{
    const uint32_t sse42 = EcxSse3 | EcxSsse3 | EcxSse41 | EcxSse42;
    const uint32_t sse = EdxSse | EdxSse2;
    const struct {
        const char* processor;
        uint32_t ecx, edx;
        Crc32cEngine engine;
    } cases[] = {
        {"no SSE at all", 0, 0, Crc32cEngine::Table},
        {"SSE2 and SSE3 only", EcxSse3, sse, Crc32cEngine::Table},
        {"SSE up to SSE4.1", EcxSse3 | EcxSsse3 | EcxSse41, sse, Crc32cEngine::Table},
        {"PCLMULQDQ up to SSE4.1, no SSE4.2", EcxSse3 | EcxSsse3 | EcxSse41 | EcxPclmulqdq, sse, Crc32cEngine::Table},
        {"SSE4.2", sse42, sse, Crc32cEngine::ProcessorInstruction},
        {"SSE4.2 and PCLMULQDQ", sse42 | EcxPclmulqdq, sse, Crc32cEngine::CarrylessFolding},
        {"every bit set", 0xFFFFFFFFu, 0xFFFFFFFFu, Crc32cEngine::CarrylessFolding},
        {"every bit but PCLMULQDQ", ~EcxPclmulqdq, 0xFFFFFFFFu, Crc32cEngine::ProcessorInstruction},
        {"every bit but SSE4.2", ~EcxSse42, 0xFFFFFFFFu, Crc32cEngine::Table},
        {"every bit but SSE4.1", ~EcxSse41, 0xFFFFFFFFu, Crc32cEngine::Table},
        {"every bit but SSSE3", ~EcxSsse3, 0xFFFFFFFFu, Crc32cEngine::Table},
        {"every bit but SSE3", ~EcxSse3, 0xFFFFFFFFu, Crc32cEngine::Table},
        {"every bit but SSE2", 0xFFFFFFFFu, ~EdxSse2, Crc32cEngine::Table},
        {"SSE4.2 and PCLMULQDQ without SSE2", sse42 | EcxPclmulqdq, EdxSse, Crc32cEngine::Table},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Crc32cEngineFor(c.ecx, c.edx), c.engine) << c.processor << ": " << NameOf(Crc32cEngineFor(c.ecx, c.edx));
    }
}

TEST(Crc32c, GivesThePublishedCheckValuesWithEachEngine)
{
    std::string increasing, decreasing;
    for (int i = 0; i < 32; ++i) increasing += static_cast<char>(i), decreasing += static_cast<char>(31 - i);
    // RFC 3720 (iSCSI), appendix B.4, and the catalogue's check value of "123456789".
    const struct {
        const char* what;
        std::string bytes;
        uint32_t crc;
    } cases[] = {
        {"no bytes", "", 0x00000000u},
        {"123456789", "123456789", 0xE3069283u},
        {"32 bytes of zeros", std::string(32, '\0'), 0x8A9136AAu},
        {"32 bytes of ones", std::string(32, '\xff'), 0x62A8AB43u},
        {"32 incrementing bytes", increasing, 0x46DD794Eu},
        {"32 decrementing bytes", decreasing, 0x113FDB5Cu},
        {"an iSCSI read command",
         Bytes({0x01, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x18,
                0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}),
         0xD9963A56u},
    };
    for (Crc32cEngine engine : EnginesHere()) {
        for (const auto& c : cases) {
            EXPECT_EQ(Crc32cOf(engine, c.bytes), c.crc) << NameOf(engine) << ": " << c.what;
            EXPECT_EQ(ReferenceCrc32c(c.bytes), c.crc) << "the reference: " << c.what;
        }
    }
    EXPECT_EQ(Crc32cUpdate(0, BytesOf("123456789"), 9), 0xE3069283u) << "the preferred engine";
}

// Every length up to 400 (the folding takes four lanes of 16 bytes a step from 64 bytes on, then
// a lane at a time; the others 8 and 4 bytes a step; every engine the rest one by one) from every
// distance after a 64-byte boundary, whole and cut in two at places all along it: every engine
// gives the reference's value.
TEST(Crc32c, EveryEngineAgreesWithTheReferenceAtEveryLengthStartAndCut)
{
    const std::string bytes = Scrambled(400, 1);
    for (size_t start = 0; start < 64; start += start < 16 ? 1 : 13) {
        const Placed placed(bytes, start);
        for (size_t length = 0; length <= bytes.size(); ++length) {
            const uint32_t expected = ReferenceCrc32c(placed.Start(), length);
            for (Crc32cEngine engine : EnginesHere()) {
                ASSERT_EQ(Crc32cOf(engine, placed.Start(), length), expected)
                    << NameOf(engine) << ", " << length << " bytes from " << start;
                for (size_t cut = 0; cut <= length; cut += 1 + length / 16) {
                    const uint32_t first = Crc32cOf(engine, placed.Start(), cut);
                    ASSERT_EQ(Crc32cOf(engine, placed.Start() + cut, length - cut, first), expected)
                        << NameOf(engine) << ", " << length << " bytes from " << start << " cut after " << cut;
                }
            }
        }
    }
}

// Lengths far beyond what the engines take in one step, around every size in which their loops
// might change (powers of two, and three times them, from 1 KiB to 512 KiB: the instruction's
// chains take 24 KiB), from odd starts: every engine gives the reference's value, whole and in
// pieces of odd lengths, as a file's bytes come in several arrays and pieces.
TEST(Crc32c, EveryEngineAgreesWithTheReferenceOverLongBytesInOnePieceOrMany)
{
    const std::string bytes = Scrambled(3 * 512 * 1024 + 64, 2);
    std::vector<size_t> lengths = {65537, 1000003};
    for (size_t size = 1024; size <= 512 * 1024; size *= 2) {
        for (size_t length : {size, 3 * size}) lengths.push_back(length - 1), lengths.push_back(length + 5);
    }
    const size_t pieceLengths[] = {1, 15, 63, 64, 65, 4097, 77777, 262144};
    for (size_t start : {0, 3, 17}) {
        const Placed placed(bytes, start);
        for (size_t length : lengths) {
            const uint32_t expected = ReferenceCrc32c(placed.Start(), length);
            for (Crc32cEngine engine : EnginesHere()) {
                EXPECT_EQ(Crc32cOf(engine, placed.Start(), length), expected) << NameOf(engine) << ", " << length << " bytes from " << start;
            }
        }
        // In pieces: the register carried from one piece into the next, each piece of the given
        // length and the last what is left, over the longest bytes.
        const size_t length = lengths.back();
        const uint32_t expected = ReferenceCrc32c(placed.Start(), length);
        for (size_t pieceLength : pieceLengths) {
            for (Crc32cEngine engine : EnginesHere()) {
                uint32_t crc = 0;
                for (size_t at = 0; at < length; at += pieceLength) {
                    crc = Crc32cOf(engine, placed.Start() + at, std::min(pieceLength, length - at), crc);
                }
                EXPECT_EQ(crc, expected) << NameOf(engine) << ", " << length << " bytes from " << start << " in pieces of "
                                         << pieceLength;
            }
        }
    }
}

// A single bit flipped anywhere changes the value: what the check of a damaged file rests on.
TEST(Crc32c, EveryFlippedBitOfAFileChangesIt)
{
    std::string bytes = Scrambled(4096, 3);
    for (Crc32cEngine engine : EnginesHere()) {
        const uint32_t intact = Crc32cOf(engine, bytes);
        for (size_t bit = 0; bit < bytes.size() * 8; bit += 13) {
            bytes[bit / 8] ^= static_cast<char>(1 << (bit % 8));
            EXPECT_NE(Crc32cOf(engine, bytes), intact) << NameOf(engine) << ": bit " << bit;
            bytes[bit / 8] ^= static_cast<char>(1 << (bit % 8));
        }
    }
}
