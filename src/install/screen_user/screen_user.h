#pragma once
// The user at the screen, as the desktop shell (Explorer) shows who that is: the shell runs as the
// person at the screen, without elevation. The setup program runs elevated, and after an
// administrator's password was typed for a standard user, in that administrator's account, whose
// desktop the user never sees and whose rights the user does not have. So what is done for the
// person at the screen is done as that user: the user's desktop folder, written with no more
// rights than that user has there (the transaction's shortcut, install/transaction/shortcut.h),
// and the start of the installed program, made by the shell itself (install/desktop_shell/).
// Where that user cannot be had without privileges, the shortcut goes on the public desktop,
// which every user sees, only administrators may change, and no user's registry names; and the
// installed program is not started.
//
// This folder owns the shell's window and process as the program finds them, the user's token
// and desktop folder, and the scope in which the program acts as that user. It asks the shell to
// do nothing (install/desktop_shell/ does), makes no file, shows no box and touches no window of
// the program; it uses common/, sysinfo/ and the run-time error stop (shell/shell.h) alone.
#include <windows.h>

#include "common/error_code.h"
#include "common/wide_text.h"

// The shell's window: the one that the system names (GetShellWindow). Where it names none, the
// desktop window: Wine's explorer owns it and names no shell window; on Windows it is the
// system's own, whose process no user at the screen runs as (see ScreenUser).
HWND DesktopShellWindow();
// The process that owns the shell's window; 0 when there is none.
DWORD DesktopShellProcess();

// The user at the screen, as far as a documented route without privileges gives that user: the
// user of the shell's process where its token can be opened without any privilege (the usual
// case: the same account, not elevated), the program can act as that token, and the token is an
// interactive user's (INTERACTIVE); otherwise the program's own user, whose desktop is the
// public one. No privilege is ever enabled to reach another account's token: a process of
// another account needs SE_DEBUG_NAME ("OpenProcessToken function").
class ScreenUser {
public:
    // The user of the process; the program's own user for 0, or where its token cannot be had so.
    explicit ScreenUser(DWORD shellProcess = DesktopShellProcess());
    ~ScreenUser();
    ScreenUser(const ScreenUser&) = delete;
    ScreenUser& operator=(const ScreenUser&) = delete;

    // The token of the shell's process (TOKEN_QUERY, TOKEN_IMPERSONATE, TOKEN_DUPLICATE), or
    // nullptr for the program's own user.
    HANDLE Token() const { return token_; }
    // The desktop folder in which the program makes files for this user, ending in a backslash:
    // the user's own (FOLDERID_Desktop, through the token), or for the program's own user the
    // public desktop (PublicDesktopFolder), never the folder that the program's own account's
    // registry names. Empty where there is none, or it does not exist.
    WideText DesktopFolder() const;
    // From here on the program's own user: for the files of the public desktop, which are the
    // program's own to change.
    void UseProgramsOwnRights();

private:
    HANDLE token_ = nullptr;
};

// The desktop that every user sees (FOLDERID_PublicDesktop), ending in a backslash; the system's
// own known folder, which only administrators may change. Empty where it does not exist.
WideText PublicDesktopFolder();

// The calling thread acts as the user at the screen for the scope's life: for the file calls in
// that user's desktop folder, and only for those, so that a folder the user may not write gets
// nothing there (the user chooses that folder, and an elevated program that wrote wherever it
// points would lend the user its rights). Nothing for the program's own user. Scopes do not nest.
// Where the thread cannot stop acting as the user, the program stops at once with the run-time
// error stop, as a killed run ends: it must not go on with another user's rights, and the next
// run finishes what its journal names.
class ActingAsScreenUser {
public:
    explicit ActingAsScreenUser(const ScreenUser& user);
    ~ActingAsScreenUser();
    ActingAsScreenUser(const ActingAsScreenUser&) = delete;
    ActingAsScreenUser& operator=(const ActingAsScreenUser&) = delete;

    // NoError while the thread acts as the user (or the user is the program's own); otherwise why
    // it cannot, and no file call of the user's may be made.
    ErrorCode Error() const { return error_; }

private:
    bool acting_ = false;
    ErrorCode error_ = NoError;
};
