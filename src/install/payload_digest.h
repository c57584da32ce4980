#pragma once
// The SHA-256 digest of bytes about to be installed, computed with the system's own
// implementation (CNG, in bcrypt.dll from Windows Vista on, bound at run time from the system
// directory): on current Windows it uses the processor's SHA instructions where there are any, which
// makes the check a small part of writing a file; a digest of our own would be no faster there
// and would add its code to the program.
#include <cstdint>

#include "common/error_code.h"
#include "install/payload_catalogue.h"

// Computes the digest of the arrays taken one after another into digest (DigestLength bytes).
// NoError, or the failing CNG call's NTSTATUS, or a Win32 error code.
ErrorCode ComputeDigest(const ByteView* arrays, uint32_t count, unsigned char* digest);

// True when the two digests are the same, byte for byte.
bool DigestsEqual(const unsigned char* first, const unsigned char* second);
