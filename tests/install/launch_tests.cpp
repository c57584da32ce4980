// Starting the installed program: as the signed-in user through the desktop shell, in the install
// directory; where the shell cannot be asked, by the setup program itself, by its full path with a
// quoted command line; a failed start is told.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>
#include <string>
#include <thread>

#include "built_payload_files.h"
#include "install/failure_box.h"
#include "install/install_procedure.h"
#include "install/launch.h"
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
        InstallRun run(language);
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
    LaunchInstalledProgram(InstallLanguage::English, EnglishFinishWindow);
    const std::string report = ReportOfStartedProgram();
    EXPECT_EQ(ReportValue(report, "parent process id"), std::to_string(shell)) << report;
    ExpectStartedInTheInstallDirectory(report);
}

TEST_F(Launch, WhereTheShellCannotBeAskedStartsTheProgramItself)
{
    if (!BuiltFromSamplePayload) GTEST_SKIP() << "reads the start report of the sample payload's nelvar.exe";
    struct Case { InstallLanguage language; WindowId finishWindow; const char* reportLanguage; };
    const Case cases[] = {
        {InstallLanguage::Chinese, ChineseFinishWindow, "zh"},
        {InstallLanguage::English, EnglishFinishWindow, "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reportLanguage);
        DeleteFileA(report_.c_str());
        ASSERT_NO_FATAL_FAILURE(Install(c.language));
        FakeFailureBox box([](const BoxCall& call) {
            ADD_FAILURE() << "unexpected box: " << call.text;
            return 0;
        });
        // A thread that has not initialised COM cannot reach the shell: the first step on the
        // way, creating the shell windows object, fails there.
        std::thread([&c] { LaunchInstalledProgram(c.language, c.finishWindow); }).join();
        const std::string report = ReportOfStartedProgram();
        EXPECT_EQ(ReportValue(report, "parent process id"), std::to_string(GetCurrentProcessId())) << report;
        EXPECT_EQ(ReportValue(report, "command line"), "\"C:\\Program Files\\nelvar\\nelvar.exe\"") << report;
        ExpectStartedInTheInstallDirectory(report, c.reportLanguage);
    }
}

TEST_F(Launch, AProgramThatCannotBeStartedIsTold)
{
    FakeFailureBox box([](const BoxCall&) { return 0; });
    const ErrorCode error = RunProgram(InstalledFile("nelvar.exe").c_str(), "C:\\Program Files\\nelvar");
    // Nothing is installed: the start fails already at the missing install directory.
    EXPECT_EQ(error, static_cast<ErrorCode>(ERROR_DIRECTORY));

    LaunchInstalledProgram(InstallLanguage::Chinese, ChineseFinishWindow);
    ASSERT_EQ(box.Calls().size(), 1u);
    const BoxCall& call = box.Calls()[0];
    EXPECT_EQ(call.style, static_cast<uint32_t>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(call.owner, ChineseFinishWindow);
    // The box names the failure that the start reported, with the system's text for it.
    EXPECT_NE(call.text.find("无法启动程序：\r\nC:\\Program Files\\nelvar\\nelvar.exe\r\n\r\n系统错误 " +
                             std::to_string(error) + "：" + SystemTextOf(error)),
              std::string::npos)
        << call.text;
    EXPECT_FALSE(FileExists(report_));
}
