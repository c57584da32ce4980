#pragma once
// What an installation leaves on the test prefix's disk, read and cleared from outside the setup
// program.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

extern const std::wstring InstallDirectory;
// Where an installation keeps the record of its run while it lasts: beside the install
// directory, where only administrators write.
extern const std::wstring InstallJournal;
// The file by which one installation runs at a time: beside the install directory, held open
// without sharing by the run that installs.
extern const std::wstring InstallationLockFile;

bool PathExists(const std::wstring& path);
// The desktop shortcut's path in the prefix's desktop folder.
std::wstring DesktopShortcut();
// The target path that a saved shell link holds, or "" when it cannot be read. COM must be
// initialised on the calling thread.
std::wstring ShortcutTarget(const std::wstring& shortcut);
// Waits until no installed program runs any more (they hold their files); false when one still
// runs at the deadline.
bool WaitForInstalledProgramsToEnd();
// Removes the install directory with everything in it, the journal of a run that was left and
// the desktop shortcut, once no installed program runs.
void RemoveInstallation();
// Removes a folder with everything in it.
void RemoveFolder(const std::wstring& folder);
// Writes the file whole; false when it cannot be written.
bool WriteBytes(const std::wstring& path, const std::string& bytes);
// The whole file, or nothing when it cannot be read; other programs may hold it open.
std::string ReadBytes(const std::wstring& path);
// The same for a path in the ANSI code page.
std::string ReadBytes(const char* path);

// Every entry of a folder: a file with its bytes, a subfolder as its name and a backslash with
// no bytes. Nothing when the folder does not exist. What a run that is undone must leave as it
// found it.
using FolderContents = std::map<std::wstring, std::string>;
std::optional<FolderContents> ReadFolder(const std::wstring& folder);
// The entries' names, for failure messages.
std::string NamesOf(const std::optional<FolderContents>& contents);
