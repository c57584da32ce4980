// End to end: the setup program on systems whose ANSI code page cannot spell the user's folders
// (a Chinese user name on code page 1252), or whose double-byte characters may end in the byte
// of a backslash (code page 932: 表 is 95 5C, ソ is 83 5C). The setup program is started from
// such a folder and installs with its desktop in another; the shortcut must land there.
//
// Wine gives a process the ANSI code page of its Linux locale, and the setup program inherits
// the locale of this test program: ctest runs this program once per code page, under the
// matching locale, with NELVAR_CODE_PAGE naming the code page it is to check.
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>

#include <string>

#include "desktop_folder.h"
#include "installation_state.h"
#include "ui_driver.h"
#include "wizard_languages.h"
#include "wizard_walk.h"

namespace {

struct CodePageCase {
    UINT codePage;
    const wchar_t* programFolder;
    const wchar_t* userFolder;
    const WizardLanguage* language;
};

const CodePageCase Cases[] = {
    {1252, L"C:\\\u4E0B\u8F7D", L"C:\\users\\\u5F20\u4E09", &languages::English},      // 下载, 张三
    {932, L"C:\\\u8868\u793A", L"C:\\users\\\u30BD\u30D5\u30C8", &languages::Chinese},  // 表示, ソフト
};

std::string Utf8(const std::wstring& wide)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], size, nullptr, nullptr);
    return utf8;
}

const CodePageCase* CaseOfThisRun()
{
    const wchar_t* named = _wgetenv(L"NELVAR_CODE_PAGE");
    if (!named) return nullptr;
    for (const CodePageCase& c : Cases) {
        if (wcstoul(named, nullptr, 10) == c.codePage) return &c;
    }
    return nullptr;
}

class CodePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(ui::SetupProgramPath().empty()) << "NELVAR_SETUP_EXE is not set";
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        RemoveInstallation();
    }
    void TearDown() override
    {
        RemoveInstallation();
        CoUninitialize();
    }
};

}  // namespace

TEST_F(CodePage, InstallsFromAndToFoldersThatTheCodePageCannotSpellAlike)
{
    const CodePageCase* c = CaseOfThisRun();
    ASSERT_NE(c, nullptr) << "NELVAR_CODE_PAGE names no code page of this test";
    ASSERT_EQ(GetACP(), c->codePage) << "the locale of this run does not give the code page (is it installed?)";

    // The setup program, copied into a folder of its own.
    const std::wstring program = std::wstring(c->programFolder) + L"\\nelvar-setup.exe";
    CreateDirectoryW(c->programFolder, nullptr);
    ASSERT_TRUE(CopyFileW(ui::SetupProgramPath().c_str(), program.c_str(), FALSE)) << Utf8(program);
    const std::wstring desktop = std::wstring(c->userFolder) + L"\\Desktop";
    CreateDirectoryW(c->userFolder, nullptr);
    CreateDirectoryW(desktop.c_str(), nullptr);
    const std::wstring shortcut = desktop + L"\\nelvar.lnk";
    {
        DesktopFolderOverride override(desktop);
        ASSERT_EQ(DesktopShortcut(), shortcut) << "the desktop folder could not be moved";

        ui::SetupProcess process(program);
        HWND setup = nullptr;
        ASSERT_NO_FATAL_FAILURE(StartInstalling(process, *c->language, &setup));
        const InstallationEnd end = WaitForInstallationEnd(process, *c->language);
        ASSERT_EQ(end.box.window, nullptr) << "the installation failed: " << Utf8(end.box.text);
        ASSERT_NE(end.finish, nullptr) << "the installation did not end";
        HWND finish = end.finish;

        EXPECT_TRUE(PathExists(shortcut)) << "no shortcut in " << Utf8(desktop);
        EXPECT_EQ(ShortcutTarget(shortcut), L"C:\\Program Files\\nelvar\\nelvar.exe");
        EXPECT_TRUE(ui::ClickCloseButton(finish)) << "the Close button of the finish window could not be reached";
        DWORD code = 0xBADBAD;
        EXPECT_TRUE(process.WaitForExit(code)) << "the setup program did not end";
        EXPECT_EQ(code, 0u);
        RemoveInstallation();
    }
    DeleteFileW(shortcut.c_str());
    RemoveDirectoryW(desktop.c_str());
    RemoveDirectoryW(c->userFolder);
    DeleteFileW(program.c_str());
    RemoveDirectoryW(c->programFolder);
}
