#pragma once
// The installation that a setup window's 按钮4 runs: the installing page, the six files of the
// window's language in the fixed install directory, the desktop shortcut and the finish window.
// Every step is checked; a failed step is told in a box whose Retry repeats the step and whose
// Cancel ends the setup program with exit code 1, without the finish window. All or nothing: a
// run that ends without success leaves the six files, the install directory and the shortcut as
// they were before it.
#include "install/payload_catalogue.h"
#include "install/put_aside.h"
#include "windows/identifiers.h"

void InstallProcedure(InstallLanguage language);

// What one run has changed so far, so that a run that ends without success can be undone.
struct InstallRun {
    PreviousFile previous[InstallFileCount] = {};  // in install order
    bool createdDirectory = false;
};

// Clears what an earlier run that was killed left in the install directory. Only under the
// installation lock: another living run's files look the same.
void RecoverEarlierRuns(InstallLanguage language);
// The steps before the first wait: puts the six installed files aside. False when the user
// cancelled.
bool RemoveInstalledFiles(InstallLanguage language, WindowId owner, InstallRun& run);
// The steps between the waits: the install directory, the six files and the desktop shortcut.
// False when the user cancelled, or the setup program is damaged.
bool PlaceInstalledFiles(InstallLanguage language, WindowId owner, InstallRun& run);
// The first of them: the install directory and the six files, each checked against the digest
// that the build recorded for it before it takes its name.
bool WriteInstalledFiles(InstallLanguage language, WindowId owner, InstallRun& run);
// After a run without success: every file as it was, and the install directory removed if the
// run made it and it is empty. The shortcut needs nothing: it is replaced only when complete.
void UndoInstallation(InstallLanguage language, const InstallRun& run);
// After a successful run: drops the files put aside.
void CompleteInstallation(InstallLanguage language, const InstallRun& run);

// The waits before the directory is created and before the finish window opens, in milliseconds.
constexpr int32_t WaitBeforeWriting = 500;
constexpr int32_t WaitBeforeFinishing = 3000;
