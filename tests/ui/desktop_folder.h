#pragma once
// Points the current user's desktop folder (the shell-folder value of the registry) at another
// folder for its lifetime, and puts the system's own value back at the end (the profile's
// Desktop folder), not whatever was there before: a test that was stopped half-way must not
// leave every later test a desktop in a folder that is gone. A test that cannot set it stops
// with a failure.
#include <windows.h>

#include <string>

class DesktopFolderOverride {
public:
    explicit DesktopFolderOverride(const std::wstring& folder);
    ~DesktopFolderOverride();
    DesktopFolderOverride(const DesktopFolderOverride&) = delete;
    DesktopFolderOverride& operator=(const DesktopFolderOverride&) = delete;

};
