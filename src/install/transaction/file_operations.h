#pragma once
// The file operations of an installation. Each returns NoError, or the Win32 error code of the
// call that failed.
#include <windows.h>

#include <cstdint>

#include "common/error_code.h"
#include "install/payload/payload_catalogue.h"

// Creates the directory, one level. A directory that exists already is fine (*created is then
// false); anything else in its place is a failure.
ErrorCode CreateDirectoryIfMissing(const wchar_t* path, bool* created);

// Writes the directory's own metadata and its entries (every name made, renamed or removed in it)
// through to the disk, through a handle to the directory: a flush writes the data and metadata of
// what its handle names, and a directory's data are its entries. The only way to make a removal
// durable, as a removed file has no handle left to flush.
ErrorCode FlushDirectory(const wchar_t* path);

// What a write reports when the bytes it was given are not those that the build recorded: the
// setup program is damaged, and no retry can help. Bit 29 marks an application's own code, so it
// is never a system error.
constexpr ErrorCode DamagedBytesError = 0x20000001u;

// Writes the arrays one after another into the open new file, in pieces, and then through to the
// disk. With an expected CRC-32C, the bytes written are checked against it before they are
// flushed: bytes that differ fail with DamagedBytesError, unflushed. A write that the system cuts
// short (a full disk) fails with ERROR_DISK_FULL. The file is left as it is on failure; its
// maker removes it through its handle.
ErrorCode WriteCheckedBytes(HANDLE file, const ByteView* arrays, uint32_t count, const uint32_t* expectedCrc32c);

// Writes the arrays into a new file beside the path, created as new under a name nobody can
// foresee ("<path>.<16 hexadecimal digits>.nelvar-new"), written and checked as above, and moves
// it over the path through its handle only then: a process killed at any moment, or a machine
// switched off, never leaves a truncated file under the path. A failure leaves the path as it was
// and removes the temporary file through its handle. An empty path fails at once without
// touching the file system.
ErrorCode WriteBytesToFile(const wchar_t* path, const ByteView* arrays, uint32_t count,
                           const uint32_t* expectedCrc32c = nullptr);
inline ErrorCode WriteBytesToFile(const wchar_t* path, ByteView bytes, const uint32_t* expectedCrc32c = nullptr)
{
    return WriteBytesToFile(path, &bytes, 1, expectedCrc32c);
}

// The ending of a new file while it is written under its temporary name.
constexpr const wchar_t* PartialFileEnding = L".nelvar-new";
