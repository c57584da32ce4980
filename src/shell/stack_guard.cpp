// The stack protector's run time. A function that keeps an array on the stack stores the guard
// value beside it on entry and compares it on return; a changed value means that a write ran
// past the array, and the process ends at once. The compiler's own library for this (libssp)
// would bind advapi32 at load time for its random guard; this one draws on kernel32 alone.
#include <windows.h>

#include <stdint.h>

extern "C" {

// Replaced at start-up, before any of the program's own functions runs.
uintptr_t __stack_chk_guard = static_cast<uintptr_t>(0x2F6A51C3D84E97B5ull);

// The stack is corrupt: nothing more of the program may run, no handler, destructor or exit
// routine. The exit code is the system's own for this (STATUS_STACK_BUFFER_OVERRUN).
[[noreturn]] void __stack_chk_fail()
{
    TerminateProcess(GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
    __builtin_trap();  // TerminateProcess does not return for the calling process
}

}  // extern "C"

namespace {

// Spreads every bit of the value over the whole result (the finaliser of SplitMix64).
uint64_t Mix(uint64_t value)
{
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// Runs from the constructor list (which the program's entry point runs; in the tests, mingw's
// start-up code), ahead of the program's other constructors and of RunSetupProgram, so that no
// protected function is active when the guard changes. It is not protected itself (its locals
// have their addresses taken). The sources differ from run to run:
// the time to 100 ns, the performance counter, the process and thread identifiers, the tick
// count and where the system put the stack. A source that cannot be read adds nothing.
__attribute__((constructor(101), no_stack_protector)) void ChooseStackGuard()
{
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    LARGE_INTEGER counter = {};
    if (!QueryPerformanceCounter(&counter)) counter.QuadPart = 0;
    uint64_t seed = Mix((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    seed = Mix(seed ^ static_cast<uint64_t>(counter.QuadPart));
    seed = Mix(seed ^ ((static_cast<uint64_t>(GetCurrentProcessId()) << 32) | GetCurrentThreadId()));
    seed = Mix(seed ^ GetTickCount() ^ reinterpret_cast<uintptr_t>(&now));
    uintptr_t guard = static_cast<uintptr_t>(seed ^ (seed >> 32));
    if (guard == 0 || guard == __stack_chk_guard) guard = ~__stack_chk_guard;
    __stack_chk_guard = guard;
}

}  // namespace
