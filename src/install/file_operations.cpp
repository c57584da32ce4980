#include "install/file_operations.h"

#include <windows.h>

#include <cstddef>

#include "common/wide_text.h"
#include "install/crc32c.h"
#include "install/file_steps.h"
#include "install/put_aside.h"

namespace {

// Removes the temporary file through its handle after a failure, and closes it; the failure's
// reason goes on.
ErrorCode Abandon(HANDLE file, ErrorCode error)
{
    if (TakeStep(FileStep::Remove) == NoError) RemoveOpenFile(file);
    CloseHandle(file);
    return error;
}

// Writes the bytes in pieces, each taken into the CRC-32C just before it is written: the piece is
// then still in the processor's cache when the write copies it, so the check reads the bytes
// from memory no second time. A piece as large as a cache holds comfortably; a write call per
// piece costs microseconds. Without a crc nothing is computed.
constexpr uint32_t CheckedPieceLength = 256 * 1024;

ErrorCode WriteCheckedPieces(HANDLE file, ByteView bytes, uint32_t* crc)
{
    while (bytes.length > 0) {
        const uint32_t length = bytes.length < CheckedPieceLength ? bytes.length : CheckedPieceLength;
        if (crc) *crc = Crc32cUpdate(*crc, bytes.bytes, length);
        DWORD written = 0;
        const BOOL wrote = WriteFile(file, bytes.bytes, length, &written, nullptr);
        // A write that reports success with fewer bytes has run out of room.
        if (!wrote || written != length) return wrote ? ERROR_DISK_FULL : GetLastError();
        bytes.bytes += length;
        bytes.length -= length;
    }
    return NoError;
}

}  // namespace

ErrorCode CreateDirectoryIfMissing(const char* path, bool* created)
{
    *created = false;
    const ErrorCode stopped = TakeStep(FileStep::Directory);
    if (stopped != NoError) return stopped;
    if (CreateDirectoryA(path, nullptr)) {
        *created = true;
        return NoError;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        const DWORD attributes = GetFileAttributesA(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return NoError;
    }
    return error;
}

ErrorCode WriteBytesToFile(const char* path, const ByteView* arrays, uint32_t count, const uint32_t* expectedCrc32c,
                           const NewFilePlace* place)
{
    if (TextLength(path) == 0) return ERROR_INVALID_NAME;
    const WideText widePath(CP_ACP, path);
    WideText temporary;
    ErrorCode error = place ? NoError : UnforeseeableName(widePath.Chars(), WidePartialFileEnding, &temporary);
    if (error != NoError) return error;
    error = TakeStep(FileStep::NewFile);
    if (error != NoError) return error;
    // Created as new, with the right to delete, which moving or removing it through its handle
    // needs: a link planted under its name makes the creation fail instead of being followed.
    HANDLE file = INVALID_HANDLE_VALUE;
    error = CreateNewFile(place ? place->temporaryPath : temporary.Chars(), &file);
    if (error != NoError) return error;
    if (place && place->observer) {
        error = place->observer->Created(file);
        if (error != NoError) return Abandon(file, error);
    }
    error = TakeStep(FileStep::Write);
    if (error != NoError) {
        CloseHandle(file);
        return error;
    }

    uint32_t crc = 0;
    for (uint32_t i = 0; i < count; ++i) {
        error = WriteCheckedPieces(file, arrays[i], expectedCrc32c ? &crc : nullptr);
        if (error != NoError) return Abandon(file, error);
    }
    // Bytes that are not those that the build recorded never reach the path.
    if (expectedCrc32c && crc != *expectedCrc32c) return Abandon(file, DamagedBytesError);
    if (!FlushFileBuffers(file)) return Abandon(file, GetLastError());
    if (place && place->kept) {
        *place->kept = file;
        return NoError;
    }
    // Moved over the path through its handle: nobody can open it in between, and the move costs
    // no second opening.
    error = TakeStep(FileStep::Place);
    if (error != NoError) {
        CloseHandle(file);
        return error;
    }
    const ErrorCode moved = RenameOpenFile(file, widePath.Chars(), true);
    if (moved != NoError) return Abandon(file, moved);
    CloseHandle(file);
    return NoError;
}
