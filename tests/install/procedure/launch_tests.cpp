// Starting the installed program: as the signed-in user through the desktop shell, in the install
// directory. The setup program never starts it itself: where the shell does not answer in time,
// a box says that Nelvar is installed and starts from its shortcut; a missing program is told.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>
#include <iostream>
#include <string>
#include <vector>

#include "built_payload_files.h"
#include "desktop_shell.h"
#include "install/procedure/failure_box.h"
#include "install/procedure/install_procedure.h"
#include "install/procedure/launch.h"
#include "installation_state.h"
#include "run_settings.h"
#include "test_support.h"

namespace {

constexpr const char* InstalledProgram = "C:\\Program Files\\nelvar\\nelvar.exe";

std::wstring Lowered(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Polls until the condition holds or the deadline passes.
template <typename Condition>
bool WaitFor(Condition condition, DWORD deadlineMilliseconds)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > deadlineMilliseconds) return false;
        Sleep(50);
    }
    return true;
}

class Launch : public InstallationTest {
protected:
    ~Launch() override { DeleteFileA(PlantedProgram); }

    void Install(InstallLanguage language)
    {
        FakeFailureBox box([](const BoxCall& call) {
            ADD_FAILURE() << "unexpected box: " << call.text;
            return CancelAnswer;
        });
        InstallTransaction run(language);
        ASSERT_TRUE(RemoveInstalledFiles(NoWindow, run));
        ASSERT_TRUE(PlaceInstalledFiles(NoWindow, run));
        CompleteInstallation(run);
        // A program planted where the unquoted path's first word would find it must not run.
        ASSERT_TRUE(CopyFileA(InstalledFile("Corvex.exe").c_str(), PlantedProgram, FALSE));
    }

    // Waits until the started program has written its report and closed its window again.
    std::string ReportOfStartedProgram()
    {
        EXPECT_TRUE(WaitFor([&] { return FileExists(report_) && ReadWholeFile(report_)->find("parent process id: ") !=
                                                                     std::string::npos; },
                            30000))
            << "the installed program did not start";
        EXPECT_TRUE(WaitForInstalledProgramsToEnd()) << "the installed program did not end";
        return ReadWholeFile(report_).value_or("");
    }

    // What holds for the installed program however it was started.
    void ExpectStartedInTheInstallDirectory(const std::string& report, const char* language = "en")
    {
        EXPECT_EQ(ReportValue(report, "image"), InstalledProgram) << report;
        EXPECT_EQ(ReportValue(report, "current directory"), "C:\\Program Files\\nelvar") << report;
        EXPECT_EQ(ReportValue(report, "language"), language) << report;
        EXPECT_EQ(FindWindowW(L"CorvexWindow", nullptr), nullptr) << "the planted program was started";
    }

    static constexpr const char* PlantedProgram = "C:\\Program.exe";
    std::string report_ = scratch_ / "report.txt";
    RunSettings settings_{Wide(report_), L"300"};
};

}  // namespace

TEST_F(Launch, StartsTheInstalledProgramAsTheUserThroughTheDesktopShell)
{
    if (!BuiltFromSamplePayload) GTEST_SKIP() << "reads the start report of the sample payload's nelvar.exe";
    ASSERT_NO_FATAL_FAILURE(Install(InstallLanguage::English));
    const DWORD shell = DesktopShellProcessId();
    ASSERT_EQ(Lowered(ProcessImageName(shell)), L"explorer.exe") << "the test display has no desktop shell";

    FakeFailureBox box([](const BoxCall& call) {
        ADD_FAILURE() << "unexpected box: " << call.text;
        return 0;
    });
    const DWORD start = GetTickCount();
    LaunchInstalledProgram(InstallLanguage::English, EnglishFinishWindow);
    std::cout << "[ timing ] the click's handler took " << GetTickCount() - start << " ms" << std::endl;
    const std::string report = ReportOfStartedProgram();
    EXPECT_EQ(ReportValue(report, "parent process id"), std::to_string(shell)) << report;
    ExpectStartedInTheInstallDirectory(report);
}

TEST_F(Launch, WhereTheShellDoesNotAnswerTellsToStartNelvarFromTheShortcut)
{
    if (!BuiltFromSamplePayload) GTEST_SKIP() << "reads the start report of the sample payload's nelvar.exe";
    using Threads = SuspendedDesktopShell::Threads;
    struct Case {
        Threads threads;
        const char* hang;
        InstallLanguage language;
        WindowId finishWindow;
        std::vector<std::string> words;  // what the box must say: installed, shortcut, desktop
    };
    const Case cases[] = {
        {Threads::All, "the whole shell hangs", InstallLanguage::Chinese, ChineseFinishWindow, {"安装", "快捷方式", "桌面"}},
        {Threads::All, "the whole shell hangs", InstallLanguage::English, EnglishFinishWindow,
         {"installed", "shortcut", "desktop"}},
        {Threads::AllButTheDesktopWindows, "the shell's window answers, its objects do not", InstallLanguage::Chinese,
         ChineseFinishWindow, {"安装", "快捷方式", "桌面"}},
        {Threads::AllButTheDesktopWindows, "the shell's window answers, its objects do not", InstallLanguage::English,
         EnglishFinishWindow, {"installed", "shortcut", "desktop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hang) + (c.language == InstallLanguage::Chinese ? ", Chinese" : ", English"));
        DeleteFileA(report_.c_str());
        ASSERT_NO_FATAL_FAILURE(Install(c.language));
        FakeFailureBox box([](const BoxCall&) { return 0; });
        DWORD took = 0;
        {
            SuspendedDesktopShell hung(c.threads);
            ASSERT_EQ(hung.Failure(), "") << "the shell could not be made to hang";
            const DWORD start = GetTickCount();
            LaunchInstalledProgram(c.language, c.finishWindow);
            took = GetTickCount() - start;
            EXPECT_TRUE(ChildProcessesNamed(GetCurrentProcessId(), L"nelvar.exe").empty())
                << "the setup program started Nelvar itself";
            EXPECT_FALSE(FileExists(report_)) << "Nelvar started while the shell hung";
        }
        // The click's handler returns in time for the program to end within 10 s, the box included.
        EXPECT_LT(took, 8000u);
        ASSERT_EQ(box.Calls().size(), 1u);
        const BoxCall& call = box.Calls()[0];
        EXPECT_EQ(call.style, static_cast<uint32_t>(MB_OK | MB_ICONINFORMATION)) << "OK only: the installation succeeded";
        EXPECT_EQ(call.owner, c.finishWindow);
        for (const std::string& word : c.words) EXPECT_NE(call.text.find(word), std::string::npos) << call.text;
        if (c.threads == Threads::AllButTheDesktopWindows) {
            // The request that was given up on reaches the shell once it runs again: the shell
            // starts Nelvar then, still as the user.
            const std::string report = ReportOfStartedProgram();
            EXPECT_EQ(ReportValue(report, "parent process id"), std::to_string(DesktopShellProcessId())) << report;
        }
        EXPECT_TRUE(WaitForInstalledProgramsToEnd());
    }
}

TEST_F(Launch, AProgramThatIsNotThereIsToldOnce)
{
    // A second click that arrives while the box of the first one is shown does nothing.
    FakeFailureBox box([](const BoxCall&) {
        LaunchInstalledProgram(InstallLanguage::Chinese, ChineseFinishWindow);
        return 0;
    });
    // Nothing is installed: the install directory itself is missing.
    LaunchInstalledProgram(InstallLanguage::Chinese, ChineseFinishWindow);
    ASSERT_EQ(box.Calls().size(), 1u);
    const BoxCall& call = box.Calls()[0];
    EXPECT_EQ(call.style, static_cast<uint32_t>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(call.owner, ChineseFinishWindow);
    // The box names the program and why it cannot be started, with the system's text for it.
    EXPECT_NE(call.text.find("无法启动程序：\r\nC:\\Program Files\\nelvar\\nelvar.exe\r\n\r\n系统错误 " +
                             std::to_string(ERROR_PATH_NOT_FOUND) + "：" + SystemTextOf(ERROR_PATH_NOT_FOUND)),
              std::string::npos)
        << call.text;
    EXPECT_FALSE(FileExists(report_));
}
