#pragma once
// SHA-256 computed with the processor's SHA extensions (SHA-NI, with SSSE3 and SSE4.1), where
// the processor has them. The same digest as any SHA-256, at several times the speed of a
// digest computed without them: the check of a written file then costs a fraction of writing it.
#include <cstdint>

#include "install/payload_catalogue.h"

// True when this processor carries the SHA extensions and the SSE levels their use needs.
bool ProcessorHasShaInstructions();

// The digest of the arrays taken one after another into digest (DigestLength bytes). Only when
// ProcessorHasShaInstructions() is true. It touches nothing but its arguments and its stack, so
// any thread may run it.
void Sha256WithInstructions(const ByteView* arrays, uint32_t count, unsigned char* digest);
