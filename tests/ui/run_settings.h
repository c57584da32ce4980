#pragma once
// The settings of unattended runs that the sample payload's programs read (payload/README.md):
// the start report of nelvar.exe and the time after which its window closes. They are set both
// in the environment, which a program started by the setup program inherits, and in the
// registry, which a program started by the desktop shell reads (it gets the shell's
// environment). Removed again at the end of the object's life.
#include <windows.h>

#include <string>

class RunSettings {
public:
    // An empty report path asks for no report.
    RunSettings(const std::wstring& reportPath, const std::wstring& exitAfterMilliseconds);
    ~RunSettings();
    RunSettings(const RunSettings&) = delete;
    RunSettings& operator=(const RunSettings&) = delete;
};

// The value of "<key>: " in a start report, or "" when it is missing.
std::string ReportValue(const std::string& report, const std::string& key);

// The process that owns the desktop window: the desktop shell (Wine's explorer.exe /desktop).
DWORD DesktopShellProcessId();
// The executable's file name of a running process ("explorer.exe"), or "" when it is not found.
std::wstring ProcessImageName(DWORD processId);
