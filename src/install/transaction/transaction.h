#pragma once
// An installation as one transaction: afterwards the install folder holds the earlier
// installation whole or the new one whole, never a mix, whatever ends the run (Cancel, a
// failure, a kill, a power cut). This class is the one owner of the run's record, its journal
// (journal.h), and of every change the run makes to the install folder and to the desktop
// shortcut. transaction_states.md lists every state that the disk can hold after a cut, and what
// the next run makes of it.
//
// A run, in order: take the earlier files, begin (the record, on the disk, before anything
// changes), put the earlier files aside, make the install directory, create the new files and
// record them (on the disk, before any of them gets a byte), write them, place them, commit (the
// record says complete, on the disk), place the desktop shortcut; then complete, or undo, and end
// the record once everything it relied on is on the disk. A run that ended half-way is recovered
// by the next one from its record: undone, or completed.
//
// Every name is acted on only while it is a plain file at exactly that name with the identity
// that the record gives (not a link, not a directory), and it is renamed or removed through its
// own handle; anything else at a recorded name is left alone. Each step returns NoError or the
// failing call's error; a step that fails changes nothing more and may be tried again.
//
// This folder owns the run's changes to the disk and nothing else: the journal (journal.h), files
// known by their identity (owned_file.h), the file operations (file_operations.h), the gate before
// each change (file_steps.h) and the desktop shortcut's file steps (shortcut.h). It uses the
// payload, the damage check, the administrators-only security (install/lock/) and the user at the
// screen (install/screen_user/), whose rights the shortcut's file calls have. It may not touch the
// boxes, the waits or any window (install/procedure/, shell/, windows/, flow/), nor ask the
// desktop shell for anything (install/desktop_shell/): each step returns its error, and its
// caller decides what to tell and whether to try again.
#include <windows.h>

#include <cstdint>

#include "common/error_code.h"
#include "common/wide_text.h"
#include "install/payload/payload_catalogue.h"
#include "install/screen_user/screen_user.h"
#include "install/transaction/journal.h"

class InstallTransaction {
public:
    // A run that installs the language's six files, or that recovers an earlier run's record
    // loaded with LoadJournal; the language is that of the boxes that tell its failures.
    explicit InstallTransaction(InstallLanguage language);
    // Closes what the run holds open, and changes nothing, as the end of its process would.
    ~InstallTransaction();
    InstallTransaction(const InstallTransaction&) = delete;
    InstallTransaction& operator=(const InstallTransaction&) = delete;

    InstallLanguage Language() const { return language_; }
    // The destination of file i (0 .. 5, in install order).
    WideText Destination(uint32_t i) const;
    // The stored file that file i is written from: the language's, unless another is given (of
    // the same name).
    void SetEntry(uint32_t i, const PayloadEntry* entry) { entries_[i] = entry; }

    // Takes the earlier file at destination i, if there is one: opened and held without sharing,
    // which fails and changes nothing while it is in use or read-only, or where a directory or a
    // link has the name.
    ErrorCode TakeEarlierFile(uint32_t i);
    // Records the run in its journal, written through to the disk, before anything changes: the
    // names it will use, what each destination holds, whether it makes the install directory.
    ErrorCode Begin();
    // Renames the earlier file of destination i beside itself, never over anything.
    ErrorCode PutAside(uint32_t i);
    // Writes the install directory's entries, the earlier files' new names among them, through to
    // the disk, and lets the earlier files go: no new file may take a destination while the disk
    // could still give it the earlier file.
    ErrorCode SettlePutAside();
    // Makes the install directory where it is missing: the record says so, through to the disk,
    // before it is made, and its own name goes through to the disk once it is.
    ErrorCode MakeDirectory();
    // Creates the new file of destination i under its temporary name, as new, and keeps its
    // identity for the record; kept open.
    ErrorCode Create(uint32_t i);
    // Writes the record, which now holds the new files' identities, through to the disk before any
    // of them gets a byte: whatever a cut leaves of a new file, the next run can tell it is the run's.
    ErrorCode RecordCreated();
    // Writes the bytes of the new file of destination i, checked against the CRC-32C that the build
    // recorded (DamagedBytesError where they differ), and through to the disk. Each try writes the
    // file from its start, emptied first: whatever a failed try left in it goes.
    ErrorCode Write(uint32_t i);
    // Renames the new file of destination i over its destination, through its handle.
    ErrorCode Place(uint32_t i);
    // The record says that the run is to be completed, written through to the disk (with the
    // desktop shortcut's path, where the desktop is known). From here on a cut leaves the new
    // installation: a new file whose placing the disk lost is placed again from its temporary name.
    ErrorCode Commit();
    // Writes the desktop shortcut to the installed main program as a new file beside its name and
    // renames it over its name through its handle. Its path is on the disk before the file is made,
    // its identity before its bytes. Once the rename is done, nothing of the run removes what has
    // the name. Without a desktop folder it fails with ERROR_PATH_NOT_FOUND.
    ErrorCode PlaceShortcut();

    // Whether the record exists, and whether it says that the run is to be completed (from the
    // moment that was first written).
    bool Begun() const { return journal_.IsOpen(); }
    bool Committed() const { return state_.outcome == static_cast<uint32_t>(RunOutcome::Complete); }
    // Lets go of the files the run holds open, so that the end of the run can act on them by name.
    void LetGoOfFiles();
    // A committed run that is to be undone: the record says so, through to the disk, before
    // anything goes back.
    ErrorCode TurnBack();

    // The end of the run as its record says, in three steps, each of which goes on where it stopped
    // when tried again. FinishFiles: undone, every earlier file goes back to its name and every
    // file of the run goes; completed, every new file is at its name (a new file that the disk kept
    // at its temporary name is placed now) and what was put aside goes. FinishShortcut: the
    // shortcut's file goes where it is still at its temporary name, with the rights it was made
    // with (the public desktop's with the program's own, any other only as the user at the
    // screen); where it cannot, the caller tells it once and goes on (FailedPath names it): the
    // installation is whole without it.
    // EndRecord: writes through to the disk every removal and rename that the record's removal
    // relies on (the install directory's entries; where an undo removes the install directory that
    // the run made, its parent's), and removes the record.
    ErrorCode FinishFiles();
    ErrorCode FinishShortcut();
    ErrorCode EndRecord();
    // The three, where nobody is to be asked: a shortcut's file that cannot go is left.
    ErrorCode Finish();

    // Recovery: opens the journal that an earlier run left and reads its record. A journal that is
    // Readable is finished with Finish; one that is Blank goes with RemoveJournal; one that is
    // Unreadable goes aside with SetAsideJournal, and is never followed.
    ErrorCode LoadJournal();
    JournalFound Found() const { return found_; }
    ErrorCode RemoveJournal();
    ErrorCode SetAsideJournal();
    // The name under which SetAsideJournal kept the journal.
    const wchar_t* KeptJournal() const { return keptJournal_.Chars(); }

    // The file that the last failed step of the end of the run, or of the shortcut, names.
    const wchar_t* FailedPath() const { return failedPath_.Chars(); }
    // The desktop shortcut's path, once the run has chosen it.
    const wchar_t* ShortcutPath() const { return state_.shortcutPath; }
    // The name whose object refused the last failed step, to be probed: the new name of the
    // shortcut's file where its folder refused to have it made; otherwise FailedPath.
    const wchar_t* RefusedName() const { return refusedName_.IsEmpty() ? FailedPath() : refusedName_.Chars(); }
    // The user as whom the desktop's file calls are made: the user at the screen, whose desktop
    // is the shortcut's, or the program's own user, whose desktop is the public one.
    const ScreenUser& DesktopUser() const { return screenUser_; }

    // Closes the record and the files the run holds open.
    void Close();

private:
    // Writes the record's next version and through to the disk: every version the run writes is
    // one that a later step relies on.
    ErrorCode SaveAndFlushRecord();
    ErrorCode FinishEntry(uint32_t i, bool undo);
    // The rights for the recorded shortcut's desktop, taken by screenUser_: the program's own on
    // the public desktop; on any other, the user's at the screen, or ERROR_NO_TOKEN where none can
    // be had.
    ErrorCode TakeDesktopRights();

    InstallLanguage language_ = InstallLanguage::English;
    JournalFile journal_;
    JournalState& state_ = journal_.State();
    JournalFound found_ = JournalFound::None;
    WideText keptJournal_;
    WideText failedPath_;
    WideText refusedName_;  // the shortcut's new name while its file is being made
    const PayloadEntry* entries_[InstallFileCount] = {};
    HANDLE earlier_[InstallFileCount];  // the earlier files, from their taking until settled aside
    HANDLE made_[InstallFileCount];     // the new files, from their making until committed
    HANDLE shortcut_ = INVALID_HANDLE_VALUE;  // the shortcut's file, renamed, until its name is on the disk
    bool shortcutSettled_ = false;            // this run placed the shortcut and flushed its name
    bool shortcutCreated_ = false;            // this run made the shortcut's file (and may have removed it)
    ScreenUser screenUser_;                   // whose rights the shortcut's file calls have
};
