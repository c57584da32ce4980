#include "install/screen_user_desktop.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include "sysinfo/late_bound.h"

namespace {

// The token of the process, opened as SHGetKnownFolderPath asks (TOKEN_QUERY and
// TOKEN_IMPERSONATE, in some cases TOKEN_DUPLICATE); nullptr when it cannot be had.
HANDLE OpenProcessTokenOf(DWORD processId)
{
    HANDLE token = nullptr;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) return nullptr;
    if (!LateBound::OpenProcessToken(process, TOKEN_QUERY | TOKEN_IMPERSONATE | TOKEN_DUPLICATE, &token)) token = nullptr;
    CloseHandle(process);
    return token;
}

}  // namespace

// The token of an elevated administrator holds SeDebugPrivilege, disabled.
HANDLE OpenProcessTokenWithDebugPrivilege(DWORD processId)
{
    TOKEN_PRIVILEGES debug = {};
    debug.PrivilegeCount = 1;
    debug.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    HANDLE own = nullptr;
    if (!LateBound::LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &debug.Privileges[0].Luid) ||
        !LateBound::OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &own)) {
        return nullptr;
    }
    HANDLE token = nullptr;
    // previous receives what the call changed: nothing where the privilege was enabled already.
    // Where the token lacks the privilege, the call succeeds and tells ERROR_NOT_ALL_ASSIGNED.
    TOKEN_PRIVILEGES previous = {};
    DWORD size = 0;
    if (LateBound::AdjustTokenPrivileges(own, FALSE, &debug, sizeof(previous), &previous, &size) &&
        GetLastError() == ERROR_SUCCESS) {
        token = OpenProcessTokenOf(processId);
        LateBound::AdjustTokenPrivileges(own, FALSE, &previous, 0, nullptr, nullptr);
    }
    CloseHandle(own);
    return token;
}

WideText DesktopFolderOf(HANDLE token)
{
    // Flags 0: the folder must exist, and is not created.
    wchar_t* path = nullptr;
    const HRESULT result = LateBound::SHGetKnownFolderPath(FOLDERID_Desktop, 0, token, &path);
    // Documented to come without the trailing backslash, which the shortcut's path needs; Wine
    // gives the registry's value as it is, with one where the value has one.
    WideText folder = SUCCEEDED(result) && path && *path
                          ? JoinWideTexts(path, path[lstrlenW(path) - 1] == L'\\' ? L"" : L"\\")
                          : WideText();
    CoTaskMemFree(path);
    return folder;
}

HANDLE OpenWindowProcessToken(HWND window)
{
    DWORD processId = 0;
    if (!window || !GetWindowThreadProcessId(window, &processId)) return nullptr;
    const HANDLE token = OpenProcessTokenOf(processId);
    return token ? token : OpenProcessTokenWithDebugPrivilege(processId);
}

WideText ScreenUserDesktopFolder()
{
    const HANDLE token = OpenWindowProcessToken(GetShellWindow());
    WideText folder = DesktopFolderOf(token);
    if (token) {
        CloseHandle(token);
        if (folder.IsEmpty()) folder = DesktopFolderOf(nullptr);
    }
    return folder;
}
