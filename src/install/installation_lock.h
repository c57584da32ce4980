#pragma once
// One installation at a time on the machine: a run holds this lock, a named mutex in the global
// namespace, from before it clears what an earlier run left until its last change to the files,
// so that no run ever clears or undoes another living run's files. A run that is killed
// releases it with its end (the mutex is then abandoned, and the next owner takes it as it is).
// Only administrators may create objects in the global namespace, so a user without them cannot
// take the name first to keep every installation waiting.
#include <windows.h>

#include "common/error_code.h"

constexpr const wchar_t* InstallationLockName = L"Global\\NelvarSetupInstallation";

class InstallationLock {
public:
    InstallationLock() = default;
    ~InstallationLock();  // releases the lock if it is held
    InstallationLock(const InstallationLock&) = delete;
    InstallationLock& operator=(const InstallationLock&) = delete;

    // Waits until this run holds the lock, dispatching the window messages meanwhile, so that
    // the windows keep repainting and taking input. NoError once it is held; ERROR_CANCELLED when
    // the program began to end meanwhile (its windows were closed), without the lock; or the
    // failing call's error.
    ErrorCode Acquire();
    // Lets the next run go on; the lock may be acquired again.
    void Release();
    bool Held() const { return held_; }

private:
    HANDLE mutex_ = nullptr;
    bool held_ = false;
};
