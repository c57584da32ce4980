// The start of a program through the desktop shell, as its user: a request to the shell's own
// automation objects, made on a thread of its own and given up on when the shell does not answer.
#include "install/desktop_shell/desktop_shell.h"

#include <windows.h>

#include <exdisp.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include "common/com_pointer.h"
#include "install/screen_user/screen_user.h"
#include "sysinfo/late_bound.h"

namespace {

// A BSTR owned until the end of the scope.
class OwnedBstr {
public:
    explicit OwnedBstr(const wchar_t* text) : text_(LateBound::SysAllocString(text)) {}
    ~OwnedBstr()
    {
        if (text_) LateBound::SysFreeString(text_);
    }
    OwnedBstr(const OwnedBstr&) = delete;
    OwnedBstr& operator=(const OwnedBstr&) = delete;
    BSTR Get() const { return text_; }

private:
    BSTR text_;
};

// A VARIANT that holds nothing (VT_EMPTY), or one of the given values; the owner of a BSTR in it
// is the caller.
VARIANT EmptyVariant()
{
    VARIANT value;
    ZeroMemory(&value, sizeof(value));  // VT_EMPTY
    return value;
}

VARIANT TextVariant(BSTR text)
{
    VARIANT value = EmptyVariant();
    value.vt = VT_BSTR;
    value.bstrVal = text;
    return value;
}

VARIANT IntegerVariant(LONG number)
{
    VARIANT value = EmptyVariant();
    value.vt = VT_I4;
    value.lVal = number;
    return value;
}

ErrorCode Failure(HRESULT result) { return static_cast<ErrorCode>(FAILED(result) ? result : E_FAIL); }

// The shell's automation object of the desktop's active view: the shell windows find the
// desktop, whose top-level browser shows the view whose background object leads to it.
ErrorCode FindDesktopShellDispatch(ComPointer<IShellDispatch2>* dispatch)
{
    ComPointer<IShellWindows> windows;
    HRESULT result =
        CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows, windows.Slot());
    if (FAILED(result)) return Failure(result);
    VARIANT location = EmptyVariant();  // CSIDL_DESKTOP, 0
    location.vt = VT_I4;
    VARIANT root = EmptyVariant();
    LONG desktopWindow = 0;
    ComPointer<IDispatch> desktop;
    result = windows->FindWindowSW(&location, &root, SWC_DESKTOP, &desktopWindow, SWFO_NEEDDISPATCH,
                                   desktop.SlotAs<IDispatch>());
    // S_FALSE: no desktop is registered.
    if (result != S_OK || desktop.IsEmpty()) return Failure(result);

    ComPointer<IServiceProvider> services;
    result = desktop->QueryInterface(IID_IServiceProvider, services.Slot());
    if (FAILED(result)) return Failure(result);
    ComPointer<IShellBrowser> browser;
    result = services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.Slot());
    if (FAILED(result) || browser.IsEmpty()) return Failure(result);
    ComPointer<IShellView> view;
    result = browser->QueryActiveShellView(view.SlotAs<IShellView>());
    if (FAILED(result) || view.IsEmpty()) return Failure(result);
    ComPointer<IDispatch> background;
    result = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.Slot());
    if (FAILED(result) || background.IsEmpty()) return Failure(result);
    ComPointer<IShellFolderViewDual> folderView;
    result = background->QueryInterface(IID_IShellFolderViewDual, folderView.Slot());
    if (FAILED(result)) return Failure(result);
    ComPointer<IDispatch> application;
    result = folderView->get_Application(application.SlotAs<IDispatch>());
    if (FAILED(result) || application.IsEmpty()) return Failure(result);
    result = application->QueryInterface(IID_IShellDispatch2, dispatch->Slot());
    if (FAILED(result)) return Failure(result);

    // The shell may then bring the started program's window to the front.
    const DWORD shellProcess = DesktopShellProcess();
    if (shellProcess) AllowSetForegroundWindow(shellProcess);
    return NoError;
}

// Asks the shell through its automation objects; runs on the request thread.
ErrorCode RequestShellStart(const wchar_t* program, const wchar_t* currentDirectory)
{
    ComPointer<IShellDispatch2> shell;
    ErrorCode error = FindDesktopShellDispatch(&shell);
    if (error != NoError) return error;

    const OwnedBstr file(program);
    const OwnedBstr directory(currentDirectory);
    const OwnedBstr operation(L"open");
    if (!file.Get() || !directory.Get() || !operation.Get()) return static_cast<ErrorCode>(E_OUTOFMEMORY);
    const HRESULT result = shell->ShellExecute(file.Get(), EmptyVariant(), TextVariant(directory.Get()),
                                               TextVariant(operation.Get()), IntegerVariant(SW_SHOWNORMAL));
    return result == S_OK ? NoError : Failure(result);
}

// One request, held by the thread that asks and by the thread that runs it; whichever lets go of
// it last frees it, so that a request given up on can still finish (or never finish) safely.
struct ShellRequest {
    LONG holders;
    ErrorCode result;
    wchar_t program[MAX_PATH];
    wchar_t currentDirectory[MAX_PATH];
};

void LetGo(ShellRequest* request)
{
    if (InterlockedDecrement(&request->holders) == 0) HeapFree(GetProcessHeap(), 0, request);
}

DWORD WINAPI RunShellRequest(void* parameter)
{
    ShellRequest* request = static_cast<ShellRequest*>(parameter);
    // A single-threaded apartment, as the shell's objects are documented to be used. Such an
    // apartment owes a message loop; this thread waits only inside its calls to the shell, where
    // COM's own modal loop dispatches what comes for the thread (its apartment's hidden window).
    const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(initialised)) {
        request->result = Failure(initialised);
    } else {
        request->result = RequestShellStart(request->program, request->currentDirectory);
        CoUninitialize();
    }
    LetGo(request);
    return 0;
}

// Whether the shell's window answers within the time given; a shell that has ended has no
// window, and one that hangs does not answer (or is known to hang, which SMTO_ABORTIFHUNG takes
// at once).
ErrorCode AskShellWindow(uint32_t milliseconds)
{
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(DesktopShellWindow(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, milliseconds, &answer)) return NoError;
    const DWORD error = GetLastError();
    return error != NoError ? error : static_cast<ErrorCode>(ERROR_TIMEOUT);
}

// Waits until the thread has ended or the time since start is over, painting the windows and
// answering the messages that other threads send meanwhile; nothing posted is taken, so no
// handler runs. True when the thread ended in time.
bool WaitForThread(HANDLE thread, uint32_t start, uint32_t milliseconds)
{
    for (;;) {
        const uint32_t elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds) return false;
        const DWORD woken =
            MsgWaitForMultipleObjectsEx(1, &thread, milliseconds - elapsed, QS_SENDMESSAGE | QS_PAINT, 0);
        if (woken == WAIT_OBJECT_0) return true;
        if (woken != WAIT_OBJECT_0 + 1) return false;
        // A sent message is handled inside PeekMessage itself.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT | PM_QS_SENDMESSAGE)) {
            DispatchMessageW(&message);
        }
    }
}

}  // namespace

ErrorCode StartThroughDesktopShell(const wchar_t* program, const wchar_t* currentDirectory)
{
    const uint32_t start = GetTickCount();
    if (lstrlenW(program) >= MAX_PATH || lstrlenW(currentDirectory) >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
    const ErrorCode answer = AskShellWindow(ShellProbeMilliseconds);
    if (answer != NoError) return answer;

    auto* request = static_cast<ShellRequest*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ShellRequest)));
    if (!request) return ERROR_NOT_ENOUGH_MEMORY;
    request->holders = 2;
    request->result = static_cast<ErrorCode>(ERROR_TIMEOUT);
    lstrcpyW(request->program, program);
    lstrcpyW(request->currentDirectory, currentDirectory);
    const HANDLE thread = CreateThread(nullptr, 0, RunShellRequest, request, 0, nullptr);
    if (!thread) {
        const ErrorCode error = GetLastError();
        HeapFree(GetProcessHeap(), 0, request);
        return error;
    }
    // A request that gets no answer in time is given up on: its thread stays blocked until the
    // shell answers or the process ends, and the shell may still start the program later.
    const bool answered = WaitForThread(thread, start, ShellAnswerMilliseconds);
    CloseHandle(thread);
    const ErrorCode result = answered ? request->result : static_cast<ErrorCode>(ERROR_TIMEOUT);
    LetGo(request);
    return result;
}
