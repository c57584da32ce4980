// End to end: the finish window's button where the desktop shell cannot start Nelvar. Nelvar is
// never started by the setup program itself (it would run with the setup program's administrator
// rights), nor through a shell whose user the program cannot have as the user at the screen; a box
// in the run's language says which, that it is installed, and that it starts from its shortcut,
// whose path it names, and the setup program ends with exit code 0 within 10 s of the click,
// whatever the shell does. (Where the shell answers, EndToEnd.InstallsAndOpensNelvar checks the
// start.)
//
// With the shell ended, the user at the screen cannot be had: the shortcut goes on the public
// desktop ("KNOWNFOLDERID": FOLDERID_PublicDesktop, %PUBLIC%\Desktop), which every user sees, not
// on the desktop that the program's own account's registry names, and only where nobody but
// administrators may change that folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

#include "desktop_folder.h"
#include "desktop_shell.h"
#include "file_security.h"
#include "installation_run.h"
#include "run_settings.h"
#include "start_report_run.h"
#include "ui_driver.h"
#include "wizard_languages.h"
#include "wizard_walk.h"

namespace {

using Threads = SuspendedDesktopShell::Threads;

// Why Nelvar was not started.
enum class NotStarted { ShellDidNotStartIt, NoUserAtTheScreen };

// What the box must say in each language: Nelvar is installed, why it was not started, and that
// it starts from its shortcut.
struct BoxWords {
    const wchar_t* installed;
    const wchar_t* why[2];  // by NotStarted
    const wchar_t* fromShortcut;
};
const BoxWords& WordsOf(const Language& language)
{
    static const BoxWords chinese = {
        L"Nelvar 已经安装好了",
        {L"桌面外壳没有启动它", L"安装程序只通过屏幕前用户的桌面外壳以该用户的身份启动 Nelvar"},
        L"请用它的快捷方式启动 Nelvar："};
    static const BoxWords english = {
        L"Nelvar is installed",
        {L"the desktop shell did not start it", L"setup starts Nelvar only as the user at the screen"},
        L"Start Nelvar from its shortcut:"};
    return &language == &Chinese ? chinese : english;
}

// The public desktop, as "KNOWNFOLDERID" gives it: %PUBLIC%\Desktop.
std::wstring PublicDesktop()
{
    wchar_t folder[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"PUBLIC", folder, MAX_PATH) == 0) ADD_FAILURE() << "PUBLIC is not set";
    return std::wstring(folder) + L"\\Desktop";
}

class ShellStart : public StartReportRun {
protected:
    // Installs in the language and waits for the finish window.
    void InstallToFinishWindow(ui::SetupProcess& process, HWND* finish)
    {
        ASSERT_TRUE(process.Started());
        HWND setup = nullptr;
        ASSERT_NO_FATAL_FAILURE(StartInstalling(process, *GetParam(), &setup));
        const InstallationEnd end = WaitForInstallationEnd(process, *GetParam());
        ASSERT_EQ(end.box.window, nullptr) << "the installation failed: " << Utf8(end.box.text);
        ASSERT_NE(end.finish, nullptr) << "the finish window did not appear";
        ASSERT_TRUE(ui::WaitForWindowGone(process.Id(), GetParam()->setupWindow)) << "the setup window stayed";
        *finish = end.finish;
    }

    // Clicks the finish window's button and expects the box, which says why Nelvar was not
    // started and names the shortcut, no Nelvar started by the setup program, and the program's
    // end with exit code 0 within 10 s of the click, OK included.
    void ClickAndExpectTheBox(ui::SetupProcess& process, HWND finish, NotStarted why, const std::wstring& shortcut,
                              const wchar_t* picture = nullptr)
    {
        const Language& language = *GetParam();
        const DWORD clicked = GetTickCount();
        ui::Click(ui::FindControl(finish, language.finishButton));
        const ui::MessageBoxInfo box = ui::WaitForMessageBox(process.Id(), 10000);
        EXPECT_TRUE(ChildProcessesNamed(process.Id(), L"nelvar.exe").empty()) << "the setup program started Nelvar";
        ASSERT_NE(box.window, nullptr) << "no box within 10 s of the click, or the program ended without one";
        const BoxWords& words = WordsOf(language);
        const std::wstring shortcutLine = std::wstring(words.fromShortcut) + L"\r\n" + shortcut;
        for (const std::wstring& part : {std::wstring(words.installed), std::wstring(words.why[static_cast<int>(why)]),
                                         shortcutLine}) {
            EXPECT_NE(box.text.find(part), std::wstring::npos)
                << "the box does not say \"" << Utf8(part) << "\": " << Utf8(box.text);
        }
        if (picture) {
            RedrawWindow(box.window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            ui::SaveScreenshot(box.window, std::wstring(picture) + L"-" + language.tag + L".bmp");
        }
        ASSERT_EQ(box.buttons.size(), 1u) << "OK only: the installation succeeded";
        ASSERT_TRUE(ui::ClickMessageBoxButton(box, IDOK));
        DWORD code = 0xBADBAD;
        const DWORD left = 10000 - std::min<DWORD>(GetTickCount() - clicked, 10000);
        ASSERT_TRUE(process.WaitForExit(code, left)) << "the setup program did not end within 10 s of the click";
        EXPECT_EQ(code, 0u);
        EXPECT_TRUE(ChildProcessesNamed(process.Id(), L"nelvar.exe").empty()) << "the setup program started Nelvar";
        EXPECT_FALSE(PathExists(report_)) << "Nelvar started: " << ReadBytes(report_);
    }

};

}  // namespace

TEST_P(ShellStart, WhereTheShellHangsTheBoxShowsAndTheProgramEndsInTime)
{
    struct Case {
        Threads threads;
        const char* hang;
    };
    const Case cases[] = {
        {Threads::All, "every thread of the shell suspended"},
        {Threads::AllButTheDesktopWindows, "all but the desktop window's thread suspended"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hang);
        ui::SetupProcess process;
        HWND finish = nullptr;
        ASSERT_NO_FATAL_FAILURE(InstallToFinishWindow(process, &finish));
        SuspendedDesktopShell hung(c.threads);
        ASSERT_EQ(hung.Failure(), "") << "the shell could not be made to hang";
        // The shortcut went on the desktop of the shell's user.
        ASSERT_NO_FATAL_FAILURE(ClickAndExpectTheBox(process, finish, NotStarted::ShellDidNotStartIt, DesktopShortcut(),
                                                     c.threads == Threads::All ? L"shell-hangs-box" : nullptr));
    }
}

TEST_P(ShellStart, WhereTheShellHasEndedTheShortcutGoesOnThePublicDesktopAndNelvarIsNotStarted)
{
    ASSERT_TRUE(InOwnWineSession()) << "ends the desktop shell: runs only in a Wine session of its own";
    const Language& language = *GetParam();
    // The first case ends the shell; it stays ended for the session's later cases.
    if (DesktopShellProcessId() != 0) {
        ASSERT_EQ(EndDesktopShell(), "");
    }
    ASSERT_EQ(DesktopShellProcessId(), 0u) << "a desktop shell still runs";
    // The program's own account's desktop, pointed elsewhere in its registry, as the user can
    // point it where the account is the user's own: it must not change where the shortcut goes.
    const std::wstring steered = L"C:\\users\\Public\\nelvar-steered-desktop";
    RemoveFolder(steered);
    ASSERT_TRUE(CreateDirectoryW(steered.c_str(), nullptr));
    DesktopFolderOverride steer(steered);
    ASSERT_EQ(DesktopShortcut(), steered + L"\\nelvar.lnk") << "the account's desktop could not be pointed elsewhere";
    const std::wstring publicDesktop = PublicDesktop();
    const std::wstring shortcut = publicDesktop + L"\\nelvar.lnk";
    DeleteFileW(shortcut.c_str());
    ASSERT_FALSE(PathExists(shortcut));

    {
        // A public desktop that others may change gets no shortcut made with the program's
        // rights: told before anything is written, as the install folder would be.
        SCOPED_TRACE("a public desktop that Everyone may write");
        const bool lockWasThere = PathExists(InstallationLockFile);
        EveryoneMayWrite writable(publicDesktop);
        ASSERT_TRUE(EveryoneMayAddFiles(publicDesktop)) << "Everyone could not be let write";
        ui::SetupProcess process;
        HWND setup = nullptr;
        ASSERT_NO_FATAL_FAILURE(StartInstalling(process, language, &setup));
        const InstallationEnd end = WaitForInstallationEnd(process, language);
        ASSERT_EQ(end.finish, nullptr) << "the installation went on";
        ASSERT_NE(end.box.window, nullptr) << "no box appeared";
        const bool chinese = &language == &Chinese;
        const std::wstring lead = chinese ? L"无法在这个文件夹中创建桌面快捷方式：" : L"The desktop shortcut cannot be made in this folder:";
        EXPECT_EQ(end.box.text.find(lead + L"\r\n" + publicDesktop), 0u) << Utf8(end.box.text);
        EXPECT_NE(end.box.text.find(L"\r\nS-1-1-0\r\n"), std::wstring::npos) << Utf8(end.box.text);
        EXPECT_EQ(end.box.buttons.size(), 1u);
        RedrawWindow(end.box.window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        ui::SaveScreenshot(end.box.window, std::wstring(L"public-desktop-writable-box-") + language.tag + L".bmp");
        ASSERT_TRUE(ui::ClickMessageBoxButton(end.box, IDOK));
        DWORD code = 0xBADBAD;
        ASSERT_TRUE(process.WaitForExit(code)) << "the program did not end after OK";
        EXPECT_EQ(code, 1u);
        EXPECT_FALSE(PathExists(shortcut));
        EXPECT_FALSE(PathExists(InstallDirectory));
        EXPECT_EQ(PathExists(InstallationLockFile), lockWasThere);
    }

    ui::SetupProcess process;
    HWND finish = nullptr;
    ASSERT_NO_FATAL_FAILURE(InstallToFinishWindow(process, &finish));
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    EXPECT_EQ(ShortcutTarget(shortcut), L"C:\\Program Files\\nelvar\\nelvar.exe") << "no shortcut on the public desktop";
    CoUninitialize();
    EXPECT_EQ(NamesOf(ReadFolder(steered)), "(empty)") << "the shortcut went where the account's registry points";
    ASSERT_NO_FATAL_FAILURE(
        ClickAndExpectTheBox(process, finish, NotStarted::NoUserAtTheScreen, shortcut, L"no-user-at-the-screen-box"));
    DeleteFileW(shortcut.c_str());
    RemoveFolder(steered);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, ShellStart, ::testing::Values(&Chinese, &English),
                         [](const ::testing::TestParamInfo<const Language*>& info) {
                             return std::string(info.param->name);
                         });
