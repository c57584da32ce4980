#pragma once
// Functions of system libraries that the program does not import, so that the loader never
// looks for those libraries, nor for the libraries they need, beside the program (where a
// planted one would run with the installer's administrator rights). Each is bound at its first
// call from the library in the system directory, which is loaded by its full path with its own
// dependencies taken from the system directory too. A function that cannot be bound fails as
// the function itself fails.
#include <windows.h>

namespace LateBound {

// advapi32.dll; ERROR_PROC_NOT_FOUND when they cannot be bound.
LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* opened);
LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* type, BYTE* data, DWORD* size);
LONG RegCloseKey(HKEY key);

// shell32.dll; FALSE when it cannot be bound.
BOOL SHGetSpecialFolderPathW(HWND owner, wchar_t* path, int folder, BOOL create);

// kernel32.dll, from Windows Vista on (the program starts on older systems only to refuse
// them); FALSE with ERROR_PROC_NOT_FOUND when it cannot be bound.
BOOL SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS informationClass, void* information,
                                DWORD size);
// 0 with ERROR_PROC_NOT_FOUND when it cannot be bound.
DWORD GetFinalPathNameByHandleW(HANDLE file, wchar_t* path, DWORD size, DWORD flags);

// oleaut32.dll; SysAllocString gives nullptr when it cannot be bound (as when memory runs out).
BSTR SysAllocString(const wchar_t* text);
void SysFreeString(BSTR text);

}  // namespace LateBound
