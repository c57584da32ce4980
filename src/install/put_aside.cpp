#include "install/put_aside.h"

#include "common/wide_text.h"
#include "install/file_steps.h"
#include "install/payload_catalogue.h"

namespace {

bool Missing(ErrorCode error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Opens the file at the path when it is the one with the identity; where the run never recorded
// one (it ended between creating the file and recording it), when it is still empty, as the run
// left it. *file stays INVALID_HANDLE_VALUE where anything else, or nothing, has the name.
ErrorCode OpenRunFile(const wchar_t* path, const FileIdentity* identity, HANDLE* file)
{
    ErrorCode error = OpenNamedFile(path, GENERIC_READ | DELETE, file);
    if (Missing(error) || error == NameLeadsElsewhereError || error == ERROR_ACCESS_DENIED) return NoError;
    if (error != NoError) return error;
    bool ours = false;
    if (identity) {
        FileIdentity found;
        error = IdentityOf(*file, &found);
        ours = error == NoError && SameIdentity(found, *identity);
    } else {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(*file, &size)) error = GetLastError();
        ours = error == NoError && size.QuadPart == 0;
    }
    if (!ours) CloseOwnedHandle(file);
    return error;
}

// Removes the run's file at the path, if it is there.
ErrorCode RemoveRunFile(const wchar_t* path, const FileIdentity* identity, FileStep step)
{
    HANDLE file = INVALID_HANDLE_VALUE;
    ErrorCode error = OpenRunFile(path, identity, &file);
    if (error != NoError || file == INVALID_HANDLE_VALUE) return error;
    error = TakeStep(step);
    if (error == NoError) error = RemoveOpenFile(file);
    CloseOwnedHandle(&file);
    return error;
}

// The install folder's path of one of the journal's names, in UTF-16.
WideText FolderFile(const char* name)
{
    const Text path = InstallPath(name);
    return WideText(CP_ACP, path.Bytes());
}

}  // namespace

ErrorCode OpenEarlierFile(const char* path, HANDLE* file, FileIdentity* identity)
{
    const WideText widePath(CP_ACP, path);
    // Opened for writing and deletion without sharing, which fails and changes nothing while
    // anyone has the file open or runs it, or it is read-only.
    ErrorCode error = OpenNamedFile(widePath.Chars(), GENERIC_WRITE | DELETE, file);
    if (Missing(error)) return NoError;
    if (error != NoError) return error;
    error = IdentityOf(*file, identity);
    if (error != NoError) CloseOwnedHandle(file);
    return error;
}

ErrorCode PutAside(HANDLE file, const char* asidePath)
{
    const ErrorCode error = TakeStep(FileStep::PutAside);
    if (error != NoError) return error;
    // The file's bytes stay where they are on the disk: nothing needs flushing.
    const WideText widePath(CP_ACP, asidePath);
    return RenameOpenFile(file, widePath.Chars(), false);
}

ErrorCode FinishRecordedRun(const JournalRecord& record, WideText* failedPath)
{
    const bool undo = record.outcome == static_cast<uint32_t>(RunOutcome::Undo);
    for (const JournalEntry& entry : record.entries) {
        if (entry.name[0] == '\0') continue;  // a journal without its record names nothing
        const WideText destination = FolderFile(entry.name);
        const WideText aside = FolderFile(entry.asideName);
        const WideText made = FolderFile(entry.newName);
        const wchar_t* failed = destination.Chars();
        ErrorCode error = NoError;
        if (entry.earlierPresent) {
            // Undone, the earlier file goes back over whatever has its name now (the run's file,
            // or a link put there since); completed, it is dropped.
            HANDLE file = INVALID_HANDLE_VALUE;
            error = OpenRunFile(aside.Chars(), &entry.earlier, &file);
            if (error == NoError && file != INVALID_HANDLE_VALUE) {
                error = TakeStep(undo ? FileStep::PutBack : FileStep::Drop);
                if (error == NoError) error = undo ? RenameOpenFile(file, destination.Chars(), true) : RemoveOpenFile(file);
                CloseOwnedHandle(&file);
            }
            if (!undo) failed = aside.Chars();
        } else if (undo && entry.made) {
            error = RemoveRunFile(destination.Chars(), &entry.madeIdentity, FileStep::Remove);
        }
        if (error == NoError) {
            error = RemoveRunFile(made.Chars(), entry.made ? &entry.madeIdentity : nullptr, FileStep::Remove);
            failed = made.Chars();
        }
        if (error != NoError) {
            *failedPath = WideText::Copy(failed);
            return error;
        }
    }
    if (record.shortcutNewPath[0] != L'\0') {
        const ErrorCode error = RemoveRunFile(record.shortcutNewPath,
                                              record.shortcutMade ? &record.shortcutIdentity : nullptr, FileStep::Remove);
        if (error != NoError) {
            *failedPath = WideText::Copy(record.shortcutNewPath);
            return error;
        }
    }
    if (undo && record.directoryMade) {
        const ErrorCode error = TakeStep(FileStep::DirectoryRemove);
        if (error != NoError) return error;
        // Only an empty directory goes; files of the user's keep it.
        RemoveDirectoryA(InstallRoot);
    }
    return NoError;
}
