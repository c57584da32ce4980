#pragma once
// Starting the installed main program.
#include "install/payload/payload_catalogue.h"
#include "windows/identifiers.h"

// Starts the installed main program in the install directory as the user at the screen, through
// that user's desktop shell, and asks for the finish window to go. The setup program never starts
// it with its own rights, nor as anyone else: where the user at the screen cannot be had
// (ScreenUser: another account's shell, or none), it is not started at all; where the shell
// cannot start it (it does not answer in time, or a step of the request fails), it is not started
// either. A box of the language then says which, that Nelvar is installed, and that it can be
// started from its shortcut, which it names. A program that is not there is not handed to the
// shell; its failure is told instead. A click that comes while the first one is still being
// handled does nothing.
void LaunchInstalledProgram(InstallLanguage language, WindowId finishWindow);
// The path of the shortcut that the installation placed, which the boxes above name.
void RememberShortcut(const wchar_t* path);
