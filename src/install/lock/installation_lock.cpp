#include "install/lock/installation_lock.h"

#include "install/lock/administrators_only.h"
#include "shell/shell.h"
#include "sysinfo/late_bound.h"

InstallationLock::~InstallationLock() { Release(); }

ErrorCode InstallationLock::TryToTake()
{
    // Read access: the sharing mode keeps out opens for reading, writing and deletion, and the
    // lock's own handle is one of them. WRITE_DAC, to give a file that exists our DACL.
    const HANDLE file = CreateFileW(path_, GENERIC_READ | WRITE_DAC, 0, AdministratorsOnly(), OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // CreateFileW keeps the security of a file that exists. Whatever an administrator set on
        // it since, it gets ours again, so that nobody else can open it once the run lets go.
        const DWORD error = LateBound::SetSecurityInfo(
            file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
            AdministratorsOnlyDacl(), nullptr);
        if (error != ERROR_SUCCESS) {
            CloseHandle(file);
            return error;
        }
    }
    file_ = file;
    return NoError;
}

ErrorCode InstallationLock::Acquire()
{
    if (Held()) return NoError;
    for (;;) {
        // A free lock is taken before any message is looked at: a close of the window that is
        // already queued when the other run lets go is then seen by the installation, which
        // holds the lock, and not taken for a close during the wait.
        const ErrorCode error = TryToTake();
        if (error != ERROR_SHARING_VIOLATION) return error;
        DispatchPendingMessages();
        // The pending quit request stays in the queue and would end every later wait at once.
        if (QuitRequested()) return ERROR_CANCELLED;
        // No system object tells when a file is closed: the lock is tried again after a while,
        // or as soon as anything comes for the windows.
        const DWORD waited =
            MsgWaitForMultipleObjectsEx(0, nullptr, InstallationLockRetryMilliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (waited == WAIT_FAILED) return GetLastError();
    }
}

void InstallationLock::Release()
{
    if (!Held()) return;
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
}
