#include "install/run_journal.h"

#include "common/wide_text.h"
#include "install/file_steps.h"

namespace {

bool WholeWrite(HANDLE file, uint32_t offset, const void* bytes, uint32_t size, ErrorCode* error)
{
    OVERLAPPED at = {};
    at.Offset = offset;
    DWORD written = 0;
    if (!WriteFile(file, bytes, size, &written, &at)) {
        *error = GetLastError();
        return false;
    }
    if (written != size) {
        *error = ERROR_DISK_FULL;
        return false;
    }
    return true;
}

}  // namespace

RunJournal::~RunJournal() { CloseOwnedHandle(&file_); }

ErrorCode RunJournal::Create()
{
    CopyMemory(record.magic, JournalMagic, sizeof(JournalMagic));
    record.size = sizeof(JournalRecord);
    ErrorCode error = TakeStep(FileStep::JournalCreate);
    if (error != NoError) return error;
    const WideText path(CP_ACP, JournalPath);
    file_ = CreateFileW(path.Chars(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return GetLastError();
    error = Write(&record, sizeof(record));
    if (error == NoError) error = Flush();
    // A journal that could not be written whole goes again, so that a retry can make it anew;
    // a stopped run leaves it, as an ended process would.
    if (error != NoError && error != RunStoppedError) {
        RemoveOpenFile(file_);
        CloseOwnedHandle(&file_);
    }
    return error;
}

ErrorCode RunJournal::Load(bool* found)
{
    *found = false;
    const WideText path(CP_ACP, JournalPath);
    file_ = CreateFileW(path.Chars(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
        const ErrorCode error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? NoError : error;
    }
    *found = true;
    DWORD read = 0;
    if (!ReadFile(file_, &record, sizeof(record), &read, nullptr)) return GetLastError();
    // A run writes its whole record, and flushes it, before it changes anything: a journal that
    // does not hold the record (cut short by the end of its run, or by a power cut before its
    // flush, which leaves zeros) records a run that changed nothing.
    bool blank = read != sizeof(record);
    for (uint32_t i = 0; i < sizeof(JournalMagic); ++i) {
        if (record.magic[i] != JournalMagic[i]) blank = true;
    }
    if (blank) {
        ZeroMemory(&record, sizeof(record));
        return NoError;
    }
    if (record.size != sizeof(record)) return ERROR_INVALID_DATA;
    if (record.outcome != static_cast<uint32_t>(RunOutcome::Undo) &&
        record.outcome != static_cast<uint32_t>(RunOutcome::Complete)) {
        return ERROR_INVALID_DATA;
    }
    // Every name is a text; only administrators can have written them.
    for (JournalEntry& entry : record.entries) {
        entry.name[sizeof(entry.name) - 1] = '\0';
        entry.asideName[sizeof(entry.asideName) - 1] = '\0';
        entry.newName[sizeof(entry.newName) - 1] = '\0';
    }
    record.shortcutNewPath[MAX_PATH - 1] = L'\0';
    return NoError;
}

ErrorCode RunJournal::Write(const void* field, uint32_t size)
{
    ErrorCode error = TakeStep(FileStep::JournalWrite);
    if (error != NoError) return error;
    const auto offset = static_cast<uint32_t>(static_cast<const char*>(field) - reinterpret_cast<const char*>(&record));
    if (!WholeWrite(file_, offset, field, size, &error)) return error;
    return NoError;
}

ErrorCode RunJournal::Flush()
{
    const ErrorCode error = TakeStep(FileStep::JournalFlush);
    if (error != NoError) return error;
    return FlushFileBuffers(file_) ? NoError : GetLastError();
}

ErrorCode RunJournal::Remove()
{
    const ErrorCode error = TakeStep(FileStep::JournalRemove);
    if (error != NoError) return error;
    const ErrorCode removed = RemoveOpenFile(file_);
    CloseOwnedHandle(&file_);
    return removed;
}
