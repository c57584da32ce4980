/*
 * Helpers the UI tests use to inspect and reset what an installation leaves on disk: the install
 * directory, the journal beside it, and the shortcut in the current desktop folder. Files are read
 * and written whole, as byte strings, and a missing or unreadable file reads as empty, so a
 * comparison with the built payload fails instead of throwing. RemoveInstallation first waits for
 * processes with the installed programs' image names to end, then removes the directory, the
 * journal and the shortcut. ReadFolder records a folder as a map from names to contents, marking
 * subfolders with a trailing backslash, and NamesOf turns such a map into a failure message.
 */
#include "installation_state.h"

#include <windows.h>

#include <shlobj.h>
#include <tlhelp32.h>

#include "ui_driver.h"

const std::wstring InstallDirectory = L"C:\\Program Files\\nelvar";
const std::wstring InstallJournal = L"C:\\Program Files\\nelvar.setup-journal";

// Any failure to read attributes, not only a missing path, counts as absent.
bool PathExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

uint64_t LastWriteTime(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    // The two halves of the FILETIME are joined into one 64-bit count; a file whose attributes
    // cannot be read gives 0.
    return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

std::wstring DesktopShortcut()
{
    wchar_t desktop[MAX_PATH] = {};
    // The desktop folder is looked up at each call, so a changed desktop folder is seen; FALSE
    // keeps the call from creating the folder.
    SHGetSpecialFolderPathW(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE);
    return std::wstring(desktop) + L"\\nelvar.lnk";
}

std::wstring ShortcutTarget(const std::wstring& shortcut)
{
    IShellLinkW* link = nullptr;
    // COM must be initialised on the calling thread; without it, or on any failure below, the
    // target is empty.
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link)))) {
        return L"";
    }
    std::wstring target;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t path[MAX_PATH] = {};
        if (SUCCEEDED(file->Load(shortcut.c_str(), STGM_READ)) &&
            SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH))) {
            target = path;
        }
        file->Release();
    }
    link->Release();
    return target;
}

void RemoveFolder(const std::wstring& folder)
{
    if (!PathExists(folder)) return;
    // The appended zero, plus the one that c_str() adds, gives the list its two terminating zeros.
    std::wstring from = folder + L'\0';  // the list ends with two zeros
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    // FOF_NO_UI deletes without confirmation or progress windows; the result is not checked, and
    // callers use PathExists afterwards where it matters.
    operation.fFlags = FOF_NO_UI;
    SHFileOperationW(&operation);
}

namespace {

bool AnInstalledProgramRuns()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W process = {};
    process.dwSize = sizeof process;
    bool runs = false;
    // Stops at the first match; names are compared without case and without a path.
    for (BOOL more = Process32FirstW(snapshot, &process); more && !runs; more = Process32NextW(snapshot, &process)) {
        runs = lstrcmpiW(process.szExeFile, L"nelvar.exe") == 0 || lstrcmpiW(process.szExeFile, L"Corvex.exe") == 0;
    }
    CloseHandle(snapshot);
    return runs;
}

}  // namespace

// Gives false when a program still runs once ui::WaitFor gives up.
bool WaitForInstalledProgramsToEnd() { return ui::WaitFor([] { return !AnInstalledProgramRuns(); }); }

void RemoveInstallation()
{
    // The result is ignored: the removal is tried either way.
    WaitForInstalledProgramsToEnd();
    RemoveFolder(InstallDirectory);
    DeleteFileW(InstallJournal.c_str());
    DeleteFileW(DesktopShortcut().c_str());
}

bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // An empty string writes nothing and the created empty file counts as written; otherwise every
    // byte must be written in the one call.
    const bool wrote = bytes.empty() || (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                                         written == bytes.size());
    // The close is checked as well, so a failed close also gives false.
    return CloseHandle(file) && wrote;
}

std::string ReadBytes(const std::wstring& path)
{
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

std::string ReadBytes(const char* path)
{
    wchar_t wide[MAX_PATH * 2] = {};
    // The path is converted from the ANSI code page into a buffer of twice MAX_PATH characters; a
    // failed conversion reads as empty.
    if (!MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH * 2)) return {};
    return ReadBytes(std::wstring(wide));
}

std::optional<FolderContents> ReadFolder(const std::wstring& folder)
{
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    // A missing path or a plain file gives nullopt, which stays distinct from an empty folder's
    // empty map.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    FolderContents contents;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    // A failed search gives an empty map, the same as an empty folder.
    if (search == INVALID_HANDLE_VALUE) return contents;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A subfolder is recorded by name with a trailing backslash and no contents, without
            // looking inside it.
            contents[name + L"\\"] = "";
        } else {
            contents[name] = ReadBytes(folder + L"\\" + name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return contents;
}

std::string NamesOf(const std::optional<FolderContents>& contents)
{
    if (!contents) return "(no folder)";
    std::string names;
    for (const auto& [name, bytes] : *contents) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), &utf8[0], size, nullptr, nullptr);
        // Each entry becomes its name and size, joined by commas: a notes.txt holding "the user's
        // own notes" gives "notes.txt (20 bytes)".
        names += (names.empty() ? "" : ", ") + utf8 + " (" + std::to_string(bytes.size()) + " bytes)";
    }
    // An existing folder with no entries reads "(empty)", distinct from "(no folder)".
    return names.empty() ? "(empty)" : names;
}
