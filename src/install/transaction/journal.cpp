#include "install/transaction/journal.h"

#include <cstddef>

#include "install/damage_check/crc32c.h"
#include "install/lock/administrators_only.h"
#include "install/transaction/file_operations.h"
#include "install/transaction/file_steps.h"

namespace {

constexpr char JournalMagic[8] = {'N', 'e', 'l', 'v', 'a', 'r', 'J', '3'};
constexpr uint32_t LongestJournal = 64 * 1024;
static_assert(sizeof(JournalSlot) <= JournalCopySpacing, "a copy fits its own 4 KiB");

uint32_t StateCrc(const JournalState& state)
{
    return Crc32cUpdate(0, reinterpret_cast<const unsigned char*>(&state), sizeof(state));
}

bool IsIntact(const JournalSlot& slot)
{
    for (uint32_t i = 0; i < sizeof(JournalMagic); ++i) {
        if (slot.magic[i] != JournalMagic[i]) return false;
    }
    return slot.size == sizeof(JournalSlot) && slot.sequence != 0 && slot.crc32c == StateCrc(slot.state);
}

bool IsFlag(uint32_t value) { return value == 0 || value == 1; }

// The length of the zero-terminated text in the array; -1 without a zero.
int32_t TerminatedLength(const wchar_t* chars, uint32_t capacity)
{
    for (uint32_t i = 0; i < capacity; ++i) {
        if (chars[i] == L'\0') return static_cast<int32_t>(i);
    }
    return -1;
}

bool IsToken(const wchar_t* token)
{
    for (uint32_t i = 0; i < TokenLength; ++i) {
        const wchar_t c = token[i];
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
    }
    return token[TokenLength] == L'\0' && token[TokenLength + 1] == L'\0';
}

// A full path ("X:\..." or "\\server\...") to a file named nelvar.lnk, without "." or ".."
// parts, short enough for its temporary name.
bool IsShortcutPath(const wchar_t* path)
{
    const int32_t length = TerminatedLength(path, MAX_PATH);
    if (length < 0) return false;
    if (length == 0) return true;  // not recorded yet
    static const wchar_t Name[] = L"\\nelvar.lnk";
    const int32_t nameLength = static_cast<int32_t>(sizeof(Name) / sizeof(Name[0])) - 1;
    // "." and the token and ".nelvar-new" must fit beside it, with the zero.
    if (length + 1 + static_cast<int32_t>(TokenLength) + lstrlenW(PartialFileEnding) >= MAX_PATH) return false;
    if (length <= nameLength || lstrcmpW(path + length - nameLength, Name) != 0) return false;
    const bool drive = ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                       path[1] == L':' && path[2] == L'\\';
    const bool share = path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\' && path[2] != L'?' && path[2] != L'.';
    if (!drive && !share) return false;
    for (int32_t i = 2; i < length; ++i) {
        if (path[i] == L'/' || (path[i] < L' ')) return false;
        if (path[i - 1] != L'\\' || path[i] != L'.') continue;
        // A part that is "." or "..".
        const wchar_t next = path[i + 1] == L'.' ? path[i + 2] : path[i + 1];
        if (next == L'\\' || next == L'\0') return false;
    }
    return true;
}

bool AllZeros(const unsigned char* bytes, DWORD length)
{
    for (DWORD i = 0; i < length; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

}  // namespace

WideText PathOf(const JournalState& state, uint32_t entry, RunFile file)
{
    const wchar_t* name = state.entries[entry].name;
    if (file == RunFile::Destination) return InstallPath(name);
    const WideText destination = InstallPath(name);
    return NamedWithToken(destination.Chars(), state.token, file == RunFile::PutAside ? L".nelvar-old" : PartialFileEnding);
}

WideText ShortcutNewPath(const JournalState& state)
{
    return NamedWithToken(state.shortcutPath, state.token, PartialFileEnding);
}

bool RecordShortcutPath(JournalState* state, const wchar_t* path)
{
    lstrcpynW(state->shortcutPath, path, MAX_PATH);
    if (lstrlenW(path) < MAX_PATH && IsShortcutPath(state->shortcutPath)) return true;
    ZeroMemory(state->shortcutPath, sizeof(state->shortcutPath));
    return false;
}

bool IsActionable(const JournalState& state)
{
    if (state.outcome != static_cast<uint32_t>(RunOutcome::Undo) &&
        state.outcome != static_cast<uint32_t>(RunOutcome::Complete)) {
        return false;
    }
    if (!IsFlag(state.directoryMade) || !IsToken(state.token)) return false;
    // The six destinations of this program's installations, in their order.
    const PayloadEntry* const* files = InstallList(InstallLanguage::English);
    for (uint32_t i = 0; i < InstallFileCount; ++i) {
        const JournalEntry& entry = state.entries[i];
        if (TerminatedLength(entry.name, sizeof(entry.name) / sizeof(entry.name[0])) < 0) return false;
        if (lstrcmpW(entry.name, files[i]->name) != 0 || !IsFlag(entry.earlierPresent) || !IsFlag(entry.made)) return false;
    }
    if (!IsShortcutPath(state.shortcutPath) || !IsFlag(state.shortcutMade)) return false;
    return !state.shortcutMade || state.shortcutPath[0] != L'\0';
}

JournalFile::~JournalFile() { Close(); }

void JournalFile::Close() { CloseOwnedHandle(&file_); }

ErrorCode JournalFile::WriteSlot(uint32_t slot)
{
    CopyMemory(slot_.magic, JournalMagic, sizeof(JournalMagic));
    slot_.size = sizeof(JournalSlot);
    ++slot_.sequence;
    slot_.crc32c = StateCrc(slot_.state);
    slot_.reserved = 0;
    OVERLAPPED at = {};
    at.Offset = slot * JournalCopySpacing;
    DWORD written = 0;
    if (!WriteFile(file_, &slot_, sizeof(slot_), &written, &at)) return GetLastError();
    return written == sizeof(slot_) ? NoError : static_cast<ErrorCode>(ERROR_DISK_FULL);
}

ErrorCode JournalFile::Create()
{
    ErrorCode error = TakeStep(FileStep::JournalCreate);
    if (error != NoError) return error;
    // Only administrators and the system may open it: a user who could hold it open would keep
    // every recovery from opening it.
    file_ = CreateFileW(JournalPath, GENERIC_READ | GENERIC_WRITE | DELETE, 0, AdministratorsOnly(), CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return GetLastError();
    slot_.sequence = 0;
    durableSlot_ = 0;
    unflushed_ = false;
    error = TakeStep(FileStep::JournalWrite);
    if (error == NoError) error = WriteSlot(0);
    if (error == NoError) error = TakeStep(FileStep::JournalFlush);
    if (error == NoError && !FlushFileBuffers(file_)) error = GetLastError();
    if (error == NoError) return NoError;
    // A journal that could not be written whole goes again, so that a retry can make it anew; a
    // stopped run leaves it, as an ended process would.
    if (error != RunStoppedError) RemoveOpenFile(file_);
    Close();
    return error;
}

ErrorCode JournalFile::Open(JournalFound* found)
{
    *found = JournalFound::None;
    file_ = CreateFileW(JournalPath, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
        const ErrorCode error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? NoError : error;
    }
    // Read whole up to a size far beyond the two copies: a blank journal is all zeros, however long
    // the system made it; a longer one is none that this program wrote. Each copy is read on its
    // own, so that a sector that the disk reports as damaged spoils only the copy that holds it.
    auto* bytes = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, LongestJournal + 1));
    if (!bytes) {
        Close();
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    const JournalSlot* newest = nullptr;
    for (uint32_t i = 0; i < 2; ++i) {
        auto* copy = reinterpret_cast<JournalSlot*>(bytes + i * JournalCopySpacing);
        OVERLAPPED at = {};
        at.Offset = i * JournalCopySpacing;
        DWORD read = 0;
        if (!ReadFile(file_, copy, sizeof(JournalSlot), &read, &at) || read != sizeof(JournalSlot) || !IsIntact(*copy)) continue;
        if (!newest || copy->sequence > newest->sequence) newest = copy;
    }
    ErrorCode error = NoError;
    if (newest && IsActionable(newest->state)) {
        *found = JournalFound::Readable;
        slot_ = *newest;
        durableSlot_ = newest == reinterpret_cast<JournalSlot*>(bytes) ? 0 : 1;
        unflushed_ = false;
        // What was read may be a version that only reached the cache (its run was killed before
        // the flush): written through before anything acts on it, so that no cut can take it back.
        if (!FlushFileBuffers(file_)) error = GetLastError();
    } else {
        // Blank only where every byte can be read and is zero. A read at an offset that starts at
        // the end of the file (an empty one) fails with ERROR_HANDLE_EOF, having read nothing.
        DWORD total = 0;
        OVERLAPPED at = {};
        const bool whole = ReadFile(file_, bytes, LongestJournal + 1, &total, &at) || GetLastError() == ERROR_HANDLE_EOF;
        *found = whole && total <= LongestJournal && AllZeros(bytes, total) ? JournalFound::Blank : JournalFound::Unreadable;
    }
    HeapFree(GetProcessHeap(), 0, bytes);
    if (error != NoError) {
        *found = JournalFound::None;
        Close();
    }
    return error;
}

ErrorCode JournalFile::Save()
{
    const ErrorCode error = TakeStep(FileStep::JournalWrite);
    if (error != NoError) return error;
    const ErrorCode written = WriteSlot(1 - durableSlot_);
    if (written == NoError) unflushed_ = true;
    return written;
}

ErrorCode JournalFile::Flush()
{
    const ErrorCode error = TakeStep(FileStep::JournalFlush);
    if (error != NoError) return error;
    if (!FlushFileBuffers(file_)) return GetLastError();
    if (unflushed_) durableSlot_ = 1 - durableSlot_;
    unflushed_ = false;
    return NoError;
}

ErrorCode JournalFile::Remove()
{
    ErrorCode error = TakeStep(FileStep::JournalRemove);
    // Kept open where it cannot go, so that a retry can try again.
    if (error == NoError) error = RemoveOpenFile(file_);
    if (error == NoError) Close();
    return error;
}

ErrorCode JournalFile::SetAside(WideText* keptPath)
{
    ErrorCode error = TakeStep(FileStep::JournalSetAside);
    if (error != NoError) return error;
    error = UnforeseeableName(JournalPath, L".unreadable", keptPath);
    if (error == NoError) error = RenameOpenFile(file_, keptPath->Chars(), false);
    if (error == NoError) Close();
    return error;
}
