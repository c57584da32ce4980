// Input latency: from a click posted to an installer's Next button to its next page being shown,
// and from a posted key press to its effect, for nelvar-setup.exe and an NSIS installer,
// interleaved.
//
//   input-latency.exe <tries> <nelvar-setup.exe> <NSIS installer>
//
// Each try starts each installer in turn and brings it to the page where it is measured:
//   nelvar-setup   the start window's Next, then the setup window's language page;
//   NSIS           its language dialog's OK, then its licence page.
// Once the installer is idle (WaitForInputIdle, then a settling pause), WM_LBUTTONDOWN and
// WM_LBUTTONUP are posted to the Next button ("下一步" / NSIS's "I Agree") and the time runs
// until the next page is visible (the agreement page's "我不同意" button / NSIS's directory
// page). Then, five times, once the installer is idle again, WM_KEYDOWN VK_TAB is posted to the
// control with the focus and the time runs until another control has the focus, so that the
// presses go round the page's controls. The installer is then ended.
// Prints "click-ms <program> <ms>" per try and "key-ms <program> <ms>" per press
// (QueryPerformanceCounter).
// Exit code 0 when every try was measured; 2 when one was not.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clock.h"
#include "process_windows.h"

namespace {

// The control identifiers of nelvar-setup's start window and Chinese setup window.
constexpr int StartNext = 0x16010004;
constexpr int LanguagePageNext = 0x16012f67;
constexpr int AgreementPageDisagree = 0x16012f78;
// NSIS: the Next button of its outer dialog and the directory page's field. Each page is an inner
// dialog, a child of the outer one.
constexpr int NsisNext = 1;
constexpr int NsisDirectoryField = 1019;

HWND NsisPage(HWND window)
{
    return FindWindowExW(window, nullptr, L"#32770", nullptr);
}

constexpr double Deadline = 30000.0;
constexpr int TabsPerTry = 5;

// Milliseconds until the condition holds, negative after the deadline. The condition is polled
// without pause for the first 5 ms (Sleep(1) would round the short times up to a millisecond),
// then every millisecond.
template <typename Condition>
double TimeUntil(double start, Condition condition)
{
    for (;;) {
        if (condition()) return Now() - start;
        const double elapsed = Now() - start;
        if (elapsed > Deadline) return -1.0;
        if (elapsed < 5.0) {
            SwitchToThread();
        } else {
            Sleep(1);
        }
    }
}

// Waits for a visible top-level window of the process, other than the one given, with a visible
// control of that identifier; null after the deadline.
HWND WaitForWindowWith(DWORD processId, int controlId, HWND other = nullptr)
{
    HWND found = nullptr;
    TimeUntil(Now(), [&] {
        found = FindProcessWindow(processId, [&](HWND window) {
            HWND control = GetDlgItem(window, controlId);
            return window != other && control && IsWindowVisible(control);
        });
        return found != nullptr;
    });
    return found;
}

// Until the program waits for input with nothing left to do, then a pause for its painting.
void Settle(HANDLE process)
{
    WaitForInputIdle(process, 5000);
    Sleep(50);
}

void PostClick(HWND button)
{
    RECT client = {};
    GetClientRect(button, &client);
    const LPARAM middle = MAKELPARAM(client.right / 2, client.bottom / 2);
    PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, middle);
    PostMessageW(button, WM_LBUTTONUP, 0, middle);
}

HWND FocusOf(DWORD threadId)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(threadId, &info) ? info.hwndFocus : nullptr;
}

// Posts Tab to the control with the focus; milliseconds until the focus has moved.
double TimeTab(const PROCESS_INFORMATION& process)
{
    HWND focus = FocusOf(process.dwThreadId);
    if (!focus) {
        std::fprintf(stderr, "no control has the focus\n");
        return -1.0;
    }
    const LPARAM down = 1 | (static_cast<LPARAM>(MapVirtualKeyW(VK_TAB, MAPVK_VK_TO_VSC)) << 16);
    const double start = Now();
    PostMessageW(focus, WM_KEYDOWN, VK_TAB, down);
    const double elapsed = TimeUntil(start, [&] { return FocusOf(process.dwThreadId) != focus; });
    PostMessageW(focus, WM_KEYUP, VK_TAB, down | (1u << 30) | (1u << 31));
    return elapsed;
}

struct Installer {
    const char* name;
    const char* path;
    bool nsis;
};

// Brings the installer from its start to the page whose Next is measured: nelvar-setup's
// language page, NSIS's licence page. The window that holds that Next, or null.
HWND OpenMeasuredPage(const Installer& installer, const PROCESS_INFORMATION& process)
{
    // The first window: nelvar-setup's start window, NSIS's language dialog.
    const int firstButton = installer.nsis ? IDOK : StartNext;
    HWND first = WaitForWindowWith(process.dwProcessId, firstButton);
    if (!first) return nullptr;
    Settle(process.hProcess);
    PostClick(GetDlgItem(first, firstButton));
    HWND window = WaitForWindowWith(process.dwProcessId, installer.nsis ? NsisNext : LanguagePageNext, first);
    // NSIS's licence page must be in place before its Next is clicked.
    if (window && installer.nsis && TimeUntil(Now(), [&] { return NsisPage(window) != nullptr; }) < 0) return nullptr;
    return window;
}

// Posts a click to Next; milliseconds until the next page is visible, negative after the deadline.
double TimeNext(const Installer& installer, HWND window)
{
    HWND page = installer.nsis ? NsisPage(window) : nullptr;
    HWND next = GetDlgItem(window, installer.nsis ? NsisNext : LanguagePageNext);
    const double start = Now();
    PostClick(next);
    return TimeUntil(start, [&] {
        if (!installer.nsis) return IsWindowVisible(GetDlgItem(window, AgreementPageDisagree)) != FALSE;
        // NSIS replaces its inner page dialog with the next page's.
        HWND now = NsisPage(window);
        return now && now != page && IsWindowVisible(now) && GetDlgItem(now, NsisDirectoryField);
    });
}

// Starts the installer, brings it to its measured page and measures once; false on failure.
bool Measure(const Installer& installer)
{
    char commandLine[2048];
    std::snprintf(commandLine, sizeof commandLine, "\"%s\"", installer.path);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(installer.path, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "CreateProcess failed for %s: error %lu\n", installer.path, GetLastError());
        return false;
    }
    double click = -1.0;
    double keys[TabsPerTry] = {};
    int pressed = 0;
    if (HWND window = OpenMeasuredPage(installer, process)) {
        Settle(process.hProcess);
        click = TimeNext(installer, window);
    }
    while (click >= 0 && pressed < TabsPerTry) {
        Settle(process.hProcess);
        keys[pressed] = TimeTab(process);
        if (keys[pressed] < 0) break;
        ++pressed;
    }
    const bool measured = click >= 0 && pressed == TabsPerTry;
    if (measured) {
        std::printf("click-ms %s %.2f\n", installer.name, click);
        for (double key : keys) std::printf("key-ms %s %.2f\n", installer.name, key);
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "%s: not measured (click %.1f, %d key presses)\n", installer.name, click, pressed);
    }
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return measured;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: input-latency.exe <tries> <nelvar-setup.exe> <NSIS installer>\n");
        return 1;
    }
    const int tries = std::atoi(argv[1]);
    const Installer installers[] = {{"nelvar-setup", argv[2], false}, {"nsis-default", argv[3], true}};
    for (int i = 0; i < tries; ++i) {
        // The order turns each try.
        for (int j = 0; j < 2; ++j) {
            if (!Measure(installers[(i + j) % 2])) return 2;
        }
    }
    return 0;
}
