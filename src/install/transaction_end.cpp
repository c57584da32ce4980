// The end of a run, as its record says: undone or completed. The same walk ends a living run and
// recovers one that an earlier program left; it trusts no name, only what it finds there, so
// that it is right whichever of the run's renames the disk kept (transaction_states.md).
#include "install/transaction.h"

#include "install/file_steps.h"
#include "install/owned_file.h"

namespace {

bool Missing(ErrorCode error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool IsDirectory(const wchar_t* path)
{
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// What a recorded name holds now.
enum class Found : uint8_t {
    Nothing,  // no file at all
    Other,    // a directory, a link, or a file that is not the run's: left alone
    Ours,     // the file that the record gives
};

// Looks at the name with the given access: the file that has the identity is the run's; where the
// run never recorded one (it ended between making the file and recording it), an empty file, as
// the run left it. *file is open only when it is the run's. A name that cannot be opened now
// (in use, or its removal pending) is a failure, to be tried again: never taken for another's.
ErrorCode Look(const wchar_t* path, DWORD access, const FileIdentity* identity, HANDLE* file, Found* found)
{
    *found = Found::Nothing;
    ErrorCode error = OpenNamedFile(path, access, file);
    if (Missing(error)) return NoError;
    if (error == NameLeadsElsewhereError || (error == ERROR_ACCESS_DENIED && IsDirectory(path))) {
        *found = Found::Other;
        return NoError;
    }
    if (error != NoError) return error;
    bool ours = false;
    if (identity) {
        FileIdentity present;
        error = IdentityOf(*file, &present);
        ours = error == NoError && SameIdentity(present, *identity);
    } else {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(*file, &size)) error = GetLastError();
        ours = error == NoError && size.QuadPart == 0;
    }
    if (!ours) CloseOwnedHandle(file);
    if (error == NoError) *found = ours ? Found::Ours : Found::Other;
    return error;
}

// Opens the run's file at the path for renaming (and writing its new name through) or removing.
ErrorCode OpenRunFile(const wchar_t* path, const FileIdentity* identity, HANDLE* file, Found* found)
{
    return Look(path, GENERIC_READ | GENERIC_WRITE | DELETE, identity, file, found);
}

// Whether the path holds the file with the identity, asked without any access to its bytes, so
// that a program running from it does not stand in the way.
ErrorCode Holds(const wchar_t* path, const FileIdentity& identity, bool* holds)
{
    HANDLE file = INVALID_HANDLE_VALUE;
    Found found = Found::Nothing;
    const ErrorCode error = Look(path, FILE_READ_ATTRIBUTES, &identity, &file, &found);
    CloseOwnedHandle(&file);
    *holds = found == Found::Ours;
    return error;
}

// Renames the run's open file over the path, and writes its new name through to the disk.
ErrorCode RenameDurably(HANDLE file, const wchar_t* path, FileStep step)
{
    ErrorCode error = TakeStep(step);
    if (error == NoError) error = RenameOpenFile(file, path, true);
    if (error == NoError) error = TakeStep(FileStep::RenameFlush);
    if (error == NoError && !FlushFileBuffers(file)) error = GetLastError();
    return error;
}

// Removes the run's file at the path, if it is there.
ErrorCode RemoveRunFile(const wchar_t* path, const FileIdentity* identity, FileStep step)
{
    HANDLE file = INVALID_HANDLE_VALUE;
    Found found = Found::Nothing;
    ErrorCode error = OpenRunFile(path, identity, &file, &found);
    if (error == NoError && found == Found::Ours) {
        error = TakeStep(step);
        if (error == NoError) error = RemoveOpenFile(file);
    }
    CloseOwnedHandle(&file);
    return error;
}

// Keeps the first failure's path.
ErrorCode Failed(ErrorCode error, const WideText& path, WideText* failedPath)
{
    if (error != NoError) *failedPath = WideText::Copy(path.Chars());
    return error;
}

}  // namespace

ErrorCode InstallTransaction::TurnBack()
{
    state_.outcome = static_cast<uint32_t>(RunOutcome::Undo);
    const ErrorCode error = SaveRecord();
    return error != NoError ? error : journal_.Flush();
}

ErrorCode InstallTransaction::FinishEntry(uint32_t i, bool undo, WideText* failedPath)
{
    const JournalEntry& entry = state_.entries[i];
    const WideText destination = PathOf(state_, i, RunFile::Destination);
    const WideText aside = PathOf(state_, i, RunFile::PutAside);
    const WideText made = PathOf(state_, i, RunFile::New);
    const FileIdentity* madeIdentity = entry.made ? &entry.madeIdentity : nullptr;
    ErrorCode error = NoError;
    HANDLE file = INVALID_HANDLE_VALUE;
    Found found = Found::Nothing;
    if (undo) {
        // The earlier file goes back over whatever has its name (the run's file, or anything put
        // there since); where it is not at its put-aside name, it never left its own, or is back.
        if (entry.earlierPresent) {
            error = Failed(OpenRunFile(aside.Chars(), &entry.earlier, &file, &found), aside, failedPath);
            if (error == NoError && found == Found::Ours) {
                error = Failed(RenameDurably(file, destination.Chars(), FileStep::PutBack), destination, failedPath);
            }
            CloseOwnedHandle(&file);
            if (error != NoError) return error;
        }
        if (entry.made) {
            error = Failed(RemoveRunFile(destination.Chars(), madeIdentity, FileStep::Remove), destination, failedPath);
            if (error != NoError) return error;
        }
        return Failed(RemoveRunFile(made.Chars(), madeIdentity, FileStep::Remove), made, failedPath);
    }
    // Completed: the new file is at its name, placed now if the disk kept it at its temporary one;
    // only then does the earlier file go.
    bool placed = false;
    if (entry.made) {
        error = Failed(Holds(destination.Chars(), entry.madeIdentity, &placed), destination, failedPath);
        if (error != NoError) return error;
        if (!placed) {
            error = Failed(OpenRunFile(made.Chars(), madeIdentity, &file, &found), made, failedPath);
            if (error == NoError && found == Found::Ours) {
                error = Failed(RenameDurably(file, destination.Chars(), FileStep::Place), destination, failedPath);
                placed = error == NoError;
            }
            CloseOwnedHandle(&file);
            if (error != NoError) return error;
        }
    }
    if (entry.earlierPresent && placed) {
        error = Failed(RemoveRunFile(aside.Chars(), &entry.earlier, FileStep::Drop), aside, failedPath);
        if (error != NoError) return error;
    }
    // A new file that the run never recorded, still empty.
    return entry.made ? NoError : Failed(RemoveRunFile(made.Chars(), nullptr, FileStep::Remove), made, failedPath);
}

ErrorCode InstallTransaction::Finish(WideText* failedPath)
{
    const bool undo = !Committed();
    for (uint32_t i = 0; i < InstallFileCount; ++i) {
        const ErrorCode error = FinishEntry(i, undo, failedPath);
        if (error != NoError) return error;
    }
    // The shortcut's new file is still at its temporary name only where it never took its own.
    if (state_.shortcutPath[0] != L'\0') {
        const WideText shortcut = ShortcutNewPath(state_);
        const FileIdentity* identity = state_.shortcutMade ? &state_.shortcutIdentity : nullptr;
        const ErrorCode error = Failed(RemoveRunFile(shortcut.Chars(), identity, FileStep::Remove), shortcut, failedPath);
        if (error != NoError) return error;
    }
    if (undo && state_.directoryMade) {
        const ErrorCode error = TakeStep(FileStep::DirectoryRemove);
        if (error != NoError) return error;
        // Only an empty directory goes; files of the user's keep it.
        RemoveDirectoryW(InstallRoot);
    }
    const WideText journal = WideText::Copy(JournalPath);
    return Failed(journal_.Remove(), journal, failedPath);
}
