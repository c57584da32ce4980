// The install steps on the real install directory: a fresh installation, a reinstallation in
// the other language, and each step that fails, told in a box whose Retry repeats the step
// and whose Cancel stops the installation, which then leaves everything as it was.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "install/install_procedure.h"
#include "install/payload_catalogue.h"
#include "installation_state.h"
#include "test_support.h"

namespace {

// Listed in the order the install writes its destinations: ExpectInstalled pairs the i-th name
// with the i-th payload index of InstallOrder, Install writes Pellot2.jpg at destination 5, and
// the removal tests rely on Corvex.exe, nelvar.exe and Lumbra.dll coming first, second and third.
const char* const InstalledNames[] = {"Corvex.exe", "nelvar.exe", "Lumbra.dll", "Fenwy.dll", "Pellot.png", "Pellot2.jpg"};

// An empty part is found in any text, so a check built on it would always pass.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs the install steps directly, not through the whole procedure, so each test can block one
// step and check what that step left behind.
class InstallSteps : public InstallationTest {
protected:
    // Every installed file is the built payload file of the language, and nothing else is there.
    void ExpectInstalled(bool chinese)
    {
        // The language chooses which built payload goes under each name, so the same six names are
        // checked against different bytes in an English and a Chinese installation.
        const size_t* order = InstallOrder(chinese);
        for (size_t i = 0; i < InstallFileCount; ++i) {
            // Using == inside EXPECT_TRUE keeps a failure from printing both files' whole
            // contents, which EXPECT_EQ would do.
            EXPECT_TRUE(ReadWholeFile(InstalledFile(InstalledNames[i])) == BuiltPayload(order[i]))
                << InstalledNames[i] << " is not the built file of the " << (chinese ? "Chinese" : "English")
                << " installation";
        }
        // The expected listing is the six names plus the user's files, sorted; any extra entry,
        // such as a leftover .nelvar-new file, makes the comparison fail.
        std::vector<std::string> names(std::begin(InstalledNames), std::end(InstalledNames));
        names.insert(names.end(), userFiles_.begin(), userFiles_.end());
        std::sort(names.begin(), names.end());
        // This comparison only holds if FolderEntries returns its names in the same sorted order.
        EXPECT_EQ(FolderEntries("C:\\Program Files\\nelvar"), names) << "the installation left a file of its own";
        EXPECT_TRUE(FileExists(DesktopShortcut()));
    }

    // The removal runs first and the placing only if it succeeds. On any failure this returns
    // false without calling CompleteInstallation, so the run's own undo is left to the caller.
    bool Install(InstallLanguage language, WindowId owner = NoWindow)
    {
        InstallRun run(language);
        if (!RemoveInstalledFiles(owner, run) || !PlaceInstalledFiles(owner, run)) return false;
        CompleteInstallation(run);
        return true;
    }

    // Must be set before ExpectInstalled whenever the test has put its own files in the directory,
    // or the folder comparison reports them as stray files.
    std::vector<std::string> userFiles_;  // files of the user's in the install directory
};

// Handler for runs that should show no box: it records a failure and answers Cancel, so the step
// stops instead of retrying forever.
int Unexpected(const BoxCall& call)
{
    ADD_FAILURE() << "unexpected box: " << call.text;
    return CancelAnswer;
}

}  // namespace

TEST_F(InstallSteps, AFreshInstallationAndAReinstallationInTheOtherLanguage)
{
    FakeFailureBox box(Unexpected);
    // Relies on the fixture starting each test with no install directory, so that this is really a
    // first installation.
    ASSERT_FALSE(DirectoryExists("C:\\Program Files\\nelvar"));
    ASSERT_TRUE(Install(InstallLanguage::Chinese));
    ExpectInstalled(true);
    // A file of the user's in the install directory is left alone.
    ASSERT_TRUE(WriteWholeFile(InstalledFile("notes.txt"), "the user's own notes"));
    userFiles_ = {"notes.txt"};
    // Reinstalling in English over a Chinese installation must replace every payload file and
    // leave notes.txt alone.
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
    // nelvar.exe is second in the order, so Corvex.exe has already been put aside when the removal
    // fails on it.
    const std::string program = InstalledFile("nelvar.exe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            FakeFailureBox box(Unexpected);
            ASSERT_TRUE(Install(InstallLanguage::English));
        }
        // Snapshot taken after the clean install and before the block is set, so UndoInstallation
        // is judged against the state the run actually found.
        const auto before = ReadFolder(L"C:\\Program Files\\nelvar");
        std::optional<HeldFile> held;
        if (c.blocker == Blocker::InUse) held.emplace(program);
        if (c.blocker == Blocker::ReadOnly) {
            ASSERT_TRUE(SetFileAttributesA(program.c_str(), FILE_ATTRIBUTE_READONLY));
        }

        // On Retry the handler lifts both blocks before the step repeats, so the repeat succeeds
        // and no second box appears; clearing the read-only attribute on a file that is not
        // read-only does nothing.
        FakeFailureBox box([&](const BoxCall&) {
            if (c.answer == RetryAnswer) {
                if (held) held->Close();
                SetFileAttributesA(program.c_str(), FILE_ATTRIBUTE_NORMAL);
            }
            return c.answer;
        });
        // A Chinese run, so the box's title, text and owner must all be the Chinese ones.
        InstallRun run(InstallLanguage::Chinese);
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

        // With Retry, the removal goes on past nelvar.exe and removes Lumbra.dll as well; with
        // Cancel, both are left where they are.
        EXPECT_EQ(completed, c.answer == RetryAnswer);
        EXPECT_FALSE(FileExists(InstalledFile("Corvex.exe"))) << "the file before the failure is put aside";
        EXPECT_EQ(FileExists(program), c.answer == CancelAnswer);
        EXPECT_EQ(FileExists(InstalledFile("Lumbra.dll")), c.answer == CancelAnswer)
            << "the files after a cancelled step are left alone";
        // Both blocks are lifted before undoing, so restoring nelvar.exe is not stopped by the
        // same handle or attribute that stopped its removal.
        if (held) held->Close();
        SetFileAttributesA(program.c_str(), FILE_ATTRIBUTE_NORMAL);
        // Undone, the run leaves every file as it found it.
        UndoInstallation(run);
        EXPECT_EQ(ReadFolder(L"C:\\Program Files\\nelvar"), before)
            << "after undoing: " << NamesOf(ReadFolder(L"C:\\Program Files\\nelvar"));
    }
}

TEST_F(InstallSteps, AFileInPlaceOfTheInstallDirectoryIsToldAndRetriedOrCancelled)
{
    for (int answer : {RetryAnswer, CancelAnswer}) {
        SCOPED_TRACE(answer == RetryAnswer ? "Retry" : "Cancel");
        // Each pass starts from a clean slate, because the Retry pass leaves a complete
        // installation and a desktop shortcut behind.
        RemoveTree("C:\\Program Files\\nelvar");
        DeleteFileA(DesktopShortcut().c_str());
        // A plain file at the directory's path makes directory creation fail with
        // ERROR_ALREADY_EXISTS (183), the error the box must name.
        ASSERT_TRUE(WriteWholeFile("C:\\Program Files\\nelvar", "a file"));
        FakeFailureBox box([&](const BoxCall&) {
            if (answer == RetryAnswer) DeleteFileA("C:\\Program Files\\nelvar");
            return answer;
        });
        InstallRun run(InstallLanguage::English);
        const bool completed = PlaceInstalledFiles(EnglishSetupWindow, run);

        ASSERT_EQ(box.Calls().size(), 1u);
        const BoxCall& call = box.Calls()[0];
        EXPECT_EQ(call.title, "Setup error");
        EXPECT_EQ(call.owner, EnglishSetupWindow);
        EXPECT_TRUE(Contains(call.text, "The install directory could not be created:\r\nC:\\Program Files\\nelvar\r\n"))
            << call.text;
        EXPECT_TRUE(Contains(call.text, "System error 183: " + SystemTextOf(ERROR_ALREADY_EXISTS))) << call.text;
        EXPECT_EQ(completed, answer == RetryAnswer);
        if (answer == RetryAnswer) {
            ExpectInstalled(false);
        } else {
            // With Cancel, the file standing where the directory should be is left untouched, and
            // no shortcut is made.
            EXPECT_EQ(ReadWholeFile("C:\\Program Files\\nelvar"), std::string("a file"));
            EXPECT_FALSE(FileExists(DesktopShortcut()));
        }
    }
}

TEST_F(InstallSteps, AFileThatCannotBeReplacedIsToldAndNeverLeftTruncated)
{
    const std::string fenwy = InstalledFile("Fenwy.dll");
    for (int answer : {RetryAnswer, CancelAnswer}) {
        SCOPED_TRACE(answer == RetryAnswer ? "Retry" : "Cancel");
        {
            FakeFailureBox box(Unexpected);
            ASSERT_TRUE(Install(InstallLanguage::English));
        }
        // The replaced contents show whether Fenwy.dll was truncated: on Cancel the old text must
        // still be there in full.
        ASSERT_TRUE(WriteWholeFile(fenwy, "the old Fenwy.dll"));
        // With Pellot.png gone, finding it later shows whether any step after the failed one still
        // ran.
        ASSERT_TRUE(DeleteFileA(InstalledFile("Pellot.png").c_str()));
        HeldFile held(fenwy);
        ASSERT_TRUE(held.IsOpen());
        FakeFailureBox box([&](const BoxCall&) {
            if (answer == RetryAnswer) held.Close();
            return answer;
        });
        InstallRun run(InstallLanguage::Chinese);
        const bool completed = PlaceInstalledFiles(ChineseSetupWindow, run);
        // Closed after the step in both branches: with Cancel the handler never closed it, and the
        // checks below have to read the file.
        held.Close();

        ASSERT_EQ(box.Calls().size(), 1u);
        EXPECT_TRUE(Contains(box.Calls()[0].text, "无法写入文件：\r\nC:\\Program Files\\nelvar\\Fenwy.dll\r\n"))
            << box.Calls()[0].text;
        EXPECT_TRUE(Contains(box.Calls()[0].text, "\r\n\r\n系统错误 ")) << box.Calls()[0].text;
        EXPECT_EQ(completed, answer == RetryAnswer);
        if (answer == RetryAnswer) {
            ExpectInstalled(true);
        } else {
            EXPECT_EQ(ReadWholeFile(fenwy), std::string("the old Fenwy.dll"));
            // nelvar.exe comes before Fenwy.dll in the order, so it was written before the failure
            // and Cancel keeps it.
            EXPECT_TRUE(ReadWholeFile(InstalledFile("nelvar.exe")) == BuiltPayload(6)) << "what was written stays";
            EXPECT_FALSE(FileExists(InstalledFile("Pellot.png"))) << "a file after the cancelled step was written";
            // New bytes are written under the .nelvar-new name beside the target; a cancelled
            // write must not leave that file behind.
            EXPECT_FALSE(FileExists(fenwy + ".nelvar-new"));
        }
    }
}

// A large file is checked piece by piece as it is written: intact it is installed, damaged it is
// told as a damaged setup program, never reaches its name, and the run is undone. The sample
// payload has no file that large, so Pellot2.jpg's entry is replaced by one of 1 MiB, damaged in
// its middle and in its last byte.
TEST_F(InstallSteps, ALargeFileIsCheckedAsItIsWrittenAndADamagedOneNeverReachesItsName)
{
    std::string large(1024 * 1024, '\0');
    // A repeating pattern from the index, for example i = 8 gives 1048 >> 3 = 131, stored as the
    // byte 0x83.
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 131) >> 3);
    // Its CRC-32C, computed with a bit-at-a-time CRC-32C outside the program.
    const uint32_t crc = 0xDCFEFD1Cu;
    std::string damagedInTheMiddle = large, damagedAtTheEnd = large;
    damagedInTheMiddle[large.size() / 2] ^= 0x10;
    damagedAtTheEnd.back() ^= 0x01;
    // All three entries carry the intact file's CRC, so only the two damaged copies fail the
    // check. The entries point into the strings above, which outlive the loop.
    const auto entryOf = [crc](const std::string& bytes) {
        const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
        return PayloadEntry{"Pellot2.jpg", begin, begin + bytes.size(), PayloadUse::Both, crc};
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

        // A damaged payload only gets an MB_OK box: there is nothing to retry, so the handler just
        // acknowledges it.
        FakeFailureBox box([](const BoxCall&) { return IDOK; });
        InstallRun run(InstallLanguage::English);
        // Destination 5 is the one that writes Pellot2.jpg; giving it the 1 MiB entry is what
        // makes the check run piece by piece.
        run.destinations[5].entry = entry;
        ASSERT_TRUE(RemoveInstalledFiles(EnglishSetupWindow, run));
        // WriteInstalledFiles is called instead of PlaceInstalledFiles, so only the file writing
        // is tested and the shortcut stays out of it.
        const bool written = WriteInstalledFiles(EnglishSetupWindow, run);

        EXPECT_EQ(written, !isDamaged);
        if (!isDamaged) {
            EXPECT_TRUE(box.Calls().empty());
            EXPECT_TRUE(ReadWholeFile(pellot2) == large);
            // The intact run is completed so that the next pass starts from an ordinary
            // installation.
            CompleteInstallation(run);
            continue;
        }
        ASSERT_EQ(box.Calls().size(), 1u);
        EXPECT_EQ(box.Calls()[0].style, static_cast<uint32_t>(MB_OK | MB_ICONERROR));
        EXPECT_TRUE(Contains(box.Calls()[0].text, "The setup program is damaged and must be downloaded again."))
            << box.Calls()[0].text;
        EXPECT_TRUE(Contains(box.Calls()[0].text, "C:\\Program Files\\nelvar\\Pellot2.jpg")) << box.Calls()[0].text;
        // The old Pellot2.jpg was put aside by the removal and the damaged copy was never renamed
        // into place, so nothing may be under that name until the undo.
        EXPECT_FALSE(FileExists(pellot2)) << "the damaged file reached its name";
        EXPECT_FALSE(FileExists(pellot2 + ".nelvar-new"));
        UndoInstallation(run);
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
    // The desktop is redirected into the scratch folder so the obstacles can be built without
    // touching the real desktop.
    const std::string desktop = scratch_ / "other.desktop";
    const std::string shortcut = desktop + "\\nelvar.lnk";
    DesktopFolderOverride override(Wide(desktop));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilt for every case: the Retry cases create the desktop and remove the blocking
        // folder.
        RemoveTree(desktop);
        if (c.obstacle != Obstacle::MissingDesktop) {
            ASSERT_TRUE(CreateDirectoryA(desktop.c_str(), nullptr));
            ASSERT_TRUE(CreateDirectoryA(shortcut.c_str(), nullptr));
        }
        const auto desktopBefore = ReadFolder(Wide(desktop));
        // The handler does both repairs whatever the obstacle: removing a folder that is not there
        // and creating a desktop that already exists simply fail and change nothing.
        FakeFailureBox box([&](const BoxCall&) {
            if (c.answer == RetryAnswer) {
                RemoveDirectoryA(shortcut.c_str());
                CreateDirectoryA(desktop.c_str(), nullptr);
            }
            return c.answer;
        });
        InstallRun run(InstallLanguage::English);
        const bool completed = PlaceInstalledFiles(EnglishSetupWindow, run);

        ASSERT_EQ(box.Calls().size(), 1u);
        const std::string& text = box.Calls()[0].text;
        // Without a desktop folder the shell names none, and the box names the shortcut alone.
        const std::string shownPath = c.obstacle == Obstacle::MissingDesktop ? "nelvar.lnk" : shortcut;
        EXPECT_TRUE(Contains(text, "The desktop shortcut could not be created:\r\n" + shownPath + "\r\n\r\n")) << text;
        EXPECT_TRUE(Contains(text, c.reason)) << text;
        EXPECT_EQ(completed, c.answer == RetryAnswer);
        if (c.answer == RetryAnswer) {
            // After the retried move only the shortcut is there, so the randomly named file it was
            // first written to was moved and not left behind.
            EXPECT_EQ(FolderEntries(desktop), std::vector<std::string>{"nelvar.lnk"});
            EXPECT_FALSE(DirectoryExists(shortcut));
        } else {
            EXPECT_EQ(ReadFolder(Wide(desktop)), desktopBefore) << "the desktop changed: " << NamesOf(ReadFolder(Wide(desktop)));
        }
        // Checked in every case, including Cancel, because the payload files are placed before the
        // shortcut is tried.
        EXPECT_TRUE(FileExists(InstalledFile("Pellot2.jpg"))) << "the files come before the shortcut";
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
    // Leftovers as plain files, one under the fixed name and one under a random-suffixed name;
    // both must keep their contents.
    for (const std::string& leftover : leftovers) ASSERT_TRUE(WriteWholeFile(leftover, "left by a killed run"));
    const std::string folderLeftover = DesktopShortcut() + ".fedcba9876543210.nelvar-new";
    // A directory under such a name as well, which the run must neither remove nor write into.
    ASSERT_TRUE(CreateDirectoryA(folderLeftover.c_str(), nullptr));

    FakeFailureBox box(Unexpected);
    InstallProcedure(InstallLanguage::English);
    ExpectInstalled(false);
    for (const std::string& leftover : leftovers) EXPECT_EQ(ReadWholeFile(leftover), std::string("left by a killed run"));
    EXPECT_TRUE(DirectoryExists(folderLeftover));
    // Four entries: the new shortcut plus the three leftovers, so the run added only the shortcut
    // itself.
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
    // Fenwy.dll is fourth in the order, so the removal stops on it after putting aside Corvex.exe,
    // nelvar.exe and Lumbra.dll.
    HeldFile held(InstalledFile("Fenwy.dll"));
    ASSERT_TRUE(held.IsOpen());
    FakeFailureBox box([](const BoxCall&) { return CancelAnswer; });
    InstallProcedure(InstallLanguage::Chinese);
    // Closed only after the run, so the one box is shown while the file is still held.
    held.Close();
    EXPECT_EQ(box.Calls().size(), 1u);
    EXPECT_EQ(ReadFolder(L"C:\\Program Files\\nelvar"), before)
        << "after the cancelled run: " << NamesOf(ReadFolder(L"C:\\Program Files\\nelvar"));
    EXPECT_EQ(ReadFolder(Wide(desktop_)), desktopBefore);
}
