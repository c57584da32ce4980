#pragma once
// The file operations of an installation. Each returns NoError, or the Win32 error code of the
// call that failed.
#include <windows.h>

#include <cstdint>

#include "common/error_code.h"
#include "install/owned_file.h"
#include "install/payload_catalogue.h"

// Creates the directory, one level. A directory that exists already is fine (*created is then
// false); anything else in its place is a failure.
ErrorCode CreateDirectoryIfMissing(const char* path, bool* created);

// What a write reports when the bytes it was given are not those that the build recorded: the
// setup program is damaged, and no retry can help. Bit 29 marks an application's own code, so it
// is never a system error.
constexpr ErrorCode DamagedBytesError = 0x20000001u;

// Where an installation run has a new file written, and what it takes over (see below).
struct NewFilePlace {
    const wchar_t* temporaryPath;  // the name it is created under, as new
    NewFileObserver* observer;     // told once it exists, before its bytes are written; or none
    HANDLE* kept;  // receives the written, flushed and checked file, still open under its
                   // temporary name, which is then not moved over the path
};

// Writes the arrays one after another into a new file beside the path, created as new under a
// name nobody can foresee ("<path>.<16 hexadecimal digits>.nelvar-new", or the place's name),
// writes it through to the disk, and moves it over the path through its handle only then: a run
// killed at any moment, or a machine switched off, never leaves a truncated file under the path.
// With an expected CRC-32C, the bytes written are checked against it before they are flushed;
// bytes that differ fail with DamagedBytesError. A failed or short write, a failed check or a
// failed move leaves the path as it was and removes the temporary file through its handle. An
// empty path fails at once without touching the file system.
ErrorCode WriteBytesToFile(const char* path, const ByteView* arrays, uint32_t count, const uint32_t* expectedCrc32c = nullptr,
                           const NewFilePlace* place = nullptr);
inline ErrorCode WriteBytesToFile(const char* path, ByteView bytes, const uint32_t* expectedCrc32c = nullptr,
                                  const NewFilePlace* place = nullptr)
{
    return WriteBytesToFile(path, &bytes, 1, expectedCrc32c, place);
}
