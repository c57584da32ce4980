// The installation lock and the security it gives its file: a DACL, protected from inheritance,
// that grants full access to Administrators and SYSTEM only; the file held open without sharing
// while a run holds the lock.
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "file_security.h"
#include "install/lock/administrators_only.h"
#include "install/lock/installation_lock.h"
#include "test_support.h"

namespace {

// The descriptor as the security descriptor definition language spells it: a protected DACL
// ("P"), access allowed ("A") with all file access rights ("FA") to the built-in Administrators
// ("BA") and to LocalSystem ("SY").
const wchar_t* const AdministratorsOnlySddl = L"D:P(A;;FA;;;BA)(A;;FA;;;SY)";

}  // namespace

TEST(AdministratorsOnly, IsAValidDescriptorOfAProtectedDaclForAdministratorsAndSystem)
{
    SECURITY_ATTRIBUTES* attributes = AdministratorsOnly();
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(attributes->nLength, sizeof(SECURITY_ATTRIBUTES));
    EXPECT_FALSE(attributes->bInheritHandle) << "the handle would be inherited by programs the setup program starts";
    ASSERT_TRUE(IsValidSecurityDescriptor(attributes->lpSecurityDescriptor));

    wchar_t* text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
        attributes->lpSecurityDescriptor, SDDL_REVISION_1,
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr));
    EXPECT_EQ(std::wstring(text), AdministratorsOnlySddl) << "no owner, no group, and the DACL as written";
    LocalFree(text);

    BOOL present = FALSE, defaulted = TRUE;
    ACL* dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(attributes->lpSecurityDescriptor, &present, &dacl, &defaulted));
    EXPECT_TRUE(present);
    EXPECT_FALSE(defaulted);
    EXPECT_EQ(dacl, AdministratorsOnlyDacl()) << "SetSecurityInfo would be given another DACL than CreateFileW";
    ASSERT_TRUE(IsValidAcl(dacl));
}

TEST(InstallationLock, HoldsItsFileWithoutSharingUntilItIsReleased)
{
    ScratchFolder folder;
    const std::string path = folder / "nelvar.setup-lock";
    const std::wstring widePath = Wide(path);
    InstallationLock lock(widePath.c_str());
    EXPECT_FALSE(lock.Held());
    ASSERT_EQ(lock.Acquire(), NoError);
    EXPECT_TRUE(lock.Held());
    EXPECT_EQ(lock.Acquire(), NoError) << "a lock that is held is held again";
    for (const DWORD access : {static_cast<DWORD>(GENERIC_READ), static_cast<DWORD>(GENERIC_WRITE), static_cast<DWORD>(DELETE)}) {
        SCOPED_TRACE(access);
        const HANDLE other = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(other, INVALID_HANDLE_VALUE) << "the held lock was opened";
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    }
    lock.Release();
    EXPECT_FALSE(lock.Held());
    EXPECT_TRUE(FileExists(path)) << "the lock's file stays for the next run";
    ASSERT_EQ(lock.Acquire(), NoError) << "released, it can be taken again";
}

TEST(InstallationLock, ASecondHolderWaitsUntilTheFirstLetsGo)
{
    ScratchFolder folder;
    const std::wstring path = Wide(folder / "nelvar.setup-lock");
    InstallationLock first(path.c_str());
    ASSERT_EQ(first.Acquire(), NoError);
    std::atomic<bool> releasing{false};
    std::thread release([&] {
        Sleep(300);
        releasing = true;
        first.Release();
    });
    InstallationLock second(path.c_str());
    EXPECT_EQ(second.Acquire(), NoError);
    EXPECT_TRUE(releasing) << "the second holder took the lock while the first held it";
    release.join();
    EXPECT_TRUE(second.Held());
}

TEST(InstallationLock, FailsWithTheSystemsReasonWhereNoFileCanBeHeld)
{
    ScratchFolder folder;
    struct Case { const char* what; std::string path; DWORD error; };
    const Case cases[] = {
        {"a folder that does not exist", folder / "missing\\nelvar.setup-lock", ERROR_PATH_NOT_FOUND},
        {"a directory in the file's place", folder / "nelvar.setup-lock", ERROR_ACCESS_DENIED},
    };
    ASSERT_TRUE(CreateDirectoryA(cases[1].path.c_str(), nullptr));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring path = Wide(c.path);
        InstallationLock lock(path.c_str());
        EXPECT_EQ(lock.Acquire(), c.error);
        EXPECT_FALSE(lock.Held());
    }
}

TEST(InstallationLock, TheFileItMakesGrantsNothingToUsers)
{
    // Wine reports a DACL derived from the file's Unix mode: a plain file grants Everyone read,
    // a file made with Administrators and SYSTEM only has no such entry. (A file that was there
    // before gets the DACL through SetSecurityInfo, which under Wine 8 succeeds on a file without
    // changing it: that case rests on the documentation.)
    ScratchFolder folder;
    const std::string plain = folder / "plain";
    ASSERT_TRUE(WriteWholeFile(plain, ""));
    const std::vector<std::wstring> plainSids = AllowedSids(Wide(plain));
    ASSERT_TRUE(GrantsUsers(plainSids)) << "a plain file grants users nothing here, so the check proves nothing: "
                                        << SidList(plainSids);

    const std::string path = folder / "nelvar.setup-lock";
    const std::wstring widePath = Wide(path);
    {
        InstallationLock lock(widePath.c_str());
        ASSERT_EQ(lock.Acquire(), NoError);
    }
    const std::vector<std::wstring> sids = AllowedSids(widePath);
    EXPECT_FALSE(GrantsUsers(sids)) << "entries: " << SidList(sids);
}
