// The program entry. The setup program links none of mingw's start-up code (-nostartfiles, in
// CMakeLists.txt): the system starts it here, and this does only what the program needs of a
// start-up. The program takes no command line.
//
// What mingw's start-up code did, and why the program needs no more than this:
// - The constructors: run here, the stack guard's first.
// - Static destructors: none run (see atexit below).
// - msvcrt: what its functions need (its heap, its locale) msvcrt.dll sets up itself when the
//   loader attaches it, before the entry point runs. The start-up code's own calls into it (the
//   application type, the file and commit modes, the command line and the environment, the math
//   error and invalid-parameter handlers) serve the console, stdio, the command line and the
//   math and checking functions; the program calls malloc, free, memcmp and strlen only.
// - Thread-local storage and its callbacks: the program has no thread-local variable, so the
//   image has no TLS directory, and nothing of it runs before this function.
// - Pseudo-relocations: the link allows no data to be auto-imported (--disable-auto-import), so
//   every import goes through the import table that the loader fills in, and the start-up
//   code's relocator would have nothing to do.
// - The x87 control word (mingw's start-up sets 64-bit precision): the program computes nothing
//   in floating point, with the x87 or with SSE.
// - The unhandled-exception filter that turns a fault into a C signal: the program sets no
//   signal handler, so a fault ends the process with its exception code, as it did with the
//   filter.
#include <windows.h>

#include <cstddef>

#include "shell/shell.h"

extern "C" {

// The constructor list, as the linker's script lays it out: -1, the constructors, 0.
extern void (*__CTOR_LIST__[])();

// GCC registers the destructor of a static object with atexit. None runs: the process ends with
// ExitProcess, which frees its memory and closes its handles, and what must be given back before
// that (OLE, the window layer, and CurrentSystemName, the one static object with a destructor)
// the shutdown in RunSetupProgram and its exit hook give back. The registration is refused, as
// the C standard lets atexit do, so that no caller is told that its function will run.
int atexit(void (*)()) { return -1; }

}  // extern "C"

namespace {

// Runs the constructors from the last to the first, as GCC orders them: the list holds the
// constructors without a priority first, then those with one, the most urgent last. The stack
// guard's (priority 101) thus runs before every other, and before any function that checks it.
void RunConstructors()
{
    std::size_t count = 0;
    while (__CTOR_LIST__[count + 1]) ++count;
    while (count > 0) __CTOR_LIST__[count--]();
}

}  // namespace

// Not protected itself: the stack guard changes while it runs.
extern "C" [[noreturn]] __attribute__((no_stack_protector)) void EntryPoint()
{
    RunConstructors();
    ExitProcess(static_cast<UINT>(RunSetupProgram()));
}
