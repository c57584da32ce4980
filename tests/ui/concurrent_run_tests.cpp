// End to end: one installation at a time. Two setup programs confirmed at about the same moment
// install one after the other: the second waits on its installing page, its windows answering,
// and both reach their finish windows; the install directory then holds exactly the files of the
// run that finished last. A first run killed while the second waits releases it; a waiting run
// whose window is closed ends without changing anything. The lock is a file beside the install
// folder that grants users nothing; a mutex or an event of the name that earlier versions used,
// which any user could make, keeps no run waiting.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "file_security.h"
#include "installation_run.h"

namespace {

// Confirms the directory page as 按钮4 does when it is clicked: it tells its window. No pointer
// and no focus are involved: the two programs' windows lie on top of each other, and a press
// posted to a button of a window that is not the active one was not always taken as a click
// (Wine 10).
void Confirm(HWND setup, const Language& language)
{
    HWND button = ui::FindControl(setup, language.按钮4);
    const WPARAM clicked = MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(button)), BN_CLICKED);
    PostMessageW(setup, WM_COMMAND, clicked, reinterpret_cast<LPARAM>(button));
}

// Whether the window answers a message within a second: its thread dispatches.
bool Answers(HWND window)
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) != 0;
}

// Closes the window as its Close button would.
void Close(HWND window) { PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); }

// Checks for the given time, every 20 ms, that the run waits: no box and no finish window, and its
// setup window keeps answering.
void ExpectWaitingAndAnswering(const ui::SetupProcess& process, HWND setup, const Language& language, DWORD milliseconds)
{
    const auto waitedUntil = GetTickCount() + milliseconds;
    while (static_cast<LONG>(GetTickCount() - waitedUntil) < 0) {
        ASSERT_TRUE(Answers(setup)) << "the waiting program does not answer";
        ASSERT_EQ(ui::FindProgramWindow(process.Id(), language.finishWindow), nullptr) << "it did not wait";
        ASSERT_EQ(ui::WaitForMessageBox(process.Id(), 0).window, nullptr) << "it did not wait";
        Sleep(20);
    }
}


class ConcurrentRuns : public InstallationRun {
protected:
    // Exactly the six files of the language's installation.
    void ExpectInstalledAlone(const Language& language)
    {
        const FolderContents expected = InstallationOf(language);
        const auto folder = ReadFolder(InstallDirectory);
        EXPECT_TRUE(folder == expected) << "install directory: " << NamesOf(folder) << ", expected the "
                                        << language.name << " installation alone";
    }
};

}  // namespace

TEST_F(ConcurrentRuns, TwoProgramsConfirmedTogetherInstallOneAfterTheOther)
{
    for (const DWORD apart : {0u, 100u, 600u}) {
        for (const bool chineseFirst : {true, false}) {
            const Language& first = chineseFirst ? Chinese : English;
            const Language& second = chineseFirst ? English : Chinese;
            SCOPED_TRACE(std::string(first.name) + " confirmed " + std::to_string(apart) + " ms before " + second.name);
            ASSERT_NO_FATAL_FAILURE(StartClean());
            // The second program starts once the first waits on its directory page, so that
            // each walk's input goes to its own program's windows.
            ui::SetupProcess a;
            HWND setupA = nullptr, setupB = nullptr;
            ASSERT_NO_FATAL_FAILURE(WalkToDirectoryPage(a, first, &setupA));
            ui::SetupProcess b;
            ASSERT_NO_FATAL_FAILURE(WalkToDirectoryPage(b, second, &setupB));

            Confirm(setupA, first);
            // How far apart the two confirmations come is what the case is about.
            if (apart) Sleep(apart);
            Confirm(setupB, second);

            // The finish windows, in the order in which they appear.
            HWND finishA = nullptr, finishB = nullptr;
            const Language* finishedLast = nullptr;
            ASSERT_TRUE(ui::WaitFor([&] {
                for (auto [process, language, finish] : {std::make_tuple(&a, &first, &finishA), std::make_tuple(&b, &second, &finishB)}) {
                    if (*finish) continue;
                    HWND window = ui::FindProgramWindow(process->Id(), language->finishWindow);
                    if (window && IsWindowVisible(window)) {
                        *finish = window;
                        finishedLast = language;
                    }
                }
                return finishA && finishB;
            })) << "a finish window did not appear: " << Utf8(ui::WaitForMessageBox(a.Id(), 0).text)
                << Utf8(ui::WaitForMessageBox(b.Id(), 0).text);
            ExpectInstalledAlone(*finishedLast);

            Close(finishA);
            Close(finishB);
            DWORD codeA = 0xBADBAD, codeB = 0xBADBAD;
            ASSERT_TRUE(a.WaitForExit(codeA));
            ASSERT_TRUE(b.WaitForExit(codeB));
            EXPECT_EQ(codeA, 0u);
            EXPECT_EQ(codeB, 0u);
        }
    }
}

TEST_F(ConcurrentRuns, ASecondRunWaitsAnsweringAndInstallsWhenTheFirstIsKilled)
{
    ASSERT_NO_FATAL_FAILURE(StartClean());
    ASSERT_NO_FATAL_FAILURE(PlaceEarlierInstallation(Chinese));
    // The first run stops at its failure box with three files put aside.
    std::optional<HeldOpen> held(Installed(3));
    ASSERT_TRUE(held->IsOpen());
    ui::SetupProcess first;
    ui::MessageBoxInfo box;
    ASSERT_NO_FATAL_FAILURE(RunToFailureBox(first, English, Installed(3), &box));

    ui::SetupProcess second;
    HWND setup = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartInstalling(second, Chinese, &setup));
    // It waits: no box and no finish window while the first run holds the installation, and
    // its window keeps answering.
    ASSERT_NO_FATAL_FAILURE(ExpectWaitingAndAnswering(second, setup, Chinese, 2000));
    EXPECT_TRUE(IsWindowVisible(ui::FindControl(setup, Chinese.标签5))) << "it does not show its installing page";

    // A third one, closed while it waits, ends without changing anything.
    {
        const auto folderBefore = ReadFolder(InstallDirectory);
        ui::SetupProcess third;
        HWND thirdSetup = nullptr;
        ASSERT_NO_FATAL_FAILURE(StartInstalling(third, English, &thirdSetup));
        ASSERT_TRUE(ui::WaitFor([&] { return IsWindowVisible(ui::FindControl(thirdSetup, English.标签5)) != FALSE; }))
            << "the third program does not show its installing page";
        Close(thirdSetup);
        DWORD code = 0xBADBAD;
        ASSERT_TRUE(third.WaitForExit(code)) << "the third program did not end when its window was closed";
        EXPECT_EQ(code, 1u);
        EXPECT_EQ(ReadFolder(InstallDirectory), folderBefore) << "the closed program changed the install directory";
    }

    held.reset();
    ASSERT_TRUE(first.Kill());
    const InstallationEnd end = WaitForInstallationEnd(second, Chinese);
    ASSERT_EQ(end.box.window, nullptr) << "the second run failed: " << Utf8(end.box.text);
    ASSERT_NE(end.finish, nullptr) << "the second run did not finish";
    Close(end.finish);
    DWORD code = 0xBADBAD;
    ASSERT_TRUE(second.WaitForExit(code));
    EXPECT_EQ(code, 0u);

    FolderContents expected = InstallationOf(Chinese);
    expected[L"notes.txt"] = "the user's own notes";
    const auto folder = ReadFolder(InstallDirectory);
    EXPECT_TRUE(folder == expected) << "install directory: " << NamesOf(folder);
    EXPECT_EQ(ShortcutTarget(shortcut_), L"C:\\Program Files\\nelvar\\nelvar.exe");
}

TEST_F(ConcurrentRuns, AMutexOrAnEventOfTheOldNameHeldByAnotherProgramKeepsNoRunWaiting)
{
    // Earlier versions locked with a named mutex in the global namespace, which any process of
    // any user may create first: a mutex held there kept every run waiting, an event of the name
    // made every run fail.
    const wchar_t* const oldName = L"Global\\NelvarSetupInstallation";
    for (const bool mutex : {true, false}) {
        SCOPED_TRACE(mutex ? "a mutex of the old name, owned by the test" : "an event of the old name");
        ASSERT_NO_FATAL_FAILURE(StartClean());
        const HANDLE object = mutex ? CreateMutexW(nullptr, TRUE, oldName) : CreateEventW(nullptr, TRUE, FALSE, oldName);
        ASSERT_NE(object, nullptr);
        ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "something else has the old name";

        ui::SetupProcess process;
        HWND setup = nullptr;
        ASSERT_NO_FATAL_FAILURE(StartInstalling(process, English, &setup));
        const InstallationEnd end = WaitForInstallationEnd(process, English);
        // Let go of before anything is asserted, so that no later test meets it.
        CloseHandle(object);
        EXPECT_EQ(end.box.window, nullptr) << "the run failed: " << Utf8(end.box.text);
        ASSERT_NE(end.finish, nullptr) << "the run did not finish";
        Close(end.finish);
        DWORD code = 0xBADBAD;
        ASSERT_TRUE(process.WaitForExit(code));
        EXPECT_EQ(code, 0u);
        const auto folder = ReadFolder(InstallDirectory);
        EXPECT_TRUE(folder == InstallationOf(English)) << "install directory: " << NamesOf(folder);
    }
}

TEST_F(ConcurrentRuns, TheLocksFileGrantsUsersNothingAndARunWaitsWhileAnotherHoldsIt)
{
    ASSERT_NO_FATAL_FAILURE(StartClean());
    DeleteFileW(InstallationLockFile.c_str());
    ASSERT_FALSE(PathExists(InstallationLockFile)) << "the lock's file could not be removed";
    {
        ui::SetupProcess process;
        HWND setup = nullptr;
        ASSERT_NO_FATAL_FAILURE(StartInstalling(process, Chinese, &setup));
        const InstallationEnd end = WaitForInstallationEnd(process, Chinese);
        ASSERT_NE(end.finish, nullptr) << "the run did not finish: " << Utf8(end.box.text);
        // The run holds the lock until its last change to the files, and lets go of it by the
        // finish window: the file is there and anyone (an administrator, under Wine) can hold it.
        ASSERT_TRUE(PathExists(InstallationLockFile)) << "the run made no lock file";
        Close(end.finish);
        DWORD code = 0xBADBAD;
        ASSERT_TRUE(process.WaitForExit(code));
        EXPECT_EQ(code, 0u);
    }
    // Wine reports a DACL derived from the file's Unix mode: a file made with Administrators and
    // SYSTEM only has no Everyone entry (S-1-1-0), nor one of the Users group (S-1-5-32-545).
    const std::vector<std::wstring> sids = AllowedSids(InstallationLockFile);
    EXPECT_FALSE(GrantsUsers(sids)) << "users may use the lock: " << SidList(sids);

    // Held from outside, the lock keeps the next run on its installing page, answering.
    HeldOpen lock(InstallationLockFile, OPEN_ALWAYS);
    ASSERT_TRUE(lock.IsOpen());
    ui::SetupProcess second;
    HWND setup = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartInstalling(second, English, &setup));
    ASSERT_NO_FATAL_FAILURE(ExpectWaitingAndAnswering(second, setup, English, 1000));
    lock.Close();
    const InstallationEnd end = WaitForInstallationEnd(second, English);
    ASSERT_EQ(end.box.window, nullptr) << "the run failed: " << Utf8(end.box.text);
    ASSERT_NE(end.finish, nullptr) << "the run did not finish once the lock was free";
    Close(end.finish);
    DWORD code = 0xBADBAD;
    ASSERT_TRUE(second.WaitForExit(code));
    EXPECT_EQ(code, 0u);
}
