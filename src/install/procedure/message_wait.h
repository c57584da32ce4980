#pragma once
// The timed waits of an installation, during which the windows keep repainting and taking input.
#include <cstdint>

// Milliseconds from start to now on the 32-bit tick count, correct across its wrap.
constexpr uint32_t ElapsedTicks(uint32_t start, uint32_t now) { return now - start; }

// Keeps dispatching the pending messages, without sleeping, until more than the given number of
// milliseconds have passed on the tick count; 0 or less returns at once. A pending quit request
// stays pending and does not end the wait.
void WaitDispatchingMessages(int32_t milliseconds);

// The same wait, counted from start (a tick count read earlier) instead of from the call: the
// time spent since start is part of it.
void WaitDispatchingMessagesSince(uint32_t start, int32_t milliseconds);

// Waits the given number of milliseconds on the tick count, dispatching the messages that come
// meanwhile, and sleeps while none comes: the pause between two tries of a step that another
// program holds up, which polling would only make dearer for that program. 0 or less returns at
// once.
void RestDispatchingMessages(int32_t milliseconds);
