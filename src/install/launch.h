#pragma once
// Starting the installed main program.
#include "common/error_code.h"
#include "install/payload_catalogue.h"
#include "windows/identifiers.h"

// Starts the program by its full path (never searched for), with that path in quotation marks
// as its command line, in the given current directory; waits at most 1000 ms for it to become
// idle and keeps no hold on it. Returns NoError or the reason of the failure.
ErrorCode RunProgram(const char* programPath, const char* currentDirectory);

// Starts the installed main program in the install directory as the signed-in user, through the
// desktop shell; where no shell answers, starts it itself (with the setup program's rights) and
// tells a failure of that start in a box of the language. Asks for the finish window to go
// either way.
void LaunchInstalledProgram(InstallLanguage language, WindowId finishWindow);
