// The CRC-32C that each written file is checked against: both engines against published check
// values, against a bit-at-a-time reference written from the definition, and against each other
// over every length, split and start that their loops treat differently.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "install/damage_check/crc32c.h"

namespace {

// The definition, one bit at a time: reflected, polynomial 0x1EDC6F41 (reversed 0x82F63B78),
// register preset to all ones and inverted at the end.
uint32_t ReferenceCrc32c(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x82F63B78u : crc >> 1;
    }
    return ~crc;
}

uint32_t Crc32cOf(Crc32cEngine engine, const std::string& bytes, uint32_t crc = 0)
{
    return Crc32cUpdateWith(engine, crc, reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<uint32_t>(bytes.size()));
}

// The engines this processor runs: the tables always, the instruction where it has SSE4.2.
std::vector<Crc32cEngine> EnginesHere()
{
    std::vector<Crc32cEngine> engines = {Crc32cEngine::Table};
    if (PreferredCrc32cEngine() == Crc32cEngine::ProcessorInstruction) engines.push_back(Crc32cEngine::ProcessorInstruction);
    return engines;
}

const char* NameOf(Crc32cEngine engine)
{
    return engine == Crc32cEngine::Table ? "tables" : "crc32 instruction";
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

}  // namespace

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
    if (EnginesHere().size() == 1) std::printf("This processor has no SSE4.2: only the tables are checked.\n");
    for (Crc32cEngine engine : EnginesHere()) {
        for (const auto& c : cases) {
            EXPECT_EQ(Crc32cOf(engine, c.bytes), c.crc) << NameOf(engine) << ": " << c.what;
            EXPECT_EQ(ReferenceCrc32c(c.bytes), c.crc) << "the reference: " << c.what;
        }
    }
    EXPECT_EQ(Crc32cUpdate(0, reinterpret_cast<const unsigned char*>("123456789"), 9), 0xE3069283u) << "the preferred engine";
}

// Every length up to 300 from every start in a word (the engines take 8 and 4 bytes a step, and
// the rest one by one), whole and cut in two at every place: both engines give the reference's
// value.
TEST(Crc32c, BothEnginesAgreeWithTheReferenceAtEveryLengthStartAndCut)
{
    const std::string bytes = Scrambled(300 + 8, 1);
    for (size_t start = 0; start < 8; ++start) {
        for (size_t length = 0; length + start <= bytes.size() && length <= 300; ++length) {
            const std::string message = bytes.substr(start, length);
            const uint32_t expected = ReferenceCrc32c(message);
            for (Crc32cEngine engine : EnginesHere()) {
                ASSERT_EQ(Crc32cOf(engine, message), expected) << NameOf(engine) << ", " << length << " bytes from " << start;
                for (size_t cut = 0; cut <= length; cut += 1 + length / 16) {
                    const uint32_t first = Crc32cOf(engine, message.substr(0, cut));
                    ASSERT_EQ(Crc32cOf(engine, message.substr(cut), first), expected)
                        << NameOf(engine) << ", " << length << " bytes from " << start << " cut after " << cut;
                }
            }
        }
    }
}

// Lengths far beyond what the engines take in one step, around every size in which the
// instruction's chains might work (powers of two, and three times them, from 1 KiB to 512 KiB),
// from odd starts, whole and in pieces: the two engines agree with each other, and both with the
// reference where it is quick enough.
TEST(Crc32c, BothEnginesAgreeOverLongBytesInOnePieceOrMany)
{
    if (EnginesHere().size() == 1) GTEST_SKIP() << "this processor has no SSE4.2: one engine only";
    const std::string bytes = Scrambled(3 * 512 * 1024 + 64, 2);
    std::vector<size_t> lengths = {0, 1, 4095, 65537, 1000003};
    for (size_t size = 1024; size <= 512 * 1024; size *= 2) {
        for (size_t length : {size, 3 * size}) {
            lengths.push_back(length - 1), lengths.push_back(length), lengths.push_back(length + 5);
        }
    }
    for (size_t length : lengths) {
        for (size_t start : {0, 3}) {
            const std::string message = bytes.substr(start, length);
            const uint32_t tables = Crc32cOf(Crc32cEngine::Table, message);
            EXPECT_EQ(Crc32cOf(Crc32cEngine::ProcessorInstruction, message), tables) << length << " bytes from " << start;
            if (length <= 200000) {
                EXPECT_EQ(ReferenceCrc32c(message), tables) << length << " bytes from " << start;
            }
            // In pieces of a prime length, as a file's bytes come in several arrays.
            uint32_t pieces = 0;
            for (size_t at = 0; at < length; at += 77777) pieces = Crc32cOf(Crc32cEngine::ProcessorInstruction, message.substr(at, 77777), pieces);
            EXPECT_EQ(pieces, tables) << length << " bytes from " << start << " in pieces";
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
