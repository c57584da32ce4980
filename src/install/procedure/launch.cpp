#include "install/procedure/launch.h"

#include <windows.h>

#include "common/wide_text.h"
#include "install/desktop_shell/desktop_shell.h"
#include "install/procedure/failure_box.h"
#include "install/screen_user/screen_user.h"
#include "shell/window_operations.h"

namespace {

// Whether the program is there to be started: NoError, or why not.
ErrorCode ProgramPresent(const wchar_t* program)
{
    const DWORD attributes = GetFileAttributesW(program);
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? static_cast<ErrorCode>(ERROR_FILE_NOT_FOUND) : NoError;
}

// Set while a click is handled: the boxes below take messages, and with them a second click.
bool Launching = false;

// The shortcut that the installation placed.
wchar_t PlacedShortcut[MAX_PATH];

}  // namespace

void LaunchInstalledProgram(InstallLanguage language, WindowId finishWindow)
{
    if (Launching) return;
    Launching = true;
    const WideText program = InstallPath(MainProgramName);
    // A program that is not there is not handed to the shell, which would tell that in a box of
    // its own, in its own process, while the finish window waits for its answer.
    const ErrorCode missing = ProgramPresent(program.Chars());
    // Started by the setup program itself, Nelvar would run with administrator rights (and, after
    // another administrator's elevation, in that account); asked of a shell whose user cannot be
    // had, as someone else than the user at the screen: the user starts it instead.
    const ScreenUser user;
    if (missing != NoError) {
        TellFailure(language, FailedStep::Launch, program.Chars(), missing, finishWindow);
    } else if (!user.Token() || StartThroughDesktopShell(program.Chars(), InstallRoot) != NoError) {
        TellStartFromShortcut(language, user.Token() != nullptr, PlacedShortcut, finishWindow);
    }
    DestroyWindowRequest(finishWindow);
    Launching = false;
}

void RememberShortcut(const wchar_t* path) { lstrcpynW(PlacedShortcut, path, MAX_PATH); }
