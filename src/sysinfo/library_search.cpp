#include "sysinfo/library_search.h"

#include <cstring>

#include "common/text.h"
#include "sysinfo/bound_functions.h"

bool UsesDefaultDllDirectories(int32_t major, int32_t minor) { return !(major == 6 && minor == 0); }

namespace {

// Without the process-wide restriction, the program's own folder is searched first whenever a
// library is loaded by its bare name. The current folder leaves the search with
// SetDllDirectoryW(""), and the libraries that system code loads by bare name during an
// installation are loaded here from the system directory, before anything asks for them: a
// later load by name then finds the library already loaded.
void GuardSearchWithoutRestriction()
{
    using SetDllDirectoryFunction = BOOL(WINAPI*)(const wchar_t*);
    if (const FunctionAddress setDllDirectory = LookUpFunction("kernel32.dll", "SetDllDirectoryW")) {
        reinterpret_cast<SetDllDirectoryFunction>(setDllDirectory)(L"");
    }
    for (const char* library : LibrariesLoadedByName) LoadSystemLibrary(library);
}

}  // namespace

void RestrictLibrarySearch()
{
    // The real version numbers: GetVersionExA reports capped ones to this program. The lookup
    // names the system directory in full, so it searches nowhere else.
    using VersionNumbersFunction = void(WINAPI*)(int32_t*, int32_t*, uint32_t*);
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    int32_t major = 0, minor = 0;
    uint32_t build = 0;
    if (const FunctionAddress versionNumbers = LookUpFunction("ntdll.dll", "RtlGetNtVersionNumbers")) {
        reinterpret_cast<VersionNumbersFunction>(versionNumbers)(&major, &minor, &build);
    }
    if (UsesDefaultDllDirectories(major, minor)) {
        const FunctionAddress setDefaultDllDirectories = LookUpFunction("kernel32.dll", "SetDefaultDllDirectories");
        if (setDefaultDllDirectories && reinterpret_cast<SetDefaultDllDirectoriesFunction>(setDefaultDllDirectories)(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
            return;
        }
    }
    GuardSearchWithoutRestriction();
}

HMODULE LoadSystemLibrary(const char* fileName)
{
    char path[MAX_PATH];
    const UINT folderLength = GetSystemDirectoryA(path, MAX_PATH);
    if (folderLength == 0 || folderLength >= MAX_PATH) return nullptr;
    // A root folder ends in its backslash; the last character is found by walking back, so that
    // the second byte of a double-byte character is never taken for one.
    const bool endsInBackslash = *CharPrevA(path, path + folderLength) == '\\';
    const uint32_t nameLength = TextLength(fileName);
    const uint32_t pathLength = folderLength + (endsInBackslash ? 0 : 1) + nameLength;
    if (nameLength == 0 || pathLength >= MAX_PATH) return nullptr;
    char* name = path + folderLength;
    if (!endsInBackslash) *name++ = '\\';
    std::memcpy(name, fileName, nameLength + 1);
    // The libraries that this one needs are looked for in its own folder, the system directory,
    // before anywhere else.
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
