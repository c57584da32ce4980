#pragma once
// The record of an installation run (its journal): written and flushed before the run changes
// anything in the install folder, so that whatever the run leaves when it is killed, or the
// machine loses its power, the next run can undo it whole or complete it whole.
//
// It lives beside the install folder, in "C:\Program Files", where only administrators may
// create or change files: the install folder itself may exist before the run with other rights,
// and a record that anyone could write there could steer the elevated program's renames and
// removals. It names, for each of the six destinations, what was there before (nothing, or a
// file put aside under which name and with which identity), the temporary name of the run's new
// file and that file's identity once it exists; the temporary name of the desktop shortcut's
// file and its identity; whether the run makes the install directory; and whether all six new
// files are in place (then the run is completed, else undone).
#include <windows.h>

#include <cstdint>

#include "common/error_code.h"
#include "install/owned_file.h"
#include "install/payload_catalogue.h"

constexpr const char* JournalPath = "C:\\Program Files\\nelvar.setup-journal";

// What becomes of the run: undone, until its six files are in place; then completed.
enum class RunOutcome : uint32_t { Undo = 0, Complete = 1 };

struct JournalEntry {
    char name[16];       // the destination's file name in the install folder
    char asideName[48];  // "<name>.<16 hexadecimal digits>.nelvar-old"
    char newName[48];    // "<name>.<16 hexadecimal digits>.nelvar-new"
    uint32_t earlierPresent;  // 1: an earlier file is put aside under asideName
    FileIdentity earlier;
    uint32_t made;            // 1: the new file exists, with this identity
    FileIdentity madeIdentity;
};

// The journal's bytes on disk, as they are in memory. Each change writes only the field that
// changes, each at most a few bytes within one sector.
struct JournalRecord {
    char magic[8];
    uint32_t size;  // sizeof(JournalRecord)
    uint32_t outcome;         // RunOutcome
    uint32_t directoryMade;   // 1: the install directory was missing, the run makes it
    JournalEntry entries[InstallFileCount];
    wchar_t shortcutNewPath[MAX_PATH];  // the shortcut's temporary file; empty without a desktop
    uint32_t shortcutMade;
    FileIdentity shortcutIdentity;
};

class RunJournal {
public:
    RunJournal() = default;
    ~RunJournal();  // closes the journal, and leaves it where it is
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    JournalRecord record = {};

    // Creates the journal as new at JournalPath, holding the record, written through to the
    // disk.
    ErrorCode Create();
    // Opens the journal that an earlier run left; *found is false where there is none. A journal
    // without its whole record records a run that changed nothing: its record is left empty,
    // naming nothing. Fails with ERROR_INVALID_DATA for a record that this program cannot read.
    ErrorCode Load(bool* found);
    // Writes the field of the record (a part of it) into the journal, without flushing it.
    ErrorCode Write(const void* field, uint32_t size);
    ErrorCode Flush();
    // Removes the journal through its handle: the run it records is over.
    ErrorCode Remove();
    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

// The record's magic bytes.
constexpr char JournalMagic[8] = {'N', 'e', 'l', 'v', 'a', 'r', 'J', '1'};
