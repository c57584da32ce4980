/*
 * Points the current user's desktop folder at a chosen folder while a DesktopFolderOverride lives,
 * by writing the Desktop value of the User Shell Folders key, and writes a fixed profile-relative
 * value back when it is destroyed.
 */
#include "desktop_folder.h"

#include <gtest/gtest.h>

namespace {

constexpr const wchar_t* UserShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

void SetDesktopValue(DWORD type, const BYTE* data, DWORD size)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, UserShellFolders, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS)
        << "cannot open the shell-folder key";
    const LONG result = RegSetValueExW(key, L"Desktop", 0, type, data, size);
    // The key is closed before the result is asserted, because a failed ASSERT returns at once and
    // would leave it open.
    RegCloseKey(key);
    ASSERT_EQ(result, ERROR_SUCCESS) << "cannot set the desktop folder";
}

}  // namespace

DesktopFolderOverride::DesktopFolderOverride(const std::wstring& folder)
{
    // The size counts the terminating null: a 4-character folder gives 10 bytes.
    SetDesktopValue(REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                    static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
}

DesktopFolderOverride::~DesktopFolderOverride()
{
    // This writes a fixed default, not whatever value was there before the override.
    const std::wstring systemValue = L"%USERPROFILE%\\Desktop";
    SetDesktopValue(REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(systemValue.c_str()),
                    static_cast<DWORD>((systemValue.size() + 1) * sizeof(wchar_t)));
}
