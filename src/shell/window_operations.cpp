/*
 * Carries out the window operations on live window instances. Each one looks up the instance by
 * its identifier through FindLiveWindow or FindControl, and does nothing or returns its failure
 * value when the window is not alive. LoadWindow builds a window from its definition while events
 * are held, then raises its create event. For a visible modal window it also disables the other
 * top-level windows and runs a nested loop until the window is gone. The message boxes turn the
 * pressed button into the small numbers that handlers receive.
 */
#include "shell/window_operations.h"

#include "common/wide_text.h"
#include "shell/shell.h"
#include "windows/window_layer.h"

namespace {

// Converted to UTF-16 for each box that is given no title of its own.
constexpr const char* DefaultMessageBoxTitle = "信息：";

// Brings an open window forward instead of loading it a second time.
void Reactivate(const WindowInstance& instance)
{
    // A minimised window is restored, which also brings it forward; any other window is only made
    // active.
    if (IsIconic(instance.hwnd)) {
        ShowWindow(instance.hwnd, SW_RESTORE);
    } else {
        SetActiveWindow(instance.hwnd);
    }
}

// Disables every other live window while the modal window lasts.
void DisableOtherWindows(WindowInstance& modal)
{
    // Windows with a native parent are skipped, and so is the modal window itself. Each window
    // that is disabled is recorded in the modal instance, with whether it had been enabled before.
    for (const WindowDefinition* definition : AllWindowDefinitions) {
        WindowInstance* other = FindLiveWindow(definition->id);
        if (!other || other == &modal || GetParent(other->hwnd)) continue;
        const bool wasEnabled = EnableWindow(other->hwnd, FALSE) == 0;  // returns "was disabled"
        modal.disabled[modal.disabledCount++] = {definition->id, wasEnabled};
    }
}

// Gives the control's position in the window's definition, or MaxControlsPerWindow when no control
// has that identifier; callers test for that value.
uint32_t ControlIndex(const WindowInstance& instance, ControlId control)
{
    for (uint32_t i = 0; i < instance.definition->controlCount; ++i) {
        if (instance.definition->controls[i].id == control) return i;
    }
    return MaxControlsPerWindow;
}

// Any other value reads as OK, including the 0 that MessageBoxW gives when it fails.
int MessageBoxResult(int button)
{
    switch (button) {
    case IDOK: return 0;
    case IDCANCEL: return 1;
    case IDABORT: return 2;
    case IDRETRY: return 3;
    case IDIGNORE: return 4;
    case IDYES: return 5;
    case IDNO: return 6;
    default: return 0;
    }
}

}  // namespace

bool LoadWindow(WindowId window, WindowId parent, bool modal)
{
    const WindowDefinition* definition = FindWindowDefinition(window);
    if (!definition) return false;
    // Once the last window is gone and the program is ending, nothing opens a new one.
    if (QuitRequested()) return false;

    // A window that is open and not closing is only brought forward. One whose destruction is
    // pending is destroyed at once, so that a fresh instance takes its place.
    if (WindowInstance* open = FindLiveWindow(window)) {
        if (!open->closePending) {
            Reactivate(*open);
            return true;
        }
        CarryOutDestruction(*open);
    }

    // A modal window takes the program's owner window even when a parent is named. A non-modal
    // window whose named parent is not alive is not loaded.
    HWND owner = nullptr;
    if (modal) {
        owner = OwnerWindow();  // a modal window is always loaded without a parent
    } else if (parent != NoWindow) {
        const WindowInstance* parentInstance = FindLiveWindow(parent);
        if (!parentInstance) return false;
        owner = parentInstance->hwnd;
    }

    DispatchPendingMessages();
    // The pass may have run handlers that ended the program (a second click on the same button
    // that opened, walked and closed a whole wizard): then nothing is built.
    if (QuitRequested()) return false;
    // Events stay held while the window is built and while the messages its creation queued are
    // dispatched. A failed build returns false only after events are released again.
    HoldEvents(true);
    WindowInstance* instance = BuildWindow(*definition, owner);
    DispatchPendingMessages();
    HoldEvents(false);
    if (!instance) return false;

    RaiseEvent(definition->create);
    // The create handler may have destroyed the window, so it is looked up again; a window already
    // gone still counts as loaded.
    instance = FindLiveWindow(window);
    if (!instance) return true;

    if (definition->visible) ShowWindow(instance->hwnd, SW_SHOWNORMAL);
    if (modal) {
        instance->modal = true;
        DisableOtherWindows(*instance);
        if (definition->visible) {
            // Saved and restored so that when a modal window loaded inside another's loop is gone,
            // the outer loop gets its own window back.
            const WindowId remembered = CurrentModalWindow;
            CurrentModalWindow = window;
            RunModalLoop();
            CurrentModalWindow = remembered;
        }
    }
    return true;
}

void DestroyWindowRequest(WindowId window, bool immediately)
{
    WindowInstance* instance = FindLiveWindow(window);
    if (!instance) return;
    // Marked first, so that LoadWindow treats the window as closing even before the posted request
    // is handled.
    instance->closePending = true;
    if (immediately) {
        CarryOutDestruction(*instance);
    } else {
        PostMessageW(instance->hwnd, DestroyRequestMessage, 0, 0);
    }
}

void SetControlVisible(WindowId window, ControlId control, bool visible)
{
    WindowInstance* instance = FindLiveWindow(window);
    if (!instance) return;
    const uint32_t index = ControlIndex(*instance, control);
    if (index == MaxControlsPerWindow) return;
    instance->controlVisible[index] = visible;
    ShowWindow(instance->controls[index], visible ? SW_SHOW : SW_HIDE);
}

int32_t GetComboSelection(WindowId window, ControlId comboBox)
{
    HWND combo = FindControl(window, comboBox);
    if (!combo) return -1;
    return static_cast<int32_t>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
}

void SetComboSelection(WindowId window, ControlId comboBox, int32_t index)
{
    HWND combo = FindControl(window, comboBox);
    if (!combo) return;
    const int32_t count = static_cast<int32_t>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    // With 3 items, 7 becomes 2 and -5 becomes -1. With no items, any index becomes -1, which
    // clears the selection.
    if (index > count - 1) index = count - 1;
    if (index < -1) index = -1;
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int32_t AddComboItem(WindowId window, ControlId comboBox, const char* text, uint32_t itemData)
{
    HWND combo = FindControl(window, comboBox);
    if (!combo) return -1;
    const WideText wide(text);
    const LRESULT index = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.Chars()));
    // CB_ADDSTRING gives a negative value when it fails or runs out of space; then no item data is
    // set.
    if (index < 0) return -1;
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(itemData));
    return static_cast<int32_t>(index);
}

int ShowWideMessageBox(const wchar_t* text, uint32_t style, const wchar_t* title, WindowId owner)
{
    const WindowInstance* ownerInstance = owner != NoWindow ? FindLiveWindow(owner) : nullptr;
    // Every box is task-modal unless it asks to be system-modal. An owner that is not alive leaves
    // the box with no owner.
    if (!(style & MB_SYSTEMMODAL)) style |= MB_TASKMODAL;
    const WideText defaultTitle(DefaultMessageBoxTitle);
    return MessageBoxResult(MessageBoxW(ownerInstance ? ownerInstance->hwnd : nullptr, text ? text : L"",
                                        title ? title : defaultTitle.Chars(), style));
}

int ShowMessageBox(const char* text, uint32_t style, const char* title, WindowId owner)
{
    const WideText wideText(text);
    const WideText wideTitle(title ? title : DefaultMessageBoxTitle);
    return ShowWideMessageBox(wideText.Chars(), style, wideTitle.Chars(), owner);
}

bool IsWindowAlive(WindowId window) { return FindLiveWindow(window) != nullptr; }
