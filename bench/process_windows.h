#pragma once
// The benchmark drivers' search for the windows of a program they started.
#include <windows.h>

template <typename Accept>
struct ProcessWindowSearch {
    DWORD processId;
    Accept& accept;
    HWND found;

    static BOOL CALLBACK Check(HWND window, LPARAM parameter)
    {
        ProcessWindowSearch& search = *reinterpret_cast<ProcessWindowSearch*>(parameter);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != search.processId || !IsWindowVisible(window) || !search.accept(window)) return TRUE;
        search.found = window;
        return FALSE;
    }
};

// The first visible top-level window of the process for which accept(window) holds; null when
// there is none.
template <typename Accept>
HWND FindProcessWindow(DWORD processId, Accept accept)
{
    ProcessWindowSearch<Accept> search{processId, accept, nullptr};
    EnumWindows(ProcessWindowSearch<Accept>::Check, reinterpret_cast<LPARAM>(&search));
    return search.found;
}
