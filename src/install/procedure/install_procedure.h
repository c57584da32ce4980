#pragma once
// The installation that a setup window's 按钮4 runs: the installing page, the six files of the
// window's language in the fixed install directory, the desktop shortcut and the finish window.
// The files change as one transaction (install/transaction/transaction.h); this is the page's
// sequence of its steps.
// Every step is checked; a failed step is told in a box whose Retry repeats the step and whose
// Cancel ends the setup program with exit code 1, without the finish window, everything as it
// was before the run.
//
// This folder owns the installation's side of the windows: the handlers bound in the window
// definitions (install_handlers.h), this sequence, the boxes that tell failures (failure_box.h),
// the waits that keep the windows answering (message_wait.h), the probe that tells a held file
// from a refusal (held_file.h) and the finish button's launch (launch.h). It is the top of the
// installation: it uses the transaction, the lock, the desktop shell and the payload, and none of
// them uses it. It changes no file itself, and reaches a window only by its identifiers, through
// the window operations (shell/) and the page groups (flow/).
#include <windows.h>

#include "install/payload/payload_catalogue.h"
#include "install/transaction/transaction.h"
#include "windows/identifiers.h"

void InstallProcedure(InstallLanguage language);

// Finishes what an earlier run that was killed, cut off by a power cut, or cancelled while a file
// it had to put back was held, left: undone whole, or completed whole, as its record says. A
// record that this program cannot read is set aside under a name of its own and told, never
// followed. Only under the installation lock: another living run's files look the same. False
// when the user cancelled (the record then stays for the next run), or the run was stopped.
bool RecoverEarlierRuns(WindowId owner, InstallLanguage language);
// The steps before the first wait: takes the six earlier files, begins the transaction and puts
// them aside. An earlier file in use is tried again for HeldFilePatience, then told. False when
// the user cancelled.
bool RemoveInstalledFiles(WindowId owner, InstallTransaction& run);
// The steps between the waits, up to the commit: the install directory and the six files, each
// checked against the CRC-32C that the build recorded for it before it takes its name. False when
// the user cancelled, closed the setup window before they began, or the setup program is damaged.
bool WriteInstalledFiles(WindowId owner, InstallTransaction& run);
// Then the desktop shortcut. False when the user cancelled or closed the setup window.
bool PlaceDesktopShortcut(WindowId owner, InstallTransaction& run);
// The two, one after the other.
bool PlaceInstalledFiles(WindowId owner, InstallTransaction& run);
// After a run without success: everything as it was before it. A file that cannot be put back
// because another program holds what has its name is tried again for HeldFilePatience, then told
// with Retry and Cancel. False when the user cancelled there, or where a committed run's record
// could not be turned back: told, the record stays, and the next run finishes it.
bool UndoInstallation(WindowId owner, InstallTransaction& run);
// After a successful run: what was put aside goes, and the record. What cannot go within the
// pause before the finish window stays with the record, and the next run finishes it; nobody is
// asked, the installation being complete.
void CompleteInstallation(InstallTransaction& run);

// The waits before the directory is created and before the finish window opens, in milliseconds.
constexpr int32_t WaitBeforeWriting = 500;
constexpr int32_t WaitBeforeFinishing = 3000;
// How long a step tries again, silently, where another program holds a file (or the file's
// removal is pending), before the user is asked, and how often, in milliseconds. A virus scanner,
// an indexer or a sync client opens a new or changed file to read it, and lets it go within
// seconds; a program that keeps a file open longer is the user's to close.
constexpr int32_t HeldFilePatience = 10000;
constexpr int32_t HeldFileRetryInterval = 250;
