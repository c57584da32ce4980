#pragma once
// The installation lock held from outside the setup program, as another run holds it: its file
// beside the install folder, opened without sharing (README, "Two setup programs at once").
#include <windows.h>

inline const wchar_t* const InstallationLockFile = L"C:\\Program Files\\nelvar.setup-lock";

class HeldInstallationLock {
public:
    HeldInstallationLock()
        : handle_(CreateFileW(InstallationLockFile, GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr))
    {
    }
    ~HeldInstallationLock() { Release(); }
    HeldInstallationLock(const HeldInstallationLock&) = delete;
    HeldInstallationLock& operator=(const HeldInstallationLock&) = delete;
    // False where it could not be taken (another run holds it).
    bool IsHeld() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Release()
    {
        if (IsHeld()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};
