/*
 * Gathers the command line, current directory, language code, image path and parent process id
 * into one wide text, and writes it as UTF-8 to the file that the NELVAR_REPORT setting names.
 * Each reader gives up quietly or falls back to a placeholder. ReportText remembers a failed
 * allocation, so the appends need no checks and are tested once at the end.
 */
#include "start_report.h"

#include <windows.h>

#include <tlhelp32.h>

#include "../common/heap_array.h"
#include "../common/run_setting.h"

namespace {

// Wide text that grows as pieces are appended; remembers a failed allocation.
class ReportText {
public:
    void Append(const wchar_t* text)
    {
        size_t length = static_cast<size_t>(lstrlenW(text));
        // Once an allocation fails, every later append is skipped, so one Failed() test after all
        // appends covers them all; no terminating zero is kept, so the text is read through Data()
        // with Length().
        if (failed_ || !characters_.Grow(length_ + length)) {
            failed_ = true;
            return;
        }
        CopyMemory(characters_.Data() + length_, text, length * sizeof(wchar_t));
        length_ += length;
    }
    bool Failed() const { return failed_; }
    const wchar_t* Data() const { return characters_.Data(); }
    size_t Length() const { return length_; }

private:
    HeapArray<wchar_t> characters_;
    size_t length_ = 0;
    bool failed_ = false;
};

bool ReadCurrentDirectory(HeapArray<wchar_t>* directory)
{
    DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0 || !directory->Allocate(size))
        return false;
    DWORD length = GetCurrentDirectoryW(size, directory->Data());
    // The first call reports the size with the zero, the second the length without it; a directory
    // that grew longer between the two calls gives length >= size and fails.
    return length != 0 && length < size;
}

// The path of this program's own image.
bool ReadImagePath(HeapArray<wchar_t>* path)
{
    for (DWORD size = MAX_PATH;; size *= 2) {
        if (!path->Allocate(size))
            return false;
        // A truncated name comes back with length equal to size, so the buffer doubles until the
        // name fits: 260, 520, 1040 characters and so on.
        DWORD length = GetModuleFileNameW(nullptr, path->Data(), size);
        if (length == 0)
            return false;
        if (length < size)
            return true;
    }
}

// The process id of the process that started this one, as a decimal text; "unknown" when the
// process list cannot be read.
void ReadParentProcessId(wchar_t (&text)[16])
{
    // Stays "unknown" also when no entry matches this process; the largest 32-bit id has ten
    // digits, which fits in 16 characters.
    lstrcpyW(text, L"unknown");
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    const DWORD self = GetCurrentProcessId();
    for (BOOL found = Process32FirstW(snapshot, &entry); found; found = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == self) {
            wsprintfW(text, L"%lu", static_cast<unsigned long>(entry.th32ParentProcessID));
            break;
        }
    }
    CloseHandle(snapshot);
}

void WriteUtf8File(const wchar_t* path, const wchar_t* text, size_t length)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                   nullptr, nullptr);
    HeapArray<char> bytes;
    if (size <= 0 || !bytes.Allocate(static_cast<size_t>(size)))
        return;
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), bytes.Data(), size,
                        nullptr, nullptr);
    // CREATE_ALWAYS replaces a report left by an earlier run; FILE_SHARE_READ lets a reader open
    // it while it is being written.
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, bytes.Data(), static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

void WriteStartReport(const wchar_t* languageCode)
{
    HeapArray<wchar_t> reportPath;
    // An empty setting asks for no report, just as a missing one does.
    if (!ReadRunSetting(L"NELVAR_REPORT", &reportPath) || reportPath[0] == L'\0')
        return;
    HeapArray<wchar_t> currentDirectory;
    if (!ReadCurrentDirectory(&currentDirectory))
        return;
    HeapArray<wchar_t> image;
    if (!ReadImagePath(&image))
        return;
    wchar_t parent[16];
    ReadParentProcessId(parent);

    ReportText report;
    report.Append(L"command line: ");
    report.Append(GetCommandLineW());
    report.Append(L"\ncurrent directory: ");
    report.Append(currentDirectory.Data());
    report.Append(L"\nlanguage: ");
    report.Append(languageCode);
    report.Append(L"\nimage: ");
    report.Append(image.Data());
    report.Append(L"\nparent process id: ");
    report.Append(parent);
    report.Append(L"\n");
    if (report.Failed())
        return;
    WriteUtf8File(reportPath.Data(), report.Data(), report.Length());
}
