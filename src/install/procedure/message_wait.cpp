/*
 * Both waits measure time through ElapsedTicks, so a wrap of the tick count between readings
 * changes nothing; the busy wait keeps dispatching in a loop, while the rest sleeps in
 * MsgWaitForMultipleObjectsEx until input comes or the remaining time runs out.
 */
#include "install/procedure/message_wait.h"

#include <windows.h>

#include "shell/shell.h"

void WaitDispatchingMessages(int32_t milliseconds)
{
    WaitDispatchingMessagesSince(GetTickCount(), milliseconds);
}

void WaitDispatchingMessagesSince(uint32_t start, int32_t milliseconds)
{
    if (milliseconds <= 0) return;
    const uint32_t duration = static_cast<uint32_t>(milliseconds);
    for (;;) {
        DispatchPendingMessages();
        DispatchPendingMessages();
        if (ElapsedTicks(start, GetTickCount()) > duration) return;
        DispatchPendingMessages();
        DispatchPendingMessages();
    }
}

void RestDispatchingMessages(int32_t milliseconds)
{
    if (milliseconds <= 0) return;
    const uint32_t duration = static_cast<uint32_t>(milliseconds);
    const uint32_t start = GetTickCount();
    for (;;) {
        DispatchPendingMessages();
        const uint32_t elapsed = ElapsedTicks(start, GetTickCount());
        // The sleep is for the remaining time only, which is never zero past this check: with 250
        // ms asked and 100 gone, it sleeps at most 150.
        if (elapsed >= duration) return;
        // Wakes for any input, also for what came before this look (MWMO_INPUTAVAILABLE).
        MsgWaitForMultipleObjectsEx(0, nullptr, duration - elapsed, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}
