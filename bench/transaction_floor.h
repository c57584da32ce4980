#pragma once
// The transaction floor: the least that the durability model of the setup program (README, "A
// power cut") asks of replacing the six installed files all or nothing, done with the same calls
// as the setup program: CreateFileW CREATE_NEW, WriteFile in pieces of 256 KiB, FlushFileBuffers,
// SetFileInformationByHandle renames and removals, and a directory's flush through a handle
// opened with FILE_FLAG_BACKUP_SEMANTICS. It keeps no identities, checks nothing and waits for
// nobody: what the program does beyond it is for reasons other than durability, or is more than
// durability needs.
#include <windows.h>

#include "common/wide_text.h"
#include "install/payload/payload_catalogue.h"

class TransactionFloor {
public:
    // Removes what a run of the floor that was ended from outside left: its record and its names.
    static void RemoveLeftovers();

    TransactionFloor();
    ~TransactionFloor();
    TransactionFloor(const TransactionFloor&) = delete;
    TransactionFloor& operator=(const TransactionFloor&) = delete;

    // Over the six installed files, which must be in place: the record, the six new files, the
    // commit, the renames. Then the six names hold the new files, and the outcome is on the disk.
    void Work();
    // The rest, which the setup program does in its pause before the finish window too: the
    // earlier files removed, the install folder flushed, the record removed.
    void End();

private:
    struct Destination {
        WideText path;     // the installed file's own
        WideText made;     // the new file's until the renames
        WideText asideOf;  // the earlier file's after the renames
        HANDLE madeFile = INVALID_HANDLE_VALUE;
        HANDLE earlierFile = INVALID_HANDLE_VALUE;
    };

    void WriteRecord(DWORD offset);

    Destination destinations_[InstallFileCount];
    HANDLE record_ = INVALID_HANDLE_VALUE;
};
