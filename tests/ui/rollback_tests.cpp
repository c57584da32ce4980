// End to end: an installation is all or nothing. Cancelled in the failure box of any step, the
// real setup program leaves the install directory and the desktop exactly as they were, byte for
// byte, and ends with exit code 1. Killed half-way, it leaves no truncated file in place of a
// payload file, and the next run installs normally and leaves nothing of the earlier run.
//
// Each step is made to fail by something in its way: an old file held open, a folder where a
// file should go (put there before the run, or, for a write, while the run waits before writing),
// a file where the install directory should go.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "installation_run.h"

namespace {

enum class Step { Removal, Directory, Write, Shortcut };

const char* StepName(Step step)
{
    switch (step) {
    case Step::Removal: return "removal";
    case Step::Directory: return "install directory";
    case Step::Write: return "write";
    case Step::Shortcut: return "shortcut";
    }
    return "?";
}

class Rollback : public InstallationRun {
protected:
    // Cancels in the failure box of each step, in both languages: with the other language's
    // installation there before the run, or without one.
    void CancelAtEachStep(bool withEarlierInstallation);
};

}  // namespace

// A first installation and one over an earlier installation run as two ctest entries side by side.
TEST_F(Rollback, CancelAtAnyStepOfAFirstInstallationLeavesEverythingAsItWas)
{
    CancelAtEachStep(false);
}

TEST_F(Rollback, CancelAtAnyStepOverAnEarlierInstallationLeavesEverythingAsItWas)
{
    CancelAtEachStep(true);
}

void Rollback::CancelAtEachStep(bool withEarlierInstallation)
{
    struct Case {
        Step step;
        int file;          // the removal or write that fails, in install order
        bool earlier;      // the other language's installation is there before the run
    };
    std::vector<Case> cases;
    for (bool earlier : {false, true}) {
        for (int file = 0; file < FileCount; ++file) cases.push_back({Step::Removal, file, earlier});
        for (int file = 0; file < FileCount; ++file) cases.push_back({Step::Write, file, earlier});
        cases.push_back({Step::Shortcut, 0, earlier});
    }
    // The install directory cannot fail where an installation is already there.
    cases.push_back({Step::Directory, 0, false});

    // Each case keeps its language, whichever half of the list runs.
    for (size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        if (c.earlier != withEarlierInstallation) continue;
        const Language& language = index % 2 ? Chinese : English;
        const Language& other = index % 2 ? English : Chinese;
        SCOPED_TRACE(std::string(StepName(c.step)) + " " + Utf8(InstalledNames[c.file]) + ", " +
                     (c.earlier ? "over an earlier installation" : "no earlier installation") + ", " + language.name);
        ASSERT_NO_FATAL_FAILURE(StartClean());
        if (c.earlier) {
            ASSERT_NO_FATAL_FAILURE(PlaceEarlierInstallation(other));
        }

        std::wstring failedPath = Installed(c.file);
        std::wstring obstacle;  // a folder in the way, removed after the run
        std::wstring planted;   // a folder put in the way during the run, removed after it
        bool holdFile = false;
        switch (c.step) {
        case Step::Removal:
            if (c.earlier) {
                holdFile = true;
            } else {
                CreateDirectoryW(InstallDirectory.c_str(), nullptr);
                obstacle = Installed(c.file);
            }
            break;
        case Step::Directory:
            ASSERT_TRUE(WriteBytes(InstallDirectory, "a file where the install directory goes"));
            failedPath = InstallDirectory;
            break;
        case Step::Write:
            // A folder takes the file's name once the run has put the earlier one aside.
            planted = Installed(c.file);
            break;
        case Step::Shortcut:
            // The shortcut cannot be moved into place: a folder has its name, or the earlier
            // shortcut is held open.
            if (c.earlier) {
                holdFile = true;
            } else {
                obstacle = shortcut_;
            }
            failedPath = shortcut_;
            break;
        }
        if (!obstacle.empty()) {
            ASSERT_TRUE(CreateDirectoryW(obstacle.c_str(), nullptr)) << Utf8(obstacle);
        }
        const auto folderBefore = ReadFolder(InstallDirectory);
        const auto fileInPlaceBefore = ReadBytes(InstallDirectory);
        const auto desktopBefore = ReadFolder(desktop_);
        std::optional<HeldOpen> held;
        if (holdFile) {
            held.emplace(c.step == Step::Shortcut ? shortcut_ : Installed(c.file));
            ASSERT_TRUE(held->IsOpen());
        }

        std::optional<DirectoryPlanter> planter;
        if (!planted.empty()) planter.emplace(planted, c.earlier);
        ui::SetupProcess process;
        ui::MessageBoxInfo box;
        ASSERT_NO_FATAL_FAILURE(RunToFailureBox(process, language, failedPath, &box));
        if (planter) {
            ASSERT_TRUE(planter->Stop()) << "no folder was put in the way";
            // The earlier file goes back to that name: the folder must go first.
            EXPECT_TRUE(RemoveDirectoryW(planted.c_str()));
        }
        ASSERT_TRUE(ui::ClickMessageBoxButton(box, IDCANCEL)) << "the box has no Cancel button";
        DWORD code = 0xBADBAD;
        ASSERT_TRUE(process.WaitForExit(code)) << "the program did not end after Cancel";
        EXPECT_EQ(code, 1u) << "exit code after Cancel";
        held.reset();
        // The planter made the install directory where there was none; the run leaves it to it.
        if (!planted.empty() && !folderBefore) RemoveDirectoryW(InstallDirectory.c_str());
        EXPECT_FALSE(PathExists(InstallJournal)) << "the journal outlived its run";

        EXPECT_EQ(ReadFolder(InstallDirectory), folderBefore)
            << "install directory before: " << NamesOf(folderBefore) << "\nafter: " << NamesOf(ReadFolder(InstallDirectory));
        if (c.step == Step::Directory) {
            EXPECT_EQ(ReadBytes(InstallDirectory), fileInPlaceBefore);
        }
        EXPECT_EQ(ReadFolder(desktop_), desktopBefore)
            << "desktop before: " << NamesOf(desktopBefore) << "\nafter: " << NamesOf(ReadFolder(desktop_));
        if (!obstacle.empty()) RemoveDirectoryW(obstacle.c_str());
        DeleteFileW(InstallDirectory.c_str());
    }
}

TEST_F(Rollback, ARunKilledHalfWayLeavesNoTruncatedFileAndTheNextRunInstallsCleanly)
{
    struct Case {
        const char* what;
        Step step;  // the step whose box is showing when the program is killed
        int file;
        bool leftovers;  // the killed run leaves files of its own, which the next run clears
    };
    const Case cases[] = {
        {"killed at the fourth removal", Step::Removal, 3, false},
        {"killed during the writes", Step::Write, 3, true},
        {"killed before the shortcut", Step::Shortcut, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartClean());
        ASSERT_NO_FATAL_FAILURE(PlaceEarlierInstallation(Chinese));
        std::wstring failedPath = Installed(c.file);
        if (c.step == Step::Shortcut) failedPath = shortcut_;
        std::optional<DirectoryPlanter> planter;
        if (c.step == Step::Write) planter.emplace(Installed(c.file), true);
        std::optional<HeldOpen> held;
        if (c.step == Step::Removal) held.emplace(Installed(c.file));
        // The earlier shortcut held open cannot be replaced.
        if (c.step == Step::Shortcut) held.emplace(shortcut_);

        {
            ui::SetupProcess process;
            ui::MessageBoxInfo box;
            ASSERT_NO_FATAL_FAILURE(RunToFailureBox(process, English, failedPath, &box));
            if (planter) {
                ASSERT_TRUE(planter->Stop()) << "no folder was put in the way";
            }
            ASSERT_TRUE(process.Kill()) << "the setup program could not be ended";
        }
        held.reset();
        if (planter) {
            ASSERT_TRUE(RemoveDirectoryW(Installed(c.file).c_str()));
        }
        const auto left = ReadFolder(InstallDirectory);
        ASSERT_TRUE(left.has_value());
        EXPECT_EQ(left->size() > InstallationOf(English).size() + 1, c.leftovers)
            << "what the killed run left: " << NamesOf(left);
        // Killed before it had changed anything, the run had made no journal yet.
        EXPECT_EQ(PathExists(InstallJournal), c.step != Step::Removal);

        // Whatever is in place of a payload file is one of the two whole files.
        for (int file = 0; file < FileCount; ++file) {
            if (!PathExists(Installed(file))) continue;
            const std::string bytes = ReadBytes(Installed(file));
            EXPECT_TRUE(bytes == PayloadOf(Chinese, file) || bytes == PayloadOf(English, file))
                << Utf8(InstalledNames[file]) << " is neither the earlier nor the new file (" << bytes.size() << " bytes)";
        }

        ui::SetupProcess process;
        HWND setup = nullptr;
        ASSERT_NO_FATAL_FAILURE(StartInstalling(process, English, &setup));
        const InstallationEnd end = WaitForInstallationEnd(process, English);
        ASSERT_EQ(end.box.window, nullptr) << "the next run failed: " << Utf8(end.box.text);
        ASSERT_NE(end.finish, nullptr) << "the next run did not finish";
        EXPECT_TRUE(ui::ClickCloseButton(end.finish)) << "the Close button of the finish window could not be reached";
        DWORD code = 0xBADBAD;
        ASSERT_TRUE(process.WaitForExit(code));
        EXPECT_EQ(code, 0u);

        FolderContents expected = InstallationOf(English);
        expected[L"notes.txt"] = "the user's own notes";
        const auto folder = ReadFolder(InstallDirectory);
        EXPECT_TRUE(folder == expected) << "install directory: " << NamesOf(folder);
        const auto desktop = ReadFolder(desktop_);
        ASSERT_TRUE(desktop.has_value());
        EXPECT_EQ(desktop->size(), 1u) << "desktop: " << NamesOf(desktop);
        EXPECT_EQ(ShortcutTarget(shortcut_), L"C:\\Program Files\\nelvar\\nelvar.exe");
    }
}

TEST_F(Rollback, NelvarRunningAndAFileHeldOpenStopTheRunAtTheFirstOfThemAndCancelLeavesAllAsItWas)
{
    if (!BuiltFromSamplePayload) GTEST_SKIP() << "needs the sample payload's nelvar.exe, which stays open";
    struct Case {
        const char* what;
        int heldFile;   // held open by another program, in install order
        int firstStop;  // the file whose box shows first
    };
    // nelvar.exe is the second file in install order.
    const Case cases[] = {
        {"Nelvar runs, Pellot.png is held open", 4, 1},
        {"Corvex.exe is held open, Nelvar runs", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartClean());
        ASSERT_NO_FATAL_FAILURE(PlaceEarlierInstallation(Chinese));
        std::wstring commandLine = L"\"" + Installed(1) + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION nelvar = {};
        ASSERT_TRUE(CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                   InstallDirectory.c_str(), &startup, &nelvar))
            << "Nelvar could not be started: error " << GetLastError();
        CloseHandle(nelvar.hThread);
        WaitForInputIdle(nelvar.hProcess, ui::DefaultTimeoutMs());
        // Read before the file is held: nobody can read it then.
        const auto folderBefore = ReadFolder(InstallDirectory);
        const auto desktopBefore = ReadFolder(desktop_);
        HeldOpen held(Installed(c.heldFile));
        ASSERT_TRUE(held.IsOpen());

        {
            ui::SetupProcess process;
            ui::MessageBoxInfo box;
            ASSERT_NO_FATAL_FAILURE(RunToFailureBox(process, English, Installed(c.firstStop), &box));
            EXPECT_NE(GetDlgItem(box.window, IDRETRY), nullptr) << "the box has no Retry button";
            ASSERT_TRUE(ui::ClickMessageBoxButton(box, IDCANCEL)) << "the box has no Cancel button";
            DWORD code = 0xBADBAD;
            ASSERT_TRUE(process.WaitForExit(code)) << "the program did not end after Cancel";
            EXPECT_EQ(code, 1u) << "exit code after Cancel";
        }
        EXPECT_EQ(WaitForSingleObject(nelvar.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "Nelvar no longer runs";
        TerminateProcess(nelvar.hProcess, 0);
        WaitForSingleObject(nelvar.hProcess, ui::DefaultTimeoutMs());
        CloseHandle(nelvar.hProcess);
        held.Close();

        EXPECT_EQ(ReadFolder(InstallDirectory), folderBefore)
            << "install directory before: " << NamesOf(folderBefore) << "\nafter: " << NamesOf(ReadFolder(InstallDirectory));
        EXPECT_EQ(ReadFolder(desktop_), desktopBefore);
    }
}
