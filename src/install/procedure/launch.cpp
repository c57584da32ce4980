#include "install/procedure/launch.h"

#include <windows.h>

#include "common/wide_text.h"
#include "install/desktop_shell/desktop_shell.h"
#include "install/procedure/failure_box.h"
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

}  // namespace

void LaunchInstalledProgram(InstallLanguage language, WindowId finishWindow)
{
    if (Launching) return;
    Launching = true;
    const WideText program = InstallPath(MainProgramName);
    // A program that is not there is not handed to the shell, which would tell that in a box of
    // its own, in its own process, while the finish window waits for its answer.
    const ErrorCode missing = ProgramPresent(program.Chars());
    if (missing != NoError) {
        TellFailure(language, FailedStep::Launch, program.Chars(), missing, finishWindow);
    } else if (StartThroughDesktopShell(program.Chars(), InstallRoot) != NoError) {
        // Started by the setup program itself, Nelvar would run with administrator rights (and,
        // after another administrator's elevation, in that account): the user starts it instead.
        TellStartFromShortcut(language, finishWindow);
    }
    DestroyWindowRequest(finishWindow);
    Launching = false;
}
