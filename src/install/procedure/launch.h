#pragma once
// Starting the installed main program.
#include "install/payload/payload_catalogue.h"
#include "windows/identifiers.h"

// Starts the installed main program in the install directory as the signed-in user, through the
// desktop shell, and asks for the finish window to go. The setup program never starts it with
// its own rights: where the shell cannot start it (none runs, it does not answer in time, or a
// step of the request fails), a box of the language says that Nelvar is installed and can be
// started from its shortcut on the desktop. A program that is not there is not handed to the
// shell; its failure is told instead. A click that comes while the first one is still being
// handled does nothing.
void LaunchInstalledProgram(InstallLanguage language, WindowId finishWindow);
