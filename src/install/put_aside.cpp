#include "install/put_aside.h"

#include <windows.h>

#include "common/text.h"

namespace {

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// Writes the file's data through to the disk, so that a machine switched off afterwards cannot
// find its name with its data missing.
ErrorCode FlushToDisk(const char* path)
{
    const HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    const ErrorCode error = FlushFileBuffers(file) ? NoError : GetLastError();
    CloseHandle(file);
    return error;
}

}  // namespace

ErrorCode PutAside(const char* path, PreviousFile* previous)
{
    *previous = PreviousFile::Untouched;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return error;
        *previous = PreviousFile::Absent;
        return NoError;
    }
    // What the removal of a directory or of a read-only file reports; neither can be removed.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return ERROR_ACCESS_DENIED;

    const Text copy = JoinTexts(path, PutAsideEnding);
    if (copy.IsEmpty()) return ERROR_NOT_ENOUGH_MEMORY;
    ErrorCode error = CopyFileA(path, copy.Bytes(), FALSE) ? NoError : GetLastError();
    if (error == NoError) error = FlushToDisk(copy.Bytes());
    // The file itself goes only once its copy is safe; it may be in use and stay.
    if (error == NoError && !DeleteFileA(path)) error = GetLastError();
    if (error != NoError) {
        DeleteFileA(copy.Bytes());
        return error;
    }
    *previous = PreviousFile::PutAside;
    return NoError;
}

void PutBack(const char* path, PreviousFile previous)
{
    if (previous == PreviousFile::Absent) {
        DeleteFileA(path);
        return;
    }
    if (previous != PreviousFile::PutAside) return;
    const Text copy = JoinTexts(path, PutAsideEnding);
    MoveFileExA(copy.Bytes(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

void DropPutAside(const char* path, PreviousFile previous)
{
    if (previous != PreviousFile::PutAside) return;
    const Text copy = JoinTexts(path, PutAsideEnding);
    DeleteFileA(copy.Bytes());
}

void RecoverEarlierRun(const char* path)
{
    const Text partial = JoinTexts(path, PartialFileEnding);
    DeleteFileA(partial.Bytes());
    const Text copy = JoinTexts(path, PutAsideEnding);
    if (!Exists(copy.Bytes())) return;
    if (Exists(path)) {
        DeleteFileA(copy.Bytes());
    } else {
        MoveFileExA(copy.Bytes(), path, MOVEFILE_WRITE_THROUGH);
    }
}
