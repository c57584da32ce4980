#include "install/file_operations.h"

#include <windows.h>

#include <cstddef>

#include "common/wide_text.h"
#include "install/payload_digest.h"
#include "install/put_aside.h"
#include "sysinfo/late_bound.h"

namespace {

// Removes the temporary file after a failure; the failure's reason goes on.
ErrorCode Abandon(const char* temporaryPath, ErrorCode error)
{
    DeleteFileA(temporaryPath);
    return error;
}

// The check of the bytes being written: a large file's digest is handed to the digest thread
// at once, and taken when the file is flushed; any other digest is computed then. The thread is
// always done with the bytes when this ends, whatever way the write ends.
class WrittenBytesCheck {
public:
    WrittenBytesCheck(const ByteView* arrays, uint32_t count, const unsigned char* digest, DigestThread* digestThread)
        : arrays_(arrays), count_(count), digest_(digest)
    {
        if (!digest || !digestThread) return;
        uint64_t total = 0;
        for (uint32_t i = 0; i < count; ++i) total += arrays[i].length;
        if (total >= DigestThread::WorthFrom && digestThread->Start(arrays, count)) started_ = digestThread;
    }
    ~WrittenBytesCheck()
    {
        unsigned char unused[DigestLength];
        if (started_) started_->Wait(unused);
    }
    WrittenBytesCheck(const WrittenBytesCheck&) = delete;
    WrittenBytesCheck& operator=(const WrittenBytesCheck&) = delete;

    // NoError when the bytes have the digest that the build recorded, or there is none to check.
    ErrorCode Result()
    {
        if (!digest_) return NoError;
        unsigned char computed[DigestLength];
        const bool taken = started_ && started_->Wait(computed);
        started_ = nullptr;
        if (!taken) {
            const ErrorCode error = ComputeDigest(arrays_, count_, computed);
            if (error != NoError) return error;
        }
        return DigestsEqual(computed, digest_) ? NoError : DamagedBytesError;
    }

private:
    const ByteView* arrays_;
    uint32_t count_;
    const unsigned char* digest_;
    DigestThread* started_ = nullptr;
};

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

ErrorCode WriteBytesToFile(const char* path, const ByteView* arrays, uint32_t count, const unsigned char* digest,
                           DigestThread* digestThread)
{
    if (TextLength(path) == 0) return ERROR_INVALID_NAME;
    const Text temporary = JoinTexts(path, PartialFileEnding);
    if (temporary.IsEmpty()) return ERROR_NOT_ENOUGH_MEMORY;
    // Opened with the right to delete, which moving it through its handle needs.
    const HANDLE file = CreateFileA(temporary.Bytes(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();

    // A large file's bytes are digested on the second thread while they are written and flushed.
    WrittenBytesCheck check(arrays, count, digest, digestThread);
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
    if (!FlushFileBuffers(file)) {
        const ErrorCode error = GetLastError();
        CloseHandle(file);
        return Abandon(temporary.Bytes(), error);
    }
    // The bytes written are checked while the file is still open under its temporary name, so
    // that nothing of a damaged file ever reaches the path.
    const ErrorCode checked = check.Result();
    if (checked != NoError) {
        CloseHandle(file);
        return Abandon(temporary.Bytes(), checked);
    }
    // Moved over the path through its handle: nobody can open it in between, and the move costs
    // no second opening.
    const ErrorCode moved = RenameOpenFile(file, path);
    CloseHandle(file);
    return moved == NoError ? NoError : Abandon(temporary.Bytes(), moved);
}
