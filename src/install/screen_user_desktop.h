#pragma once
// The desktop folder of the person at the screen. The setup program runs elevated: after an
// administrator's password was typed for a standard user, it runs in the administrator's
// account, whose desktop the user never sees. The user whose shell (Explorer) runs on this
// desktop is the one at the screen; that shell's token names the user's known folders.
#include <windows.h>

#include "common/wide_text.h"

// The desktop folder (FOLDERID_Desktop) of the user whom the token represents, or of the
// program's own user for a null token, ending in a backslash; empty when the shell has none (or
// it does not exist).
WideText DesktopFolderOf(HANDLE token);

// The token of the process that owns the window, opened for what SHGetKnownFolderPath asks of
// it; nullptr when it cannot be had. To be closed with CloseHandle.
HANDLE OpenWindowProcessToken(HWND window);
// The same for a process of another account, which OpenProcessToken documents to take
// SeDebugPrivilege enabled: the privilege is enabled for that call only, and put back as it was.
HANDLE OpenProcessTokenWithDebugPrivilege(DWORD processId);

// The desktop folder of the user whose shell owns the shell window (GetShellWindow), where that
// can be had; otherwise the program's own user's. Ends in a backslash; empty when neither exists.
WideText ScreenUserDesktopFolder();
