#pragma once
// One installation at a time on the machine: a run holds this lock from before it clears what an
// earlier run left until its last change to the files, so that no run ever clears or undoes
// another living run's files.
//
// The lock is a file beside the install folder, held open without sharing: while one run holds
// it, nobody can open it for reading, writing or deletion. Its DACL grants access to
// Administrators and SYSTEM only (AdministratorsOnly), and only administrators may create a file
// in "C:\Program Files", so a user without administrator rights can neither make it nor hold it
// to keep every installation waiting. (A named object, a mutex or an event, would not do: any
// process of any user may create one in the global namespace first.) A run that ends, or is
// killed, lets go of it with its handle; the file itself stays, empty, for the next run.
//
// This folder owns the ground on which a run may write at all, in "C:\Program Files" beside the
// install folder: that the folder is this Windows' own and only administrators may change it
// (program_folder.h), the administrators-only security of the files kept there (the lock's and
// the journal's: administrators_only.h), and this lock. It makes no file but the lock, changes
// nothing of the installation and never reads its record; it shows no box and names no window:
// the procedure checks, takes and tells, and the transaction borrows the security for its
// journal. It uses the payload's install directory, the message loop's pass while it waits
// (shell/shell.h) and the functions bound at run time (sysinfo/).
#include <windows.h>

#include "common/error_code.h"

constexpr const wchar_t* InstallationLockName = L"C:\\Program Files\\nelvar.setup-lock";

// How often a waiting run tries the lock again; it answers its windows meanwhile.
constexpr DWORD InstallationLockRetryMilliseconds = 50;

class InstallationLock {
public:
    explicit InstallationLock(const wchar_t* path = InstallationLockName) : path_(path) {}
    ~InstallationLock();  // releases the lock if it is held
    InstallationLock(const InstallationLock&) = delete;
    InstallationLock& operator=(const InstallationLock&) = delete;

    // Waits until this run holds the lock, dispatching the window messages meanwhile, so that
    // the windows keep repainting and taking input. NoError once it is held; ERROR_CANCELLED when
    // the program began to end meanwhile (its windows were closed), without the lock; or the
    // failing call's error (ERROR_ACCESS_DENIED, for instance, while an administrator's program
    // is deleting the file, or where the file's DACL, set by an administrator, refuses us).
    ErrorCode Acquire();
    // Lets the next run go on; the lock may be acquired again.
    void Release();
    bool Held() const { return file_ != INVALID_HANDLE_VALUE; }

private:
    // One attempt: NoError and the file held, ERROR_SHARING_VIOLATION while another run holds it,
    // or the error that stops the wait.
    ErrorCode TryToTake();

    const wchar_t* path_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
};
