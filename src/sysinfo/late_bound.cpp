#include "sysinfo/late_bound.h"

#include "sysinfo/bound_functions.h"

namespace {

// The function's address, looked up in the system directory on the first call and kept.
template <typename Function>
Function Bind(FunctionAddress& address, const char* library, const char* name)
{
    if (!address) address = LookUpSystemFunction(library, name);
    return reinterpret_cast<Function>(address);
}

FunctionAddress RegOpenKeyExAAddress = nullptr;
FunctionAddress RegQueryValueExAAddress = nullptr;
FunctionAddress RegCloseKeyAddress = nullptr;
FunctionAddress SHGetSpecialFolderPathWAddress = nullptr;
FunctionAddress SetFileInformationByHandleAddress = nullptr;
FunctionAddress GetFinalPathNameByHandleWAddress = nullptr;
FunctionAddress SysAllocStringAddress = nullptr;
FunctionAddress SysFreeStringAddress = nullptr;

}  // namespace

namespace LateBound {

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* opened)
{
    using Function = LONG(WINAPI*)(HKEY, const char*, DWORD, REGSAM, HKEY*);
    const auto function = Bind<Function>(RegOpenKeyExAAddress, "advapi32.dll", "RegOpenKeyExA");
    return function ? function(key, subKey, options, access, opened) : ERROR_PROC_NOT_FOUND;
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* type, BYTE* data, DWORD* size)
{
    using Function = LONG(WINAPI*)(HKEY, const char*, DWORD*, DWORD*, BYTE*, DWORD*);
    const auto function = Bind<Function>(RegQueryValueExAAddress, "advapi32.dll", "RegQueryValueExA");
    return function ? function(key, valueName, nullptr, type, data, size) : ERROR_PROC_NOT_FOUND;
}

LONG RegCloseKey(HKEY key)
{
    using Function = LONG(WINAPI*)(HKEY);
    const auto function = Bind<Function>(RegCloseKeyAddress, "advapi32.dll", "RegCloseKey");
    return function ? function(key) : ERROR_PROC_NOT_FOUND;
}

BOOL SHGetSpecialFolderPathW(HWND owner, wchar_t* path, int folder, BOOL create)
{
    using Function = BOOL(WINAPI*)(HWND, wchar_t*, int, BOOL);
    const auto function = Bind<Function>(SHGetSpecialFolderPathWAddress, "shell32.dll", "SHGetSpecialFolderPathW");
    return function ? function(owner, path, folder, create) : FALSE;
}

BOOL SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS informationClass, void* information,
                                DWORD size)
{
    using Function = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, void*, DWORD);
    const auto function =
        Bind<Function>(SetFileInformationByHandleAddress, "kernel32.dll", "SetFileInformationByHandle");
    if (!function) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return FALSE;
    }
    return function(file, informationClass, information, size);
}

DWORD GetFinalPathNameByHandleW(HANDLE file, wchar_t* path, DWORD size, DWORD flags)
{
    using Function = DWORD(WINAPI*)(HANDLE, wchar_t*, DWORD, DWORD);
    const auto function =
        Bind<Function>(GetFinalPathNameByHandleWAddress, "kernel32.dll", "GetFinalPathNameByHandleW");
    if (!function) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return 0;
    }
    return function(file, path, size, flags);
}

BSTR SysAllocString(const wchar_t* text)
{
    using Function = BSTR(WINAPI*)(const wchar_t*);
    const auto function = Bind<Function>(SysAllocStringAddress, "oleaut32.dll", "SysAllocString");
    return function ? function(text) : nullptr;
}

void SysFreeString(BSTR text)
{
    using Function = void(WINAPI*)(BSTR);
    const auto function = Bind<Function>(SysFreeStringAddress, "oleaut32.dll", "SysFreeString");
    if (function) function(text);
}

}  // namespace LateBound
