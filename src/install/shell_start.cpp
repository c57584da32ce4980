/*
 * Starts a program through the desktop shell's own automation object, so that the shell itself
 * makes the start. FindDesktopShellDispatch goes from the registered shell windows to the
 * desktop's top-level browser, then to its active view and that view's background object, whose
 * Application is the shell's IShellDispatch2. StartThroughDesktopShell then calls that object's
 * ShellExecute with the verb "open". Every step returns at once on failure, as an ErrorCode.
 */
#include "install/shell_start.h"

#include <windows.h>

#include <exdisp.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include "common/com_pointer.h"
#include "sysinfo/late_bound.h"

namespace {

// A BSTR owned until the end of the scope.
class OwnedBstr {
public:
    // SysAllocString gives null when memory runs out (or for null text); StartThroughDesktopShell
    // checks Get() for that before any use.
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
    // All zero bytes make vt 0, which is VT_EMPTY, and clear the value's union.
    ZeroMemory(&value, sizeof(value));  // VT_EMPTY
    return value;
}

VARIANT TextVariant(BSTR text)
{
    VARIANT value = EmptyVariant();
    // The BSTR is not copied: it stays owned by its OwnedBstr, so this VARIANT must not be passed
    // to VariantClear.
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

// A step that reports success without giving its object still counts as failed: any success code,
// such as S_FALSE, becomes E_FAIL.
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
    // VT_I4 with lVal 0 names CSIDL_DESKTOP.
    location.vt = VT_I4;
    VARIANT root = EmptyVariant();
    LONG desktopWindow = 0;
    ComPointer<IDispatch> desktop;
    // SWFO_NEEDDISPATCH asks for the desktop's IDispatch; desktopWindow receives its window
    // handle, used for the foreground permission below.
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
    DWORD shellProcess = 0;
    // The handle comes back as a LONG and is widened through LONG_PTR to an HWND.
    if (GetWindowThreadProcessId(reinterpret_cast<HWND>(static_cast<LONG_PTR>(desktopWindow)), &shellProcess)) {
        // A failure here is ignored: the program is still started, only perhaps behind other
        // windows.
        AllowSetForegroundWindow(shellProcess);
    }
    return NoError;
}

}  // namespace

ErrorCode StartThroughDesktopShell(const wchar_t* program, const wchar_t* currentDirectory)
{
    ComPointer<IShellDispatch2> shell;
    ErrorCode error = FindDesktopShellDispatch(&shell);
    if (error != NoError) return error;

    const OwnedBstr file(program);
    const OwnedBstr directory(currentDirectory);
    const OwnedBstr operation(L"open");
    // A null program or directory also ends here, as E_OUTOFMEMORY.
    if (!file.Get() || !directory.Get() || !operation.Get()) return static_cast<ErrorCode>(E_OUTOFMEMORY);
    // The empty VARIANT passes no arguments, and the directory becomes the started program's
    // current directory.
    const HRESULT result = shell->ShellExecute(file.Get(), EmptyVariant(), TextVariant(directory.Get()),
                                               TextVariant(operation.Get()), IntegerVariant(SW_SHOWNORMAL));
    // Only S_OK counts as started.
    return result == S_OK ? NoError : Failure(result);
}
