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

// Runs the operation until it succeeds; after each failure the user chooses Retry or Cancel.
// Bytes that are not those that were built end the run at once: the setup program is damaged.
// A stopped run ends at once, without a box. False when the user cancelled, the program is
// damaged or the run was stopped. One loop for every step; each step passes its operation.
bool RunStepWith(InstallLanguage language, WindowId owner, FailedStep step, const wchar_t* path,
                 ErrorCode (*operation)(void* context), void* context)
{
    for (;;) {
        const ErrorCode error = operation(context);
        if (error == NoError) return true;
        if (error == RunStoppedError) return false;
        if (error == DamagedBytesError) {
            TellDamagedProgram(language, path, owner);
            return false;
        }
        if (!AskToRetry(language, step, path, error, owner)) return false;
    }
}

bool RunStepWith(InstallLanguage language, WindowId owner, FailedStep step, const char* path,
                 ErrorCode (*operation)(void* context), void* context)
{
    const WideText shownPath(CP_ACP, path);
    return RunStepWith(language, owner, step, shownPath.Chars(), operation, context);
}

template <typename Path, typename Operation>
bool RunStep(InstallLanguage language, WindowId owner, FailedStep step, Path path, Operation operation)
{
    return RunStepWith(
        language, owner, step, path, [](void* context) { return (*static_cast<Operation*>(context))(); }, &operation);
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

// The record of a run that has changed nothing yet: its names, and what is there before it.
ErrorCode PlanRun(InstallRun& run)
{
    JournalRecord& record = run.journal.record;
    const DWORD root = GetFileAttributesA(InstallRoot);
    record.directoryMade = root == INVALID_FILE_ATTRIBUTES ? 1 : 0;
    // The run's names share one part that nobody can foresee: "<name>.<16 hexadecimal
    // digits>.nelvar-old" and ".nelvar-new".
    WideText token;
    ErrorCode error = UnforeseeableName(L"", L"", &token);
    if (error != NoError) return error;
    for (uint32_t i = 0; i < InstallFileCount; ++i) {
        JournalEntry& entry = record.entries[i];
        const char* name = run.destinations[i].entry->name;
        if (TextLength(name) >= sizeof(entry.name)) return ERROR_FILENAME_EXCED_RANGE;
        CopyMemory(entry.name, name, TextLength(name) + 1);
        wsprintfA(entry.asideName, "%s%ls%s", name, token.Chars(), PutAsideEnding);
        wsprintfA(entry.newName, "%s%ls%s", name, token.Chars(), PartialFileEnding);
        entry.earlierPresent = run.destinations[i].earlier != INVALID_HANDLE_VALUE ? 1 : 0;
    }
    return NoError;
}

// Records a new file's identity in the journal as soon as the file exists, before its bytes.
class IdentityRecorder : public NewFileObserver {
public:
    IdentityRecorder(RunJournal& journal, uint32_t* made, FileIdentity* identity)
        : journal_(journal), made_(made), identity_(identity)
    {
    }
    ErrorCode Created(HANDLE file) override
    {
        const ErrorCode error = IdentityOf(file, identity_);
        if (error != NoError) return error;
        *made_ = 1;
        // The flag and the identity lie side by side: one write.
        return journal_.Write(made_, sizeof(*made_) + sizeof(*identity_));
    }

private:
    RunJournal& journal_;
    uint32_t* made_;
    FileIdentity* identity_;
};

bool PlaceDesktopShortcut(InstallRun& run, WindowId owner)
{
    JournalRecord& record = run.journal.record;
    for (;;) {
        WideText shortcutPath = DesktopShortcutPath();
        ErrorCode error = shortcutPath.IsEmpty() ? ERROR_PATH_NOT_FOUND : NoError;
        if (shortcutPath.IsEmpty()) shortcutPath = ShortcutFileName(ShortcutBaseName);  // what the box names
        // The shortcut's temporary name, chosen at its first try, is recorded before the file is
        // made (flushed with the next flush of the journal, if any).
        if (error == NoError && record.shortcutNewPath[0] == L'\0') {
            WideText partial;
            error = UnforeseeableName(shortcutPath.Chars(), WidePartialFileEnding, &partial);
            if (error == NoError && partial.Length() >= MAX_PATH) error = ERROR_FILENAME_EXCED_RANGE;
            if (error == NoError) {
                CopyMemory(record.shortcutNewPath, partial.Chars(), (partial.Length() + 1) * sizeof(wchar_t));
                error = run.journal.Write(record.shortcutNewPath, sizeof(record.shortcutNewPath));
            }
        }
        if (error == NoError) {
            IdentityRecorder recorder(run.journal, &record.shortcutMade, &record.shortcutIdentity);
            error = CreateDesktopShortcutAt(shortcutPath.Chars(), record.shortcutNewPath, &recorder);
        }
        if (error == NoError) return true;
        if (error == RunStoppedError) return false;
        if (!AskToRetry(run.language, FailedStep::Shortcut, shortcutPath.Chars(), error, owner)) return false;
    }
}

void CloseHeldFiles(InstallRun& run)
{
    for (Destination& destination : run.destinations) {
        CloseOwnedHandle(&destination.earlier);
        CloseOwnedHandle(&destination.made);
    }
}

// Undoes or completes the run that the journal records, as its outcome says, and removes the
// journal. A file that cannot be put back or dropped is tried again for a few seconds (a virus
// scanner or a viewer that has just opened a new file soon lets it go), then told. False when
// the user cancelled, or was not to be asked, or the run was stopped: the journal then stays.
bool FinishRun(RunJournal& journal, InstallLanguage language, WindowId owner, bool ask = true)
{
    const bool undo = journal.record.outcome == static_cast<uint32_t>(RunOutcome::Undo);
    for (;;) {
        const uint32_t start = GetTickCount();
        ErrorCode error;
        WideText failedPath;
        for (;;) {
            error = FinishRecordedRun(journal.record, &failedPath);
            if (error == NoError || error == RunStoppedError) break;
            if (ElapsedTicks(start, GetTickCount()) >= static_cast<uint32_t>(HeldFilePatience)) break;
            WaitDispatchingMessages(HeldFileRetryInterval);
        }
        if (error == NoError) error = journal.Remove();
        if (error == NoError) return true;
        if (error == RunStoppedError || !ask) return false;
        if (!AskToRetry(language, undo ? FailedStep::PutBack : FailedStep::Removal, failedPath.Chars(), error, owner)) {
            return false;
        }
    }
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

InstallRun::~InstallRun() { CloseHeldFiles(*this); }

bool RecoverEarlierRuns(WindowId owner, InstallLanguage language)
{
    RunJournal journal;
    bool found = false;
    if (!RunStep(language, owner, FailedStep::Write, JournalPath, [&journal, &found] { return journal.Load(&found); })) {
        return false;
    }
    // A journal without its whole record names nothing, and only goes.
    return !found || FinishRun(journal, language, owner);
    // A shortcut save that a run of an earlier version left on the desktop is not removed: no
    // journal names it, and its name there may by now be a link to anything.
}

bool RemoveInstalledFiles(WindowId owner, InstallRun& run)
{
    // Each earlier file is opened first, and held: the journal records which files are there,
    // and their identities, before the first of them is touched.
    FileIdentity identities[InstallFileCount];
    for (uint32_t i = 0; i < InstallFileCount; ++i) {
        Destination& destination = run.destinations[i];
        FileIdentity& identity = identities[i];
        if (!RunStep(run.language, owner, FailedStep::Removal, destination.path.Bytes(), [&destination, &identity] {
                return OpenEarlierFile(destination.path.Bytes(), &destination.earlier, &identity);
            })) {
            return false;
        }
    }
    if (!RunStep(run.language, owner, FailedStep::Write, JournalPath, [&run, &identities] {
            const ErrorCode error = PlanRun(run);
            if (error != NoError) return error;
            for (uint32_t i = 0; i < InstallFileCount; ++i) run.journal.record.entries[i].earlier = identities[i];
            return run.journal.Create();
        })) {
        return false;
    }
    for (uint32_t i = 0; i < InstallFileCount; ++i) {
        Destination& destination = run.destinations[i];
        if (destination.earlier == INVALID_HANDLE_VALUE) continue;
        const Text aside = InstallPath(run.journal.record.entries[i].asideName);
        if (!RunStep(run.language, owner, FailedStep::Removal, destination.path.Bytes(),
                     [&destination, &aside] { return PutAside(destination.earlier, aside.Bytes()); })) {
            return false;
        }
        CloseOwnedHandle(&destination.earlier);
    }
    return true;
}

bool WriteInstalledFiles(WindowId owner, InstallRun& run)
{
    // The setup window was closed while the run waited: a Cancel, as nothing is in place yet.
    if (QuitRequested()) return false;
    JournalRecord& record = run.journal.record;
    bool created = false;
    if (!RunStep(run.language, owner, FailedStep::Directory, InstallRoot,
                 [&created] { return CreateDirectoryIfMissing(InstallRoot, &created); })) {
        return false;
    }
    // Each file is written, flushed and checked under its temporary name and kept open; once all
    // six are, their identities are flushed with the journal, and only then do they take their
    // names: one flush of the journal for the six.
    for (uint32_t i = 0; i < InstallFileCount; ++i) {
        Destination& destination = run.destinations[i];
        JournalEntry& entry = record.entries[i];
        const PayloadEntry& payload = *destination.entry;
        const WideText temporary(CP_ACP, InstallPath(entry.newName).Bytes());
        IdentityRecorder recorder(run.journal, &entry.made, &entry.madeIdentity);
        const NewFilePlace place = {temporary.Chars(), &recorder, &destination.made};
        if (!RunStep(run.language, owner, FailedStep::Write, destination.path.Bytes(), [&destination, &payload, &place] {
                return WriteBytesToFile(destination.path.Bytes(), payload.Bytes(), &payload.crc32c, &place);
            })) {
            return false;
        }
    }
    if (!RunStep(run.language, owner, FailedStep::Write, JournalPath, [&run] { return run.journal.Flush(); })) return false;
    for (Destination& destination : run.destinations) {
        const WideText path(CP_ACP, destination.path.Bytes());
        if (!RunStep(run.language, owner, FailedStep::Write, destination.path.Bytes(), [&destination, &path] {
                const ErrorCode error = TakeStep(FileStep::Place);
                return error != NoError ? error : RenameOpenFile(destination.made, path.Chars(), true);
            })) {
            return false;
        }
        CloseOwnedHandle(&destination.made);
    }
    // All six are in place: from here on an ended run is completed, not undone. Durable before
    // anything put aside is dropped.
    return RunStep(run.language, owner, FailedStep::Write, JournalPath, [&run, &record] {
        record.outcome = static_cast<uint32_t>(RunOutcome::Complete);
        ErrorCode error = run.journal.Write(&record.outcome, sizeof(record.outcome));
        return error != NoError ? error : run.journal.Flush();
    });
}

bool PlaceInstalledFiles(WindowId owner, InstallRun& run)
{
    return WriteInstalledFiles(owner, run) && PlaceDesktopShortcut(run, owner);
}

bool UndoInstallation(WindowId owner, InstallRun& run)
{
    CloseHeldFiles(run);
    // Nothing was changed before the journal was made.
    if (!run.journal.IsOpen()) return true;
    JournalRecord& record = run.journal.record;
    if (record.outcome != static_cast<uint32_t>(RunOutcome::Undo)) {
        // Durable before the first file goes back: a run ended half-way through its undoing is
        // undone, never completed.
        record.outcome = static_cast<uint32_t>(RunOutcome::Undo);
        ErrorCode error = run.journal.Write(&record.outcome, sizeof(record.outcome));
        if (error == NoError) error = run.journal.Flush();
        if (error != NoError) return false;
    }
    return FinishRun(run.journal, run.language, owner);
}

void CompleteInstallation(InstallRun& run)
{
    CloseHeldFiles(run);
    // A file put aside that cannot be dropped now stays with the journal, and the next run drops
    // it before anything else: the installation is complete, and nobody is asked.
    FinishRun(run.journal, run.language, NoWindow, false);
}

void InstallProcedure(InstallLanguage language)
{
    const bool chinese = language == InstallLanguage::Chinese;
    const SetupWindowPages& pages = chinese ? ChineseSetupPages : EnglishSetupPages;
    ShowInstallingPage(pages);

    // Another setup program may be installing: this one waits on its installing page. Nothing
    // has been changed when it ends meanwhile.
    InstallationLock lock;
    bool installed = AcquireInstallationLock(lock, language, pages.window);
    InstallRun run(language);
    if (installed) installed = RecoverEarlierRuns(pages.window, language) && RemoveInstalledFiles(pages.window, run);
    if (installed) {
        WaitDispatchingMessages(WaitBeforeWriting);
        installed = PlaceInstalledFiles(pages.window, run);
    }
    if (!installed) {
        // Cancelled, or the setup window was closed before the files were in place: everything
        // as it was before, and the program ends without the finish window.
        UndoInstallation(pages.window, run);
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
    // procedure simply ends, the installation kept, with exit code 0.
    LoadWindow(chinese ? ChineseFinishWindow : EnglishFinishWindow, NoWindow, true);
}
