#pragma once
// Requests to the desktop shell (Explorer), which runs as the user at the screen
// (install/screen_user/): the start of the installed program, made by the shell itself, so that
// Nelvar runs as that user and never with the setup program's rights.
//
// This folder owns the request and the thread that carries it, the one thread that the program
// starts besides its own. It finds the shell through install/screen_user/; it makes no file,
// shows no box and touches no window of the program: whoever asks tells the user what came of it.
#include <cstdint>

#include "common/error_code.h"

// How long the shell has to answer a request, from the call on: first its window
// (ShellProbeMilliseconds at most), then the request itself.
constexpr uint32_t ShellProbeMilliseconds = 2000;
constexpr uint32_t ShellAnswerMilliseconds = 6000;

// Asks the desktop's shell view to start the program with no arguments, shown normally, in the
// given current directory, and waits at most ShellAnswerMilliseconds for it. The shell's window
// is asked first whether it answers; the request then runs on a thread of its own, in a COM
// apartment of its own, so that the calling thread runs no handler meanwhile and gives up when
// the time is over (the request thread is then left to end by itself). Returns NoError once the
// shell has started the program, or the reason why it did not: ERROR_INVALID_WINDOW_HANDLE (no
// shell window) or ERROR_TIMEOUT (no answer in time), the HRESULT of a step on the way that
// failed, or E_FAIL where a step answered without failing but gave nothing (S_FALSE: no desktop,
// or the shell could not start the program).
ErrorCode StartThroughDesktopShell(const wchar_t* program, const wchar_t* currentDirectory);
