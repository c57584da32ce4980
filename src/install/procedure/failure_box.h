#pragma once
// How a failed step of the installation is told: a box in the window's language that names
// what failed, the full path and the system's own text for the error. The box's text is UTF-16
// throughout, so that a path is shown as the system spells it.
#include <cstdint>

#include "common/error_code.h"
#include "common/wide_text.h"
#include "install/lock/program_folder.h"
#include "install/payload/payload_catalogue.h"
#include "install/procedure/held_file.h"
#include "windows/identifiers.h"

// Undo and Completion: the end of a run as its record says (an earlier file put back, a file of
// the run removed; a new file placed, an earlier one dropped). ReadJournal: the record of an
// earlier run could not be opened. TurnBack: a run whose record says complete could not be turned
// back to be undone.
enum class FailedStep : uint8_t {
    Removal, Directory, Write, Shortcut, Launch, Lock, Undo, Completion, ReadJournal, TurnBack
};

// The box through which failures are told; ShowWideMessageBox unless a test puts its own in place.
using MessageBoxFunction = int (*)(const wchar_t* text, uint32_t style, const wchar_t* title, WindowId owner);
extern MessageBoxFunction FailureMessageBox;

// The results of the box for its Retry and Cancel buttons.
constexpr int RetryAnswer = 3;
constexpr int CancelAnswer = 1;

// Shows the failure with Retry and Cancel and the error icon; true when the user chose Retry.
// What refused the step is told too: another program that holds the file, or the folder of the
// path. Once the program is ending there is no one to ask: the answer is Cancel, without a box.
bool AskToRetry(InstallLanguage language, FailedStep step, const wchar_t* path, ErrorCode error, WindowId owner,
                Refusal refusal = Refusal::Lasting);
// Shows the failure with an OK button and the error icon.
void TellFailure(InstallLanguage language, FailedStep step, const wchar_t* path, ErrorCode error, WindowId owner);
// Tells that the setup program is damaged, naming the file, with an OK button only (a retry
// cannot help) and the error icon.
void TellDamagedProgram(InstallLanguage language, const wchar_t* path, WindowId owner);
// Tells that the record of an earlier run could not be read and is kept under the path, and that
// the installation goes on; an OK button only and the warning icon.
void TellUnreadableJournal(InstallLanguage language, const wchar_t* keptPath, WindowId owner);
// Tells that a temporary file of the desktop shortcut, which an earlier run left and its record
// names, cannot be removed (its folder cannot be reached, say), names it with the system's reason,
// and that it is left to the user; an OK button only and the warning icon. The installation goes on.
void TellShortcutLeft(InstallLanguage language, const wchar_t* path, ErrorCode error, WindowId owner);
// Tells that the run may not write under the verdict's folder, and why, and that it changed
// nothing; an OK button only (nothing that the run could retry would change it) and the error icon.
void TellUnusableFolder(InstallLanguage language, const FolderVerdict& verdict, WindowId owner);
// Tells that Nelvar is installed but was not started, and why: the desktop shell of the user at
// the screen did not start it, or that user could not be had, and it is started as nobody else;
// and that the user can start it from its shortcut, whose path it names. An OK button only and
// the information icon.
void TellStartFromShortcut(InstallLanguage language, bool screenUserHad, const wchar_t* shortcut, WindowId owner);
