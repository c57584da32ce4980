#pragma once
// The desktop shell (Explorer): it runs as the person at the screen, without elevation. The setup
// program runs elevated, and after an administrator's password was typed for a standard user, in
// that administrator's account, whose desktop the user never sees and whose rights the user does
// not have. So what is done for the person at the screen goes through the shell: its user's
// desktop folder, written with no more rights than that user has there, and the start of the
// installed program, made by the shell itself.
#include <windows.h>

#include <cstdint>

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
// interactive user's (INTERACTIVE); otherwise the program's own user. No privilege is ever
// enabled to reach another account's token.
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
    // The user's desktop folder (FOLDERID_Desktop), ending in a backslash; empty where the user
    // has none, or it does not exist.
    WideText DesktopFolder() const;

private:
    HANDLE token_ = nullptr;
};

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

// How long the shell has to answer a request, from the call on: first its window
// (ShellProbeMilliseconds at most), then the request itself.
constexpr uint32_t ShellProbeMilliseconds = 2000;
constexpr uint32_t ShellAnswerMilliseconds = 6000;

// Asks the desktop's shell view to start the program with no arguments, shown normally, in the
// given current directory, and waits at most ShellAnswerMilliseconds for it. The shell's window
// is asked first whether it answers; the request then runs on a thread of its own, in a COM
// apartment of its own, so that the calling thread runs no handler meanwhile and gives up when
// the time is over (the request thread is then left to end by itself). Returns NoError once the
// shell has started the program, or the reason why it did not: ERROR_INVALID_WINDOW_HANDLE (no
// shell window) or ERROR_TIMEOUT (no answer in time), the HRESULT of a step on the way that
// failed, or E_FAIL where a step answered without failing but gave nothing (S_FALSE: no desktop,
// or the shell could not start the program).
ErrorCode StartThroughDesktopShell(const wchar_t* program, const wchar_t* currentDirectory);
