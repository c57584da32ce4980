#pragma once
// The CRC-32C (Castagnoli) of bytes that the setup program installs: the build records it for
// each stored file, and each write is checked against it before the file takes its name. It
// catches damage by accident (bad media, a broken proxy or mirror, a flipped bit on a disk): a
// random change goes unnoticed once in about four billion files. It proves nothing against a
// change made on purpose, which would change the recorded value too; the signature of the setup
// program is there for that.
//
// This folder owns the CRC-32C and its three engines, and nothing else: it knows no file, no
// payload and no record, and uses nothing of the program (the build's checksum program compiles
// the table engine on its own). The transaction checks the written bytes and the journal's record
// with it.
#include <cstdint>

enum class Crc32cEngine : uint8_t {
    ProcessorInstruction,  // SSE4.2's crc32 instruction, three chains at once
    Table,                 // eight tables, eight bytes a step, on any processor
    CarrylessFolding,      // PCLMULQDQ: four lanes of 16 bytes folded 64 bytes a step
};

// The fastest engine that a processor runs whose CPUID leaf 1 reports these feature bits in ECX
// and EDX. An engine needs every instruction set that its code may use: the folding PCLMULQDQ and
// SSE4.2, the instruction SSE4.2, each with SSE2, SSE3, SSSE3 and SSE4.1, which SSE4.2 brings to
// the compiler.
Crc32cEngine Crc32cEngineFor(uint32_t featuresEcx, uint32_t featuresEdx);

// The engine for this processor (asked once).
Crc32cEngine PreferredCrc32cEngine();

// The CRC-32C of some bytes (crc; 0 for no bytes) extended by length more bytes: the check value
// of "123456789" is Crc32cUpdate(0, "123456789", 9) == 0xE3069283, and so is that of the same
// bytes given in several pieces, one call each.
uint32_t Crc32cUpdate(uint32_t crc, const unsigned char* bytes, uint32_t length);
// The same with the given engine, which this processor must run: the tables, the engine that
// Crc32cEngineFor gives for it, or the instruction where that is the folding.
uint32_t Crc32cUpdateWith(Crc32cEngine engine, uint32_t crc, const unsigned char* bytes, uint32_t length);
