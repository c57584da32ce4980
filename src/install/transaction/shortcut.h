#pragma once
// The shortcut to the installed main program on the desktop of the user at the screen, or on the
// public desktop where that user cannot be had (install/screen_user/). COM must be initialised on
// the calling thread as a single-threaded apartment. The desktop folder is taken as UTF-16: a
// user folder may hold characters that the ANSI code page cannot spell.
#include <windows.h>

#include "common/error_code.h"
#include "common/wide_text.h"
#include "install/screen_user/screen_user.h"

// The desktop folder of the person at the screen (ScreenUser::DesktopFolder: the public desktop
// where that user cannot be had), ending in a backslash; empty where there is none.
WideText GetDesktopDirectory();

// The name a shortcut is saved under: ".lnk" is appended when the file-name part (after the
// last backslash) has no dot; a dot in a folder name does not count.
WideText ShortcutFileName(const wchar_t* name);

// Saves a shell link to the target, shown with SW_SHOW and nothing else set, as a new file named
// ShortcutFileName(name): fails when anything (a link included) has that name already, and then
// writes nothing. A name that would not fit the platform's path limit saves nothing. Returns
// NoError, a Win32 error code or an HRESULT.
ErrorCode CreateShortcutFile(const wchar_t* name, const wchar_t* target);

// Saves the shortcut "nelvar" to the installed main program in the desktop folder of the user at
// the screen, a folder that the user (and any program of the user's) can change while the setup
// program works in it, and that the user chooses: every file call there is made as that user
// (ActingAsScreenUser), so that a folder the user may not write gets nothing. Where that user
// cannot be had, in the public desktop, with the program's own rights. The link's bytes
// are written into a new file under a name nobody can know beforehand
// ("nelvar.lnk.<16 random hexadecimal digits>.nelvar-new"), which is then renamed over
// whatever has the shortcut's name (a link there is replaced, not followed). A save that fails
// before the rename removes that file through its own handle and leaves the earlier shortcut as
// it was. Nothing is ever opened for writing, truncated, renamed or deleted by name. Without a
// desktop folder nothing is saved anywhere. shortcutPath receives the path tried.
ErrorCode CreateDesktopShortcut(WideText* shortcutPath);
// Its steps, for a caller that records them. Creates the new file at the path, as new, as the
// user.
ErrorCode CreateDesktopFile(const ScreenUser& user, const wchar_t* path, HANDLE* file);
// Writes the shortcut to the installed main program into the new file, through to the disk, and
// renames it over the shortcut's path through its handle, its new name written through too, as
// the user. *renamed tells whether the rename was done: a failure before it leaves the file for
// the caller to remove; after it, the file has the shortcut's name and is never removed.
ErrorCode WriteShortcutInPlace(const ScreenUser& user, HANDLE file, const wchar_t* shortcutPath, bool* renamed);

// The path of the desktop shortcut of the user; empty without a desktop folder.
WideText DesktopShortcutPath(const ScreenUser& user);

constexpr const wchar_t* ShortcutBaseName = L"nelvar";
