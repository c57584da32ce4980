#pragma once
// Starting a program through the desktop shell (Explorer), which runs as the signed-in user
// without elevation: a program that the elevated setup program starts itself would run with
// administrator rights, and, after an elevation by another administrator, in that account.
#include "common/error_code.h"

// Asks the desktop's shell view to start the program with no arguments, shown normally, in the
// given current directory. COM must be initialised on the calling thread as a single-threaded
// apartment. Returns NoError once the shell has started it, or the reason why the shell could
// not be asked (no desktop shell, a step on the way failed) or did not start it: the HRESULT of
// the step, or E_FAIL where the step answered without failing but gave nothing (S_FALSE: no
// desktop, or the shell could not start the program).
ErrorCode StartThroughDesktopShell(const wchar_t* program, const wchar_t* currentDirectory);
