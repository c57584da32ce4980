#include "install/put_aside.h"

#include <windows.h>

#include "common/text.h"
#include "install/file_operations.h"

namespace {

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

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

    const Text aside = JoinTexts(path, PutAsideEnding);
    if (aside.IsEmpty()) return ERROR_NOT_ENOUGH_MEMORY;
    // Opened for writing and deletion without sharing, which fails and changes nothing while
    // anyone has the file open or runs it; renamed through that handle, so that nobody can open
    // it in between. The file's bytes stay where they are on the disk: nothing needs flushing.
    const HANDLE file = CreateFileA(path, GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    const ErrorCode error = RenameOpenFile(file, aside.Bytes());
    CloseHandle(file);
    if (error != NoError) return error;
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
