#include "install/installation_lock.h"

#include "shell/shell.h"

InstallationLock::~InstallationLock()
{
    Release();
    if (mutex_) CloseHandle(mutex_);
}

ErrorCode InstallationLock::Acquire()
{
    if (held_) return NoError;
    if (!mutex_) {
        mutex_ = CreateMutexW(nullptr, FALSE, InstallationLockName);
        if (!mutex_) return GetLastError();
    }
    for (;;) {
        // A free lock is taken before any message is looked at. The wait below may report input
        // first although the mutex is free (Wine's X11 driver does so whenever it has handled
        // window-system events), and a close that is already queued would then be taken for a
        // close during the wait for another setup program.
        const DWORD free = WaitForSingleObject(mutex_, 0);
        // An abandoned mutex: its owner ended without releasing it, and it is ours now. What
        // that run left is cleared under the lock like any earlier run's.
        if (free == WAIT_OBJECT_0 || free == WAIT_ABANDONED) {
            held_ = true;
            return NoError;
        }
        if (free == WAIT_FAILED) return GetLastError();
        const DWORD waited = MsgWaitForMultipleObjectsEx(1, &mutex_, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED_0) {
            held_ = true;
            return NoError;
        }
        if (waited != WAIT_OBJECT_0 + 1) return waited == WAIT_FAILED ? GetLastError() : ERROR_INVALID_FUNCTION;
        DispatchPendingMessages();
        // The pending quit request stays in the queue and would end every later wait at once.
        if (QuitRequested()) return ERROR_CANCELLED;
    }
}

void InstallationLock::Release()
{
    if (!held_) return;
    ReleaseMutex(mutex_);
    held_ = false;
}
