#include "install/file_operations.h"

#include <windows.h>

#include "install/payload_digest.h"
#include "install/put_aside.h"

namespace {

// Removes the temporary file after a failure; the failure's reason goes on.
ErrorCode Abandon(const char* temporaryPath, ErrorCode error)
{
    DeleteFileA(temporaryPath);
    return error;
}

// NoError when the arrays are the bytes of the digest, or no digest is given.
ErrorCode CheckDigest(const ByteView* arrays, uint32_t count, const unsigned char* digest)
{
    if (!digest) return NoError;
    unsigned char computed[DigestLength];
    const ErrorCode error = ComputeDigest(arrays, count, computed);
    if (error != NoError) return error;
    return DigestsEqual(computed, digest) ? NoError : DamagedBytesError;
}

}  // namespace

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

ErrorCode WriteBytesToFile(const char* path, const ByteView* arrays, uint32_t count, const unsigned char* digest)
{
    if (TextLength(path) == 0) return ERROR_INVALID_NAME;
    const Text temporary = JoinTexts(path, PartialFileEnding);
    if (temporary.IsEmpty()) return ERROR_NOT_ENOUGH_MEMORY;
    const HANDLE file = CreateFileA(temporary.Bytes(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();

    for (uint32_t i = 0; i < count; ++i) {
        if (arrays[i].length == 0) continue;
        DWORD written = 0;
        const BOOL wrote = WriteFile(file, arrays[i].bytes, arrays[i].length, &written, nullptr);
        if (!wrote || written != arrays[i].length) {
            // A write that reports success with fewer bytes has run out of room.
            const ErrorCode error = wrote ? ERROR_DISK_FULL : GetLastError();
            CloseHandle(file);
            return Abandon(temporary.Bytes(), error);
        }
    }
    // The bytes just written are checked while the file is still open under its temporary
    // name, so that nothing of a damaged file ever reaches the path.
    const ErrorCode checked = CheckDigest(arrays, count, digest);
    if (checked != NoError) {
        CloseHandle(file);
        return Abandon(temporary.Bytes(), checked);
    }
    if (!FlushFileBuffers(file)) {
        const ErrorCode error = GetLastError();
        CloseHandle(file);
        return Abandon(temporary.Bytes(), error);
    }
    if (!CloseHandle(file)) return Abandon(temporary.Bytes(), GetLastError());
    if (!MoveFileExA(temporary.Bytes(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return Abandon(temporary.Bytes(), GetLastError());
    }
    return NoError;
}
