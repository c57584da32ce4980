/*
 * Swaps the test program's imported file, directory, tick-count and message-wait functions for
 * witnesses, and hands out witnesses when SetFileInformationByHandle or
 * GetFileInformationByHandleEx is looked up by name. A witness first asks Refused whether the call
 * must fail, either because the run is stopped or because a failure was injected. It then calls
 * the saved system function in Real and, on success, appends a DiskChange through AddChange.
 * Handles map to object numbers built from the volume serial and file index, and Names keeps each
 * object's latest path, so calls through handles and renames fall on one object. Calls and changes
 * are written down only while a FileCallRecording has set Current.
 */
#include "file_calls.h"

#include <map>
#include <tuple>

#include "install/transaction/file_steps.h"

namespace {

// The system's own functions, as the import table held them before the witness took their place.
struct RealFunctions {
    // Filled by Replace from the import slots, or by WitnessGetProcAddress for the two looked up
    // by name; the witnesses call through these, so their own calls are not witnessed.
    decltype(&CreateFileW) createFile = nullptr;
    decltype(&WriteFile) writeFile = nullptr;
    decltype(&ReadFile) readFile = nullptr;
    decltype(&FlushFileBuffers) flushFileBuffers = nullptr;
    decltype(&CloseHandle) closeHandle = nullptr;
    decltype(&CreateDirectoryW) createDirectory = nullptr;
    decltype(&RemoveDirectoryW) removeDirectory = nullptr;
    decltype(&GetProcAddress) getProcAddress = nullptr;
    decltype(&GetTickCount) getTickCount = nullptr;
    decltype(&SetEndOfFile) setEndOfFile = nullptr;
    decltype(&MsgWaitForMultipleObjectsEx) msgWait = nullptr;
    using SetInformation = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, void*, DWORD);
    SetInformation setInformation = nullptr;
    SetInformation getInformation = nullptr;  // GetFileInformationByHandleEx, of the same shape
};
RealFunctions Real;

// The object number is 0 when the handle's identity could not be read; directory is kept for the
// flush record.
struct Tracked {
    uint32_t object = 0;
    bool directory = false;
};

struct RecordingState {
    std::vector<DiskChange> changes;
    std::vector<FileCallSite> calls;
    // Counts the calls before this one for each kind and capitalised name, which gives every
    // FileCallSite its occurrence.
    std::map<std::pair<CallKind, std::wstring>, uint32_t> occurrences;
    // SIZE_MAX means the run is never stopped; stopped is set once the count of changes reaches
    // stopAfter.
    size_t stopAfter = SIZE_MAX;
    bool stopped = false;
    std::vector<InjectedFailure> failures;
    bool injected = false;
    // With quietClock set, clock is the tick count the witness reports, and clockStep is how far
    // each reading advances it.
    bool quietClock = false;
    DWORD clock = 0;
    DWORD clockStep = 20;
    std::function<void(uint32_t, const std::wstring&)> keep;
    std::string problem;
    int fileIdByte = -1;  // the byte of every 128-bit file identifier given; -1: the system's own
};

// Null outside a recording; the witnesses test it before writing anything down.
RecordingState* Current = nullptr;
// Function-local statics exist from their first use, even when a witnessed call comes before other
// globals are built.
std::map<HANDLE, Tracked>& Handles()
{
    static std::map<HANDLE, Tracked> handles;
    return handles;
}
// Every object's name as the witness last saw it, as the program spelled it.
std::map<uint32_t, std::wstring>& Names()
{
    static std::map<uint32_t, std::wstring> names;
    return names;
}
std::map<std::tuple<DWORD, DWORD, DWORD>, uint32_t>& Numbers()
{
    static std::map<std::tuple<DWORD, DWORD, DWORD>, uint32_t> numbers;
    return numbers;
}

// Keeps the thread's last error across the witness's own calls.
class LastErrorKept {
public:
    LastErrorKept() : error_(GetLastError()) {}
    ~LastErrorKept() { SetLastError(error_); }
    DWORD Get() const { return error_; }

private:
    DWORD error_;
};

uint32_t ObjectOfHandle(HANDLE handle, bool* directory, BY_HANDLE_FILE_INFORMATION* told = nullptr)
{
    BY_HANDLE_FILE_INFORMATION information;
    // Returns 0 when the system cannot tell the handle's identity; callers treat 0 as no object.
    if (!GetFileInformationByHandle(handle, &information)) return 0;
    if (directory) *directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (told) *told = information;
    return Objects().Of(information);
}

void AddChange(DiskChange change)
{
    RecordingState& state = *Current;
    state.changes.push_back(std::move(change));
    // With StopAfter(3), the third change is still written down and then sets stopped, so every
    // later Refused call fails with RunStoppedError.
    if (state.changes.size() >= state.stopAfter) state.stopped = true;
}

// The call is written down; true when it must fail instead, with the thread's last error set.
// A read gives the bytes it asks for.
bool Refused(CallKind kind, const std::wstring& path, uint64_t begin = 0, uint64_t end = 0)
{
    if (!Current) return false;
    RecordingState& state = *Current;
    const std::wstring upper = Upper(path);
    // Post-increment: the first call of a kind on a name has occurrence 0, the next 1.
    const uint32_t occurrence = state.occurrences[{kind, upper}]++;
    state.calls.push_back({kind, upper, occurrence});
    // The stop is checked before the injected failures, so in a stopped run every call fails with
    // RunStoppedError and is still listed in calls.
    if (state.stopped) {
        SetLastError(RunStoppedError);
        return true;
    }
    for (const InjectedFailure& failure : state.failures) {
        const std::wstring& site = failure.site.path;
        // A site such as "C:\DIR\*" matches every name beginning "C:\DIR\". Names are compared in
        // capitals, so a site must be written in capitals to match.
        const bool prefix = !site.empty() && site.back() == L'*';
        if (failure.site.kind != kind) continue;
        if (prefix ? upper.compare(0, site.size() - 1, site, 0, site.size() - 1) != 0 : upper != site) continue;
        if (failure.end > failure.begin) {
            // The failure applies when the read's range overlaps the failing one: with a failing
            // range of [4096, 8192), a 200-byte read at 4000 fails, and a 4096-byte read at 0 does
            // not. Calls other than reads pass begin = end = 0 and never overlap.
            if (begin < failure.end && failure.begin < end) {
                state.injected = true;
                SetLastError(failure.error);
                return true;
            }
            continue;
        }
        // A forever failure also takes every later occurrence; the first matching failure in the
        // list is the one given.
        if (occurrence == failure.site.occurrence || (failure.forever && occurrence > failure.site.occurrence)) {
            state.injected = true;
            SetLastError(failure.error);
            return true;
        }
    }
    return false;
}

std::wstring NameOf(HANDLE handle)
{
    const auto tracked = Handles().find(handle);
    if (tracked == Handles().end()) return L"";
    const auto name = Names().find(tracked->second.object);
    return name == Names().end() ? L"" : name->second;
}

// What the witness knows of the open handle; where it did not see the handle opened, nothing,
// and the recording's problem says so (what names the call).
const Tracked* TrackedThrough(HANDLE file, const char* what)
{
    const auto tracked = Handles().find(file);
    if (tracked != Handles().end()) return &tracked->second;
    if (Current) Current->problem = std::string(what) + " through a handle the witness did not see opened";
    return nullptr;
}

// With OVERLAPPED the offset comes from the structure; otherwise it is the file pointer, read by a
// zero move from FILE_CURRENT. On failure the problem is recorded and 0 is returned.
uint64_t OffsetOf(HANDLE file, const OVERLAPPED* overlapped)
{
    if (overlapped) return (static_cast<uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset;
    LastErrorKept kept;
    LARGE_INTEGER position = {};
    if (!SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT) && Current) Current->problem = "a call's offset";
    return static_cast<uint64_t>(position.QuadPart);
}

HANDLE WINAPI WitnessCreateFileW(const wchar_t* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                                 DWORD disposition, DWORD flags, HANDLE templateFile)
{
    // Calls with a creating disposition count as CreateNew sites and all others as Open, so a
    // failure can aim at either.
    const bool mayCreate = disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    if (Refused(mayCreate ? CallKind::CreateNew : CallKind::Open, path ? path : L"")) return INVALID_HANDLE_VALUE;
    const HANDLE handle = Real.createFile(path, access, share, security, disposition, flags, templateFile);
    if (handle == INVALID_HANDLE_VALUE) return handle;
    LastErrorKept kept;
    // The system sets ERROR_ALREADY_EXISTS when CREATE_ALWAYS or OPEN_ALWAYS finds the file
    // already there. So a Create is recorded for CREATE_NEW always, and for those two only when
    // that error is absent. It is read from kept before ObjectOfHandle can overwrite it.
    const bool created = disposition == CREATE_NEW || (mayCreate && kept.Get() != ERROR_ALREADY_EXISTS);
    Tracked tracked;
    tracked.object = ObjectOfHandle(handle, &tracked.directory);
    // Handles and names are tracked even without a recording, so a handle opened before one starts
    // can still be followed.
    Handles()[handle] = tracked;
    if (tracked.object != 0) Names()[tracked.object] = path;
    if (Current && created && tracked.object != 0) {
        DiskChange change{Change::Create, tracked.object, path};
        AddChange(change);
        // The hook runs after the change is recorded, while the program still holds the new file
        // open.
        if (Current->keep) Current->keep(tracked.object, path);
    }
    return handle;
}

BOOL WINAPI WitnessWriteFile(HANDLE file, const void* bytes, DWORD length, DWORD* written, OVERLAPPED* overlapped)
{
    if (Refused(CallKind::Write, NameOf(file))) return FALSE;
    // The offset is read before the write, because a write without OVERLAPPED moves the file
    // pointer.
    const uint64_t offset = Current ? OffsetOf(file, overlapped) : 0;
    DWORD done = 0;
    const BOOL wrote = Real.writeFile(file, bytes, length, &done, overlapped);
    if (written) *written = done;
    // Only the bytes actually written are recorded, so a partial write records just its first done
    // bytes.
    if (Current && done > 0) {
        LastErrorKept kept;
        if (const Tracked* tracked = TrackedThrough(file, "a write")) {
            DiskChange change{Change::Write, tracked->object};
            change.offset = offset;
            change.bytes.assign(static_cast<const char*>(bytes), done);
            AddChange(change);
        }
    }
    return wrote;
}

BOOL WINAPI WitnessReadFile(HANDLE file, void* bytes, DWORD length, DWORD* read, OVERLAPPED* overlapped)
{
    // The offset is found before Refused so that a range failure can match it; a read changes
    // nothing, so it leaves no DiskChange.
    const uint64_t offset = Current ? OffsetOf(file, overlapped) : 0;
    if (Refused(CallKind::Read, NameOf(file), offset, offset + length)) return FALSE;
    return Real.readFile(file, bytes, length, read, overlapped);
}

BOOL WINAPI WitnessSetEndOfFile(HANDLE file)
{
    if (Refused(CallKind::SetEnd, NameOf(file))) return FALSE;
    // The new end is wherever the file pointer stands at the call.
    const uint64_t end = Current ? OffsetOf(file, nullptr) : 0;
    const BOOL done = Real.setEndOfFile(file);
    if (Current && done) {
        LastErrorKept kept;
        if (const Tracked* tracked = TrackedThrough(file, "a file's end set")) {
            DiskChange change{Change::Truncate, tracked->object, NameOf(file)};
            change.offset = end;
            AddChange(change);
        }
    }
    return done;
}

BOOL WINAPI WitnessFlushFileBuffers(HANDLE file)
{
    if (Refused(CallKind::Flush, NameOf(file))) return FALSE;
    const BOOL flushed = Real.flushFileBuffers(file);
    if (Current && flushed) {
        LastErrorKept kept;
        if (const Tracked* tracked = TrackedThrough(file, "a flush")) {
            DiskChange change{Change::Flush, tracked->object, NameOf(file)};
            change.directory = tracked->directory;
            AddChange(change);
        }
    }
    return flushed;
}

BOOL WINAPI WitnessSetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* information, DWORD size)
{
    const bool rename = kind == FileRenameInfo;
    // Other information classes, and a disposition that does not ask for deletion, pass straight
    // through, unrecorded and never refused.
    const bool dispose = kind == FileDispositionInfo && static_cast<FILE_DISPOSITION_INFO*>(information)->DeleteFile;
    if ((rename || dispose) && Refused(rename ? CallKind::Rename : CallKind::Dispose, NameOf(file))) return FALSE;
    const BOOL done = Real.setInformation(file, kind, information, size);
    if (!done || !(rename || dispose)) return done;
    LastErrorKept kept;
    const Tracked* tracked = TrackedThrough(file, "a rename or removal");
    if (!tracked) return done;
    const uint32_t object = tracked->object;
    // The old name is read before Names is updated, so the rename records both names.
    const std::wstring from = Names()[object];
    if (rename) {
        const auto* renamed = static_cast<const FILE_RENAME_INFO*>(information);
        // FileNameLength counts bytes, hence the division into wide characters; the new name is
        // kept as given, not in capitals.
        const std::wstring to(renamed->FileName, renamed->FileNameLength / sizeof(wchar_t));
        Names()[object] = to;
        if (Current) {
            DiskChange change{Change::Rename, object, to, from};
            AddChange(change);
        }
    } else if (Current) {
        // The file goes when its handle closes, which a kill does too: the change is the request.
        DiskChange change{Change::Remove, object, from};
        AddChange(change);
    }
    return done;
}

BOOL WINAPI WitnessCloseHandle(HANDLE handle)
{
    const auto tracked = Handles().find(handle);
    // Closing is never refused and always forgets the handle, as a killed run's handles still
    // close.
    if (tracked != Handles().end()) Handles().erase(tracked);
    return Real.closeHandle(handle);
}

BOOL WINAPI WitnessCreateDirectoryW(const wchar_t* path, SECURITY_ATTRIBUTES* security)
{
    if (Refused(CallKind::MakeDirectory, path ? path : L"")) return FALSE;
    const BOOL made = Real.createDirectory(path, security);
    if (made && Current) {
        LastErrorKept kept;
        // Opens the new directory through the saved system function to give it a number.
        const uint32_t object = ObjectAt(path);
        Names()[object] = path;
        DiskChange change{Change::MakeDirectory, object, path};
        AddChange(change);
    }
    return made;
}

BOOL WINAPI WitnessRemoveDirectoryW(const wchar_t* path)
{
    uint32_t object = 0;
    if (Current) {
        LastErrorKept kept;
        // The number is taken before the removal, since afterwards nothing is at the path.
        object = ObjectAt(path);
    }
    if (Refused(CallKind::RemoveDirectory, path ? path : L"")) return FALSE;
    const BOOL removed = Real.removeDirectory(path);
    if (removed && Current) {
        DiskChange change{Change::RemoveDirectory, object, path};
        AddChange(change);
    }
    return removed;
}

DWORD WINAPI WitnessGetTickCount()
{
    if (!Current || !Current->quietClock) return Real.getTickCount();
    // Starting from tick T with a step of 20, successive readings give T+20, T+40 and so on.
    Current->clock += Current->clockStep;
    return Current->clock;
}

// A wait for messages with a time-out passes at once on the quiet clock, its time counted.
DWORD WINAPI WitnessMsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wake,
                                                DWORD flags)
{
    // Only a wait on no handles with a finite time-out is skipped: the time-out is added to the
    // clock and WAIT_TIMEOUT comes back at once, with no messages pumped.
    if (!Current || !Current->quietClock || count != 0 || milliseconds == INFINITE) {
        return Real.msgWait(count, handles, milliseconds, wake, flags);
    }
    Current->clock += milliseconds;
    return WAIT_TIMEOUT;
}

// The 128-bit identifier that a file system without such identifiers gives (all zeros), or one
// that cannot establish the file's (all ones), where the recording asks for it.
BOOL WINAPI WitnessGetFileInformationByHandleEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* information,
                                                DWORD size)
{
    const BOOL answered = Real.getInformation(file, kind, information, size);
    // All 16 bytes of the identifier are overwritten, and only for FileIdInfo answers the system
    // gave.
    if (answered && kind == FileIdInfo && Current && Current->fileIdByte >= 0) {
        FillMemory(static_cast<FILE_ID_INFO*>(information)->FileId.Identifier, sizeof(FILE_ID_128),
                   static_cast<BYTE>(Current->fileIdByte));
    }
    return answered;
}

FARPROC WINAPI WitnessGetProcAddress(HMODULE module, const char* name)
{
    const FARPROC found = Real.getProcAddress(module, name);
    // A name, not an ordinal.
    if (!found || reinterpret_cast<uintptr_t>(name) <= 0xFFFF) return found;
    // The found address is saved for the witness to call, and the witness is returned, so code
    // that binds the function at run time calls the witness.
    if (lstrcmpA(name, "SetFileInformationByHandle") == 0) {
        Real.setInformation = reinterpret_cast<RealFunctions::SetInformation>(reinterpret_cast<void*>(found));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&WitnessSetFileInformationByHandle));
    }
    if (lstrcmpA(name, "GetFileInformationByHandleEx") == 0) {
        Real.getInformation = reinterpret_cast<RealFunctions::SetInformation>(reinterpret_cast<void*>(found));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&WitnessGetFileInformationByHandleEx));
    }
    return found;
}

// Puts the witness in place of the function in the program's import table; false when the
// program does not import it.
template <typename Function>
bool Replace(const char* name, Function witness, Function* real, const char* libraryName = "kernel32.dll")
{
    // Walks the running program's own import descriptors, matching the library name without regard
    // to case. OriginalFirstThunk lists imported names and FirstThunk their bound addresses at the
    // same index, so the slot at the matching name is the one swapped.
    auto* base = reinterpret_cast<unsigned char*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); library->Name;
         ++library) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + library->Name), libraryName) != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // Imports by ordinal carry no name to match and are passed over.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* imported = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (lstrcmpA(reinterpret_cast<const char*>(imported->Name), name) != 0) continue;
            DWORD protection = 0;
            // The slot is made writable only for the swap; its former protection is put back
            // afterwards.
            if (!VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &protection)) return false;
            *real = reinterpret_cast<Function>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(witness);
            VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), protection, &protection);
            return true;
        }
    }
    return false;
}

// In place before the tests' main runs, so that nothing is bound at run time before the witness
// can see it.
struct WitnessInPlace {
    std::string missing;
    WitnessInPlace()
    {
        const auto replace = [&](const char* name, auto witness, auto* real) {
            // Collects a comma-separated list of functions the program does not import; each
            // recording then reports it as its problem.
            if (!Replace(name, witness, real)) missing += std::string(missing.empty() ? "" : ", ") + name;
        };
        replace("CreateFileW", &WitnessCreateFileW, &Real.createFile);
        replace("WriteFile", &WitnessWriteFile, &Real.writeFile);
        replace("ReadFile", &WitnessReadFile, &Real.readFile);
        replace("FlushFileBuffers", &WitnessFlushFileBuffers, &Real.flushFileBuffers);
        replace("CloseHandle", &WitnessCloseHandle, &Real.closeHandle);
        replace("CreateDirectoryW", &WitnessCreateDirectoryW, &Real.createDirectory);
        replace("RemoveDirectoryW", &WitnessRemoveDirectoryW, &Real.removeDirectory);
        replace("GetProcAddress", &WitnessGetProcAddress, &Real.getProcAddress);
        replace("GetTickCount", &WitnessGetTickCount, &Real.getTickCount);
        replace("SetEndOfFile", &WitnessSetEndOfFile, &Real.setEndOfFile);
        // The message wait is imported from user32.dll rather than kernel32.dll, so it is replaced
        // separately.
        if (!Replace("MsgWaitForMultipleObjectsEx", &WitnessMsgWaitForMultipleObjectsEx, &Real.msgWait, "user32.dll")) {
            missing += std::string(missing.empty() ? "" : ", ") + "MsgWaitForMultipleObjectsEx";
        }
    }
};
// A global built during static initialisation, which runs before main.
WitnessInPlace Witness;

}  // namespace

const char* CallKindName(CallKind kind)
{
    switch (kind) {
    case CallKind::Open: return "open";
    case CallKind::CreateNew: return "create";
    case CallKind::Read: return "read";
    case CallKind::Write: return "write";
    case CallKind::Flush: return "flush";
    case CallKind::Rename: return "rename";
    case CallKind::Dispose: return "remove";
    case CallKind::MakeDirectory: return "make directory";
    case CallKind::RemoveDirectory: return "remove directory";
    case CallKind::SetEnd: return "set end";
    }
    return "?";
}

std::string Narrow(const std::wstring& text)
{
    std::string narrow;
    // Characters outside ASCII become '?', so the text stays readable in messages.
    for (wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
}

std::wstring Upper(std::wstring text)
{
    // Uppercased in place; the empty string is skipped because it has no first character to point
    // at.
    if (!text.empty()) CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// Numbers start at 1 in the order identities are first seen, leaving 0 for nothing. A file renamed
// and reopened keeps its number because its identity stays the same.
uint32_t ObjectNumbers::Of(const BY_HANDLE_FILE_INFORMATION& information)
{
    auto& numbers = Numbers();
    const auto key = std::make_tuple(information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow);
    const auto found = numbers.find(key);
    if (found != numbers.end()) return found->second;
    const uint32_t number = static_cast<uint32_t>(numbers.size()) + 1;
    numbers[key] = number;
    return number;
}

void ObjectNumbers::Clear()
{
    // Names go with the numbers they are keyed by; tracked handles are kept.
    Numbers().clear();
    Names().clear();
}

ObjectNumbers& Objects()
{
    static ObjectNumbers objects;
    return objects;
}

uint32_t ObjectAt(const std::wstring& path, BY_HANDLE_FILE_INFORMATION* information)
{
    // Read-attributes access with all sharing leaves other openers undisturbed. Backup semantics
    // lets a directory open, and the reparse flag opens a link itself rather than its target.
    // Going through Real keeps this call unwitnessed.
    const HANDLE handle = Real.createFile(path.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    const uint32_t object = ObjectOfHandle(handle, nullptr, information);
    Real.closeHandle(handle);
    return object;
}

std::wstring KnownPathOf(HANDLE handle) { return Upper(NameOf(handle)); }

FileCallRecording::FileCallRecording()
{
    // One state object serves every recording and is reset here, which is why only one recording
    // may live at a time.
    static RecordingState state;
    state = RecordingState();
    if (!Witness.missing.empty()) state.problem = "the program does not import " + Witness.missing;
    Current = &state;
}

FileCallRecording::~FileCallRecording() { Current = nullptr; }

void FileCallRecording::StopAfter(size_t changes)
{
    Current->stopAfter = changes;
    // Counts the changes already made, so StopAfter(0), or a count already reached, stops the run
    // at once.
    Current->stopped = Current->changes.size() >= changes;
}

bool FileCallRecording::Stopped() const { return Current->stopped; }
void FileCallRecording::Inject(const InjectedFailure& failure) { Current->failures.push_back(failure); }
bool FileCallRecording::Injected() const { return Current->injected; }

void FileCallRecording::UseQuietClock(DWORD stepMilliseconds)
{
    Current->quietClock = true;
    Current->clockStep = stepMilliseconds;
    // The quiet clock starts from the real tick count and advances only when read.
    Current->clock = Real.getTickCount();
}

void FileCallRecording::AnswerFileIdsWith(uint8_t byte) { Current->fileIdByte = byte; }

void FileCallRecording::OnCreate(std::function<void(uint32_t, const std::wstring&)> keep) { Current->keep = std::move(keep); }
const std::vector<DiskChange>& FileCallRecording::Changes() const { return Current->changes; }
const std::vector<FileCallSite>& FileCallRecording::Calls() const { return Current->calls; }
const std::string& FileCallRecording::Problem() const { return Current->problem; }
