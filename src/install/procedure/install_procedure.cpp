#include "install/procedure/install_procedure.h"

#include <windows.h>

#include "flow/setup_pages.h"
#include "install/lock/installation_lock.h"
#include "install/lock/program_folder.h"
#include "install/procedure/failure_box.h"
#include "install/procedure/held_file.h"
#include "install/procedure/launch.h"
#include "install/procedure/message_wait.h"
#include "install/transaction/file_operations.h"
#include "install/transaction/file_steps.h"
#include "shell/shell.h"
#include "shell/window_operations.h"

namespace {

// A step of the run: of the whole run, or of one of its files; told, when it fails, with what it
// names: a fixed path, the file's destination, or, where none is given, the file that the run
// says failed.
struct Step {
    FailedStep told;
    const wchar_t* path;
    ErrorCode (InstallTransaction::*whole)();
    ErrorCode (InstallTransaction::*ofFile)(uint32_t);
    bool tellOnce = false;  // a failure is told once, with OK only, and the run goes on without it
    bool desktop = false;   // its file calls are the desktop's, made as the run's desktop user
};

// One try of a step: its error, the file that it names, and the name whose object refused it,
// to be probed as the user whose rights the step had (nullptr: the program's own).
struct Try {
    ErrorCode error;
    const wchar_t* path;
    const wchar_t* refused;
    const ScreenUser* user;
};

// Tries until the attempt succeeds or fails for another reason than a hold that passes by
// itself, or such a hold outlasts HeldFilePatience: a virus scanner, an indexer or a sync client
// that has a file open soon lets it go. *refusal tells what refused the last failure: a refusal
// of any other kind is told at once.
template <typename Attempt>
Try TryPatiently(Attempt attempt, Refusal* refusal)
{
    const uint32_t start = GetTickCount();
    for (;;) {
        const Try result = attempt();
        *refusal = result.error == NoError ? Refusal::Lasting : ProbeRefusal(result.error, result.refused, result.user);
        if (*refusal != Refusal::Held || ElapsedTicks(start, GetTickCount()) >= static_cast<uint32_t>(HeldFilePatience)) {
            return result;
        }
        RestDispatchingMessages(HeldFileRetryInterval);
    }
}

// Runs the step until it succeeds; after each failure that is no passing hold, the user chooses
// Retry or Cancel (or, for a step that is told once, is told, and the run goes on). Bytes that are
// not those that were built end the run at once: the setup program is damaged. A stopped run ends
// at once, without a box. False when the user cancelled, the program is damaged or the run was
// stopped. One loop for every step.
bool RunStep(InstallTransaction& run, WindowId owner, const Step& step, uint32_t file = 0)
{
    const WideText destination = step.ofFile ? run.Destination(file) : WideText();
    for (;;) {
        Refusal refusal = Refusal::Lasting;
        const Try result = TryPatiently(
            [&] {
                const ErrorCode error = step.whole ? (run.*step.whole)() : (run.*step.ofFile)(file);
                const wchar_t* path = step.path ? step.path : step.ofFile ? destination.Chars() : run.FailedPath();
                return Try{error, path, step.desktop ? run.RefusedName() : path, step.desktop ? &run.DesktopUser() : nullptr};
            },
            &refusal);
        if (result.error == NoError) return true;
        if (result.error == RunStoppedError) return false;
        if (result.error == DamagedBytesError) {
            TellDamagedProgram(run.Language(), result.path, owner);
            return false;
        }
        if (step.tellOnce) {
            TellShortcutLeft(run.Language(), result.path, result.error, owner);
            return true;
        }
        if (!AskToRetry(run.Language(), step.told, result.path, result.error, owner, refusal)) return false;
    }
}

using T = InstallTransaction;
constexpr Step TakeEarlierFile = {FailedStep::Removal, nullptr, nullptr, &T::TakeEarlierFile};
constexpr Step Begin = {FailedStep::Write, JournalPath, &T::Begin, nullptr};
constexpr Step PutAside = {FailedStep::Removal, nullptr, nullptr, &T::PutAside};
constexpr Step SettlePutAside = {FailedStep::Removal, InstallRoot, &T::SettlePutAside, nullptr};
constexpr Step MakeDirectory = {FailedStep::Directory, InstallRoot, &T::MakeDirectory, nullptr};
constexpr Step Create = {FailedStep::Write, nullptr, nullptr, &T::Create};
constexpr Step RecordCreated = {FailedStep::Write, JournalPath, &T::RecordCreated, nullptr};
constexpr Step Write = {FailedStep::Write, nullptr, nullptr, &T::Write};
constexpr Step Place = {FailedStep::Write, nullptr, nullptr, &T::Place};
constexpr Step Commit = {FailedStep::Write, JournalPath, &T::Commit, nullptr};
constexpr Step PlaceShortcut = {FailedStep::Shortcut, nullptr, &T::PlaceShortcut, nullptr, false, true};
constexpr Step TurnBack = {FailedStep::TurnBack, JournalPath, &T::TurnBack, nullptr};
constexpr Step Undo = {FailedStep::Undo, nullptr, &T::FinishFiles, nullptr};
constexpr Step Complete = {FailedStep::Completion, nullptr, &T::FinishFiles, nullptr};
constexpr Step ShortcutCleanup = {FailedStep::Undo, nullptr, &T::FinishShortcut, nullptr, true, true};
constexpr Step EndRecord = {FailedStep::Write, nullptr, &T::EndRecord, nullptr};
constexpr Step LoadJournal = {FailedStep::ReadJournal, JournalPath, &T::LoadJournal, nullptr};
constexpr Step RemoveJournal = {FailedStep::Write, JournalPath, &T::RemoveJournal, nullptr};
constexpr Step SetAsideJournal = {FailedStep::Write, JournalPath, &T::SetAsideJournal, nullptr};

// The step for each of the six files, in install order.
bool RunFileSteps(InstallTransaction& run, WindowId owner, const Step& step)
{
    for (uint32_t i = 0; i < InstallFileCount; ++i) {
        if (!RunStep(run, owner, step, i)) return false;
    }
    return true;
}

// Waits for any other setup program's installation to end; false when the user cancelled, or
// the program began to end meanwhile.
bool AcquireInstallationLock(InstallationLock& lock, InstallLanguage language, WindowId owner)
{
    for (;;) {
        Refusal refusal = Refusal::Lasting;
        const Try result =
            TryPatiently([&] { return Try{lock.Acquire(), InstallationLockName, InstallationLockName, nullptr}; }, &refusal);
        if (result.error == NoError) return true;
        if (result.error == ERROR_CANCELLED) return false;
        // The box names the lock where other failures name a path.
        if (!AskToRetry(language, FailedStep::Lock, InstallationLockName, result.error, owner, refusal)) return false;
    }
}

// The program ends without the finish window, with exit code 1.
void EndWithoutInstalling(const SetupWindowPages& p)
{
    SetProgramExitCode(1);
    DestroyWindowRequest(p.window);
}

// DirectoryPage gives way to InstallingPage; the title stays.
void ShowInstallingPage(const SetupWindowPages& p)
{
    SetControlVisible(p.window, p.标签4, false);
    SetControlVisible(p.window, p.编辑框2, false);
    SetControlVisible(p.window, p.按钮4, false);
    SetControlVisible(p.window, p.标签1, true);
    SetControlVisible(p.window, p.标签5, true);
}

// Ends the run as its record says: its files, the shortcut's file (which never holds the run up:
// what cannot go is told once and left), and the record. False when the user cancelled, or the
// run was stopped: the record then stays.
bool FinishRun(InstallTransaction& run, WindowId owner)
{
    return RunStep(run, owner, run.Committed() ? Complete : Undo) && RunStep(run, owner, ShortcutCleanup) &&
           RunStep(run, owner, EndRecord);
}

}  // namespace

bool RecoverEarlierRuns(WindowId owner, InstallLanguage language)
{
    InstallTransaction earlier(language);
    if (!RunStep(earlier, owner, LoadJournal)) return false;
    switch (earlier.Found()) {
    case JournalFound::None:
        return true;
    case JournalFound::Blank:
        // A run cut off before its record was on the disk: it changed nothing.
        return RunStep(earlier, owner, RemoveJournal);
    case JournalFound::Unreadable:
        // Kept for whoever wants to look at it, and never followed; this run replaces the six
        // names whole.
        if (!RunStep(earlier, owner, SetAsideJournal)) return false;
        TellUnreadableJournal(language, earlier.KeptJournal(), owner);
        return true;
    case JournalFound::Readable:
        break;
    }
    return FinishRun(earlier, owner);
    // A shortcut save that a run of an earlier version left on the desktop is not removed: no
    // record names it, and its name there may by now be a link to anything.
}

bool RemoveInstalledFiles(WindowId owner, InstallTransaction& run)
{
    // Each earlier file is taken first, and held: the record says which files are there, and
    // their identities, before the first of them is touched.
    return RunFileSteps(run, owner, TakeEarlierFile) && RunStep(run, owner, Begin) && RunFileSteps(run, owner, PutAside) &&
           RunStep(run, owner, SettlePutAside);
}

bool WriteInstalledFiles(WindowId owner, InstallTransaction& run)
{
    // The setup window was closed while the run waited: a Cancel, as nothing is in place yet.
    if (QuitRequested()) return false;
    // The six files are made under their temporary names and kept open, and their identities go
    // through to the disk with the record (one flush for the six) before any of them gets a byte;
    // each is then written, checked and flushed, and only then do they take their names. Then the
    // record says that the run is to be completed.
    return RunStep(run, owner, MakeDirectory) && RunFileSteps(run, owner, Create) && RunStep(run, owner, RecordCreated) &&
           RunFileSteps(run, owner, Write) && RunFileSteps(run, owner, Place) && RunStep(run, owner, Commit);
}

bool PlaceDesktopShortcut(WindowId owner, InstallTransaction& run) { return RunStep(run, owner, PlaceShortcut); }

bool PlaceInstalledFiles(WindowId owner, InstallTransaction& run)
{
    return WriteInstalledFiles(owner, run) && PlaceDesktopShortcut(owner, run);
}

bool UndoInstallation(WindowId owner, InstallTransaction& run)
{
    run.LetGoOfFiles();
    // Nothing was changed before the record was made.
    if (!run.Begun()) return true;
    // Through to the disk before the first file goes back: a run ended half-way through its
    // undoing is undone, never completed.
    if (run.Committed() && !RunStep(run, owner, TurnBack)) return false;
    return FinishRun(run, owner);
}

void CompleteInstallation(InstallTransaction& run)
{
    run.LetGoOfFiles();
    const uint32_t start = GetTickCount();
    for (;;) {
        const ErrorCode error = run.Finish();
        if (error == NoError || error == RunStoppedError) return;
        if (ElapsedTicks(start, GetTickCount()) >= static_cast<uint32_t>(WaitBeforeFinishing)) return;
        RestDispatchingMessages(HeldFileRetryInterval);
    }
}

void InstallProcedure(InstallLanguage language)
{
    const bool chinese = language == InstallLanguage::Chinese;
    const SetupWindowPages& pages = chinese ? ChineseSetupPages : EnglishSetupPages;
    ShowInstallingPage(pages);

    // Nothing, not even the lock, is written under a folder that another account could change;
    // nor is the shortcut made with the program's own rights (on the public desktop, where the
    // user at the screen cannot be had) in a folder that another account could change.
    InstallTransaction run(language);
    const WideText desktop = run.DesktopUser().DesktopFolder();
    const FolderVerdict folder = CheckProgramFolder(run.DesktopUser().Token() ? nullptr : desktop.Chars());
    if (folder.fault != FolderFault::None) {
        TellUnusableFolder(language, folder, pages.window);
        EndWithoutInstalling(pages);
        return;
    }

    // Another setup program may be installing: this one waits on its installing page. Nothing
    // has been changed when it ends meanwhile.
    InstallationLock lock;
    uint32_t filesComplete = 0;
    bool installed = AcquireInstallationLock(lock, language, pages.window) && RecoverEarlierRuns(pages.window, language) &&
                     RemoveInstalledFiles(pages.window, run);
    if (installed) {
        WaitDispatchingMessages(WaitBeforeWriting);
        // Once the six files are in place, closing the setup window no longer cancels: the
        // installation is kept, with the shortcut if it could be made.
        installed = WriteInstalledFiles(pages.window, run) && (PlaceDesktopShortcut(pages.window, run) || QuitRequested());
    }
    if (installed) {
        // What was put aside goes within the pause before the finish window, which counts from
        // here: however large the earlier files, their removal delays nothing.
        filesComplete = GetTickCount();
        RememberShortcut(run.ShortcutPath());
        CompleteInstallation(run);
    } else {
        // Cancelled, or the setup window was closed before the files were in place: everything
        // as it was before, and the program ends without the finish window.
        UndoInstallation(pages.window, run);
    }
    // The record is closed before the next setup program may open it.
    run.Close();
    lock.Release();
    if (!installed) {
        EndWithoutInstalling(pages);
        return;
    }
    WaitDispatchingMessagesSince(filesComplete, WaitBeforeFinishing);
    // Refused once the program is ending (the user closed the setup window meanwhile): then the
    // procedure simply ends, the installation kept, with exit code 0.
    LoadWindow(chinese ? ChineseFinishWindow : EnglishFinishWindow, NoWindow, true);
}
