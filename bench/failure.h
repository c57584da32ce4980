#pragma once
// The install-work program's end on a failed call: what failed, for which path, with the error
// (the thread's last one, or what the failed function returned), and exit code 1.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void Fail(const char* what, const wchar_t* path, DWORD error = GetLastError())
{
    std::fprintf(stderr, "%s failed for %ls: error %lu\n", what, path, error);
    std::exit(1);
}
