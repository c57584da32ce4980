#pragma once
// The record of an installation run, its journal: what the run is about to change and how far it
// got, kept on the disk so that whatever a kill or a power cut leaves, the next run can undo the
// run whole or complete it whole. Only the installation's transaction (transaction.h) writes it.
//
// It lives beside the install folder, in "C:\Program Files", where only administrators may
// create or change files: the install folder itself may exist before the run with other rights,
// and a record that anyone could write there could steer the elevated program's renames and
// removals.
//
// On the disk it holds two copies of the record, each with a sequence number and a CRC-32C of
// what it holds, each in an aligned 4 KiB of its own (at 0 and at 4096), read on its own. A new
// version of the record is written over the older copy, never over the one that was last written
// through to the disk, so that a write cut short by a power cut spoils at most the copy that it
// was writing (a sector being written may come back damaged whole, and no sector or page holds
// both): the other one still says what had been made durable. The newer intact copy is the
// record. A record that a recovery finds is written through to the disk before anything acts on
// it: its run may have been killed between writing it and flushing it.
#include <windows.h>

#include <cstdint>

#include "common/error_code.h"
#include "common/wide_text.h"
#include "install/payload/payload_catalogue.h"
#include "install/transaction/owned_file.h"

constexpr const wchar_t* JournalPath = L"C:\\Program Files\\nelvar.setup-journal";

// What becomes of the run: undone, until its six files are in place; then completed.
enum class RunOutcome : uint32_t { Undo = 0, Complete = 1 };

// One of the six destinations. Its files are named after it with the run's token:
// "<name>.<token>.nelvar-old" for the earlier file put aside, "<name>.<token>.nelvar-new" for
// the run's new file until it takes its name.
struct JournalEntry {
    wchar_t name[16];         // the destination's file name in the install folder
    uint32_t earlierPresent;  // 1: an earlier file had the name, with this identity
    FileIdentity earlier;
    uint32_t made;            // 1: the run's new file was made, with this identity
    FileIdentity madeIdentity;
};

constexpr uint32_t TokenLength = RandomTokenLength;  // hexadecimal digits

struct JournalState {
    uint32_t outcome;        // RunOutcome
    uint32_t directoryMade;  // 1: the install directory was missing, the run makes it
    wchar_t token[TokenLength + 2];  // 16 random hexadecimal digits, then zeros
    JournalEntry entries[InstallFileCount];
    // The desktop shortcut's path, recorded before its file is made; the file is written as
    // "<path>.<token>.nelvar-new" and renamed to the path. Empty until the shortcut step.
    wchar_t shortcutPath[MAX_PATH];
    uint32_t shortcutMade;  // 1: the shortcut's new file was made, with this identity
    FileIdentity shortcutIdentity;
};

// One copy of the record as it lies on the disk; the journal holds two, each at the start of its
// own 4 KiB.
constexpr uint32_t JournalCopySpacing = 4096;
struct JournalSlot {
    char magic[8];      // "NelvarJ3"
    uint32_t size;      // sizeof(JournalSlot)
    uint32_t sequence;  // 1 for the first version; each later version one more
    uint32_t crc32c;    // the CRC-32C of state
    uint32_t reserved;  // 0
    JournalState state;
};

// The names that the record gives, as paths.
enum class RunFile : uint8_t { Destination, PutAside, New };
WideText PathOf(const JournalState& state, uint32_t entry, RunFile file);
WideText ShortcutNewPath(const JournalState& state);

// Records the desktop shortcut's path; false, and nothing recorded, where it is no full path to
// nelvar.lnk or too long for its temporary name.
bool RecordShortcutPath(JournalState* state, const wchar_t* path);

// Whether the record is one that this program can act on: every field in its range, the six
// destinations those of this program's installations, the shortcut's path a full path to
// nelvar.lnk. Anything else may have been written by another version, or damaged: it is never
// followed.
bool IsActionable(const JournalState& state);

// What was found at the journal's path.
enum class JournalFound : uint8_t {
    None,        // no journal: the last run ended as it should
    Blank,       // empty or all zeros: a run that was cut off before its record was on the disk,
                 // and changed nothing
    Readable,    // a record this program can act on
    Unreadable,  // anything else
};

class JournalFile {
public:
    JournalFile() = default;
    ~JournalFile();  // closes the journal, and leaves it where it is
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    // The record, as its owner changes it; written by Create and Save.
    JournalState& State() { return slot_.state; }

    // Creates the journal as new at JournalPath, holding the record, written through to the disk.
    // A journal that cannot be written whole is removed again.
    ErrorCode Create();
    // Opens the journal that an earlier run left and reads its record; a record that can be acted
    // on is written through to the disk first. It stays open unless nothing was found or the call
    // failed.
    ErrorCode Open(JournalFound* found);
    // Writes the record as its next version, not yet through to the disk.
    ErrorCode Save();
    ErrorCode Flush();
    // Removes the journal through its handle, and closes it: the run it records is over. Where it
    // cannot be removed it stays open, for a retry.
    ErrorCode Remove();
    // Renames the journal through its handle to a name of its own beside it,
    // "nelvar.setup-journal.<16 hexadecimal digits>.unreadable", never over anything, and closes
    // it. *keptPath receives that name.
    ErrorCode SetAside(WideText* keptPath);
    void Close();
    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }

private:
    ErrorCode WriteSlot(uint32_t slot);

    JournalSlot slot_ = {};     // the newest version
    HANDLE file_ = INVALID_HANDLE_VALUE;
    uint32_t durableSlot_ = 0;  // the copy that holds the version last written through
    bool unflushed_ = false;    // a version was written since
};
