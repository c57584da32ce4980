// The desktop of the person at the screen: the desktop folder of the user whose shell runs, read
// with that shell's token, or the program's own user's where the token cannot be had. Under Wine
// the two users are one, so the tests show that every route gives the desktop folder that the
// shell-folder value names (the tests' desktop override), and that a token of another process is
// opened as the lookup asks; that another account's desktop is found rests on the documentation.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "install/screen_user_desktop.h"
#include "install/shortcut.h"
#include "test_support.h"

namespace {

// The state of a privilege in the program's own token: its attributes, or ~0u where the token
// does not hold it.
DWORD PrivilegeState(const wchar_t* name)
{
    LUID luid;
    HANDLE token = nullptr;
    if (!LookupPrivilegeValueW(nullptr, name, &luid) || !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        ADD_FAILURE() << "cannot read the program's privileges";
        return ~0u;
    }
    alignas(TOKEN_PRIVILEGES) BYTE buffer[4096];
    DWORD size = 0;
    const BOOL read = GetTokenInformation(token, TokenPrivileges, buffer, sizeof(buffer), &size);
    CloseHandle(token);
    if (!read) {
        ADD_FAILURE() << "GetTokenInformation failed: " << GetLastError();
        return ~0u;
    }
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer);
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
        const LUID& held = privileges->Privileges[i].Luid;
        if (held.LowPart == luid.LowPart && held.HighPart == luid.HighPart) return privileges->Privileges[i].Attributes;
    }
    return ~0u;
}

// The window of another process of the session: the desktop window, which Wine's explorer owns.
DWORD OtherProcessOf(HWND window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    return processId;
}

class ScreenUserDesktop : public ::testing::Test {
protected:
    ScreenUserDesktop()
    {
        desktop_ = folder_ / "Desktop";
        if (!CreateDirectoryA(desktop_.c_str(), nullptr)) ADD_FAILURE() << "cannot create " << desktop_;
        override_.emplace(Wide(desktop_));
    }
    std::wstring Expected() const { return Wide(desktop_ + "\\"); }

    ComApartment apartment_;
    ScratchFolder folder_{"nelvar-screen-user-desktop"};
    std::string desktop_;
    std::optional<DesktopFolderOverride> override_;
};

}  // namespace

TEST_F(ScreenUserDesktop, EveryRouteGivesTheDesktopFolderWithABackslash)
{
    EXPECT_EQ(std::wstring(DesktopFolderOf(nullptr).Chars()), Expected()) << "the program's own user";

    HANDLE own = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_IMPERSONATE | TOKEN_DUPLICATE, &own));
    EXPECT_EQ(std::wstring(DesktopFolderOf(own).Chars()), Expected()) << "through the program's own token";
    CloseHandle(own);

    const HWND other = GetDesktopWindow();
    ASSERT_NE(OtherProcessOf(other), GetCurrentProcessId()) << "the desktop window is the test's own";
    const HANDLE token = OpenWindowProcessToken(other);
    ASSERT_NE(token, nullptr) << "the token of the desktop window's process could not be opened";
    EXPECT_EQ(std::wstring(DesktopFolderOf(token).Chars()), Expected()) << "through another process's token";
    CloseHandle(token);

    // What the shortcut uses: the shell window's owner where there is one (Wine names none),
    // otherwise the program's own user.
    EXPECT_EQ(std::wstring(ScreenUserDesktopFolder().Chars()), Expected());
    EXPECT_EQ(std::wstring(GetDesktopDirectory().Chars()), Expected());
}

TEST_F(ScreenUserDesktop, NoWindowAndAWindowThatIsGoneGiveNoToken)
{
    EXPECT_EQ(OpenWindowProcessToken(nullptr), nullptr);
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_EQ(OpenWindowProcessToken(window), nullptr);
}

TEST_F(ScreenUserDesktop, AMissingDesktopFolderGivesNone)
{
    override_.emplace(Wide(folder_ / "gone"));
    EXPECT_TRUE(DesktopFolderOf(nullptr).IsEmpty());
    EXPECT_TRUE(ScreenUserDesktopFolder().IsEmpty());
}

TEST_F(ScreenUserDesktop, TheDebugPrivilegeIsEnabledForTheOpeningOnlyAndPutBackAsItWas)
{
    const DWORD before = PrivilegeState(L"SeDebugPrivilege");
    ASSERT_NE(before, ~0u) << "the test's token does not hold SeDebugPrivilege, which an administrator's holds";
    ASSERT_EQ(before & SE_PRIVILEGE_ENABLED, 0u) << "SeDebugPrivilege is enabled before the test";
    const HANDLE token = OpenProcessTokenWithDebugPrivilege(OtherProcessOf(GetDesktopWindow()));
    EXPECT_NE(token, nullptr);
    if (token) CloseHandle(token);
    EXPECT_EQ(PrivilegeState(L"SeDebugPrivilege"), before) << "the privilege was not put back as it was";
}
