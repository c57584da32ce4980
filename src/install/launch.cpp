#include "install/launch.h"

#include <windows.h>

#include "install/failure_box.h"
#include "install/shell_start.h"
#include "shell/window_operations.h"

ErrorCode RunProgram(const char* programPath, const char* currentDirectory)
{
    const Text opened = JoinTexts("\"", programPath);
    const Text quoted = JoinTexts(opened.Bytes(), "\"");
    // The command line must be writable memory.
    char commandLine[MAX_PATH + 2];
    if (quoted.Length() >= sizeof(commandLine)) return ERROR_FILENAME_EXCED_RANGE;
    CopyMemory(commandLine, quoted.Bytes(), quoted.Length() + 1);

    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(programPath, commandLine, nullptr, nullptr, FALSE, 0, nullptr, currentDirectory, &startup,
                        &process)) {
        return GetLastError();
    }
    // The wait only lets the program come up before the setup program goes on; it has started either way.
    WaitForInputIdle(process.hProcess, 1000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return NoError;
}

void LaunchInstalledProgram(InstallLanguage language, WindowId finishWindow)
{
    const Text program = InstallPath(MainProgramName);
    const WideText wideProgram(CP_ACP, program.Bytes());
    const WideText wideRoot(CP_ACP, InstallRoot);
    // A program that is not there is not handed to the shell, which would tell that in a box of
    // its own, in its own process, while the finish window waits for its answer; the start
    // below fails and tells why.
    const DWORD attributes = GetFileAttributesW(wideProgram.Chars());
    const bool present = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (present && StartThroughDesktopShell(wideProgram.Chars(), wideRoot.Chars()) == NoError) {
        DestroyWindowRequest(finishWindow);
        return;
    }
    // No desktop shell to ask: the program starts with the setup program's own rights.
    const ErrorCode error = RunProgram(program.Bytes(), InstallRoot);
    if (error != NoError) {
        TellFailure(language, FailedStep::Launch, wideProgram.Chars(), error, finishWindow);
    }
    DestroyWindowRequest(finishWindow);
}
