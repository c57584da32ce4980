#include "install/install_procedure.h"

#include <windows.h>

#include "flow/setup_pages.h"
#include "install/failure_box.h"
#include "install/file_operations.h"
#include "install/installation_lock.h"
#include "install/message_wait.h"
#include "install/shortcut.h"
#include "shell/shell.h"
#include "shell/window_operations.h"

namespace {

// Runs the operation until it succeeds; after each failure the user chooses Retry or Cancel.
// Bytes that are not those that were built end the run at once: the setup program is damaged.
// False when the user cancelled or the program is damaged.
template <typename Operation>
bool RunStep(InstallLanguage language, WindowId owner, FailedStep step, const char* path, Operation operation)
{
    for (;;) {
        const ErrorCode error = operation();
        if (error == NoError) return true;
        const WideText shownPath(CP_ACP, path);
        if (error == DamagedBytesError) {
            TellDamagedProgram(language, shownPath.Chars(), owner);
            return false;
        }
        if (!AskToRetry(language, step, shownPath.Chars(), error, owner)) return false;
    }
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

bool PlaceDesktopShortcut(InstallLanguage language, WindowId owner)
{
    for (;;) {
        WideText shortcutPath;
        const ErrorCode error = CreateDesktopShortcut(&shortcutPath);
        if (error == NoError) return true;
        if (!AskToRetry(language, FailedStep::Shortcut, shortcutPath.Chars(), error, owner)) return false;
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

}  // namespace

InstallRun::InstallRun(InstallLanguage runLanguage) : language(runLanguage)
{
    const PayloadEntry* const* files = InstallList(language);
    for (uint32_t i = 0; i < InstallFileCount; ++i) {
        destinations[i].path = InstallPath(files[i]->name);
        destinations[i].entry = files[i];
    }
}

void RecoverEarlierRuns(const InstallRun& run)
{
    for (const Destination& destination : run.destinations) RecoverEarlierRun(destination.path.Bytes());
    // A shortcut save that a killed run left on the desktop is not removed: its name there may
    // by now be a link to anything.
}

bool RemoveInstalledFiles(WindowId owner, InstallRun& run)
{
    for (Destination& destination : run.destinations) {
        if (!RunStep(run.language, owner, FailedStep::Removal, destination.path.Bytes(),
                     [&destination] { return PutAside(destination.path.Bytes(), &destination.previous); })) {
            return false;
        }
    }
    return true;
}

bool WriteInstalledFiles(WindowId owner, InstallRun& run)
{
    if (!RunStep(run.language, owner, FailedStep::Directory, InstallRoot,
                 [&run] { return CreateDirectoryIfMissing(InstallRoot, &run.createdDirectory); })) {
        return false;
    }
    for (const Destination& destination : run.destinations) {
        const PayloadEntry& entry = *destination.entry;
        if (!RunStep(run.language, owner, FailedStep::Write, destination.path.Bytes(), [&destination, &entry] {
                return WriteBytesToFile(destination.path.Bytes(), entry.Bytes(), &entry.crc32c);
            })) {
            return false;
        }
    }
    return true;
}

bool PlaceInstalledFiles(WindowId owner, InstallRun& run)
{
    return WriteInstalledFiles(owner, run) && PlaceDesktopShortcut(run.language, owner);
}

void UndoInstallation(const InstallRun& run)
{
    for (const Destination& destination : run.destinations) PutBack(destination.path.Bytes(), destination.previous);
    if (run.createdDirectory) RemoveDirectoryA(InstallRoot);  // only when empty
}

void CompleteInstallation(const InstallRun& run)
{
    for (const Destination& destination : run.destinations) {
        DropPutAside(destination.path.Bytes(), destination.previous);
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
    if (!AcquireInstallationLock(lock, language, pages.window)) {
        SetProgramExitCode(1);
        DestroyWindowRequest(pages.window);
        return;
    }
    InstallRun run(language);
    RecoverEarlierRuns(run);
    bool installed = RemoveInstalledFiles(pages.window, run);
    if (installed) {
        WaitDispatchingMessages(WaitBeforeWriting);
        installed = PlaceInstalledFiles(pages.window, run);
    }
    if (!installed) {
        // Cancelled, or failed once the setup window was closed: everything as it was before,
        // and the program ends without the finish window.
        UndoInstallation(run);
        lock.Release();
        SetProgramExitCode(1);
        DestroyWindowRequest(pages.window);
        return;
    }
    // The files are complete. What was put aside is dropped within the pause before the finish
    // window, which counts from here: however large the earlier files, their removal delays
    // nothing. Then the next setup program may go on while this one shows its end.
    const uint32_t filesComplete = GetTickCount();
    CompleteInstallation(run);
    lock.Release();
    WaitDispatchingMessagesSince(filesComplete, WaitBeforeFinishing);
    // Refused once the program is ending (the user closed the setup window meanwhile): then the
    // procedure simply ends.
    LoadWindow(chinese ? ChineseFinishWindow : EnglishFinishWindow, NoWindow, true);
}
