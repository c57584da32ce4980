#include "install/file_operations.h"

#include <windows.h>

#include <cstddef>

#include "common/wide_text.h"
#include "install/crc32c.h"
#include "install/put_aside.h"
#include "sysinfo/late_bound.h"

namespace {

// Removes the temporary file after a failure; the failure's reason goes on.
ErrorCode Abandon(const char* temporaryPath, ErrorCode error)
{
    DeleteFileA(temporaryPath);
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

ErrorCode RenameOpenFile(HANDLE file, const char* newPath)
{
    const WideText name(CP_ACP, newPath);
    if (name.IsEmpty()) return ERROR_NOT_ENOUGH_MEMORY;
    const DWORD nameBytes = static_cast<DWORD>(name.Length()) * sizeof(wchar_t);
    const DWORD size = static_cast<DWORD>(offsetof(FILE_RENAME_INFO, FileName)) + nameBytes + sizeof(wchar_t);
    auto* rename = static_cast<FILE_RENAME_INFO*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
    if (!rename) return ERROR_NOT_ENOUGH_MEMORY;
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = nameBytes;
    CopyMemory(rename->FileName, name.Chars(), nameBytes);
    const ErrorCode error = LateBound::SetFileInformationByHandle(file, FileRenameInfo, rename, size) ? NoError : GetLastError();
    HeapFree(GetProcessHeap(), 0, rename);
    return error;
}

ErrorCode CreateDirectoryIfMissing(const char* path, bool* created)
{
    *created = false;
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

ErrorCode WriteBytesToFile(const char* path, const ByteView* arrays, uint32_t count, const uint32_t* expectedCrc32c)
{
    if (TextLength(path) == 0) return ERROR_INVALID_NAME;
    const Text temporary = JoinTexts(path, PartialFileEnding);
    if (temporary.IsEmpty()) return ERROR_NOT_ENOUGH_MEMORY;
    // Opened with the right to delete, which moving it through its handle needs.
    const HANDLE file = CreateFileA(temporary.Bytes(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();

    uint32_t crc = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const ErrorCode error = WriteCheckedPieces(file, arrays[i], expectedCrc32c ? &crc : nullptr);
        if (error != NoError) {
            CloseHandle(file);
            return Abandon(temporary.Bytes(), error);
        }
    }
    // Bytes that are not those that the build recorded never reach the path.
    if (expectedCrc32c && crc != *expectedCrc32c) {
        CloseHandle(file);
        return Abandon(temporary.Bytes(), DamagedBytesError);
    }
    if (!FlushFileBuffers(file)) {
        const ErrorCode error = GetLastError();
        CloseHandle(file);
        return Abandon(temporary.Bytes(), error);
    }
    // Moved over the path through its handle: nobody can open it in between, and the move costs
    // no second opening.
    const ErrorCode moved = RenameOpenFile(file, path);
    CloseHandle(file);
    return moved == NoError ? NoError : Abandon(temporary.Bytes(), moved);
}
