/*
 * Binds the late functions on demand. BoundAddress takes the library and function name from a
 * table indexed by the LateFunction value, looks the address up once and keeps it for later calls.
 */
#include "sysinfo/late_bound.h"

namespace LateBound {

namespace {

struct LateFunctionName {
    const char* library;
    const char* name;
};

// Listed in the order of the LateFunction values; an entry out of place would bind a call to
// another function's address.
const LateFunctionName Names[LateFunctionCount] = {
    {"advapi32.dll", "RegOpenKeyExA"},
    {"advapi32.dll", "RegQueryValueExA"},
    {"advapi32.dll", "RegCloseKey"},
    {"advapi32.dll", "SetSecurityInfo"},
    {"advapi32.dll", "GetNamedSecurityInfoW"},
    {"advapi32.dll", "OpenProcessToken"},
    {"advapi32.dll", "GetTokenInformation"},
    {"advapi32.dll", "ImpersonateLoggedOnUser"},
    {"advapi32.dll", "RevertToSelf"},
    {"advapi32.dll", "CheckTokenMembership"},
    {"shell32.dll", "SHGetKnownFolderPath"},
    {"kernel32.dll", "SetFileInformationByHandle"},
    {"kernel32.dll", "GetFileInformationByHandleEx"},
    {"kernel32.dll", "GetFinalPathNameByHandleW"},
    {"oleaut32.dll", "SysAllocString"},
    {"oleaut32.dll", "SysFreeString"},
    {"bcrypt.dll", "BCryptOpenAlgorithmProvider"},
    {"bcrypt.dll", "BCryptGenRandom"},
    {"bcrypt.dll", "BCryptCloseAlgorithmProvider"},
};

FunctionAddress Addresses[LateFunctionCount];  // nullptr until bound

}  // namespace

FunctionAddress BoundAddress(LateFunction function)
{
    FunctionAddress& address = Addresses[function];
    // A failed look-up leaves the slot empty, so every later call looks again.
    // ERROR_PROC_NOT_FOUND then replaces whatever error the look-up left.
    if (!address) address = LookUpSystemFunction(Names[function].library, Names[function].name);
    if (!address) SetLastError(ERROR_PROC_NOT_FOUND);
    return address;
}

}  // namespace LateBound
