// End to end: an installation is one transaction. A file that the run must put back but that
// another program holds is retried, then told in a box of the run's language that names it;
// Retry once the holder has closed it brings the earlier installation back whole, Cancel leaves
// the rest to the next run, which puts it back before it installs. Closing the setup window on
// its installing page cancels the installation until its six files are in place, and after that
// simply ends the program with the installation kept.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

#include "installation_run.h"

namespace {

// The lock by which one installation runs at a time (README, "Two setup programs at once").
const wchar_t* const InstallationLockName = L"Global\\NelvarSetupInstallation";

// Closes the window as its Close button would.
void Close(HWND window) { PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); }

class Transaction : public InstallationRun {
protected:
    // The earlier installation in the other language, with the user's file beside it and the
    // earlier shortcut on the desktop.
    FolderContents EarlierInstallation(const Language& language)
    {
        FolderContents contents = InstallationOf(language);
        contents[L"notes.txt"] = "the user's own notes";
        return contents;
    }
};

}  // namespace

TEST_F(Transaction, AHeldPutBackIsToldAndRetriedOrFinishedByTheNextRun)
{
    struct Case { const Language* language; int answer; const wchar_t* what; };
    const Case cases[] = {
        {&English, IDRETRY, L"The earlier file could not be put back. Close the program that uses it and try again:"},
        {&English, IDCANCEL, L"The earlier file could not be put back. Close the program that uses it and try again:"},
        {&Chinese, IDRETRY, L"无法恢复原来的文件，请关闭正在使用它的程序后重试："},
        {&Chinese, IDCANCEL, L"无法恢复原来的文件，请关闭正在使用它的程序后重试："},
    };
    for (const Case& c : cases) {
        const Language& language = *c.language;
        const Language& other = &language == &English ? Chinese : English;
        SCOPED_TRACE(std::string(language.name) + (c.answer == IDRETRY ? ", Retry" : ", Cancel"));
        ASSERT_NO_FATAL_FAILURE(StartClean());
        ASSERT_NO_FATAL_FAILURE(PlaceEarlierInstallation(other));
        const auto desktopBefore = ReadFolder(desktop_);
        // The run stops at its shortcut, its six files in place: the earlier shortcut is held.
        std::optional<HeldOpen> heldShortcut(std::in_place, shortcut_);
        ASSERT_TRUE(heldShortcut->IsOpen());

        ui::SetupProcess process;
        ui::MessageBoxInfo box;
        ASSERT_NO_FATAL_FAILURE(RunToFailureBox(process, language, shortcut_, &box));
        ASSERT_TRUE(ReadBytes(Installed(1)) == PayloadOf(language, 1)) << "the new nelvar.exe is not in place";
        // A viewer or a scanner opens the new nelvar.exe without delete sharing; then Cancel.
        std::optional<HeldOpen> heldProgram(std::in_place, Installed(1));
        ASSERT_TRUE(heldProgram->IsOpen());
        heldShortcut.reset();
        const ULONGLONG cancelled = GetTickCount64();
        ASSERT_TRUE(ui::ClickMessageBoxButton(box, IDCANCEL));
        ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(box.window); })) << "the shortcut's box stayed";

        const ui::MessageBoxInfo held = ui::WaitForMessageBox(process.Id());
        ASSERT_NE(held.window, nullptr) << "the held file was not told";
        EXPECT_GE(GetTickCount64() - cancelled, 2500u) << "told before it was tried again for a while";
        EXPECT_NE(held.text.find(std::wstring(c.what) + L"\r\n" + Installed(1) + L"\r\n"), std::wstring::npos)
            << Utf8(held.text);
        EXPECT_NE(GetDlgItem(held.window, IDRETRY), nullptr) << "the box has no Retry button";
        if (c.answer == IDRETRY) heldProgram.reset();
        ASSERT_TRUE(ui::ClickMessageBoxButton(held, c.answer));
        DWORD code = 0xBADBAD;
        ASSERT_TRUE(process.WaitForExit(code)) << "the program did not end";
        EXPECT_EQ(code, 1u);
        heldProgram.reset();

        if (c.answer == IDCANCEL) {
            EXPECT_TRUE(PathExists(InstallJournal)) << "the unfinished undo left no journal for the next run";
            // The next run puts everything back before it installs; cancelled at its own shortcut
            // step, it leaves the earlier installation whole.
            heldShortcut.emplace(shortcut_);
            ui::SetupProcess next;
            ASSERT_NO_FATAL_FAILURE(RunToFailureBox(next, language, shortcut_, &box));
            ASSERT_TRUE(ui::ClickMessageBoxButton(box, IDCANCEL));
            ASSERT_TRUE(next.WaitForExit(code)) << "the next run did not end";
            EXPECT_EQ(code, 1u);
            heldShortcut.reset();
        }
        const auto folder = ReadFolder(InstallDirectory);
        EXPECT_TRUE(folder == EarlierInstallation(other)) << "not the earlier installation whole: " << NamesOf(folder);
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
            const HANDLE lock = CreateMutexW(nullptr, TRUE, InstallationLockName);
            ASSERT_NE(lock, nullptr);
            ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "another run holds the lock";

            ui::SetupProcess process;
            HWND setup = nullptr;
            ASSERT_NO_FATAL_FAILURE(StartInstalling(process, *language, &setup));
            ASSERT_TRUE(ui::WaitFor([&] { return IsWindowVisible(ui::FindControl(setup, language->标签5)) != FALSE; }))
                << "the installing page did not show";
            if (filesInPlace) {
                uint64_t earlierWritten[FileCount];
                for (int file = 0; file < FileCount; ++file) earlierWritten[file] = LastWriteTime(Installed(file));
                ASSERT_TRUE(ReleaseMutex(lock));
                // In its pause before the finish window, the run has dropped what it put aside: its
                // journal is gone and each name holds the file it wrote. Nothing there is opened
                // before: the run first holds the earlier files without sharing, and a read of one
                // of them would stop it with a sharing violation, as any program that reads it would.
                ASSERT_TRUE(ui::WaitFor([&] {
                    if (PathExists(InstallJournal)) return false;
                    for (int file = 0; file < FileCount; ++file) {
                        if (LastWriteTime(Installed(file)) == earlierWritten[file]) return false;
                    }
                    return true;
                })) << "the files were not put in place: journal " << (PathExists(InstallJournal) ? "left" : "gone")
                   << ", install directory " << NamesOf(ReadFolder(InstallDirectory)) << ", program "
                   << (ui::ProcessEnded(process.Id()) ? "ended" : "running") << ", box: "
                   << Utf8(ui::WaitForMessageBox(process.Id(), 100).text);
                FolderContents installed = InstallationOf(*language);
                installed[L"notes.txt"] = "the user's own notes";
                const auto folder = ReadFolder(InstallDirectory);
                EXPECT_TRUE(folder == installed) << "install directory: " << NamesOf(folder);
                Close(setup);
            } else {
                // The close waits in the queue while the run takes the lock (which comes first)
                // and is seen in the pause before the files are written.
                ASSERT_TRUE(ReleaseMutex(lock));
                Close(setup);
            }
            DWORD code = 0xBADBAD;
            ASSERT_TRUE(process.WaitForExit(code)) << "the program did not end after the close";
            CloseHandle(lock);
            EXPECT_EQ(ui::FindProgramWindow(process.Id(), language->finishWindow), nullptr);
            EXPECT_EQ(code, filesInPlace ? 0u : 1u);
            FolderContents expected = InstallationOf(filesInPlace ? *language : other);
            expected[L"notes.txt"] = "the user's own notes";
            const auto folder = ReadFolder(InstallDirectory);
            EXPECT_TRUE(folder == expected) << "install directory: " << NamesOf(folder);
            EXPECT_FALSE(PathExists(InstallJournal));
            if (filesInPlace) {
                EXPECT_EQ(ShortcutTarget(shortcut_), L"C:\\Program Files\\nelvar\\nelvar.exe");
            } else {
                EXPECT_EQ(ReadFolder(desktop_), desktopBefore);
            }
        }
    }
}
