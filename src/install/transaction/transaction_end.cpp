// The end of a run, as its record says: undone or completed. The same walk ends a living run and
// recovers one that an earlier program left; it trusts no name, only what it finds there, so
// that it is right whichever of the run's changes the disk kept (transaction_states.md).
#include "install/transaction/transaction.h"

#include "install/transaction/file_operations.h"
#include "install/transaction/file_steps.h"
#include "install/transaction/owned_file.h"
#include "install/transaction/shortcut.h"

namespace {

// Keeps the path of a failure.
ErrorCode Failed(ErrorCode error, const WideText& path, WideText* failedPath)
{
    if (error != NoError) *failedPath = WideText::Copy(path.Chars());
    return error;
}

// Whether the open file is the run's: the one with the identity; where the run never recorded
// one (it ended between making the file and recording it), an empty file, as the run left it.
ErrorCode IsRunsFile(HANDLE file, const FileIdentity* identity, bool* ours)
{
    if (identity) {
        FileIdentity present;
        const ErrorCode error = IdentityOf(file, &present);
        *ours = error == NoError && SameIdentity(present, *identity);
        return error;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) return GetLastError();
    *ours = size.QuadPart == 0;
    return NoError;
}

// Opens the file at the path with the given access when it is the run's (IsRunsFile). Whose file
// is there is asked first, on a handle with attribute access alone and full sharing: a program
// that runs from the file or holds it, or its being read-only, never stands in the way of leaving
// alone what is not the run's. Only the run's own file is then opened for the access, at exactly
// that name (OpenNamedFile: not through a link, not a directory), and asked again: anything may
// have taken the name meanwhile. *file stays closed where nothing, or anything else, has the name.
// A name that cannot be opened now (in use, or its removal pending) is a failure, to be tried
// again: never taken for another's.
ErrorCode OpenRunFile(const WideText& path, DWORD access, const FileIdentity* identity, HANDLE* file,
                      WideText* failedPath)
{
    *file = CreateFileW(path.Chars(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ErrorCode error = *file == INVALID_HANDLE_VALUE ? GetLastError() : NoError;
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return NoError;
    bool ours = false;
    if (error == NoError) error = IsRunsFile(*file, identity, &ours);
    CloseOwnedHandle(file);
    if (error != NoError || !ours) return Failed(error, path, failedPath);
    error = OpenNamedFile(path.Chars(), access, file);
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == NameLeadsElsewhereError) return NoError;
    if (error == ERROR_ACCESS_DENIED) {
        const DWORD attributes = GetFileAttributesW(path.Chars());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return NoError;
    }
    if (error == NoError) error = IsRunsFile(*file, identity, &ours);
    if (error != NoError || !ours) CloseOwnedHandle(file);
    return Failed(error, path, failedPath);
}

// Acts on the run's file at the path, if it is there, through its handle: renames it over the
// destination; without a destination, removes it. *acted, where asked, tells whether it did. The
// name it takes, or frees, goes through to the disk with its folder's entries before the record
// goes (EndRecord).
ErrorCode ActOnRunFile(const WideText& path, const FileIdentity* identity, const WideText* destination, FileStep step,
                       WideText* failedPath, bool* acted = nullptr)
{
    if (acted) *acted = false;
    HANDLE file = INVALID_HANDLE_VALUE;
    ErrorCode error = OpenRunFile(path, DELETE, identity, &file, failedPath);
    if (error != NoError || file == INVALID_HANDLE_VALUE) return error;
    error = TakeStep(step);
    if (error == NoError) error = destination ? RenameOpenFile(file, destination->Chars(), true) : RemoveOpenFile(file);
    CloseOwnedHandle(&file);
    if (acted) *acted = error == NoError;
    return Failed(error, destination ? *destination : path, failedPath);
}

// The folder of a full path, without its last backslash.
WideText FolderOf(const wchar_t* path)
{
    int32_t slash = lstrlenW(path) - 1;
    while (slash > 0 && path[slash] != L'\\') --slash;
    return WideText::Copy(path, slash);
}

// Writes the folder's entries through to the disk; a folder that is not there holds nothing to write.
ErrorCode SettleFolder(const WideText& folder, WideText* failedPath, FileStep step = FileStep::DirectoryFlush)
{
    ErrorCode error = TakeStep(step);
    if (error == NoError) error = FlushDirectory(folder.Chars());
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return NoError;
    return Failed(error, folder, failedPath);
}

}  // namespace

ErrorCode InstallTransaction::TurnBack()
{
    state_.outcome = static_cast<uint32_t>(RunOutcome::Undo);
    return SaveAndFlushRecord();
}

ErrorCode InstallTransaction::FinishEntry(uint32_t i, bool undo)
{
    const JournalEntry& entry = state_.entries[i];
    const WideText destination = PathOf(state_, i, RunFile::Destination);
    const WideText aside = PathOf(state_, i, RunFile::PutAside);
    const WideText made = PathOf(state_, i, RunFile::New);
    const FileIdentity* madeIdentity = entry.made ? &entry.madeIdentity : nullptr;
    ErrorCode error = NoError;
    if (undo) {
        // The earlier file goes back over whatever has its name (the run's file, or anything put
        // there since); where it is not at its put-aside name, it never left its own, or is back.
        if (entry.earlierPresent) error = ActOnRunFile(aside, &entry.earlier, &destination, FileStep::PutBack, &failedPath_);
        if (error == NoError && entry.made) {
            error = ActOnRunFile(destination, madeIdentity, nullptr, FileStep::Remove, &failedPath_);
        }
        return error != NoError ? error : ActOnRunFile(made, madeIdentity, nullptr, FileStep::Remove, &failedPath_);
    }
    // Completed: the new file is at its name, placed now if the disk kept it at its temporary
    // name; only then does the earlier file go. A new file that the run never recorded, still
    // empty, goes.
    bool placed = false;
    if (entry.made) {
        HANDLE file = INVALID_HANDLE_VALUE;
        error = OpenRunFile(destination, FILE_READ_ATTRIBUTES, madeIdentity, &file, &failedPath_);
        placed = file != INVALID_HANDLE_VALUE;
        CloseOwnedHandle(&file);
    }
    if (error == NoError && !placed) {
        error = ActOnRunFile(made, madeIdentity, entry.made ? &destination : nullptr,
                             entry.made ? FileStep::Place : FileStep::Remove, &failedPath_, &placed);
        placed = placed && entry.made;
    }
    if (error == NoError && entry.earlierPresent && placed) {
        error = ActOnRunFile(aside, &entry.earlier, nullptr, FileStep::Drop, &failedPath_);
    }
    return error;
}

ErrorCode InstallTransaction::FinishFiles()
{
    const bool undo = !Committed();
    ErrorCode error = NoError;
    for (uint32_t i = 0; i < InstallFileCount && error == NoError; ++i) error = FinishEntry(i, undo);
    return error;
}

ErrorCode InstallTransaction::TakeDesktopRights()
{
    // A file on the public desktop is the program's own to change; on any other desktop only the
    // user's at the screen, never the program's (a recovery may find no such user, or another one).
    if (lstrcmpW(DesktopShortcutPath(ScreenUser(0)).Chars(), state_.shortcutPath) == 0) {
        screenUser_.UseProgramsOwnRights();
        return NoError;
    }
    return screenUser_.Token() ? NoError : static_cast<ErrorCode>(ERROR_NO_TOKEN);
}

ErrorCode InstallTransaction::FinishShortcut()
{
    refusedName_ = WideText();  // what refuses this step is the name it acts on
    // The shortcut's new file is still at its temporary name only where it never took its own.
    if (state_.shortcutPath[0] == L'\0' || shortcutSettled_) return NoError;
    const FileIdentity* identity = state_.shortcutMade ? &state_.shortcutIdentity : nullptr;
    const WideText partial = ShortcutNewPath(state_);
    ErrorCode error = TakeDesktopRights();
    const ActingAsScreenUser acting(screenUser_);  // the desktop's files, with its user's rights
    if (error == NoError) error = acting.Error();
    error = Failed(error, partial, &failedPath_);
    bool removed = false;
    if (error == NoError) error = ActOnRunFile(partial, identity, nullptr, FileStep::Remove, &failedPath_, &removed);
    // Its rename or its removal on the disk before the record goes: a run killed right after the
    // rename never flushed it. A living run that never made the file (its folder refused it)
    // and removed nothing has no change there, and a folder that refused the file may refuse its
    // flush as well; a recovery cannot know what a killed run made, and flushes.
    if (error == NoError && (shortcutCreated_ || removed || found_ == JournalFound::Readable)) {
        error = SettleFolder(FolderOf(state_.shortcutPath), &failedPath_, FileStep::ShortcutFolderFlush);
    }
    return error;
}

ErrorCode InstallTransaction::EndRecord()
{
    // The record goes last, and only once every change that it stands for is on the disk: a cut
    // may keep its removal and drop any earlier one that no flush covered.
    ErrorCode error = SettleFolder(WideText::Copy(InstallRoot), &failedPath_);
    if (error == NoError && !Committed() && state_.directoryMade) {
        error = TakeStep(FileStep::DirectoryRemove);
        // Only an empty directory goes: files of the user's keep it. Its parent's entries go
        // through to the disk whether it goes now or went before a kill that left the record.
        if (error == NoError) RemoveDirectoryW(InstallRoot);
        if (error == NoError) error = SettleFolder(FolderOf(InstallRoot), &failedPath_);
    }
    if (error == NoError) error = Failed(journal_.Remove(), WideText::Copy(JournalPath), &failedPath_);
    return error;
}

ErrorCode InstallTransaction::Finish()
{
    ErrorCode error = FinishFiles();
    if (error == NoError) FinishShortcut();
    return error != NoError ? error : EndRecord();
}
