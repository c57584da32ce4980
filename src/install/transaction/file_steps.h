#pragma once
// Every change that an installation makes to the file system passes through here first, so
// that a test can end a run right before any one of them, as ending its process would, or fail
// it, and then look at what the next run makes of what is left. In the program nothing is ever
// stopped.
#include <cstdint>

#include "common/error_code.h"

enum class FileStep : uint8_t {
    JournalCreate,    // the journal is created as new
    JournalWrite,     // a new version of the record is written into the journal
    JournalFlush,     // the journal is written through to the disk
    JournalRemove,    // the journal is removed through its handle
    JournalSetAside,  // a journal this program cannot read is renamed to a name of its own
    PutAside,         // an earlier file is renamed to its put-aside name
    RenameFlush,      // a renamed file's new name is written through to the disk, by its handle
    DirectoryFlush,   // a directory's entries are written through to the disk, by its handle
    Directory,        // the install directory is created
    NewFile,          // a new file is created under its temporary name
    Write,            // its bytes are written and flushed
    Place,            // it is renamed over its destination (also when a recovery completes a run)
    ShortcutNewFile,  // the shortcut's file is created under its temporary name on the desktop
    ShortcutWrite,    // its bytes are written and flushed
    ShortcutPlace,    // it is renamed to nelvar.lnk
    ShortcutFolderFlush,  // the desktop folder's entries are written through to the disk, by its handle
    PutBack,          // a file put aside is renamed back over its destination
    Remove,           // a file of the run is removed through its handle
    Drop,             // a file put aside is removed through its handle after success
    DirectoryRemove,  // the install directory made by the run is removed, when empty
};

// Asked before every step: NoError lets the step be taken; any other code is what the step
// reports instead, without being taken: RunStoppedError ends the run where it is, as ending its
// process would; a system error stands for the step's own call failing. None in the program.
using FileStepGate = ErrorCode (*)(FileStep step);
extern FileStepGate StepGate;

// What a stopped run reports: it ends where it is, changing nothing more, as after a kill. Bit 29
// marks an application's own code.
constexpr ErrorCode RunStoppedError = 0x20000002u;

// NoError when the step may be taken.
inline ErrorCode TakeStep(FileStep step) { return StepGate ? StepGate(step) : NoError; }
