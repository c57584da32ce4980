#include "install/file_operations.h"

#include <windows.h>

#include <cstddef>

#include "common/wide_text.h"
#include "install/file_steps.h"
#include "install/payload_digest.h"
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

ErrorCode WriteBytesToFile(const char* path, const ByteView* arrays, uint32_t count, const unsigned char* digest,
                           DigestThread* digestThread, const NewFilePlace* place)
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

    // A large file's bytes are digested on the second thread while they are written and flushed.
    WrittenBytesCheck check(arrays, count, digest, digestThread);
    for (uint32_t i = 0; i < count; ++i) {
        if (arrays[i].length == 0) continue;
        DWORD written = 0;
        const BOOL wrote = WriteFile(file, arrays[i].bytes, arrays[i].length, &written, nullptr);
        if (!wrote || written != arrays[i].length) {
            // A write that reports success with fewer bytes has run out of room.
            return Abandon(file, wrote ? ERROR_DISK_FULL : GetLastError());
        }
    }
    if (!FlushFileBuffers(file)) return Abandon(file, GetLastError());
    // The bytes written are checked while the file is still open under its temporary name, so
    // that nothing of a damaged file ever reaches the path.
    const ErrorCode checked = check.Result();
    if (checked != NoError) return Abandon(file, checked);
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
