#pragma once
// The SHA-256 digest of bytes about to be installed. Where the processor has SHA instructions the
// program computes it with them itself: that is what makes the check a small part of writing a
// file on every system (Wine's CNG, for one, computes it in plain C at a fraction of the speed).
// Elsewhere the system's own implementation computes it (CNG, in bcrypt.dll from Windows Vista
// on, bound at run time from the system directory).
#include <cstdint>

#include "common/error_code.h"
#include "install/payload_catalogue.h"

enum class DigestEngine : uint8_t {
    ProcessorInstructions,  // the program's own, with the processor's SHA instructions
    SystemCng,              // the system's, through CNG
};

// The processor's instructions where it has them, else the system's.
DigestEngine PreferredDigestEngine();

// Computes the digest of the arrays taken one after another into digest (DigestLength bytes),
// with the preferred engine or the given one (ProcessorInstructions only where the processor
// has them). NoError, or the failing CNG call's NTSTATUS, or a Win32 error code.
ErrorCode ComputeDigest(const ByteView* arrays, uint32_t count, unsigned char* digest);
ErrorCode ComputeDigestWith(DigestEngine engine, const ByteView* arrays, uint32_t count, unsigned char* digest);

// True when the two digests are the same, byte for byte.
bool DigestsEqual(const unsigned char* first, const unsigned char* second);
