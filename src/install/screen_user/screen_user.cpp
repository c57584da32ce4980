// The desktop shell's window and process, the user at the screen whose token it carries, and the
// program acting as that user.
#include "install/screen_user/screen_user.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include "shell/shell.h"
#include "sysinfo/late_bound.h"

namespace {

// S-1-5-4, INTERACTIVE: in the token of every user who logged on at the screen (or through Remote
// Desktop), and of no service or system process.
const SID Interactive = {SID_REVISION, 1, {SECURITY_NT_AUTHORITY}, {SECURITY_INTERACTIVE_RID}};

// The known folder, ending in a backslash; empty where there is none.
WideText KnownFolder(const KNOWNFOLDERID& id, HANDLE token)
{
    // Flags 0: the folder must exist, and is not created.
    wchar_t* path = nullptr;
    const HRESULT result = LateBound::SHGetKnownFolderPath(id, 0, token, &path);
    // Documented to come without the trailing backslash, which the shortcut's path needs; Wine
    // gives the registry's value as it is, with one where the value has one.
    WideText folder = SUCCEEDED(result) && path && *path
                          ? JoinWideTexts(path, path[lstrlenW(path) - 1] == L'\\' ? L"" : L"\\")
                          : WideText();
    CoTaskMemFree(path);
    return folder;
}

}  // namespace

HWND DesktopShellWindow()
{
    const HWND shell = GetShellWindow();
    return shell ? shell : GetDesktopWindow();
}

DWORD DesktopShellProcess()
{
    DWORD processId = 0;
    return GetWindowThreadProcessId(DesktopShellWindow(), &processId) ? processId : 0;
}

ScreenUser::ScreenUser(DWORD shellProcess)
{
    // Opened as SHGetKnownFolderPath asks (TOKEN_QUERY and TOKEN_IMPERSONATE, in some cases
    // TOKEN_DUPLICATE) and as ImpersonateLoggedOnUser asks of a primary token (TOKEN_QUERY and
    // TOKEN_DUPLICATE), with no privilege enabled: another account's process needs SE_DEBUG_NAME
    // ("OpenProcessToken function"), so it is refused, and the program's own user is taken.
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shellProcess);
    if (!process) return;
    if (!LateBound::OpenProcessToken(process, TOKEN_QUERY | TOKEN_IMPERSONATE | TOKEN_DUPLICATE, &token_)) token_ = nullptr;
    CloseHandle(process);
    if (!token_) return;
    // Kept only where the program can act as it and it is an interactive user's: on Windows the
    // desktop window's process, where no shell names its window, is the system's own.
    BOOL interactive = FALSE;
    {
        const ActingAsScreenUser acting(*this);
        if (acting.Error() != NoError || !LateBound::CheckTokenMembership(nullptr, &Interactive, &interactive)) {
            interactive = FALSE;
        }
    }
    if (!interactive) UseProgramsOwnRights();
}

ScreenUser::~ScreenUser() { UseProgramsOwnRights(); }

WideText ScreenUser::DesktopFolder() const
{
    // Without the user's token, the program's own account's registry would name the folder: the
    // user may change it (the account may be the user's own), and the program would write there
    // with its own rights.
    return token_ ? KnownFolder(FOLDERID_Desktop, token_) : PublicDesktopFolder();
}

void ScreenUser::UseProgramsOwnRights()
{
    if (token_) CloseHandle(token_);
    token_ = nullptr;
}

WideText PublicDesktopFolder() { return KnownFolder(FOLDERID_PublicDesktop, nullptr); }

ActingAsScreenUser::ActingAsScreenUser(const ScreenUser& user)
{
    if (!user.Token()) return;
    if (LateBound::ImpersonateLoggedOnUser(user.Token())) {
        acting_ = true;
    } else {
        // Never NoError: the file calls would then run with the program's own rights.
        error_ = GetLastError();
        if (error_ == NoError) error_ = ERROR_CANNOT_IMPERSONATE;
    }
}

ActingAsScreenUser::~ActingAsScreenUser()
{
    if (acting_ && !LateBound::RevertToSelf()) {
        RunTimeErrorStop("The setup program could not take back its own rights. 安装程序无法恢复自己的权限。", GetLastError());
    }
}
