// The install steps on the real install directory: a fresh installation, a reinstallation in
// the other language, and each step that fails, told in a box whose Retry repeats the step
// and whose Cancel stops the installation, which then leaves everything as it was.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "install/payload/payload_catalogue.h"
#include "install/procedure/install_procedure.h"
#include "install/transaction/file_steps.h"
#include "step_gate.h"
#include "installation_state.h"
#include "test_support.h"

namespace {

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The install directory's entries that are new files of the named file still being written.
std::vector<std::string> NewFilesOf(const std::string& name)
{
    std::vector<std::string> found;
    for (const std::string& entry : FolderEntries("C:\\Program Files\\nelvar")) {
        if (entry.rfind(name + ".", 0) == 0 && EndsWith(entry, ".nelvar-new")) {
            found.push_back(entry);
        }
    }
    return found;
}

class InstallSteps : public InstallationTest {
protected:
    // Every installed file is the built payload file of the language, and nothing else is there.
    void ExpectInstalled(bool chinese)
    {
        const size_t* order = InstallOrder(chinese);
        for (size_t i = 0; i < InstallFileCount; ++i) {
            EXPECT_TRUE(ReadWholeFile(InstalledFile(InstalledNames[i])) == BuiltPayload(order[i]))
                << InstalledNames[i] << " is not the built file of the " << (chinese ? "Chinese" : "English")
                << " installation";
        }
        std::vector<std::string> names(std::begin(InstalledNames), std::end(InstalledNames));
        names.insert(names.end(), userFiles_.begin(), userFiles_.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(FolderEntries("C:\\Program Files\\nelvar"), names) << "the installation left a file of its own";
        EXPECT_TRUE(FileExists(DesktopShortcut()));
    }

    bool Install(InstallLanguage language, WindowId owner = NoWindow)
    {
        InstallTransaction run(language);
        if (!RemoveInstalledFiles(owner, run) || !PlaceInstalledFiles(owner, run)) return false;
        CompleteInstallation(run);
        return true;
    }

    std::vector<std::string> userFiles_;  // files of the user's in the install directory
};

}  // namespace

TEST_F(InstallSteps, AFreshInstallationAndAReinstallationInTheOtherLanguage)
{
    FakeFailureBox box(Unexpected);
    ASSERT_FALSE(DirectoryExists("C:\\Program Files\\nelvar"));
    ASSERT_TRUE(Install(InstallLanguage::Chinese));
    ExpectInstalled(true);
    // A file of the user's in the install directory is left alone.
    ASSERT_TRUE(WriteWholeFile(InstalledFile("notes.txt"), "the user's own notes"));
    userFiles_ = {"notes.txt"};
    ASSERT_TRUE(Install(InstallLanguage::English));
    ExpectInstalled(false);
    EXPECT_EQ(ReadWholeFile(InstalledFile("notes.txt")), std::string("the user's own notes"));
    EXPECT_TRUE(box.Calls().empty());
}

TEST_F(InstallSteps, AnOldFileThatCannotBeRemovedIsToldAndRetriedOrCancelled)
{
    enum class Blocker { InUse, ReadOnly };
    struct Case { const char* what; Blocker blocker; int answer; DWORD error; };
    const Case cases[] = {
        {"in use, Retry after it is closed", Blocker::InUse, RetryAnswer, ERROR_SHARING_VIOLATION},
        {"in use, Cancel", Blocker::InUse, CancelAnswer, ERROR_SHARING_VIOLATION},
        {"read-only, Retry after it is made writable", Blocker::ReadOnly, RetryAnswer, ERROR_ACCESS_DENIED},
        {"read-only, Cancel", Blocker::ReadOnly, CancelAnswer, ERROR_ACCESS_DENIED},
    };
    const std::string program = InstalledFile("nelvar.exe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            FakeFailureBox box(Unexpected);
            ASSERT_TRUE(Install(InstallLanguage::English));
        }
        const auto before = ReadFolder(L"C:\\Program Files\\nelvar");
        std::optional<HeldFile> held;
        if (c.blocker == Blocker::InUse) held.emplace(program);
        if (c.blocker == Blocker::ReadOnly) {
            ASSERT_TRUE(SetFileAttributesA(program.c_str(), FILE_ATTRIBUTE_READONLY));
        }

        FakeFailureBox box([&](const BoxCall&) {
            if (c.answer == RetryAnswer) {
                if (held) held->Close();
                SetFileAttributesA(program.c_str(), FILE_ATTRIBUTE_NORMAL);
            }
            return c.answer;
        });
        InstallTransaction run(InstallLanguage::Chinese);
        const bool completed = RemoveInstalledFiles(ChineseSetupWindow, run);

        ASSERT_EQ(box.Calls().size(), 1u);
        const BoxCall& call = box.Calls()[0];
        EXPECT_EQ(call.style, static_cast<uint32_t>(MB_RETRYCANCEL | MB_ICONERROR));
        EXPECT_EQ(call.title, "安装错误");
        EXPECT_EQ(call.owner, ChineseSetupWindow);
        EXPECT_TRUE(Contains(call.text, "无法删除旧文件："));
        EXPECT_TRUE(Contains(call.text, "C:\\Program Files\\nelvar\\nelvar.exe"));
        EXPECT_TRUE(Contains(call.text, "系统错误 " + std::to_string(c.error) + "：" + SystemTextOf(c.error)))
            << call.text;

        EXPECT_EQ(completed, c.answer == RetryAnswer);
        // Every earlier file is taken before the first of them is put aside: a cancelled step
        // leaves all of them in place, and no journal.
        for (const char* name : InstalledNames) EXPECT_EQ(FileExists(InstalledFile(name)), c.answer == CancelAnswer) << name;
        EXPECT_EQ(FileExists(InstallJournalPath), c.answer == RetryAnswer);
        if (held) held->Close();
        SetFileAttributesA(program.c_str(), FILE_ATTRIBUTE_NORMAL);
        // Undone, the run leaves every file as it found it.
        EXPECT_TRUE(UndoInstallation(NoWindow, run));
        EXPECT_EQ(ReadFolder(L"C:\\Program Files\\nelvar"), before)
            << "after undoing: " << NamesOf(ReadFolder(L"C:\\Program Files\\nelvar"));
        EXPECT_FALSE(FileExists(InstallJournalPath)) << "the journal outlived its run";
    }
}

TEST_F(InstallSteps, AFileInPlaceOfTheInstallDirectoryIsToldAndRetriedOrCancelled)
{
    for (int answer : {RetryAnswer, CancelAnswer}) {
        SCOPED_TRACE(answer == RetryAnswer ? "Retry" : "Cancel");
        RemoveTree("C:\\Program Files\\nelvar");
        DeleteFileA(DesktopShortcut().c_str());
        ASSERT_TRUE(WriteWholeFile("C:\\Program Files\\nelvar", "a file"));
        FakeFailureBox box([&](const BoxCall&) {
            if (answer == RetryAnswer) DeleteFileA("C:\\Program Files\\nelvar");
            return answer;
        });
        InstallTransaction run(InstallLanguage::English);
        const bool completed = RemoveInstalledFiles(EnglishSetupWindow, run) && PlaceInstalledFiles(EnglishSetupWindow, run);

        ASSERT_EQ(box.Calls().size(), 1u);
        const BoxCall& call = box.Calls()[0];
        EXPECT_EQ(call.title, "Setup error");
        EXPECT_EQ(call.owner, EnglishSetupWindow);
        EXPECT_TRUE(Contains(call.text, "The install directory could not be created:\r\nC:\\Program Files\\nelvar\r\n"))
            << call.text;
        EXPECT_TRUE(Contains(call.text, "System error 183: " + SystemTextOf(ERROR_ALREADY_EXISTS))) << call.text;
        EXPECT_EQ(completed, answer == RetryAnswer);
        if (answer == RetryAnswer) {
            CompleteInstallation(run);
            ExpectInstalled(false);
        } else {
            EXPECT_TRUE(UndoInstallation(NoWindow, run));
            EXPECT_EQ(ReadWholeFile("C:\\Program Files\\nelvar"), std::string("a file"));
            EXPECT_FALSE(FileExists(DesktopShortcut()));
        }
        EXPECT_FALSE(FileExists(InstallJournalPath)) << "the journal outlived its run";
    }
}

TEST_F(InstallSteps, ADirectoryPutInPlaceOfAFileIsToldAndNothingIsLeftTruncated)
{
    // Something takes Fenwy.dll's name after the earlier file was put aside: a directory, which
    // no rename may replace. The six new files are all written before the first takes its name.
    const std::string fenwy = InstalledFile("Fenwy.dll");
    for (int answer : {RetryAnswer, CancelAnswer}) {
        SCOPED_TRACE(answer == RetryAnswer ? "Retry" : "Cancel");
        {
            FakeFailureBox box(Unexpected);
            ASSERT_TRUE(Install(InstallLanguage::English));
        }
        ASSERT_TRUE(WriteWholeFile(fenwy, "the old Fenwy.dll"));
        ASSERT_TRUE(DeleteFileA(InstalledFile("Pellot.png").c_str()));
        const auto before = ReadFolder(L"C:\\Program Files\\nelvar");
        FakeFailureBox box([&](const BoxCall&) {
            if (answer == RetryAnswer) RemoveDirectoryA(fenwy.c_str());
            return answer;
        });
        InstallTransaction run(InstallLanguage::Chinese);
        ASSERT_TRUE(RemoveInstalledFiles(ChineseSetupWindow, run));
        ASSERT_TRUE(CreateDirectoryA(fenwy.c_str(), nullptr));
        const bool completed = PlaceInstalledFiles(ChineseSetupWindow, run);

        ASSERT_EQ(box.Calls().size(), 1u);
        EXPECT_TRUE(Contains(box.Calls()[0].text, "无法写入文件：\r\nC:\\Program Files\\nelvar\\Fenwy.dll\r\n"))
            << box.Calls()[0].text;
        EXPECT_TRUE(Contains(box.Calls()[0].text, "\r\n\r\n系统错误 ")) << box.Calls()[0].text;
        EXPECT_EQ(completed, answer == RetryAnswer);
        if (answer == RetryAnswer) {
            CompleteInstallation(run);
            ExpectInstalled(true);
        } else {
            EXPECT_TRUE(DirectoryExists(fenwy));
            // The run holds its new files without sharing until their names are on the disk.
            run.LetGoOfFiles();
            EXPECT_TRUE(ReadWholeFile(InstalledFile("nelvar.exe")) == BuiltPayload(6)) << "the files before it are in place";
            EXPECT_FALSE(FileExists(InstalledFile("Pellot.png"))) << "a file after the cancelled step took its name";
            ASSERT_TRUE(RemoveDirectoryA(fenwy.c_str()));
            EXPECT_TRUE(UndoInstallation(NoWindow, run));
            EXPECT_EQ(ReadFolder(L"C:\\Program Files\\nelvar"), before)
                << "after undoing: " << NamesOf(ReadFolder(L"C:\\Program Files\\nelvar"));
        }
        EXPECT_FALSE(FileExists(InstallJournalPath)) << "the journal outlived its run";
    }
}

// A large file is checked piece by piece as it is written: intact it is installed, damaged it is
// told as a damaged setup program, never reaches its name, and the run is undone. The sample
// payload has no file that large, so Pellot2.jpg's entry is replaced by one of 1 MiB, damaged in
// its middle and in its last byte.
TEST_F(InstallSteps, ALargeFileIsCheckedAsItIsWrittenAndADamagedOneNeverReachesItsName)
{
    std::string large(1024 * 1024, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 131) >> 3);
    // Its CRC-32C, computed with a bit-at-a-time CRC-32C outside the program.
    const uint32_t crc = 0xDCFEFD1Cu;
    std::string damagedInTheMiddle = large, damagedAtTheEnd = large;
    damagedInTheMiddle[large.size() / 2] ^= 0x10;
    damagedAtTheEnd.back() ^= 0x01;
    const auto entryOf = [crc](const std::string& bytes) {
        const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
        return PayloadEntry{L"Pellot2.jpg", begin, begin + bytes.size(), PayloadUse::Both, crc};
    };
    const PayloadEntry intact = entryOf(large), broken = entryOf(damagedInTheMiddle), brokenAtTheEnd = entryOf(damagedAtTheEnd);
    const std::string pellot2 = InstalledFile("Pellot2.jpg");
    for (const PayloadEntry* entry : {&intact, &broken, &brokenAtTheEnd}) {
        const bool isDamaged = entry != &intact;
        SCOPED_TRACE(entry == &intact ? "intact" : entry == &broken ? "one bit flipped in the middle" : "one bit flipped at the end");
        {
            FakeFailureBox box(Unexpected);
            ASSERT_TRUE(Install(InstallLanguage::English));
        }
        const auto before = ReadFolder(L"C:\\Program Files\\nelvar");

        FakeFailureBox box([](const BoxCall&) { return IDOK; });
        InstallTransaction run(InstallLanguage::English);
        run.SetEntry(5, entry);
        ASSERT_TRUE(RemoveInstalledFiles(EnglishSetupWindow, run));
        const bool written = WriteInstalledFiles(EnglishSetupWindow, run);

        EXPECT_EQ(written, !isDamaged);
        if (!isDamaged) {
            EXPECT_TRUE(box.Calls().empty());
            EXPECT_TRUE(ReadWholeFile(pellot2) == large);
            CompleteInstallation(run);
            continue;
        }
        ASSERT_EQ(box.Calls().size(), 1u);
        EXPECT_EQ(box.Calls()[0].style, static_cast<uint32_t>(MB_OK | MB_ICONERROR));
        EXPECT_TRUE(Contains(box.Calls()[0].text, "The setup program is damaged and must be downloaded again."))
            << box.Calls()[0].text;
        EXPECT_TRUE(Contains(box.Calls()[0].text, "C:\\Program Files\\nelvar\\Pellot2.jpg")) << box.Calls()[0].text;
        EXPECT_FALSE(FileExists(pellot2)) << "the damaged file reached its name";
        EXPECT_EQ(NewFilesOf("Pellot2.jpg"), std::vector<std::string>{}) << "the damaged file was left";
        EXPECT_TRUE(UndoInstallation(NoWindow, run));
        EXPECT_EQ(ReadFolder(L"C:\\Program Files\\nelvar"), before)
            << "after undoing: " << NamesOf(ReadFolder(L"C:\\Program Files\\nelvar"));
    }
}

TEST_F(InstallSteps, AShortcutThatCannotBeSavedIsToldWithItsReasonAndRetriedOrCancelled)
{
    // The shortcut is written into a new file under a random name beside it and then moved into
    // place; a move that fails removes that file again.
    enum class Obstacle { MissingDesktop, FolderInPlaceOfTheShortcut };
    struct Case { const char* what; Obstacle obstacle; int answer; const char* reason; };
    const Case cases[] = {
        {"missing desktop folder, Retry after it is made", Obstacle::MissingDesktop, RetryAnswer, "System error 3: "},
        {"missing desktop folder, Cancel", Obstacle::MissingDesktop, CancelAnswer, "System error 3: "},
        // The move into place fails.
        {"a folder named nelvar.lnk, Retry after it is removed", Obstacle::FolderInPlaceOfTheShortcut, RetryAnswer,
         "System error 5: "},
        {"a folder named nelvar.lnk, Cancel", Obstacle::FolderInPlaceOfTheShortcut, CancelAnswer, "System error 5: "},
    };
    const std::string desktop = scratch_ / "other.desktop";
    const std::string shortcut = desktop + "\\nelvar.lnk";
    DesktopFolderOverride override(Wide(desktop));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveTree(desktop);
        if (c.obstacle != Obstacle::MissingDesktop) {
            ASSERT_TRUE(CreateDirectoryA(desktop.c_str(), nullptr));
            ASSERT_TRUE(CreateDirectoryA(shortcut.c_str(), nullptr));
        }
        const auto desktopBefore = ReadFolder(Wide(desktop));
        FakeFailureBox box([&](const BoxCall&) {
            if (c.answer == RetryAnswer) {
                RemoveDirectoryA(shortcut.c_str());
                CreateDirectoryA(desktop.c_str(), nullptr);
            }
            return c.answer;
        });
        InstallTransaction run(InstallLanguage::English);
        const bool completed = RemoveInstalledFiles(EnglishSetupWindow, run) && PlaceInstalledFiles(EnglishSetupWindow, run);

        ASSERT_EQ(box.Calls().size(), 1u);
        const std::string& text = box.Calls()[0].text;
        // Without a desktop folder the shell names none, and the box names the shortcut alone.
        const std::string shownPath = c.obstacle == Obstacle::MissingDesktop ? "nelvar.lnk" : shortcut;
        EXPECT_TRUE(Contains(text, "The desktop shortcut could not be created:\r\n" + shownPath + "\r\n\r\n")) << text;
        EXPECT_TRUE(Contains(text, c.reason)) << text;
        EXPECT_EQ(completed, c.answer == RetryAnswer);
        if (c.answer == RetryAnswer) {
            EXPECT_EQ(FolderEntries(desktop), std::vector<std::string>{"nelvar.lnk"});
            EXPECT_FALSE(DirectoryExists(shortcut));
        } else {
            EXPECT_EQ(ReadFolder(Wide(desktop)), desktopBefore) << "the desktop changed: " << NamesOf(ReadFolder(Wide(desktop)));
        }
        EXPECT_TRUE(FileExists(InstalledFile("Pellot2.jpg"))) << "the files come before the shortcut";
        if (completed) {
            CompleteInstallation(run);
        } else {
            EXPECT_TRUE(UndoInstallation(NoWindow, run));
        }
        EXPECT_FALSE(FileExists(InstallJournalPath)) << "the journal outlived its run";
    }
    RemoveTree(desktop);
}

TEST_F(InstallSteps, WhatAnEarlierRunLeftOnTheDesktopIsNeitherUsedNorRemoved)
{
    // The names under which earlier versions and killed runs saved the shortcut: the program
    // cannot tell from here whether such a name is still a file of its own or by now a link to
    // some other file, so it leaves them as they are, and never writes through them.
    const std::string leftovers[] = {DesktopShortcut() + ".nelvar-new",
                                     DesktopShortcut() + ".0123456789abcdef.nelvar-new"};
    for (const std::string& leftover : leftovers) ASSERT_TRUE(WriteWholeFile(leftover, "left by a killed run"));
    const std::string folderLeftover = DesktopShortcut() + ".fedcba9876543210.nelvar-new";
    ASSERT_TRUE(CreateDirectoryA(folderLeftover.c_str(), nullptr));

    FakeFailureBox box(Unexpected);
    InstallProcedure(InstallLanguage::English);
    ExpectInstalled(false);
    for (const std::string& leftover : leftovers) EXPECT_EQ(ReadWholeFile(leftover), std::string("left by a killed run"));
    EXPECT_TRUE(DirectoryExists(folderLeftover));
    EXPECT_EQ(FolderEntries(desktop_).size(), 4u) << "the shortcut and the three leftovers";
    RemoveTree(folderLeftover);
    for (const std::string& leftover : leftovers) DeleteFileA(leftover.c_str());
}

TEST_F(InstallSteps, TheWholeProcedureInstallsOrLeavesEverythingAsItWas)
{
    {
        FakeFailureBox box(Unexpected);
        InstallProcedure(InstallLanguage::English);
        ExpectInstalled(false);
    }
    // A removal cancelled after three files were put aside: all of them come back.
    ASSERT_TRUE(DeleteFileA(InstalledFile("Pellot2.jpg").c_str()));
    ASSERT_TRUE(DeleteFileA(DesktopShortcut().c_str()));
    const auto before = ReadFolder(L"C:\\Program Files\\nelvar");
    const auto desktopBefore = ReadFolder(Wide(desktop_));
    HeldFile held(InstalledFile("Fenwy.dll"));
    ASSERT_TRUE(held.IsOpen());
    FakeFailureBox box([](const BoxCall&) { return CancelAnswer; });
    InstallProcedure(InstallLanguage::Chinese);
    held.Close();
    EXPECT_EQ(box.Calls().size(), 1u);
    EXPECT_EQ(ReadFolder(L"C:\\Program Files\\nelvar"), before)
        << "after the cancelled run: " << NamesOf(ReadFolder(L"C:\\Program Files\\nelvar"));
    EXPECT_EQ(ReadFolder(Wide(desktop_)), desktopBefore);
}

TEST_F(InstallSteps, ARunEndedAtAnyStepIsUndoneOrCompletedWholeByTheNextRun)
{
    // The earlier installation is another build: the Chinese one with a byte changed in each
    // program and Pellot.png made longer, and an earlier shortcut; a file of the user's beside.
    const size_t* chineseOrder = InstallOrder(true);
    const size_t* englishOrder = InstallOrder(false);
    std::map<std::wstring, std::string> earlierFiles, newFiles;
    for (size_t i = 0; i < InstallFileCount; ++i) {
        std::string bytes = BuiltPayload(chineseOrder[i]);
        if (i <= 1) bytes[bytes.size() / 2] ^= 0x5A;
        if (i == 4) bytes += "a longer earlier Pellot.png";
        earlierFiles[Wide(InstalledNames[i])] = bytes;
        newFiles[Wide(InstalledNames[i])] = BuiltPayload(englishOrder[i]);
    }
    earlierFiles[L"notes.txt"] = newFiles[L"notes.txt"] = "the user's own notes";
    const std::string earlierShortcut = "the earlier shortcut";

    for (bool earlier : {true, false}) {
        const RunSteps plan = ExpectedSteps(earlier);
        const std::vector<FileStep>& expected = plan.steps;
        // Where the six files are recorded in place: from the step after it on, the run is completed.
        const size_t completeAt = plan.commit;
        for (size_t stop = 0; stop <= expected.size(); ++stop) {
            // The next run's recovery is ended at each of its own steps too, and a third run then
            // finishes it: the outcome must not depend on it.
            for (size_t recoveryStop = 0;; ++recoveryStop) {
                SCOPED_TRACE(std::string(earlier ? "over an earlier installation" : "no earlier installation") +
                             ", ended before step " + std::to_string(stop) + " (" +
                             (stop < expected.size() ? StepName(expected[stop]) : "none: the whole run") +
                             "), its recovery ended before its step " + std::to_string(recoveryStop));
                RemoveTree("C:\\Program Files\\nelvar");
                RemoveTree(desktop_);
                ASSERT_TRUE(CreateDirectoryA(desktop_.c_str(), nullptr));
                DeleteFileA(InstallJournalPath);
                if (earlier) {
                    ASSERT_TRUE(CreateDirectoryA("C:\\Program Files\\nelvar", nullptr));
                    for (const auto& [name, bytes] : earlierFiles) ASSERT_TRUE(WriteWholeFile(InstalledFile(Gbk(name)), bytes));
                    ASSERT_TRUE(WriteWholeFile(DesktopShortcut(), earlierShortcut));
                }

                bool finished = false;
                {
                    FakeFailureBox box(Unexpected);
                    StepGateInPlace gate(stop);
                    InstallTransaction run(InstallLanguage::English);
                    finished = RemoveInstalledFiles(NoWindow, run) && PlaceInstalledFiles(NoWindow, run);
                    if (finished) CompleteInstallation(run);
                    if (stop == expected.size()) {
                        EXPECT_EQ(gate.Taken(), expected) << "the run's steps are not those of a transaction";
                    }
                    // The run ends here, as its process would: what it holds open is closed, nothing more.
                }
                EXPECT_EQ(finished, stop >= plan.completion);

                bool recovered = false;
                {
                    FakeFailureBox box(Unexpected);
                    StepGateInPlace gate(recoveryStop);
                    recovered = RecoverEarlierRuns(NoWindow, InstallLanguage::English);
                }
                if (!recovered) {
                    FakeFailureBox box(Unexpected);
                    ASSERT_TRUE(RecoverEarlierRuns(NoWindow, InstallLanguage::English));
                }
                const bool completed = stop > completeAt;
                const auto folder = ReadFolder(L"C:\\Program Files\\nelvar");
                if (completed) {
                    FolderContents expectedFolder = newFiles;
                    if (!earlier) expectedFolder.erase(L"notes.txt");
                    EXPECT_TRUE(folder == expectedFolder) << "not the new installation whole: " << NamesOf(folder);
                } else if (earlier) {
                    EXPECT_TRUE(folder == earlierFiles) << "not the earlier installation whole: " << NamesOf(folder);
                } else {
                    EXPECT_FALSE(folder.has_value()) << "the install directory is left: " << NamesOf(folder);
                }
                EXPECT_FALSE(FileExists(InstallJournalPath)) << "the journal outlived its recovery";
                // The desktop: the earlier shortcut or the new one, and nothing else.
                const auto desktop = ReadFolder(Wide(desktop_));
                ASSERT_TRUE(desktop.has_value());
                const bool shortcutPlaced = stop > plan.shortcutPlaced;
                if (shortcutPlaced) {
                    EXPECT_EQ(FolderEntries(desktop_), std::vector<std::string>{"nelvar.lnk"});
                    EXPECT_NE(ReadWholeFile(DesktopShortcut()), earlierShortcut);
                } else if (earlier) {
                    EXPECT_TRUE(*desktop == (FolderContents{{L"nelvar.lnk", earlierShortcut}})) << NamesOf(desktop);
                } else {
                    EXPECT_TRUE(desktop->empty()) << NamesOf(desktop);
                }
                if (recovered || HasFailure()) break;
            }
        }
    }
}

TEST_F(InstallSteps, AFileHeldWhenItsRunIsUndoneIsToldAndItsPutBackRetriedOrLeftForTheNextRun)
{
    // The earlier installation is in place; the run has placed its six files when another program
    // opens the new nelvar.exe without delete sharing (a viewer, a virus scanner), and the run
    // is cancelled: its earlier nelvar.exe cannot go back over it.
    struct Case { InstallLanguage earlier, language; int answer; const char* title; const char* what; const char* held; };
    const char* const english = "The earlier installation could not be put back:";
    const char* const englishHeld = "Another program holds this file. Close that program, then choose Retry.";
    const char* const chinese = "无法恢复原来的安装：";
    const char* const chineseHeld = "另一个程序正在使用这个文件。请关闭那个程序，然后选择“重试”。";
    const Case cases[] = {
        {InstallLanguage::Chinese, InstallLanguage::English, RetryAnswer, "Setup error", english, englishHeld},
        {InstallLanguage::Chinese, InstallLanguage::English, CancelAnswer, "Setup error", english, englishHeld},
        {InstallLanguage::English, InstallLanguage::Chinese, RetryAnswer, "安装错误", chinese, chineseHeld},
        {InstallLanguage::English, InstallLanguage::Chinese, CancelAnswer, "安装错误", chinese, chineseHeld},
    };
    const std::string program = InstalledFile("nelvar.exe");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language == InstallLanguage::Chinese ? "Chinese run, " : "English run, ") +
                     (c.answer == RetryAnswer ? "Retry once the holder let go" : "Cancel"));
        {
            FakeFailureBox box(Unexpected);
            ASSERT_TRUE(Install(c.earlier));
        }
        const auto before = ReadFolder(L"C:\\Program Files\\nelvar");
        std::optional<HeldFile> held;
        FakeFailureBox box([&](const BoxCall&) {
            if (c.answer == RetryAnswer) held->Close();
            return c.answer;
        });
        std::optional<InstallTransaction> run(std::in_place, c.language);
        ASSERT_TRUE(RemoveInstalledFiles(EnglishSetupWindow, *run) && PlaceInstalledFiles(EnglishSetupWindow, *run));
        held.emplace(program);
        ASSERT_TRUE(held->IsOpen());
        const DWORD start = GetTickCount();
        const bool undone = UndoInstallation(EnglishSetupWindow, *run);
        run.reset();  // the program ends
        EXPECT_GE(GetTickCount() - start, static_cast<DWORD>(HeldFilePatience)) << "told before it was tried for a while";

        ASSERT_EQ(box.Calls().size(), 1u);
        const BoxCall& call = box.Calls()[0];
        EXPECT_EQ(call.style, static_cast<uint32_t>(MB_RETRYCANCEL | MB_ICONERROR));
        EXPECT_EQ(call.title, c.title);
        EXPECT_TRUE(Contains(call.text, std::string(c.what) + "\r\nC:\\Program Files\\nelvar\\nelvar.exe\r\n\r\n" +
                                            c.held + "\r\n\r\n"))
            << call.text;
        EXPECT_EQ(undone, c.answer == RetryAnswer);
        held.reset();
        if (c.answer == CancelAnswer) {
            // Left for the next run, which finishes putting everything back before anything else.
            EXPECT_TRUE(FileExists(InstallJournalPath)) << "the journal of the unfinished undo is gone";
            EXPECT_NE(ReadFolder(L"C:\\Program Files\\nelvar"), before);
            FakeFailureBox next(Unexpected);
            EXPECT_TRUE(RecoverEarlierRuns(ChineseSetupWindow, InstallLanguage::Chinese));
        }
        EXPECT_EQ(ReadFolder(L"C:\\Program Files\\nelvar"), before)
            << "not the earlier installation: " << NamesOf(ReadFolder(L"C:\\Program Files\\nelvar"));
        EXPECT_FALSE(FileExists(InstallJournalPath)) << "the journal outlived its run";
    }
}

TEST_F(InstallSteps, AHolderThatLetsGoWithinAFewSecondsIsWaitedForWithoutABox)
{
    {
        FakeFailureBox box(Unexpected);
        ASSERT_TRUE(Install(InstallLanguage::Chinese));
    }
    const auto before = ReadFolder(L"C:\\Program Files\\nelvar");
    FakeFailureBox box(Unexpected);
    InstallTransaction run(InstallLanguage::English);
    ASSERT_TRUE(RemoveInstalledFiles(EnglishSetupWindow, run) && PlaceInstalledFiles(EnglishSetupWindow, run));
    // A virus scanner that looks at the new program for a second.
    const HANDLE scanned = CreateFileA(InstalledFile("nelvar.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(scanned, INVALID_HANDLE_VALUE);
    std::thread scanner([scanned] {
        Sleep(HeldFilePatience / 3);
        CloseHandle(scanned);
    });
    const bool undone = UndoInstallation(EnglishSetupWindow, run);
    scanner.join();
    EXPECT_TRUE(undone);
    EXPECT_TRUE(box.Calls().empty());
    EXPECT_EQ(ReadFolder(L"C:\\Program Files\\nelvar"), before)
        << "not the earlier installation: " << NamesOf(ReadFolder(L"C:\\Program Files\\nelvar"));
    EXPECT_FALSE(FileExists(InstallJournalPath));
}

TEST_F(InstallSteps, AHolderOfTheEarlierShortcutIsWaitedForAndAFolderAtItsNameIsToldAtOnce)
{
    // The desktop shell, an indexer or a sync client may have the earlier nelvar.lnk open: the new
    // shortcut cannot take its name until it is let go ("access denied" to the rename), and the
    // step waits for it as for any held file. A folder at the name is no hold: told at once.
    enum class Obstacle { HolderLetsGo, HolderStays, Folder };
    struct Case { const char* what; Obstacle obstacle; };
    const Case cases[] = {
        {"a reader that lets go within a few seconds", Obstacle::HolderLetsGo},
        {"a holder that stays until the user closes it", Obstacle::HolderStays},
        {"a folder at the shortcut's name", Obstacle::Folder},
    };
    const std::string shortcut = DesktopShortcut();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            FakeFailureBox box(Unexpected);
            ASSERT_TRUE(Install(InstallLanguage::English));
        }
        const std::string earlierShortcut = "the earlier shortcut";
        ASSERT_TRUE(WriteWholeFile(shortcut, earlierShortcut));
        HANDLE holder = INVALID_HANDLE_VALUE;
        std::thread letGo;
        if (c.obstacle == Obstacle::Folder) {
            ASSERT_TRUE(DeleteFileA(shortcut.c_str()));
            ASSERT_TRUE(CreateDirectoryA(shortcut.c_str(), nullptr));
        } else {
            // As the shell opens a shortcut to read it: reading and writing shared, deletion not.
            holder = CreateFileA(shortcut.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        }
        if (c.obstacle == Obstacle::HolderLetsGo) {
            letGo = std::thread([holder] {
                Sleep(HeldFilePatience / 3);
                CloseHandle(holder);
            });
        }
        DWORD toldAfter = 0;
        const DWORD start = GetTickCount();
        FakeFailureBox box(c.obstacle == Obstacle::HolderLetsGo ? std::function<int(const BoxCall&)>(Unexpected)
                                                                 : [&](const BoxCall&) {
                                                                       toldAfter = GetTickCount() - start;
                                                                       if (c.obstacle == Obstacle::Folder) {
                                                                           RemoveDirectoryA(shortcut.c_str());
                                                                       } else {
                                                                           CloseHandle(holder);
                                                                       }
                                                                       return RetryAnswer;
                                                                   });
        InstallTransaction run(InstallLanguage::Chinese);
        const bool placed = RemoveInstalledFiles(ChineseSetupWindow, run) && PlaceInstalledFiles(ChineseSetupWindow, run);
        if (letGo.joinable()) letGo.join();
        EXPECT_TRUE(placed);
        if (c.obstacle == Obstacle::HolderLetsGo) {
            EXPECT_TRUE(box.Calls().empty());
        } else {
            ASSERT_EQ(box.Calls().size(), 1u);
            const std::string& text = box.Calls()[0].text;
            EXPECT_TRUE(Contains(text, "无法创建桌面快捷方式：\r\n" + shortcut + "\r\n\r\n")) << text;
            const bool held = c.obstacle == Obstacle::HolderStays;
            EXPECT_EQ(Contains(text, "另一个程序正在使用这个文件。请关闭那个程序，然后选择“重试”。"), held) << text;
            if (held) {
                EXPECT_GE(toldAfter, static_cast<DWORD>(HeldFilePatience)) << "told before it was tried for a while";
            } else {
                EXPECT_LT(toldAfter, static_cast<DWORD>(HeldFilePatience)) << "a folder was waited for";
                EXPECT_TRUE(Contains(text, "系统错误 5：")) << text;
            }
        }
        CompleteInstallation(run);
        ExpectInstalled(true);
        EXPECT_NE(ReadWholeFile(shortcut), earlierShortcut) << "the earlier shortcut stayed";
        EXPECT_EQ(FolderEntries(desktop_), std::vector<std::string>{"nelvar.lnk"});
    }
}

TEST_F(InstallSteps, WhatAKilledRunsJournalNamesButIsNoLongerItsFileIsLeftAlone)
{
    // A run is ended with its earlier files put aside and its new files written, or with its
    // shortcut written under its temporary name; then someone puts another file, or a directory,
    // at one of the names its journal gives. The next run leaves that alone, and recovers the rest.
    enum class Tampered { PutAsideFile, NewFile, PutAsideDirectory, ShortcutFile };
    struct Case { const char* what; Tampered tampered; const char* name; const char* ending; };
    const Case cases[] = {
        {"another file at a put-aside name", Tampered::PutAsideFile, "Corvex.exe.", ".nelvar-old"},
        {"another file at a new file's name", Tampered::NewFile, "Lumbra.dll.", ".nelvar-new"},
        {"a directory at a put-aside name", Tampered::PutAsideDirectory, "Fenwy.dll.", ".nelvar-old"},
        {"another file at the shortcut's temporary name", Tampered::ShortcutFile, "nelvar.lnk.", ".nelvar-new"},
    };
    const std::vector<FileStep> steps = ExpectedSteps(true).steps;
    const size_t firstPlace = std::find(steps.begin(), steps.end(), FileStep::Place) - steps.begin();
    const size_t shortcutPlace = std::find(steps.begin(), steps.end(), FileStep::ShortcutPlace) - steps.begin();
    const std::string other = "a file put there since";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            FakeFailureBox box(Unexpected);
            ASSERT_TRUE(Install(InstallLanguage::Chinese));
        }
        const auto earlier = ReadFolder(L"C:\\Program Files\\nelvar");
        ASSERT_TRUE(earlier.has_value());
        const bool onDesktop = c.tampered == Tampered::ShortcutFile;
        {
            FakeFailureBox box(Unexpected);
            StepGateInPlace gate(onDesktop ? shortcutPlace : firstPlace);
            InstallTransaction run(InstallLanguage::English);
            ASSERT_FALSE(RemoveInstalledFiles(NoWindow, run) && PlaceInstalledFiles(NoWindow, run));
        }
        const std::string folder = onDesktop ? desktop_ : "C:\\Program Files\\nelvar";
        std::string tampered;
        for (const std::string& entry : FolderEntries(folder)) {
            if (entry.rfind(c.name, 0) == 0 && EndsWith(entry, c.ending)) tampered = folder + "\\" + entry;
        }
        ASSERT_FALSE(tampered.empty()) << "the run left no " << c.name << "*" << c.ending;
        if (c.tampered == Tampered::PutAsideDirectory) {
            ASSERT_TRUE(DeleteFileA(tampered.c_str()));
            ASSERT_TRUE(CreateDirectoryA(tampered.c_str(), nullptr));
        } else {
            // Made first and moved over the name, as someone replacing the file would (a file
            // made after the removal could get the removed one's inode number under Wine).
            ASSERT_TRUE(WriteWholeFile(folder + "\\put-there-since", other));
            ASSERT_TRUE(MoveFileExA((folder + "\\put-there-since").c_str(), tampered.c_str(), MOVEFILE_REPLACE_EXISTING));
        }

        FakeFailureBox box(Unexpected);
        ASSERT_TRUE(RecoverEarlierRuns(NoWindow, InstallLanguage::English));
        EXPECT_FALSE(FileExists(InstallJournalPath));
        if (c.tampered == Tampered::PutAsideDirectory) {
            EXPECT_TRUE(DirectoryExists(tampered));
            RemoveDirectoryA(tampered.c_str());
        } else {
            EXPECT_EQ(ReadWholeFile(tampered), other) << "what was put there since was removed or changed";
            DeleteFileA(tampered.c_str());
        }
        // The rest is the earlier installation, less the file whose put-aside copy is gone, or,
        // where the run had placed its six files, the new one.
        auto expected = *earlier;
        if (onDesktop) {
            for (size_t i = 0; i < InstallFileCount; ++i) {
                expected[Wide(InstalledNames[i])] = BuiltPayload(InstallOrder(false)[i]);
            }
        }
        if (c.tampered == Tampered::PutAsideFile) expected.erase(L"Corvex.exe");
        if (c.tampered == Tampered::PutAsideDirectory) expected.erase(L"Fenwy.dll");
        EXPECT_TRUE(ReadFolder(L"C:\\Program Files\\nelvar") == expected)
            << "install directory: " << NamesOf(ReadFolder(L"C:\\Program Files\\nelvar"));
        EXPECT_EQ(FolderEntries(desktop_), std::vector<std::string>{"nelvar.lnk"});
    }
}
