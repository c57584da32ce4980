#pragma once
// The desktop shell (Wine's explorer.exe /desktop, which owns the desktop window and serves the
// shell's automation objects) made to hang or to end for a test, and given back whatever happens.
#include <windows.h>

#include <string>
#include <vector>

// The shell's threads suspended for the object's life, as a hung Explorer behaves: all of them,
// or all but the thread of the desktop window, which then still answers while every request to
// the shell's objects waits. Every thread it suspended is resumed again at the end.
class SuspendedDesktopShell {
public:
    enum class Threads { All, AllButTheDesktopWindows };
    explicit SuspendedDesktopShell(Threads which);
    ~SuspendedDesktopShell() { Resume(); }
    SuspendedDesktopShell(const SuspendedDesktopShell&) = delete;
    SuspendedDesktopShell& operator=(const SuspendedDesktopShell&) = delete;

    // Empty when the shell's threads were suspended as asked; otherwise what failed.
    const std::string& Failure() const { return failure_; }
    void Resume();

private:
    std::vector<HANDLE> threads_;
    std::string failure_;
};

// Ends the desktop shell's process and waits until it is gone; empty on success, otherwise what
// failed. Under Wine no second explorer can take over the desktop while any process is on it,
// and the session's rpcss keeps offering the ended shell's objects: only a Wine session of its
// own may end its shell (scripts/wine-session), and the session goes with the test.
std::string EndDesktopShell();
// Whether this test program runs in a Wine session of its own (NELVAR_OWN_WINE_SESSION=1).
bool InOwnWineSession();

// Processes named like the image (case ignored) whose parent is the given process; a snapshot
// that cannot be taken is a test failure.
std::vector<DWORD> ChildProcessesNamed(DWORD parent, const wchar_t* image);
