#pragma once
// Where the program looks for libraries: only in the system directory. The setup program runs
// elevated and is usually started from a downloads folder, where a planted library must never
// be loaded.
#include <windows.h>

#include <cstdint>

// Restricts the process's library search to the system directory with SetDefaultDllDirectories,
// on systems that offer it (looked up at run time: older systems lack it) and where it does no
// harm. Called first thing at start-up.
void RestrictLibrarySearch();

// Whether the restriction is made on the system of these real version numbers. Not on 6.0
// (Vista, Server 2008): there, with the update that adds the call, the shell-link object can no
// longer be created, so the desktop shortcut could not be made.
bool UsesDefaultDllDirectories(int32_t major, int32_t minor);

// Loads the library of that file name from the system directory and nowhere else; nullptr when
// it is not there.
HMODULE LoadSystemLibrary(const char* fileName);
