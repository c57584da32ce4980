// The main loop, the nested loops of modal loads, one-pass dispatching, and the end rule.
#include "shell/shell.h"
#include "windows/window_layer.h"

bool LoopStarted = false;
WindowId CurrentModalWindow = NoWindow;

namespace {

bool QuitPosted = false;

void HandleMessage(const MSG& message)
{
    if (PreTranslateKeyboard(message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

enum class Next { Message, Quit, Nothing };

// Takes the next message unless the queue is empty or the quit request is next, which then
// stays pending.
Next TakeMessage(MSG& message)
{
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) return Next::Nothing;
    if (message.message == WM_QUIT) return Next::Quit;
    // Another message may have come first meanwhile; it is taken all the same. None at all
    // (a paint request that was answered while the queue was looked at) counts as a message
    // handled: the caller looks again before it waits.
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return Next::Message;
    if (message.message == WM_QUIT) {  // it became next meanwhile: leave it pending
        PostQuitMessage(static_cast<int>(message.wParam));
        return Next::Quit;
    }
    HandleMessage(message);
    return Next::Message;
}

// Sleeps until the queue holds something. Only called right after a look that found the queue
// empty: a wait for new messages alone (WaitMessage) would sleep past one that arrived after
// that look but had been seen by a later one.
void WaitForInput()
{
    MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

}  // namespace

void RunMainLoop()
{
    LoopStarted = true;
    if (!AnyWindowAlive()) return;
    MSG message;
    for (;;) {
        const BOOL result = GetMessageW(&message, nullptr, 0, 0);
        if (result == 0 || result == -1) return;  // the quit request
        HandleMessage(message);
    }
}

void RunModalLoop()
{
    MSG message;
    for (;;) {
        if (CurrentModalWindow == NoWindow) return;
        switch (TakeMessage(message)) {
        case Next::Quit:
            return;
        case Next::Message:
            break;
        case Next::Nothing:
            WaitForInput();  // idle: the program's windows have no idle work
            break;
        }
    }
}

void DispatchPendingMessages()
{
    MSG message;
    while (TakeMessage(message) == Next::Message) {
    }
}

void OnWindowDestroyed()
{
    if (LoopStarted && !AnyWindowAlive()) {
        QuitPosted = true;
        PostQuitMessage(0);
    }
}

bool QuitRequested() { return QuitPosted; }
