/*
 * Finds the desktop shell as the owner of the desktop window, accepts it only when its image is
 * explorer.exe, and then either suspends its threads for an object's lifetime or terminates it and
 * waits for it to end. SuspendedDesktopShell takes a snapshot of the system's threads, opens and
 * suspends each one of the shell's, and keeps their handles so that Resume can resume and close
 * them. A failure part-way resumes what was already suspended, so a failed object leaves no thread
 * hung. Failures come back as text with the Win32 error number appended, except a failed resume or
 * process snapshot, which is reported as a non-fatal test failure.
 */
#include "desktop_shell.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <cstdlib>

#include "run_settings.h"

namespace {

// The default argument reads the last error where the call is made, so the failing API call must
// be the last one before it.
std::string WithError(const std::string& what, DWORD error = GetLastError())
{
    return what + " (error " + std::to_string(error) + ")";
}

// The desktop shell's process: the owner of the desktop window, when it is explorer.exe.
DWORD ShellProcess(std::string* failure)
{
    const DWORD shell = DesktopShellProcessId();
    if (shell == 0) {
        *failure = "the desktop window has no owner: no desktop shell runs";
        return 0;
    }
    // The comparison ignores case, so an image name in any case passes.
    if (lstrcmpiW(ProcessImageName(shell).c_str(), L"explorer.exe") != 0) {
        *failure = "the desktop window's owner is not explorer.exe";
        return 0;
    }
    return shell;
}

}  // namespace

SuspendedDesktopShell::SuspendedDesktopShell(Threads which)
{
    const DWORD shell = ShellProcess(&failure_);
    if (!shell) return;
    // The desktop window's own thread is skipped in AllButTheDesktopWindows mode, so that window
    // keeps answering.
    const DWORD desktopThread = GetWindowThreadProcessId(GetDesktopWindow(), nullptr);
    // A thread snapshot holds the threads of every process, whatever the process argument, so each
    // entry is filtered by its owner below.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        failure_ = WithError("CreateToolhelp32Snapshot of the threads failed");
        return;
    }
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL found = Thread32First(snapshot, &entry); found; found = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != shell) continue;
        if (which == Threads::AllButTheDesktopWindows && entry.th32ThreadID == desktopThread) continue;
        // Only the suspend and resume right is asked for, which is all that Resume needs as well.
        const HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
        // A thread that ended since the snapshot (the shell's helper threads come and go) has no
        // identifier any more, and is no part of the shell to hang.
        if (!thread && GetLastError() == ERROR_INVALID_PARAMETER) continue;
        if (!thread) {
            failure_ = WithError("OpenThread of the shell's thread " + std::to_string(entry.th32ThreadID) + " failed");
            // Stops at the first failure; the threads suspended so far are resumed below.
            break;
        }
        if (SuspendThread(thread) == static_cast<DWORD>(-1)) {
            failure_ = WithError("SuspendThread of the shell's thread " + std::to_string(entry.th32ThreadID) + " failed");
            CloseHandle(thread);
            break;
        }
        // The handle stays open until Resume, which needs it to resume the thread.
        threads_.push_back(thread);
    }
    CloseHandle(snapshot);
    // A loop that found none of the shell's threads is a failure too, so a test cannot pass with
    // nothing hung.
    if (failure_.empty() && threads_.empty()) failure_ = "the shell has no thread to suspend";
    // On any failure the object ends up holding no suspended thread, and the test sees only
    // Failure().
    if (!failure_.empty()) Resume();
}

void SuspendedDesktopShell::Resume()
{
    // Each thread was suspended once here, so one ResumeThread per handle brings it back; a failed
    // resume is reported and the loop goes on, so the other threads still resume.
    for (const HANDLE thread : threads_) {
        if (ResumeThread(thread) == static_cast<DWORD>(-1)) {
            ADD_FAILURE() << WithError("ResumeThread of a shell's thread failed: the shell stays hung");
        }
        CloseHandle(thread);
    }
    // Clearing the list makes a second call, such as the destructor's after an explicit Resume, do
    // nothing.
    threads_.clear();
}

std::string EndDesktopShell()
{
    std::string failure;
    const DWORD shell = ShellProcess(&failure);
    if (!shell) return failure;
    // SYNCHRONIZE is asked for together with the terminate right, because the wait below needs it.
    const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, shell);
    if (!process) return WithError("OpenProcess of explorer.exe failed");
    if (!TerminateProcess(process, 1)) failure = WithError("TerminateProcess of explorer.exe failed");
    else if (WaitForSingleObject(process, 30000) != WAIT_OBJECT_0) failure = "explorer.exe did not end within 30 s";
    CloseHandle(process);
    return failure;
}

bool InOwnWineSession()
{
    const char* own = std::getenv("NELVAR_OWN_WINE_SESSION");
    // Only the exact value "1" counts; an unset variable or any other value gives false.
    return own && std::string(own) == "1";
}

namespace {

template <typename Visit>
void ForEachProcess(Visit visit)
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << WithError("CreateToolhelp32Snapshot of the processes failed");
        return;
    }
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    // A failed snapshot visits nothing, so callers get an empty result along with the test
    // failure.
    for (BOOL found = Process32FirstW(snapshot, &entry); found; found = Process32NextW(snapshot, &entry)) visit(entry);
    CloseHandle(snapshot);
}

}  // namespace

std::vector<DWORD> ChildProcessesNamed(DWORD parent, const wchar_t* image)
{
    std::vector<DWORD> children;
    ForEachProcess([&](const PROCESSENTRY32W& entry) {
        // szExeFile holds the image name without its path, compared here without regard to case.
        if (entry.th32ParentProcessID == parent && lstrcmpiW(entry.szExeFile, image) == 0) {
            children.push_back(entry.th32ProcessID);
        }
    });
    return children;
}
