// End to end: a user installs Nelvar through the real setup program in each language, opens it
// from the finish window, or closes the setup window while the installation waits.
#include <gtest/gtest.h>

#include <cwctype>
#include <string>

#include "built_payload_files.h"
#include "installation_state.h"
#include "run_settings.h"
#include "start_report_run.h"
#include "ui_driver.h"
#include "wizard_languages.h"
#include "wizard_walk.h"
#include "windows/identifiers.h"

namespace {

// Storage order of the built payload: Corvex.exe, en/nelvar.exe, Lumbra.dll, Fenwy.dll,
// Pellot.png, Pellot2.jpg, zh/nelvar.exe.
struct InstalledFile {
    const wchar_t* name;
    int storageIndex;
};

using Language = WizardLanguage;
using languages::Chinese;
using languages::English;

class EndToEnd : public StartReportRun {};

}  // namespace

TEST_P(EndToEnd, InstallsAndOpensNelvar)
{
    if (!BuiltFromSamplePayload) GTEST_SKIP() << "reads the start report of the sample payload's nelvar.exe";
    const Language& language = *GetParam();
    ui::SetupProcess process;
    ASSERT_TRUE(process.Started());
    HWND setup = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartInstalling(process, language, &setup));

    // The installing page: the title and the installing label, and no button to press.
    HWND installing = ui::FindControl(setup, language.标签5);
    EXPECT_TRUE(ui::WaitFor([&] { return IsWindowVisible(installing) != FALSE; })) << "no installing page";

    HWND finish = ui::WaitForProgramWindow(process.Id(), language.finishWindow);
    ASSERT_NE(finish, nullptr) << "the finish window did not appear";
    EXPECT_TRUE(ui::WaitForWindowGone(process.Id(), language.setupWindow)) << "the setup window stayed";

    // The six files, byte for byte, and the shortcut.
    const InstalledFile files[] = {
        {L"Corvex.exe", 0}, {L"nelvar.exe", language.programIndex}, {L"Lumbra.dll", 2},
        {L"Fenwy.dll", 3},  {L"Pellot.png", 4},                     {L"Pellot2.jpg", 5},
    };
    for (const InstalledFile& file : files) {
        const std::wstring path = InstallDirectory + L"\\" + file.name;
        const std::string built = ReadBytes(BuiltPayloadFiles[file.storageIndex]);
        ASSERT_FALSE(built.empty());
        EXPECT_TRUE(ReadBytes(path) == built) << "installed file differs from the payload: " << path.size();
    }
    EXPECT_TRUE(PathExists(DesktopShortcut())) << "no desktop shortcut";

    // "Open program" asks the desktop shell to start Nelvar, as the user, in the install
    // directory, and ends the setup program.
    const DWORD shell = DesktopShellProcessId();
    std::wstring shellName = ProcessImageName(shell);
    for (wchar_t& c : shellName) c = static_cast<wchar_t>(std::towlower(c));
    ASSERT_EQ(shellName, L"explorer.exe") << "the test display has no desktop shell";
    ui::Click(ui::FindControl(finish, language.finishButton));
    DWORD code = 0xBADBAD;
    ASSERT_TRUE(process.WaitForExit(code)) << "the setup program did not end";
    EXPECT_EQ(code, 0u);
    std::string report;
    ASSERT_TRUE(ui::WaitFor([&] {
        report = ReadBytes(report_);
        return report.find("parent process id: ") != std::string::npos;
    })) << "the installed program did not start";
    EXPECT_EQ(ReportValue(report, "parent process id"), std::to_string(shell)) << "not started by the shell: " << report;
    EXPECT_EQ(ReportValue(report, "image"), "C:\\Program Files\\nelvar\\nelvar.exe") << report;
    EXPECT_EQ(ReportValue(report, "current directory"), "C:\\Program Files\\nelvar") << report;
    EXPECT_EQ(ReportValue(report, "language"), language.reportLanguage) << report;
    HWND nelvar = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] { return (nelvar = FindWindowW(nullptr, L"Nelvar")) != nullptr; }))
        << "Nelvar showed no window";
    // Nelvar ends by itself (NELVAR_EXIT_AFTER_MS); its files can be removed once its process is gone.
    DWORD nelvarId = 0;
    GetWindowThreadProcessId(nelvar, &nelvarId);
    const HANDLE nelvarProcess = OpenProcess(SYNCHRONIZE, FALSE, nelvarId);
    ASSERT_NE(nelvarProcess, nullptr) << "Nelvar's process cannot be waited for";
    EXPECT_EQ(WaitForSingleObject(nelvarProcess, ui::DefaultTimeoutMs()), WAIT_OBJECT_0) << "Nelvar did not end";
    CloseHandle(nelvarProcess);
}

TEST_P(EndToEnd, ClosingTheSetupWindowDuringTheWaitsOpensNoFinishWindow)
{
    const Language& language = *GetParam();
    ui::SetupProcess process;
    ASSERT_TRUE(process.Started());
    HWND setup = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartInstalling(process, language, &setup));
    HWND installing = ui::FindControl(setup, language.标签5);
    ASSERT_TRUE(ui::WaitFor([&] { return IsWindowVisible(installing) != FALSE; })) << "no installing page";
    EXPECT_TRUE(IsWindowEnabled(setup)) << "the setup window is enabled during the waits";

    ASSERT_TRUE(ui::Activate(setup));
    ui::PressKey(VK_ESCAPE);
    bool finishSeen = false;
    DWORD code = 0xBADBAD;
    const bool ended = ui::WaitFor([&] {
        if (ui::FindProgramWindow(process.Id(), language.finishWindow)) finishSeen = true;
        return process.WaitForExit(code, 0);
    });
    ASSERT_TRUE(ended) << "the setup program did not end";
    EXPECT_FALSE(finishSeen) << "a finish window was opened after the setup window was closed";
    // Closed before the files were in place (as a rule, in the first wait) it is a Cancel and
    // nothing is installed; closed after (in the second), the installation is kept.
    // transaction_tests closes at each of these moments on purpose.
    EXPECT_TRUE(code == 0u || code == 1u) << "exit code " << code;
    if (code == 1u) {
        EXPECT_FALSE(PathExists(InstallDirectory)) << "a cancelled installation left its directory";
    } else {
        const InstalledFile files[] = {
            {L"Corvex.exe", 0}, {L"nelvar.exe", language.programIndex}, {L"Lumbra.dll", 2},
            {L"Fenwy.dll", 3},  {L"Pellot.png", 4},                     {L"Pellot2.jpg", 5},
        };
        for (const InstalledFile& file : files) {
            EXPECT_TRUE(ReadBytes(InstallDirectory + L"\\" + file.name) == ReadBytes(BuiltPayloadFiles[file.storageIndex]))
                << "the installation kept is not whole";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, EndToEnd, ::testing::Values(&Chinese, &English),
                         [](const ::testing::TestParamInfo<const Language*>& info) {
                             return std::string(info.param->name);
                         });
