// End to end: the finish window's button where the desktop shell cannot start Nelvar. Nelvar is
// never started by the setup program itself (it would run with the setup program's administrator
// rights); a box in the run's language says that it is installed and starts from its shortcut on
// the desktop, and the setup program ends with exit code 0 within 10 s of the click, whatever the
// shell does. (Where the shell answers, EndToEnd.InstallsAndOpensNelvar checks the start.)
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

#include "desktop_shell.h"
#include "installation_run.h"
#include "run_settings.h"
#include "start_report_run.h"
#include "ui_driver.h"
#include "wizard_languages.h"
#include "wizard_walk.h"

namespace {

using Threads = SuspendedDesktopShell::Threads;

// What the box must say in each language: Nelvar is installed, and starts from its shortcut on
// the desktop.
struct BoxWords {
    const wchar_t* installed;
    const wchar_t* shortcut;
    const wchar_t* desktop;
};
const BoxWords& WordsOf(const Language& language)
{
    static const BoxWords chinese = {L"安装", L"快捷方式", L"桌面"};
    static const BoxWords english = {L"installed", L"shortcut", L"desktop"};
    return &language == &Chinese ? chinese : english;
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

    // Clicks the finish window's button and expects the box, no Nelvar started by the setup
    // program, and the program's end with exit code 0 within 10 s of the click, OK included.
    void ClickAndExpectTheBox(ui::SetupProcess& process, HWND finish)
    {
        const Language& language = *GetParam();
        const DWORD clicked = GetTickCount();
        ui::Click(ui::FindControl(finish, language.finishButton));
        const ui::MessageBoxInfo box = ui::WaitForMessageBox(process.Id(), 10000);
        EXPECT_TRUE(ChildProcessesNamed(process.Id(), L"nelvar.exe").empty()) << "the setup program started Nelvar";
        ASSERT_NE(box.window, nullptr) << "no box within 10 s of the click, or the program ended without one";
        const BoxWords& words = WordsOf(language);
        for (const wchar_t* word : {words.installed, words.shortcut, words.desktop}) {
            EXPECT_NE(box.text.find(word), std::wstring::npos)
                << "the box does not say \"" << Utf8(word) << "\": " << Utf8(box.text);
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
        ASSERT_NO_FATAL_FAILURE(ClickAndExpectTheBox(process, finish));
    }
}

TEST_P(ShellStart, WhereTheShellHasEndedTheBoxShows)
{
    ASSERT_TRUE(InOwnWineSession()) << "ends the desktop shell: runs only in a Wine session of its own";
    ui::SetupProcess process;
    HWND finish = nullptr;
    ASSERT_NO_FATAL_FAILURE(InstallToFinishWindow(process, &finish));
    // The first case ends the shell; it stays ended for the session's later cases.
    if (DesktopShellProcessId() != 0) {
        ASSERT_EQ(EndDesktopShell(), "");
    }
    ASSERT_EQ(DesktopShellProcessId(), 0u) << "a desktop shell still runs";
    ASSERT_NO_FATAL_FAILURE(ClickAndExpectTheBox(process, finish));
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, ShellStart, ::testing::Values(&Chinese, &English),
                         [](const ::testing::TestParamInfo<const Language*>& info) {
                             return std::string(info.param->name);
                         });
