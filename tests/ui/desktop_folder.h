#pragma once
// Points the current user's desktop folder (the shell-folder value of the registry) at another
// folder for its lifetime, and puts the earlier value back at the end. A test that cannot set
// it stops with a failure.
#include <windows.h>

#include <string>
#include <vector>

class DesktopFolderOverride {
public:
    explicit DesktopFolderOverride(const std::wstring& folder);
    ~DesktopFolderOverride();
    DesktopFolderOverride(const DesktopFolderOverride&) = delete;
    DesktopFolderOverride& operator=(const DesktopFolderOverride&) = delete;

private:
    bool hadValue_ = false;
    DWORD type_ = REG_EXPAND_SZ;
    std::vector<BYTE> value_;
};
