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

// One installed file of a run: where it goes, the stored bytes it gets (with their CRC-32C), and
// what the run found there, so that a run that ends without success can be undone.
struct Destination {
    Text path;
    const PayloadEntry* entry = nullptr;
    PreviousFile previous = PreviousFile::Untouched;
};

// One run's installation: its six destinations in install order, built once, and what it has
// changed so far. Each step below walks the same list.
struct InstallRun {
    explicit InstallRun(InstallLanguage language);

    InstallLanguage language;
    Destination destinations[InstallFileCount];
    bool createdDirectory = false;
};

// Clears what an earlier run that was killed left in the install directory. Only under the
// installation lock: another living run's files look the same.
void RecoverEarlierRuns(const InstallRun& run);
// The steps before the first wait: puts the six installed files aside. False when the user
// cancelled.
bool RemoveInstalledFiles(WindowId owner, InstallRun& run);
// The steps between the waits: the install directory, the six files and the desktop shortcut.
// False when the user cancelled, or the setup program is damaged.
bool PlaceInstalledFiles(WindowId owner, InstallRun& run);
// The first of them: the install directory and the six files, each checked against the CRC-32C
// that the build recorded for it before it takes its name.
bool WriteInstalledFiles(WindowId owner, InstallRun& run);
// After a run without success: every file as it was, and the install directory removed if the
// run made it and it is empty. The shortcut needs nothing: it is replaced only when complete.
void UndoInstallation(const InstallRun& run);
// After a successful run: drops the files put aside.
void CompleteInstallation(const InstallRun& run);

// The waits before the directory is created and before the finish window opens, in milliseconds.
constexpr int32_t WaitBeforeWriting = 500;
constexpr int32_t WaitBeforeFinishing = 3000;
