#pragma once
// The shortcut to the installed main program on the current user's desktop. COM must be
// initialised on the calling thread as a single-threaded apartment. The desktop folder is taken
// as UTF-16: a user folder may hold characters that the ANSI code page cannot spell.
#include "common/error_code.h"
#include "common/wide_text.h"

// The current user's desktop folder, ending in a backslash; empty when the shell has none.
WideText GetDesktopDirectory();

// The name a shortcut is saved under: ".lnk" is appended when the file-name part (after the
// last backslash) has no dot; a dot in a folder name does not count.
WideText ShortcutFileName(const wchar_t* name);

// Saves a shell link to the target, shown with SW_SHOW and nothing else set, under
// ShortcutFileName(name). A name that would not fit the platform's path limit saves nothing.
// Returns NoError, a Win32 error code or an HRESULT.
ErrorCode CreateShortcutFile(const wchar_t* name, const char* target);

// Saves the shortcut "nelvar" to the installed main program in the desktop folder: first under a
// temporary name beside it, which is then moved over the shortcut, so that a shortcut that
// cannot be saved leaves the earlier one as it was. Without a desktop folder nothing is saved
// anywhere. shortcutPath receives the path tried.
ErrorCode CreateDesktopShortcut(WideText* shortcutPath);

// Removes the temporary file of a shortcut save that a killed run left on the desktop.
void RemovePartialDesktopShortcut();

constexpr const wchar_t* ShortcutBaseName = L"nelvar";
