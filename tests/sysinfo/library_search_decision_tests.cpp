// Whether start-up restricts the library search with SetDefaultDllDirectories, decided from the
// real version numbers, with fake version services. On Windows Vista and Server 2008 (6.0) the
// call would keep the shell-link object from being created; there it is skipped.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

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
        EXPECT_TRUE(platform.problems.empty());
    }
}
