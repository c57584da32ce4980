#pragma once
// Functions of system libraries that the program does not import, so that the loader never
// looks for those libraries, nor for the libraries they need, beside the program (where a
// planted one would run with the installer's administrator rights). Each is bound at its first
// call from the library in the system directory, which is loaded by its full path with its own
// dependencies taken from the system directory too. A function that cannot be bound fails as
// the function itself fails.
#include <windows.h>

#include <aclapi.h>

#include <cstdint>

#include "sysinfo/bound_functions.h"

namespace LateBound {

// The functions' places in the table of names (late_bound.cpp).
enum LateFunction : uint8_t {
    RegOpenKeyExAFunction,
    RegQueryValueExAFunction,
    RegCloseKeyFunction,
    SetSecurityInfoFunction,
    GetNamedSecurityInfoWFunction,
    OpenProcessTokenFunction,
    GetTokenInformationFunction,
    ImpersonateLoggedOnUserFunction,
    RevertToSelfFunction,
    CheckTokenMembershipFunction,
    SHGetKnownFolderPathFunction,
    SetFileInformationByHandleFunction,
    GetFileInformationByHandleExFunction,
    GetFinalPathNameByHandleWFunction,
    SysAllocStringFunction,
    SysFreeStringFunction,
    BCryptOpenAlgorithmProviderFunction,
    BCryptGenRandomFunction,
    BCryptCloseAlgorithmProviderFunction,
    LateFunctionCount
};

// The function's address, looked up in the system directory on the first call and kept; nullptr,
// with ERROR_PROC_NOT_FOUND as the thread's last error, when it cannot be bound.
FunctionAddress BoundAddress(LateFunction function);

template <typename Function>
Function Bind(LateFunction function)
{
    return reinterpret_cast<Function>(BoundAddress(function));
}

// advapi32.dll; ERROR_PROC_NOT_FOUND when they cannot be bound.
inline LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* opened)
{
    using Function = LONG(WINAPI*)(HKEY, const char*, DWORD, REGSAM, HKEY*);
    const auto function = Bind<Function>(RegOpenKeyExAFunction);
    return function ? function(key, subKey, options, access, opened) : ERROR_PROC_NOT_FOUND;
}
inline LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* type, BYTE* data, DWORD* size)
{
    using Function = LONG(WINAPI*)(HKEY, const char*, DWORD*, DWORD*, BYTE*, DWORD*);
    const auto function = Bind<Function>(RegQueryValueExAFunction);
    return function ? function(key, valueName, nullptr, type, data, size) : ERROR_PROC_NOT_FOUND;
}
inline LONG RegCloseKey(HKEY key)
{
    using Function = LONG(WINAPI*)(HKEY);
    const auto function = Bind<Function>(RegCloseKeyFunction);
    return function ? function(key) : ERROR_PROC_NOT_FOUND;
}
inline DWORD SetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE objectType, SECURITY_INFORMATION information, PSID owner,
                             PSID group, ACL* dacl, ACL* sacl)
{
    using Function = DWORD(WINAPI*)(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, ACL*, ACL*);
    const auto function = Bind<Function>(SetSecurityInfoFunction);
    return function ? function(handle, objectType, information, owner, group, dacl, sacl) : ERROR_PROC_NOT_FOUND;
}
inline DWORD GetNamedSecurityInfoW(const wchar_t* name, SE_OBJECT_TYPE objectType, SECURITY_INFORMATION information,
                                   PSID* owner, PSID* group, ACL** dacl, ACL** sacl, PSECURITY_DESCRIPTOR* descriptor)
{
    using Function = DWORD(WINAPI*)(const wchar_t*, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*, ACL**, ACL**,
                                    PSECURITY_DESCRIPTOR*);
    const auto function = Bind<Function>(GetNamedSecurityInfoWFunction);
    return function ? function(name, objectType, information, owner, group, dacl, sacl, descriptor)
                    : ERROR_PROC_NOT_FOUND;
}
// advapi32.dll; FALSE with ERROR_PROC_NOT_FOUND when they cannot be bound.
inline BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token)
{
    using Function = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE*);
    const auto function = Bind<Function>(OpenProcessTokenFunction);
    return function ? function(process, access, token) : FALSE;
}
inline BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, void* information, DWORD size,
                                DWORD* returnedSize)
{
    using Function = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, void*, DWORD, DWORD*);
    const auto function = Bind<Function>(GetTokenInformationFunction);
    return function ? function(token, informationClass, information, size, returnedSize) : FALSE;
}
inline BOOL ImpersonateLoggedOnUser(HANDLE token)
{
    using Function = BOOL(WINAPI*)(HANDLE);
    const auto function = Bind<Function>(ImpersonateLoggedOnUserFunction);
    return function ? function(token) : FALSE;
}
inline BOOL RevertToSelf()
{
    using Function = BOOL(WINAPI*)();
    const auto function = Bind<Function>(RevertToSelfFunction);
    return function ? function() : FALSE;
}
inline BOOL CheckTokenMembership(HANDLE token, const SID* sid, BOOL* isMember)
{
    using Function = BOOL(WINAPI*)(HANDLE, const SID*, BOOL*);
    const auto function = Bind<Function>(CheckTokenMembershipFunction);
    return function ? function(token, sid, isMember) : FALSE;
}

// shell32.dll, from Windows Vista on; HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND), *path unchanged,
// when it cannot be bound. What it puts in *path is to be freed with CoTaskMemFree whether the
// call succeeds or not.
inline HRESULT SHGetKnownFolderPath(const GUID& folder, DWORD flags, HANDLE token, wchar_t** path)
{
    using Function = HRESULT(WINAPI*)(const GUID&, DWORD, HANDLE, wchar_t**);
    const auto function = Bind<Function>(SHGetKnownFolderPathFunction);
    return function ? function(folder, flags, token, path) : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

// kernel32.dll, from Windows Vista on (the program starts on older systems only to refuse
// them); FALSE with ERROR_PROC_NOT_FOUND when it cannot be bound.
inline BOOL SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS informationClass, void* information,
                                       DWORD size)
{
    using Function = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, void*, DWORD);
    const auto function = Bind<Function>(SetFileInformationByHandleFunction);
    return function ? function(file, informationClass, information, size) : FALSE;
}
inline BOOL GetFileInformationByHandleEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS informationClass, void* information,
                                         DWORD size)
{
    using Function = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, void*, DWORD);
    const auto function = Bind<Function>(GetFileInformationByHandleExFunction);
    return function ? function(file, informationClass, information, size) : FALSE;
}
// 0 with ERROR_PROC_NOT_FOUND when it cannot be bound.
inline DWORD GetFinalPathNameByHandleW(HANDLE file, wchar_t* path, DWORD size, DWORD flags)
{
    using Function = DWORD(WINAPI*)(HANDLE, wchar_t*, DWORD, DWORD);
    const auto function = Bind<Function>(GetFinalPathNameByHandleWFunction);
    return function ? function(file, path, size, flags) : 0;
}

// oleaut32.dll; SysAllocString gives nullptr when it cannot be bound (as when memory runs out).
inline BSTR SysAllocString(const wchar_t* text)
{
    using Function = BSTR(WINAPI*)(const wchar_t*);
    const auto function = Bind<Function>(SysAllocStringFunction);
    return function ? function(text) : nullptr;
}
inline void SysFreeString(BSTR text)
{
    using Function = void(WINAPI*)(BSTR);
    const auto function = Bind<Function>(SysFreeStringFunction);
    if (function) function(text);
}

// bcrypt.dll, from Windows Vista on; STATUS_PROCEDURE_NOT_FOUND when they cannot be bound.
constexpr LONG ProcedureNotFound = static_cast<LONG>(0xC000007Au);
inline LONG BCryptOpenAlgorithmProvider(void** algorithm, const wchar_t* id, const wchar_t* implementation, ULONG flags)
{
    using Function = LONG(WINAPI*)(void**, const wchar_t*, const wchar_t*, ULONG);
    const auto function = Bind<Function>(BCryptOpenAlgorithmProviderFunction);
    return function ? function(algorithm, id, implementation, flags) : ProcedureNotFound;
}
inline LONG BCryptGenRandom(void* algorithm, uint8_t* bytes, ULONG count, ULONG flags)
{
    using Function = LONG(WINAPI*)(void*, uint8_t*, ULONG, ULONG);
    const auto function = Bind<Function>(BCryptGenRandomFunction);
    return function ? function(algorithm, bytes, count, flags) : ProcedureNotFound;
}
inline LONG BCryptCloseAlgorithmProvider(void* algorithm, ULONG flags)
{
    using Function = LONG(WINAPI*)(void*, ULONG);
    const auto function = Bind<Function>(BCryptCloseAlgorithmProviderFunction);
    return function ? function(algorithm, flags) : ProcedureNotFound;
}

}  // namespace LateBound
