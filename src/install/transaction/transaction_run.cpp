// The run's own steps, from taking the earlier files to placing the desktop shortcut.
#include "install/transaction/transaction.h"

#include "install/transaction/file_operations.h"
#include "install/transaction/file_steps.h"
#include "install/transaction/owned_file.h"
#include "install/transaction/shortcut.h"

namespace {

bool Missing(ErrorCode error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Removes a new file of the run through its handle after a failure, and closes it; the failure's
// reason goes on. A stopped run leaves it, as an ended process would.
ErrorCode Abandon(HANDLE* file, ErrorCode error)
{
    if (error != RunStoppedError && TakeStep(FileStep::Remove) == NoError) RemoveOpenFile(*file);
    CloseOwnedHandle(file);
    return error;
}

// Copies the text into the array, with its zero; false when it does not fit.
bool CopyText(wchar_t* array, uint32_t capacity, const wchar_t* text)
{
    const uint32_t length = static_cast<uint32_t>(lstrlenW(text));
    if (length >= capacity) return false;
    CopyMemory(array, text, (length + 1) * sizeof(wchar_t));
    return true;
}

}  // namespace

InstallTransaction::InstallTransaction(InstallLanguage language) : language_(language)
{
    const PayloadEntry* const* files = InstallList(language);
    for (uint32_t i = 0; i < InstallFileCount; ++i) {
        earlier_[i] = made_[i] = INVALID_HANDLE_VALUE;
        entries_[i] = files[i];
    }
}

WideText InstallTransaction::Destination(uint32_t i) const { return InstallPath(entries_[i]->name); }

InstallTransaction::~InstallTransaction() { Close(); }

void InstallTransaction::LetGoOfFiles()
{
    for (uint32_t i = 0; i < InstallFileCount; ++i) {
        CloseOwnedHandle(&earlier_[i]);
        CloseOwnedHandle(&made_[i]);
    }
    CloseOwnedHandle(&shortcut_);
}

void InstallTransaction::Close()
{
    LetGoOfFiles();
    journal_.Close();
}

ErrorCode InstallTransaction::SaveAndFlushRecord()
{
    const ErrorCode error = journal_.Save();
    return error != NoError ? error : journal_.Flush();
}

ErrorCode InstallTransaction::TakeEarlierFile(uint32_t i)
{
    // A failed try leaves nothing open.
    JournalEntry& entry = state_.entries[i];
    entry.earlierPresent = 0;
    // Opened for writing and deletion without sharing, which fails and changes nothing while
    // anyone has the file open or runs it, or it is read-only.
    ErrorCode error = OpenNamedFile(Destination(i).Chars(), GENERIC_WRITE | DELETE, &earlier_[i]);
    if (Missing(error)) return NoError;
    if (error == NoError) error = IdentityOf(earlier_[i], &entry.earlier);
    if (error != NoError) {
        CloseOwnedHandle(&earlier_[i]);
        return error;
    }
    entry.earlierPresent = 1;
    return NoError;
}

ErrorCode InstallTransaction::Begin()
{
    state_.outcome = static_cast<uint32_t>(RunOutcome::Undo);
    // Set only once the run is about to make the install directory.
    state_.directoryMade = 0;
    // The run's names share one part that nobody can foresee.
    ZeroMemory(state_.token, sizeof(state_.token));
    const ErrorCode error = RandomToken(state_.token);
    if (error != NoError) return error;
    for (uint32_t i = 0; i < InstallFileCount; ++i) {
        JournalEntry& entry = state_.entries[i];
        if (!CopyText(entry.name, sizeof(entry.name) / sizeof(entry.name[0]), entries_[i]->name)) {
            return ERROR_FILENAME_EXCED_RANGE;
        }
    }
    return journal_.Create();
}

ErrorCode InstallTransaction::PutAside(uint32_t i)
{
    if (earlier_[i] == INVALID_HANDLE_VALUE) return NoError;
    const ErrorCode error = TakeStep(FileStep::PutAside);
    if (error != NoError) return error;
    // The file's bytes stay where they are on the disk; only its name changes.
    const WideText aside = PathOf(state_, i, RunFile::PutAside);
    return RenameOpenFile(earlier_[i], aside.Chars(), false);
}

ErrorCode InstallTransaction::SettlePutAside()
{
    bool any = false;
    for (HANDLE file : earlier_) any = any || file != INVALID_HANDLE_VALUE;
    if (any) {
        // One flush of the folder writes every new name in it.
        ErrorCode error = TakeStep(FileStep::DirectoryFlush);
        if (error == NoError) error = FlushDirectory(InstallRoot);
        if (error != NoError) return error;
    }
    for (HANDLE& file : earlier_) CloseOwnedHandle(&file);
    return NoError;
}

ErrorCode InstallTransaction::MakeDirectory()
{
    // Where it is missing, the record says first, on the disk, that the run makes it: an undo then
    // removes it (only when empty), whenever a cut falls.
    const DWORD root = GetFileAttributesW(InstallRoot);
    if (!state_.directoryMade && root == INVALID_FILE_ATTRIBUTES && Missing(GetLastError())) {
        state_.directoryMade = 1;
        const ErrorCode error = SaveAndFlushRecord();
        if (error != NoError) return error;
    }
    ErrorCode error = TakeStep(FileStep::Directory);
    if (error != NoError) return error;
    bool created = false;
    error = CreateDirectoryIfMissing(InstallRoot, &created);
    if (error != NoError || !created) return error;
    // Its own name on the disk before anything is made in it.
    error = TakeStep(FileStep::DirectoryFlush);
    return error != NoError ? error : FlushDirectory(InstallRoot);
}

ErrorCode InstallTransaction::Create(uint32_t i)
{
    if (made_[i] != INVALID_HANDLE_VALUE) return NoError;
    JournalEntry& entry = state_.entries[i];
    ErrorCode error = TakeStep(FileStep::NewFile);
    if (error != NoError) return error;
    // Created as new: a name that anything has already, a link included, is never written through.
    const WideText temporary = PathOf(state_, i, RunFile::New);
    error = CreateNewFile(temporary.Chars(), &made_[i]);
    if (error != NoError) return error;
    // Its identity goes into the record, so that a recovery can tell it from anything put at its
    // name since.
    error = IdentityOf(made_[i], &entry.madeIdentity);
    if (error != NoError) return Abandon(&made_[i], error);
    entry.made = 1;
    return NoError;
}

ErrorCode InstallTransaction::RecordCreated() { return SaveAndFlushRecord(); }

ErrorCode InstallTransaction::Write(uint32_t i)
{
    ErrorCode error = TakeStep(FileStep::Write);
    if (error != NoError) return error;
    // Written from its start, empty, whatever a failed try before left in it: the check covers the
    // bytes written, not what was there.
    if (!SetFilePointerEx(made_[i], LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !SetEndOfFile(made_[i])) return GetLastError();
    const ByteView bytes = entries_[i]->Bytes();
    error = WriteCheckedBytes(made_[i], &bytes, 1, &entries_[i]->crc32c);
    // Bytes that are not those that were built go at once: the run ends, and nothing of them is
    // ever named or kept.
    if (error == DamagedBytesError) return Abandon(&made_[i], error);
    return error;
}

ErrorCode InstallTransaction::Place(uint32_t i)
{
    const ErrorCode error = TakeStep(FileStep::Place);
    if (error != NoError) return error;
    return RenameOpenFile(made_[i], Destination(i).Chars(), true);
}

ErrorCode InstallTransaction::Commit()
{
    // From the first try on, the disk may say so: an undo turns it back first. The shortcut's
    // path goes with it where the desktop is known, so that it is on the disk before its file.
    state_.outcome = static_cast<uint32_t>(RunOutcome::Complete);
    if (state_.shortcutPath[0] == L'\0') {
        const WideText shortcut = DesktopShortcutPath(screenUser_);
        if (!shortcut.IsEmpty()) RecordShortcutPath(&state_, shortcut.Chars());
    }
    const ErrorCode error = SaveAndFlushRecord();
    // The new files are in place: they are let go, for whoever opens them from now on.
    if (error == NoError) {
        for (HANDLE& file : made_) CloseOwnedHandle(&file);
    }
    return error;
}

ErrorCode InstallTransaction::PlaceShortcut()
{
    ErrorCode error = NoError;
    if (shortcut_ != INVALID_HANDLE_VALUE) {
        // Renamed on an earlier try, whose flush of the new name failed: only that is left to do.
        failedPath_ = WideText::Copy(state_.shortcutPath);
        error = TakeStep(FileStep::RenameFlush);
        if (error == NoError && !FlushFileBuffers(shortcut_)) error = GetLastError();
        if (error == NoError) CloseOwnedHandle(&shortcut_);
        shortcutSettled_ = error == NoError;
        return error;
    }
    // The path goes through to the disk before the file is made, so that a recovery finds it.
    if (state_.shortcutPath[0] == L'\0') {
        failedPath_ = DesktopShortcutPath(screenUser_);
        if (failedPath_.IsEmpty()) {
            failedPath_ = ShortcutFileName(ShortcutBaseName);  // what the box names
            return ERROR_PATH_NOT_FOUND;
        }
        // Its temporary name, "<path>.<token>.nelvar-new", must fit the path limit too.
        if (!RecordShortcutPath(&state_, failedPath_.Chars())) return ERROR_FILENAME_EXCED_RANGE;
        error = SaveAndFlushRecord();
        if (error != NoError) return error;
    }
    failedPath_ = WideText::Copy(state_.shortcutPath);
    // What refuses to have the file made is its folder, at the new name; what refuses anything
    // later, the shortcut's name.
    refusedName_ = ShortcutNewPath(state_);
    HANDLE file = INVALID_HANDLE_VALUE;
    error = CreateDesktopFile(screenUser_, refusedName_.Chars(), &file);
    if (error != NoError) return error;
    refusedName_ = WideText();
    shortcutCreated_ = true;
    // Its identity goes through to the disk before its bytes: a recovery removes only a file it
    // can tell is the run's.
    error = IdentityOf(file, &state_.shortcutIdentity);
    if (error == NoError) {
        state_.shortcutMade = 1;
        error = SaveAndFlushRecord();
    }
    bool renamed = false;
    if (error == NoError) error = WriteShortcutInPlace(screenUser_, file, state_.shortcutPath, &renamed);
    if (error == NoError) {
        // Its new name is on the disk: nothing of the shortcut is left for the end of the run.
        shortcutSettled_ = true;
        CloseOwnedHandle(&file);
    } else if (renamed) {
        // The file has the shortcut's name now: it stays, and a retry only flushes its name.
        shortcut_ = file;
    } else {
        return Abandon(&file, error);
    }
    return error;
}
