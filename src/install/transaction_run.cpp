// The run's own steps, from taking the earlier files to placing the desktop shortcut.
#include "install/transaction.h"

#include "install/file_operations.h"
#include "install/file_steps.h"
#include "install/owned_file.h"
#include "install/shortcut.h"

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

// Writes the new names of the renamed files through to the disk, by their handles, and lets
// them go.
ErrorCode Settle(HANDLE (&files)[InstallFileCount])
{
    // A flush writes the file's data and metadata, its name among them.
    for (HANDLE file : files) {
        if (file == INVALID_HANDLE_VALUE) continue;
        const ErrorCode error = TakeStep(FileStep::RenameFlush);
        if (error != NoError) return error;
        if (!FlushFileBuffers(file)) return GetLastError();
    }
    for (HANDLE& file : files) CloseOwnedHandle(&file);
    return NoError;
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
}

void InstallTransaction::Close()
{
    LetGoOfFiles();
    journal_.Close();
}

ErrorCode InstallTransaction::SaveRecord() { return journal_.Save(); }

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
    const DWORD root = GetFileAttributesW(InstallRoot);
    state_.directoryMade = root == INVALID_FILE_ATTRIBUTES && Missing(GetLastError()) ? 1 : 0;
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

ErrorCode InstallTransaction::SettlePutAside() { return Settle(earlier_); }

ErrorCode InstallTransaction::MakeDirectory()
{
    const ErrorCode error = TakeStep(FileStep::Directory);
    if (error != NoError) return error;
    bool created = false;
    return CreateDirectoryIfMissing(InstallRoot, &created);
}

ErrorCode InstallTransaction::Write(uint32_t i)
{
    JournalEntry& entry = state_.entries[i];
    ErrorCode error = TakeStep(FileStep::NewFile);
    if (error != NoError) return error;
    // Created as new: a name that anything has already, a link included, is never written through.
    const WideText temporary = PathOf(state_, i, RunFile::New);
    error = CreateNewFile(temporary.Chars(), &made_[i]);
    if (error != NoError) return error;
    // Its identity is recorded before its bytes, so that a recovery can tell it from anything put
    // at its name since; the record goes through to the disk with the six files' identities.
    error = IdentityOf(made_[i], &entry.madeIdentity);
    if (error == NoError) {
        entry.made = 1;
        error = SaveRecord();
    }
    if (error == NoError) error = TakeStep(FileStep::Write);
    const ByteView bytes = entries_[i]->Bytes();
    if (error == NoError) error = WriteCheckedBytes(made_[i], &bytes, 1, &entries_[i]->crc32c);
    return error == NoError ? NoError : Abandon(&made_[i], error);
}

ErrorCode InstallTransaction::RecordWritten() { return journal_.Flush(); }

ErrorCode InstallTransaction::Place(uint32_t i)
{
    const ErrorCode error = TakeStep(FileStep::Place);
    if (error != NoError) return error;
    return RenameOpenFile(made_[i], Destination(i).Chars(), true);
}

ErrorCode InstallTransaction::SettlePlaced() { return Settle(made_); }

ErrorCode InstallTransaction::Commit()
{
    // From the first try on, the disk may say so: an undo turns it back first.
    state_.outcome = static_cast<uint32_t>(RunOutcome::Complete);
    const ErrorCode error = SaveRecord();
    return error != NoError ? error : journal_.Flush();
}

ErrorCode InstallTransaction::PlaceShortcut()
{
    // The path is recorded before the file is made (and goes through to the disk with the next
    // flush of the record, if any); a retry keeps it.
    ErrorCode error = NoError;
    if (state_.shortcutPath[0] == L'\0') {
        failedPath_ = DesktopShortcutPath(screenUser_);
        if (failedPath_.IsEmpty()) {
            failedPath_ = ShortcutFileName(ShortcutBaseName);  // what the box names
            return ERROR_PATH_NOT_FOUND;
        }
        // Its temporary name, "<path>.<token>.nelvar-new", must fit the path limit too.
        if (!RecordShortcutPath(&state_, failedPath_.Chars())) return ERROR_FILENAME_EXCED_RANGE;
        error = SaveRecord();
        if (error != NoError) return error;
    }
    failedPath_ = WideText::Copy(state_.shortcutPath);
    const WideText temporary = ShortcutNewPath(state_);
    HANDLE file = INVALID_HANDLE_VALUE;
    error = CreateDesktopFile(screenUser_, temporary.Chars(), &file);
    if (error != NoError) return error;
    error = IdentityOf(file, &state_.shortcutIdentity);
    if (error == NoError) {
        state_.shortcutMade = 1;
        error = SaveRecord();
    }
    if (error == NoError) error = WriteShortcutInPlace(screenUser_, file, state_.shortcutPath);
    if (error != NoError) return Abandon(&file, error);
    CloseOwnedHandle(&file);
    return NoError;
}
