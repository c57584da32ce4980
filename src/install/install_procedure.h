#pragma once
// The installation that a setup window's 按钮4 runs: the installing page, the six files of the
// window's language in the fixed install directory, the desktop shortcut and the finish window.
// Every step is checked; a failed step is told in a box whose Retry repeats the step and whose
// Cancel ends the setup program with exit code 1, without the finish window. All or nothing: a
// run that ends without success leaves the six files, the install directory and the shortcut as
// they were before it. The run is one transaction, recorded in its journal (run_journal.h)
// before it changes anything, so that a run that is killed, or a machine that loses its power,
// is undone whole or completed whole by the next run.
#include <windows.h>

#include "install/payload_catalogue.h"
#include "install/put_aside.h"
#include "install/run_journal.h"
#include "windows/identifiers.h"

void InstallProcedure(InstallLanguage language);

// One installed file of a run: where it goes, the stored bytes it gets (with their CRC-32C), and
// the files of the run that are open meanwhile.
struct Destination {
    Text path;
    const PayloadEntry* entry = nullptr;
    HANDLE earlier = INVALID_HANDLE_VALUE;  // the earlier file, from its opening until it is put aside
    HANDLE made = INVALID_HANDLE_VALUE;     // the new file, from its writing until it is in place
};

// One run's installation: its six destinations in install order, built once, and its journal,
// which records what the run has changed so far. Each step below walks the same list.
struct InstallRun {
    explicit InstallRun(InstallLanguage language);
    // Closes what the run holds open, and changes nothing, as the end of its process would.
    ~InstallRun();
    InstallRun(const InstallRun&) = delete;
    InstallRun& operator=(const InstallRun&) = delete;

    InstallLanguage language;
    Destination destinations[InstallFileCount];
    RunJournal journal;
};

// Finishes what an earlier run that was killed, or cancelled while a file it had to put back
// was held, left: undone whole, or completed whole where its six files were in place. Only under
// the installation lock: another living run's files look the same. False when the user
// cancelled (the journal then stays for the next run), or the run was stopped.
bool RecoverEarlierRuns(WindowId owner, InstallLanguage language);
// The steps before the first wait: opens the six installed files, records the run in its journal
// and puts them aside. False when the user cancelled.
bool RemoveInstalledFiles(WindowId owner, InstallRun& run);
// The steps between the waits: the install directory, the six files and the desktop shortcut.
// False when the user cancelled, closed the setup window before they began, or the setup program
// is damaged.
bool PlaceInstalledFiles(WindowId owner, InstallRun& run);
// The first of them: the install directory and the six files, each checked against the CRC-32C
// that the build recorded for it before it takes its name. Once they are all in place the
// journal says so, durably.
bool WriteInstalledFiles(WindowId owner, InstallRun& run);
// After a run without success: every file as it was, and the install directory removed if the
// run made it and it is empty. The shortcut needs nothing: it is replaced only when complete. A
// file that cannot be put back (another program holds what has its name) is tried again for a
// few seconds, then told with Retry and Cancel; false when the user cancelled, which leaves the
// journal for the next run to finish.
bool UndoInstallation(WindowId owner, InstallRun& run);
// After a successful run: drops the files put aside, and the journal.
void CompleteInstallation(InstallRun& run);

// The waits before the directory is created and before the finish window opens, in milliseconds.
constexpr int32_t WaitBeforeWriting = 500;
constexpr int32_t WaitBeforeFinishing = 3000;
// How long a file that cannot be put back is tried again before the user is asked, and how
// often, in milliseconds.
constexpr int32_t HeldFilePatience = 3000;
constexpr int32_t HeldFileRetryInterval = 250;
