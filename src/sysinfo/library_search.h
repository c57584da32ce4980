#pragma once
// Where the program looks for libraries: only in the system directory. The setup program runs
// elevated and is usually started from a downloads folder, where a planted library must never
// be loaded.
#include <windows.h>

#include <cstdint>

// Restricts the process's library search to the system directory with SetDefaultDllDirectories,
// on systems that offer it (looked up at run time: older systems lack it) and where it does no
// harm. Elsewhere the current folder leaves the search and LibrariesLoadedByName are loaded
// from the system directory at once. Called first thing at start-up.
void RestrictLibrarySearch();

// The libraries that system code loads by bare name while the program runs an installation
// (the window system's themes and composition, COM, the shell and its property system, the
// desktop shell's automation proxies and type libraries that starting Nelvar goes through, and
// what they load in turn).
constexpr const char* LibrariesLoadedByName[] = {
    "uxtheme.dll", "dwmapi.dll",  "version.dll", "userenv.dll", "propsys.dll",  "cryptbase.dll",
    "profapi.dll", "setupapi.dll", "apphelp.dll", "oleacc.dll",  "comres.dll",   "clbcatq.dll",
    "imm32.dll",   "msimg32.dll", "shcore.dll",  "shlwapi.dll", "sechost.dll", "ntmarta.dll",
    "actxprxy.dll", "mpr.dll",    "urlmon.dll",  "wininet.dll", "ieframe.dll",
};

// Whether the restriction is made on the system of these real version numbers. Not on 6.0
// (Vista, Server 2008): there, with the update that adds the call, the shell-link object can no
// longer be created, so the desktop shortcut could not be made.
bool UsesDefaultDllDirectories(int32_t major, int32_t minor);

// Loads the library of that file name from the system directory and nowhere else, and the
// libraries it needs from the system directory first; nullptr when it is not there.
HMODULE LoadSystemLibrary(const char* fileName);
