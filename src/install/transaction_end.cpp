// The end of a run, as its record says: undone or completed. The same walk ends a living run and
// recovers one that an earlier program left; it trusts no name, only what it finds there, so
// that it is right whichever of the run's renames the disk kept (transaction_states.md).
#include "install/transaction.h"

#include "install/file_steps.h"
#include "install/owned_file.h"

namespace {

// Keeps the path of a failure.
ErrorCode Failed(ErrorCode error, const WideText& path, WideText* failedPath)
{
    if (error != NoError) *failedPath = WideText::Copy(path.Chars());
    return error;
}

// Opens the file at the path with the given access when it is the run's: the one with the
// identity; where the run never recorded one (it ended between making the file and recording
// it), an empty file, as the run left it. *file stays closed where nothing, or anything else, has
// the name: a directory, a link, another file. A name that cannot be opened now (in use, or its
// removal pending) is a failure, to be tried again: never taken for another's.
ErrorCode OpenRunFile(const WideText& path, DWORD access, const FileIdentity* identity, HANDLE* file,
                      WideText* failedPath)
{
    ErrorCode error = OpenNamedFile(path.Chars(), access, file);
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == NameLeadsElsewhereError) return NoError;
    if (error == ERROR_ACCESS_DENIED) {
        const DWORD attributes = GetFileAttributesW(path.Chars());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return NoError;
    }
    if (error != NoError) return Failed(error, path, failedPath);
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
    return Failed(error, path, failedPath);
}

// Acts on the run's file at the path, if it is there, through its handle: renames it over the
// destination, and writes its new name through to the disk; without a destination, removes it.
// *acted, where asked, tells whether it did.
ErrorCode ActOnRunFile(const WideText& path, const FileIdentity* identity, const WideText* destination, FileStep step,
                       WideText* failedPath, bool* acted = nullptr)
{
    if (acted) *acted = false;
    HANDLE file = INVALID_HANDLE_VALUE;
    ErrorCode error = OpenRunFile(path, GENERIC_READ | GENERIC_WRITE | DELETE, identity, &file, failedPath);
    if (error != NoError || file == INVALID_HANDLE_VALUE) return error;
    error = TakeStep(step);
    if (error == NoError) error = destination ? RenameOpenFile(file, destination->Chars(), true) : RemoveOpenFile(file);
    if (error == NoError && destination) error = TakeStep(FileStep::RenameFlush);
    if (error == NoError && destination && !FlushFileBuffers(file)) error = GetLastError();
    CloseOwnedHandle(&file);
    if (acted) *acted = error == NoError;
    return Failed(error, destination ? *destination : path, failedPath);
}

}  // namespace

ErrorCode InstallTransaction::TurnBack()
{
    state_.outcome = static_cast<uint32_t>(RunOutcome::Undo);
    const ErrorCode error = SaveRecord();
    return error != NoError ? error : journal_.Flush();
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
    // name; only then does the earlier file go. Its identity is asked without any access to its
    // bytes, so that a program running from it does not stand in the way. A new file that the
    // run never recorded, still empty, goes.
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

ErrorCode InstallTransaction::Finish()
{
    const bool undo = !Committed();
    ErrorCode error = NoError;
    for (uint32_t i = 0; i < InstallFileCount && error == NoError; ++i) error = FinishEntry(i, undo);
    // The shortcut's new file is still at its temporary name only where it never took its own.
    if (error == NoError && state_.shortcutPath[0] != L'\0') {
        const FileIdentity* identity = state_.shortcutMade ? &state_.shortcutIdentity : nullptr;
        const WideText partial = ShortcutNewPath(state_);
        const ActingAsScreenUser acting(screenUser_);  // the desktop's files, with its user's rights
        error = Failed(acting.Error(), partial, &failedPath_);
        if (error == NoError) error = ActOnRunFile(partial, identity, nullptr, FileStep::Remove, &failedPath_);
    }
    if (error == NoError && undo && state_.directoryMade) {
        error = TakeStep(FileStep::DirectoryRemove);
        // Only an empty directory goes; files of the user's keep it.
        if (error == NoError) RemoveDirectoryW(InstallRoot);
    }
    if (error == NoError) error = Failed(journal_.Remove(), WideText::Copy(JournalPath), &failedPath_);
    return error;
}
