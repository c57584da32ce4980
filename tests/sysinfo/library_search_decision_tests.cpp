// Whether start-up restricts the library search with SetDefaultDllDirectories, decided from the
// real version numbers, with fake version services. On Windows Vista and Server 2008 (6.0) the
// call would keep the shell-link object from being created; there it is skipped, and so it is
// where the system lacks it: then the current folder leaves the search and the libraries that
// system code loads by bare name are loaded from the system directory at once.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include <cstring>

#include "fake_version_services.h"
#include "sysinfo/library_search.h"

TEST(RestrictLibrarySearch, IsSkippedOnVersion60Only)
{
    struct Case {
        const char* system;
        int32_t major, minor;
        bool exported;  // whether the system has SetDefaultDllDirectories
        bool restricted;
    };
    const Case cases[] = {
        {"Windows XP, without the call", 5, 1, false, false},
        {"Windows Vista with the update that adds the call", 6, 0, true, false},
        {"Windows Vista without it", 6, 0, false, false},
        {"Windows 7 with the update", 6, 1, true, true},
        {"Windows 7 without it", 6, 1, false, false},
        {"Windows 8", 6, 2, true, true},
        {"Windows 8.1", 6, 3, true, true},
        {"Windows 10 and 11", 10, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        FakePlatform platform;
        platform.major = c.major;
        platform.minor = c.minor;
        // The version that GetVersionExA would report is capped; the decision must not use it.
        if (!c.exported) platform.unexported.insert("SetDefaultDllDirectories");
        {
            FakeVersionServices services(platform);
            RestrictLibrarySearch();
        }
        ASSERT_FALSE(platform.calls.empty()) << "the real version numbers were not asked for";
        EXPECT_EQ(platform.calls.front(), "RtlGetNtVersionNumbers");
        EXPECT_EQ(platform.lookups.front(), "ntdll.dll!RtlGetNtVersionNumbers");
        const std::vector<DWORD> expected =
            c.restricted ? std::vector<DWORD>{LOAD_LIBRARY_SEARCH_SYSTEM32} : std::vector<DWORD>{};
        EXPECT_EQ(platform.defaultDllDirectories, expected);
        const std::vector<std::wstring> dllDirectories =
            c.restricted ? std::vector<std::wstring>{} : std::vector<std::wstring>{L""};
        EXPECT_EQ(platform.dllDirectories, dllDirectories) << "SetDllDirectoryW(\"\") takes the current folder out";
        EXPECT_TRUE(platform.problems.empty());
    }
}

// Where the search is not restricted, the libraries that system code loads by bare name during an
// installation are loaded from the system directory before anything can ask for them.
TEST(RestrictLibrarySearch, WithoutTheRestrictionLoadsTheLibrariesThatSystemCodeNamesFromTheSystemDirectory)
{
    FakePlatform platform;
    platform.major = 6;
    platform.minor = 0;
    {
        FakeVersionServices services(platform);
        RestrictLibrarySearch();
    }
    char systemDirectory[MAX_PATH] = {};
    ASSERT_GT(GetSystemDirectoryA(systemDirectory, MAX_PATH), 0u);
    const char* const named[] = {
        "uxtheme.dll", "dwmapi.dll",  "version.dll", "userenv.dll", "propsys.dll", "cryptbase.dll",
        "profapi.dll", "setupapi.dll", "apphelp.dll", "oleacc.dll",  "comres.dll",  "clbcatq.dll",
        "shcore.dll",  "shlwapi.dll", "imm32.dll",   "msimg32.dll",
    };
    int present = 0;
    for (const char* name : named) {
        const std::string inSystem = std::string(systemDirectory) + "\\" + name;
        if (GetFileAttributesA(inSystem.c_str()) == INVALID_FILE_ATTRIBUTES) continue;  // not on this system
        ++present;
        const HMODULE module = GetModuleHandleA(name);
        EXPECT_NE(module, nullptr) << name << " was not loaded";
        if (!module) continue;
        char path[MAX_PATH] = {};
        GetModuleFileNameA(module, path, MAX_PATH);
        EXPECT_EQ(lstrcmpiA(path, inSystem.c_str()), 0) << name << " was loaded from " << path;
    }
    EXPECT_GT(present, 8) << "too few of the libraries are in the system directory to tell";
}
