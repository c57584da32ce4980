#include "install/transaction/file_operations.h"

#include <windows.h>

#include "common/wide_text.h"
#include "install/damage_check/crc32c.h"
#include "install/transaction/owned_file.h"

namespace {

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

ErrorCode CreateDirectoryIfMissing(const wchar_t* path, bool* created)
{
    *created = false;
    if (CreateDirectoryW(path, nullptr)) {
        *created = true;
        return NoError;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        const DWORD attributes = GetFileAttributesW(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return NoError;
    }
    return error;
}

ErrorCode FlushDirectory(const wchar_t* path)
{
    // GENERIC_WRITE, as a flush needs; every sharing, so that nobody working in the folder is hindered.
    const HANDLE folder = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return GetLastError();
    const ErrorCode error = FlushFileBuffers(folder) ? NoError : GetLastError();
    CloseHandle(folder);
    return error;
}

ErrorCode WriteCheckedBytes(HANDLE file, const ByteView* arrays, uint32_t count, const uint32_t* expectedCrc32c)
{
    uint32_t crc = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const ErrorCode error = WriteCheckedPieces(file, arrays[i], expectedCrc32c ? &crc : nullptr);
        if (error != NoError) return error;
    }
    // Bytes that are not those that the build recorded are never flushed, and never named.
    if (expectedCrc32c && crc != *expectedCrc32c) return DamagedBytesError;
    return FlushFileBuffers(file) ? NoError : GetLastError();
}

ErrorCode WriteBytesToFile(const wchar_t* path, const ByteView* arrays, uint32_t count, const uint32_t* expectedCrc32c)
{
    if (!path || !*path) return ERROR_INVALID_NAME;
    WideText temporary;
    ErrorCode error = UnforeseeableName(path, PartialFileEnding, &temporary);
    if (error != NoError) return error;
    // Created as new: a link planted under its name makes the creation fail instead of being
    // followed.
    HANDLE file = INVALID_HANDLE_VALUE;
    error = CreateNewFile(temporary.Chars(), &file);
    if (error != NoError) return error;
    error = WriteCheckedBytes(file, arrays, count, expectedCrc32c);
    // Moved over the path through its handle: nobody can open it in between, and the move costs
    // no second opening.
    if (error == NoError) error = RenameOpenFile(file, path, true);
    if (error != NoError) RemoveOpenFile(file);
    CloseHandle(file);
    return error;
}
