#include "install/install_procedure.h"

#include <windows.h>

#include "flow/setup_pages.h"
#include "install/failure_box.h"
#include "install/file_operations.h"
#include "install/file_steps.h"
#include "install/installation_lock.h"
#include "install/message_wait.h"
#include "install/shortcut.h"
#include "shell/shell.h"
#include "shell/window_operations.h"

namespace {

bool IsDirectory(const wchar_t* path)
{
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether the failure is another program's hold on the file at the path. At the end of a run,
// where files are renamed over others and removed, Windows also reports a hold (a file open
// without delete sharing, or one whose removal is pending) as "access denied"; a directory
// there is no hold, and never lets go.
bool IsHeld(ErrorCode error, const wchar_t* path, bool endOfRun)
{
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_USER_MAPPED_FILE) return true;
    return endOfRun && error == ERROR_ACCESS_DENIED && !IsDirectory(path);
}

// How a step is tried, and told when it fails.
struct StepKind {
    FailedStep step;
    const wchar_t* path;  // what the box names, unless the step names the file that failed
    bool endOfRun;        // a hold is tried again for HeldFilePatience before the box
};

// Runs the operation until it succeeds; after each failure the user chooses Retry or Cancel.
// Bytes that are not those that were built end the run at once: the setup program is damaged.
// A stopped run ends at once, without a box. False when the user cancelled, the program is
// damaged or the run was stopped. One loop for every step; each step passes its operation.
bool RunStepWith(InstallLanguage language, WindowId owner, const StepKind& kind,
                 ErrorCode (*operation)(void* context, WideText* failedPath), void* context)
{
    for (;;) {
        const uint32_t start = GetTickCount();
        ErrorCode error = NoError;
        WideText failedPath;
        bool held = false;
        for (;;) {
            error = operation(context, &failedPath);
            if (error == NoError) return true;
            if (error == RunStoppedError) return false;
            const wchar_t* path = failedPath.IsEmpty() ? kind.path : failedPath.Chars();
            if (error == DamagedBytesError) {
                TellDamagedProgram(language, path, owner);
                return false;
            }
            held = IsHeld(error, path, kind.endOfRun);
            if (!kind.endOfRun || !held) break;
            if (ElapsedTicks(start, GetTickCount()) >= static_cast<uint32_t>(HeldFilePatience)) break;
            WaitDispatchingMessages(HeldFileRetryInterval);
        }
        const wchar_t* path = failedPath.IsEmpty() ? kind.path : failedPath.Chars();
        if (!AskToRetry(language, kind.step, path, error, owner, held)) return false;
    }
}

template <typename Operation>
bool RunStep(InstallLanguage language, WindowId owner, const StepKind& kind, Operation operation)
{
    return RunStepWith(
        language, owner, kind,
        [](void* context, WideText* failedPath) { return (*static_cast<Operation*>(context))(failedPath); }, &operation);
}

// A step that names a fixed path when it fails.
template <typename Operation>
bool RunStep(InstallLanguage language, WindowId owner, FailedStep step, const wchar_t* path, Operation operation)
{
    return RunStep(language, owner, StepKind{step, path, false}, [&operation](WideText*) { return operation(); });
}

// Waits for any other setup program's installation to end; false when the user cancelled, or
// the program began to end meanwhile.
bool AcquireInstallationLock(InstallationLock& lock, InstallLanguage language, WindowId owner)
{
    for (;;) {
        const ErrorCode error = lock.Acquire();
        if (error == NoError) return true;
        if (error == ERROR_CANCELLED) return false;
        // The box names the lock where other failures name a path.
        if (!AskToRetry(language, FailedStep::Lock, InstallationLockName, error, owner)) return false;
    }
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

// Ends the run as its record says, trying again where another program holds a file. False when
// the user cancelled, or the run was stopped: the record then stays.
bool FinishRun(InstallTransaction& run, InstallLanguage language, WindowId owner)
{
    const StepKind kind = {run.Committed() ? FailedStep::Completion : FailedStep::Undo, JournalPath, true};
    return RunStep(language, owner, kind, [&run](WideText* failedPath) { return run.Finish(failedPath); });
}

}  // namespace

bool RecoverEarlierRuns(WindowId owner, InstallLanguage language)
{
    InstallTransaction earlier;
    JournalFound found = JournalFound::None;
    if (!RunStep(language, owner, FailedStep::ReadJournal, JournalPath, [&] { return earlier.LoadJournal(&found); })) {
        return false;
    }
    switch (found) {
    case JournalFound::None:
        return true;
    case JournalFound::Blank:
        // A run cut off before its record was on the disk: it changed nothing.
        return RunStep(language, owner, FailedStep::Write, JournalPath, [&] { return earlier.RemoveJournal(); });
    case JournalFound::Unreadable: {
        // Kept for whoever wants to look at it, and never followed; this run replaces the six
        // names whole.
        WideText kept;
        if (!RunStep(language, owner, FailedStep::Write, JournalPath, [&] { return earlier.SetAsideJournal(&kept); })) {
            return false;
        }
        TellUnreadableJournal(language, kept.Chars(), owner);
        return true;
    }
    case JournalFound::Readable:
        break;
    }
    return FinishRun(earlier, language, owner);
    // A shortcut save that a run of an earlier version left on the desktop is not removed: no
    // record names it, and its name there may by now be a link to anything.
}

bool RemoveInstalledFiles(WindowId owner, InstallTransaction& run)
{
    const InstallLanguage language = run.Language();
    // Each earlier file is taken first, and held: the record says which files are there, and
    // their identities, before the first of them is touched.
    for (uint32_t i = 0; i < InstallFileCount; ++i) {
        if (!RunStep(language, owner, FailedStep::Removal, run.Destination(i), [&run, i] { return run.TakeEarlierFile(i); })) {
            return false;
        }
    }
    if (!RunStep(language, owner, FailedStep::Write, JournalPath, [&run] { return run.Begin(); })) return false;
    for (uint32_t i = 0; i < InstallFileCount; ++i) {
        if (!RunStep(language, owner, FailedStep::Removal, run.Destination(i), [&run, i] { return run.PutAside(i); })) {
            return false;
        }
    }
    return RunStep(language, owner, FailedStep::Removal, InstallRoot, [&run] { return run.SettlePutAside(); });
}

bool WriteInstalledFiles(WindowId owner, InstallTransaction& run)
{
    // The setup window was closed while the run waited: a Cancel, as nothing is in place yet.
    if (QuitRequested()) return false;
    const InstallLanguage language = run.Language();
    if (!RunStep(language, owner, FailedStep::Directory, InstallRoot, [&run] { return run.MakeDirectory(); })) return false;
    // Each file is written, checked and flushed under its temporary name and kept open; once all
    // six are, their identities go through to the disk with the record, and only then do they
    // take their names: one flush of the record for the six.
    for (uint32_t i = 0; i < InstallFileCount; ++i) {
        if (!RunStep(language, owner, FailedStep::Write, run.Destination(i), [&run, i] { return run.Write(i); })) return false;
    }
    if (!RunStep(language, owner, FailedStep::Write, JournalPath, [&run] { return run.RecordWritten(); })) return false;
    for (uint32_t i = 0; i < InstallFileCount; ++i) {
        if (!RunStep(language, owner, FailedStep::Write, run.Destination(i), [&run, i] { return run.Place(i); })) return false;
    }
    if (!RunStep(language, owner, FailedStep::Write, InstallRoot, [&run] { return run.SettlePlaced(); })) return false;
    // All six are in place, on the disk: from here on an ended run is completed, not undone.
    return RunStep(language, owner, FailedStep::Write, JournalPath, [&run] { return run.Commit(); });
}

bool PlaceDesktopShortcut(WindowId owner, InstallTransaction& run)
{
    const StepKind kind = {FailedStep::Shortcut, nullptr, false};
    return RunStep(run.Language(), owner, kind, [&run](WideText* failedPath) {
        const WideText shortcutPath = DesktopShortcutPath();
        if (shortcutPath.IsEmpty()) {
            *failedPath = ShortcutFileName(ShortcutBaseName);  // what the box names
            return static_cast<ErrorCode>(ERROR_PATH_NOT_FOUND);
        }
        const ErrorCode error = run.PlaceShortcut(shortcutPath.Chars());
        if (error != NoError) *failedPath = WideText::Copy(shortcutPath.Chars());
        return error;
    });
}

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
    if (run.Committed() &&
        !RunStep(run.Language(), owner, FailedStep::TurnBack, JournalPath, [&run] { return run.TurnBack(); })) {
        return false;
    }
    return FinishRun(run, run.Language(), owner);
}

void CompleteInstallation(InstallTransaction& run)
{
    run.LetGoOfFiles();
    const uint32_t start = GetTickCount();
    for (;;) {
        WideText failedPath;
        const ErrorCode error = run.Finish(&failedPath);
        if (error == NoError || error == RunStoppedError) return;
        if (ElapsedTicks(start, GetTickCount()) >= static_cast<uint32_t>(WaitBeforeFinishing)) return;
        WaitDispatchingMessages(HeldFileRetryInterval);
    }
}

void InstallProcedure(InstallLanguage language)
{
    const bool chinese = language == InstallLanguage::Chinese;
    const SetupWindowPages& pages = chinese ? ChineseSetupPages : EnglishSetupPages;
    ShowInstallingPage(pages);

    // Another setup program may be installing: this one waits on its installing page. Nothing
    // has been changed when it ends meanwhile.
    InstallationLock lock;
    bool installed = false;
    uint32_t filesComplete = 0;
    {
        InstallTransaction run(language);
        installed = AcquireInstallationLock(lock, language, pages.window) && RecoverEarlierRuns(pages.window, language) &&
                    RemoveInstalledFiles(pages.window, run);
        if (installed) {
            WaitDispatchingMessages(WaitBeforeWriting);
            // Once the six files are in place, closing the setup window no longer cancels: the
            // installation is kept, with the shortcut if it could be made.
            installed = WriteInstalledFiles(pages.window, run) && (PlaceDesktopShortcut(pages.window, run) || QuitRequested());
        }
        if (installed) {
            // What was put aside goes within the pause before the finish window, which counts
            // from here: however large the earlier files, their removal delays nothing.
            filesComplete = GetTickCount();
            CompleteInstallation(run);
        } else {
            // Cancelled, or the setup window was closed before the files were in place:
            // everything as it was before, and the program ends without the finish window.
            UndoInstallation(pages.window, run);
        }
        // The record is closed before the next setup program may open it.
        run.Close();
    }
    lock.Release();
    if (!installed) {
        SetProgramExitCode(1);
        DestroyWindowRequest(pages.window);
        return;
    }
    WaitDispatchingMessagesSince(filesComplete, WaitBeforeFinishing);
    // Refused once the program is ending (the user closed the setup window meanwhile): then the
    // procedure simply ends, the installation kept, with exit code 0.
    LoadWindow(chinese ? ChineseFinishWindow : EnglishFinishWindow, NoWindow, true);
}
