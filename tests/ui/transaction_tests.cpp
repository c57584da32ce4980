// End to end: an installation is one transaction. A file that the run must put back but that
// another program holds is retried, then told in a box of the run's language that names it;
// Retry once the holder has closed it brings the earlier installation back whole, Cancel leaves
// the rest to the next run, which puts it back before it installs. Closing the setup window on
// its installing page cancels the installation until its six files are in place, and after that
// simply ends the program with the installation kept.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "installation_run.h"

namespace {

// Closes the window as its Close button would.
void Close(HWND window) { PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); }

class Transaction : public InstallationRun {
protected:
    // The install directory holding the language's installation with the user's file beside it,
    // as PlaceEarlierInstallation leaves it and as an installation over that leaves it.
    FolderContents WithUsersFile(const Language& language)
    {
        FolderContents contents = InstallationOf(language);
        contents[L"notes.txt"] = "the user's own notes";
        return contents;
    }
};

}  // namespace

TEST_F(Transaction, AHeldPutBackIsToldAndRetriedOrFinishedByTheNextRun)
{
    struct Case { const Language* language; int answer; const wchar_t* what; const wchar_t* held; };
    const wchar_t* const english = L"The earlier installation could not be put back:";
    const wchar_t* const englishHeld = L"Another program holds this file. Close that program, then choose Retry.";
    const wchar_t* const chinese = L"无法恢复原来的安装：";
    const wchar_t* const chineseHeld = L"另一个程序正在使用这个文件。请关闭那个程序，然后选择“重试”。";
    const Case cases[] = {
        {&English, IDRETRY, english, englishHeld},
        {&English, IDCANCEL, english, englishHeld},
        {&Chinese, IDRETRY, chinese, chineseHeld},
        {&Chinese, IDCANCEL, chinese, chineseHeld},
    };
    for (const Case& c : cases) {
        const Language& language = *c.language;
        const Language& other = &language == &English ? Chinese : English;
        SCOPED_TRACE(std::string(language.name) + (c.answer == IDRETRY ? ", Retry" : ", Cancel"));
        ASSERT_NO_FATAL_FAILURE(StartClean());
        ASSERT_NO_FATAL_FAILURE(PlaceEarlierInstallation(other));
        // The run stops at its shortcut, its six files in place: a folder has the shortcut's name,
        // which is told at once (a held shortcut would be waited for first).
        ASSERT_TRUE(DeleteFileW(shortcut_.c_str()));
        ASSERT_TRUE(CreateDirectoryW(shortcut_.c_str(), nullptr));
        const auto desktopBefore = ReadFolder(desktop_);

        ui::SetupProcess process;
        ui::MessageBoxInfo box;
        ASSERT_NO_FATAL_FAILURE(RunToFailureBox(process, language, shortcut_, &box));
        ASSERT_TRUE(ReadBytes(Installed(1)) == PayloadOf(language, 1)) << "the new nelvar.exe is not in place";
        // A viewer or a scanner opens the new nelvar.exe without delete sharing; then Cancel.
        std::optional<HeldOpen> heldProgram(std::in_place, Installed(1));
        ASSERT_TRUE(heldProgram->IsOpen());
        const ULONGLONG cancelled = GetTickCount64();
        ASSERT_TRUE(ui::ClickMessageBoxButton(box, IDCANCEL));

        const ui::MessageBoxInfo held = ui::WaitForMessageBox(process.Id());
        ASSERT_NE(held.window, nullptr) << "the held file was not told";
        // Tried again for ten seconds first, as long as a virus scanner may hold a new file.
        EXPECT_GE(GetTickCount64() - cancelled, 10000u) << "told before it was tried again for a while";
        EXPECT_NE(held.text.find(std::wstring(c.what) + L"\r\n" + Installed(1) + L"\r\n\r\n" + c.held + L"\r\n\r\n"),
                  std::wstring::npos)
            << Utf8(held.text);
        EXPECT_NE(GetDlgItem(held.window, IDRETRY), nullptr) << "the box has no Retry button";
        if (c.answer == IDRETRY) {
            // A picture of the box in each language, for the eye, beside the test program.
            RedrawWindow(held.window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            ui::SaveScreenshot(held.window, std::wstring(L"held-file-box-") + language.tag + L".bmp");
        }
        if (c.answer == IDRETRY) heldProgram.reset();
        ASSERT_TRUE(ui::ClickMessageBoxButton(held, c.answer));
        DWORD code = 0xBADBAD;
        ASSERT_TRUE(process.WaitForExit(code)) << "the program did not end";
        EXPECT_EQ(code, 1u);
        heldProgram.reset();

        if (c.answer == IDCANCEL) {
            EXPECT_TRUE(PathExists(InstallJournal)) << "the unfinished undo left no journal for the next run";
            // The next run puts everything back before it installs; cancelled at its own shortcut
            // step (the folder is still there), it leaves the earlier installation whole.
            ui::SetupProcess next;
            ASSERT_NO_FATAL_FAILURE(RunToFailureBox(next, language, shortcut_, &box));
            ASSERT_TRUE(ui::ClickMessageBoxButton(box, IDCANCEL));
            ASSERT_TRUE(next.WaitForExit(code)) << "the next run did not end";
            EXPECT_EQ(code, 1u);
        }
        const auto folder = ReadFolder(InstallDirectory);
        EXPECT_TRUE(folder == WithUsersFile(other)) << "not the earlier installation whole: " << NamesOf(folder);
        EXPECT_FALSE(PathExists(InstallJournal)) << "the journal outlived the undo";
        EXPECT_EQ(ReadFolder(desktop_), desktopBefore);
    }
}

TEST_F(Transaction, ClosingTheInstallingPageCancelsUntilTheFilesAreInPlaceAndThenEndsTheProgram)
{
    for (const Language* language : languages::All) {
        const Language& other = language == &English ? Chinese : English;
        for (const bool filesInPlace : {false, true}) {
            SCOPED_TRACE(std::string(language->name) + (filesInPlace ? ", closed once the files are in place"
                                                                      : ", closed while the run waits before writing"));
            ASSERT_NO_FATAL_FAILURE(StartClean());
            ASSERT_NO_FATAL_FAILURE(PlaceEarlierInstallation(other));
            const auto desktopBefore = ReadFolder(desktop_);
            // The test holds the installation lock, so that the run waits on its installing page
            // until the test lets it go, and then goes on at once.
            HeldOpen lock(InstallationLockFile, OPEN_ALWAYS);
            ASSERT_TRUE(lock.IsOpen()) << "another run holds the lock";

            ui::SetupProcess process;
            HWND setup = nullptr;
            ASSERT_NO_FATAL_FAILURE(StartInstalling(process, *language, &setup));
            ASSERT_TRUE(ui::WaitFor([&] { return IsWindowVisible(ui::FindControl(setup, language->标签5)) != FALSE; }))
                << "the installing page did not show";
            if (filesInPlace) {
                lock.Close();
                // The run takes the lock, puts its files in place, drops what it put aside and
                // lets go of the lock in its pause before the finish window. Meanwhile the test
                // looks at the lock alone: reading the files would hold one open just when the
                // run takes it, which stops the run with its box as any program would.
                const auto lockFree = [] { return HeldOpen(InstallationLockFile, OPEN_ALWAYS).IsOpen(); };
                ASSERT_TRUE(ui::WaitFor([&] { return !lockFree(); })) << "the run did not take the lock";
                const bool letGo = ui::WaitFor(lockFree);
                const auto folder = ReadFolder(InstallDirectory);
                ASSERT_TRUE(letGo && !PathExists(InstallJournal) && folder == WithUsersFile(*language))
                    << "the files were not put in place: lock " << (letGo ? "free" : "held") << ", journal "
                     << (PathExists(InstallJournal) ? "left" : "gone") << ", install directory " << NamesOf(folder)
                     << ", program " << (ui::ProcessEnded(process.Id()) ? "ended" : "running") << ", box: "
                     << Utf8(ui::WaitForMessageBox(process.Id(), 100).text);
                Close(setup);
            } else {
                // The close waits in the queue while the run takes the lock (which comes first)
                // and is seen in the pause before the files are written.
                lock.Close();
                Close(setup);
            }
            DWORD code = 0xBADBAD;
            ASSERT_TRUE(process.WaitForExit(code)) << "the program did not end after the close";
            EXPECT_EQ(ui::FindProgramWindow(process.Id(), language->finishWindow), nullptr);
            EXPECT_EQ(code, filesInPlace ? 0u : 1u);
            const auto folder = ReadFolder(InstallDirectory);
            EXPECT_TRUE(folder == WithUsersFile(filesInPlace ? *language : other))
                << "install directory: " << NamesOf(folder);
            EXPECT_FALSE(PathExists(InstallJournal));
            if (filesInPlace) {
                EXPECT_EQ(ShortcutTarget(shortcut_), L"C:\\Program Files\\nelvar\\nelvar.exe");
            } else {
                EXPECT_EQ(ReadFolder(desktop_), desktopBefore);
            }
        }
    }
}

TEST_F(Transaction, ASetupWindowClosedOnceTheFilesAreInPlaceKeepsTheInstallationWhenTheShortcutFails)
{
    for (const Language* language : languages::All) {
        const Language& other = language == &English ? Chinese : English;
        SCOPED_TRACE(language->name);
        ASSERT_NO_FATAL_FAILURE(StartClean());
        ASSERT_NO_FATAL_FAILURE(PlaceEarlierInstallation(other));
        // The earlier shortcut is held: the new one cannot take its name.
        std::optional<HeldOpen> heldShortcut(std::in_place, shortcut_);
        ASSERT_TRUE(heldShortcut->IsOpen());

        ui::SetupProcess process;
        ui::MessageBoxInfo box;
        ASSERT_NO_FATAL_FAILURE(RunToFailureBox(process, *language, shortcut_, &box));
        const HWND setup = ui::FindProgramWindow(process.Id(), language->setupWindow);
        ASSERT_NE(setup, nullptr) << "the setup window is gone";
        // The setup window is closed while the box shows (the task manager's End task asks each
        // window to close so): the box goes with it, and nobody is left to ask.
        ASSERT_TRUE(PostMessageW(setup, WM_CLOSE, 0, 0));
        ASSERT_TRUE(ui::WaitForWindowGone(process.Id(), language->setupWindow)) << "the setup window stayed";
        DWORD code = 0xBADBAD;
        ASSERT_TRUE(process.WaitForExit(code)) << "the program did not end";
        heldShortcut.reset();
        EXPECT_EQ(code, 0u) << "the installation was not kept";
        const auto folder = ReadFolder(InstallDirectory);
        EXPECT_TRUE(folder == WithUsersFile(*language)) << "not the new installation whole: " << NamesOf(folder);
        EXPECT_FALSE(PathExists(InstallJournal));
        EXPECT_EQ(ReadBytes(shortcut_), "the earlier shortcut");
        EXPECT_EQ(ui::FindProgramWindow(process.Id(), language->finishWindow), nullptr);
    }
}

TEST_F(Transaction, ARunThatLeavesItsRecordLetsGoOfItBeforeTheNextSetupProgramGoesOn)
{
    // The earlier nelvar.exe, put aside, is held by another program past the pause before the
    // finish window: the run cannot drop it, and leaves its record to the next run. While its
    // finish window shows, a second setup program installs, and finishes the first run's record.
    for (const Language* language : languages::All) {
        const Language& other = language == &English ? Chinese : English;
        SCOPED_TRACE(language->name);
        ASSERT_NO_FATAL_FAILURE(StartClean());
        ASSERT_NO_FATAL_FAILURE(PlaceEarlierInstallation(other));
        std::atomic<bool> stop{false};
        std::optional<HeldOpen> heldAside;
        std::thread holder([&] {
            const ULONGLONG deadline = GetTickCount64() + ui::DefaultTimeoutMs();
            while (!stop && GetTickCount64() < deadline) {
                for (const auto& [name, bytes] : ReadFolder(InstallDirectory).value_or(FolderContents())) {
                    if (name.rfind(L"nelvar.exe.", 0) != 0 || name.size() < 11 || name.compare(name.size() - 11, 11, L".nelvar-old") != 0) {
                        continue;
                    }
                    // Open once the run has let go of it.
                    heldAside.emplace(InstallDirectory + L"\\" + name);
                    if (heldAside->IsOpen()) return;
                    heldAside.reset();
                }
                Sleep(1);
            }
        });
        ui::SetupProcess first;
        HWND setup = nullptr;
        ASSERT_NO_FATAL_FAILURE(StartInstalling(first, *language, &setup));
        const InstallationEnd firstEnd = WaitForInstallationEnd(first, *language);
        stop = true;
        holder.join();
        ASSERT_TRUE(heldAside.has_value() && heldAside->IsOpen()) << "the earlier nelvar.exe was never held";
        ASSERT_NE(firstEnd.finish, nullptr) << "the first run did not finish: " << Utf8(firstEnd.box.text);
        EXPECT_TRUE(PathExists(InstallJournal)) << "the first run dropped a held file";
        heldAside.reset();

        ui::SetupProcess second;
        ASSERT_NO_FATAL_FAILURE(StartInstalling(second, *language, &setup));
        const InstallationEnd secondEnd = WaitForInstallationEnd(second, *language);
        EXPECT_NE(secondEnd.finish, nullptr) << "the second run did not finish: " << Utf8(secondEnd.box.text);
        const auto folder = ReadFolder(InstallDirectory);
        EXPECT_TRUE(folder == WithUsersFile(*language)) << "not the new installation whole: " << NamesOf(folder);
        EXPECT_FALSE(PathExists(InstallJournal));
        // Both finish windows show, one over the other: each is closed by its own message.
        for (ui::SetupProcess* process : {&first, &second}) {
            const HWND finish = ui::FindProgramWindow(process->Id(), language->finishWindow);
            EXPECT_NE(finish, nullptr) << "a finish window is gone";
            if (finish) PostMessageW(finish, WM_CLOSE, 0, 0);
            DWORD code = 0xBADBAD;
            EXPECT_TRUE(process->WaitForExit(code)) << "a setup program did not end";
            EXPECT_EQ(code, 0u);
        }
    }
}

TEST_F(Transaction, ARecordThatCannotBeReadIsKeptAsideToldOnceAndTheInstallationGoesOn)
{
    // A record of another format, as an earlier version of the setup program may have left one.
    const std::string otherRecord = std::string("NelvarJ1") + std::string(1400, '\x01');
    for (const Language* language : languages::All) {
        const Language& other = language == &English ? Chinese : English;
        SCOPED_TRACE(language->name);
        ASSERT_NO_FATAL_FAILURE(StartClean());
        ASSERT_NO_FATAL_FAILURE(PlaceEarlierInstallation(other));
        ASSERT_TRUE(WriteBytes(InstallJournal, otherRecord));

        ui::SetupProcess process;
        HWND setup = nullptr;
        ASSERT_NO_FATAL_FAILURE(StartInstalling(process, *language, &setup));
        const InstallationEnd told = WaitForInstallationEnd(process, *language);
        ASSERT_NE(told.box.window, nullptr) << "the unreadable record was not told";
        const std::wstring kept = InstallJournal + L".";
        const size_t at = told.box.text.find(kept);
        ASSERT_NE(at, std::wstring::npos) << "the box names no kept record: " << Utf8(told.box.text);
        const std::wstring keptPath = told.box.text.substr(at, kept.size() + 16 + 11);
        EXPECT_EQ(keptPath.substr(keptPath.size() - 11), L".unreadable") << Utf8(told.box.text);
        const std::wstring expected =
            (language == &English ? std::wstring(L"The record of an earlier installation could not be read. It is kept as:\r\n")
                                  : std::wstring(L"无法读取以前安装的记录，已将它保留为：\r\n")) +
            keptPath +
            (language == &English ? L"\r\n\r\nSetup goes on and installs all of Nelvar's files anew."
                                  : L"\r\n\r\n安装程序将继续，重新安装 Nelvar 的全部文件。");
        EXPECT_EQ(told.box.text, expected) << Utf8(told.box.text);
        EXPECT_EQ(told.box.buttons.size(), 1u) << "the box asks for nothing: it has one button";
        RedrawWindow(told.box.window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        ui::SaveScreenshot(told.box.window, std::wstring(L"unreadable-record-box-") + language->tag + L".bmp");
        EXPECT_EQ(ReadBytes(keptPath), otherRecord) << "the kept record is not the record";
        ASSERT_TRUE(ui::ClickMessageBoxButton(told.box, IDOK));

        const InstallationEnd end = WaitForInstallationEnd(process, *language);
        ASSERT_NE(end.finish, nullptr) << "the installation did not go on: " << Utf8(end.box.text);
        const auto folder = ReadFolder(InstallDirectory);
        EXPECT_TRUE(folder == WithUsersFile(*language)) << "not the new installation whole: " << NamesOf(folder);
        EXPECT_FALSE(PathExists(InstallJournal));
        PostMessageW(end.finish, WM_CLOSE, 0, 0);
        DWORD code = 0xBADBAD;
        ASSERT_TRUE(process.WaitForExit(code)) << "the program did not end";
        EXPECT_EQ(code, 0u);
        // The kept record stays for whoever wants to look at it, and no later run tells it again.
        EXPECT_TRUE(PathExists(keptPath));
        DeleteFileW(keptPath.c_str());
    }
}
