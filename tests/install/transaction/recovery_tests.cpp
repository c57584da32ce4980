// Ending a run that cannot end as it should: a file that the record names but that cannot be
// opened now is tried again and told, never skipped; something that can never be replaced is told
// with the system's own reason at once; a committed run whose record cannot be turned back is told;
// an undo ended at any of its steps is finished whole by the next run.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

#include "install/procedure/install_procedure.h"
#include "installation_state.h"
#include "step_gate.h"
#include "test_support.h"

namespace {

const std::string HeldText = "Another program holds this file. Close that program, then choose Retry.";

// The install folder once a run's six files are in place, less the earlier files it put aside:
// what its completion leaves.
std::optional<FolderContents> Completed(std::optional<FolderContents> folder)
{
    for (auto entry = folder->begin(); entry != folder->end();) {
        const std::wstring& name = entry->first;
        const bool putAside = name.size() > 11 && name.compare(name.size() - 11, 11, L".nelvar-old") == 0;
        entry = putAside ? folder->erase(entry) : std::next(entry);
    }
    return folder;
}

class Recovery : public InstallationTest {
protected:
    bool Install(InstallLanguage language)
    {
        FakeFailureBox box(Unexpected);
        InstallTransaction run(language);
        if (!RemoveInstalledFiles(NoWindow, run) || !PlaceInstalledFiles(NoWindow, run)) return false;
        CompleteInstallation(run);
        return true;
    }

    // The English run over the Chinese installation, ended right before its first file takes its
    // name, as a kill would: every earlier file is put aside, the record says to undo.
    void KillRunBeforePlacing()
    {
        ASSERT_TRUE(Install(InstallLanguage::Chinese));
        earlier_ = ReadFolder(Wide(InstallFolder));
        FakeFailureBox box(Unexpected);
        StepGateInPlace gate(ExpectedSteps(true).firstPlace);
        InstallTransaction run(InstallLanguage::English);
        ASSERT_FALSE(RemoveInstalledFiles(NoWindow, run) && PlaceInstalledFiles(NoWindow, run));
    }

    // The path of the earlier file put aside under the name's put-aside name.
    std::string PutAsideOf(const std::string& name) const
    {
        for (const std::string& entry : FolderEntries(InstallFolder)) {
            if (entry.rfind(name + ".", 0) == 0 && entry.size() > 11 && entry.compare(entry.size() - 11, 11, ".nelvar-old") == 0) {
                return InstallFolder + "\\" + entry;
            }
        }
        return "";
    }

    void ExpectEarlierWhole()
    {
        const auto folder = ReadFolder(Wide(InstallFolder));
        EXPECT_TRUE(folder == earlier_) << "not the earlier installation whole: " << NamesOf(folder);
        EXPECT_FALSE(FileExists(InstallJournalPath)) << "the journal outlived the recovery";
    }

    std::optional<FolderContents> earlier_;
};

}  // namespace

TEST_F(Recovery, ARecordedFileThatCannotBeOpenedNowIsTriedAgainAndToldButNeverSkipped)
{
    struct Case { const char* what; int answer; DWORD error; };
    const Case cases[] = {
        {"held by another program, Retry once it lets go", RetryAnswer, ERROR_SHARING_VIOLATION},
        {"held by another program, Cancel", CancelAnswer, ERROR_SHARING_VIOLATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(KillRunBeforePlacing());
        const std::string aside = PutAsideOf("nelvar.exe");
        ASSERT_FALSE(aside.empty()) << "the earlier nelvar.exe was not put aside";
        std::optional<HeldFile> held(std::in_place, aside);
        const auto letGo = [&] { held.reset(); };

        FakeFailureBox box([&](const BoxCall&) {
            if (c.answer == RetryAnswer) letGo();
            return c.answer;
        });
        const DWORD start = GetTickCount();
        const bool recovered = RecoverEarlierRuns(EnglishSetupWindow, InstallLanguage::English);
        const DWORD elapsed = GetTickCount() - start;

        ASSERT_EQ(box.Calls().size(), 1u);
        const BoxCall& call = box.Calls()[0];
        EXPECT_EQ(call.style, static_cast<uint32_t>(MB_RETRYCANCEL | MB_ICONERROR));
        const std::string told = "The earlier installation could not be put back:\r\n" + aside + "\r\n\r\n";
        EXPECT_TRUE(Contains(call.text, told)) << call.text;
        EXPECT_TRUE(Contains(call.text, "System error " + std::to_string(c.error) + ": " + SystemTextOf(c.error))) << call.text;
        // A hold is waited for, as long as a scanner may hold a file.
        EXPECT_TRUE(Contains(call.text, HeldText)) << call.text;
        EXPECT_GE(elapsed, static_cast<DWORD>(HeldFilePatience)) << "told before it was tried again for a while";
        EXPECT_EQ(recovered, c.answer == RetryAnswer);
        if (c.answer == CancelAnswer) {
            // Left as it is for the next run: the record, and the file it could not open.
            EXPECT_TRUE(FileExists(InstallJournalPath)) << "the record went with a file it never put back";
            EXPECT_TRUE(FileExists(aside)) << "the earlier file was skipped and lost";
            letGo();
            FakeFailureBox next(Unexpected);
            EXPECT_TRUE(RecoverEarlierRuns(EnglishSetupWindow, InstallLanguage::English));
        }
        ExpectEarlierWhole();
    }
}

TEST_F(Recovery, AReadOnlyEarlierFileGoesBackAsItIsWithoutABox)
{
    // Renaming a file needs only the right to delete it, which its being read-only does not take
    // away; its bytes are not touched.
    ASSERT_NO_FATAL_FAILURE(KillRunBeforePlacing());
    const std::string aside = PutAsideOf("nelvar.exe");
    ASSERT_FALSE(aside.empty()) << "the earlier nelvar.exe was not put aside";
    ASSERT_TRUE(SetFileAttributesA(aside.c_str(), FILE_ATTRIBUTE_READONLY));
    {
        FakeFailureBox box(Unexpected);
        EXPECT_TRUE(RecoverEarlierRuns(EnglishSetupWindow, InstallLanguage::English));
    }
    const std::string earlier = InstallFolder + "\\nelvar.exe";
    EXPECT_TRUE(GetFileAttributesA(earlier.c_str()) & FILE_ATTRIBUTE_READONLY) << "not the read-only earlier file";
    SetFileAttributesA(earlier.c_str(), FILE_ATTRIBUTE_NORMAL);
    ExpectEarlierWhole();
}

TEST_F(Recovery, SomethingThatCanNeverBeReplacedIsToldAtOnceWithTheSystemsReasonAndTheRecordStays)
{
    ASSERT_NO_FATAL_FAILURE(KillRunBeforePlacing());
    // A folder where the earlier Corvex.exe must go back.
    const std::string corvex = InstalledFile("Corvex.exe");
    ASSERT_TRUE(CreateDirectoryA(corvex.c_str(), nullptr));
    FakeFailureBox box([](const BoxCall&) { return CancelAnswer; });
    const DWORD start = GetTickCount();
    EXPECT_FALSE(RecoverEarlierRuns(ChineseSetupWindow, InstallLanguage::Chinese));
    EXPECT_LT(GetTickCount() - start, static_cast<DWORD>(HeldFilePatience)) << "a folder was waited for";
    ASSERT_EQ(box.Calls().size(), 1u);
    const std::string& text = box.Calls()[0].text;
    EXPECT_TRUE(Contains(text, "无法恢复原来的安装：\r\n" + corvex + "\r\n\r\n系统错误 ")) << text;
    EXPECT_FALSE(Contains(text, "另一个程序正在使用这个文件")) << "a folder was told as a held file: " << text;
    EXPECT_TRUE(FileExists(InstallJournalPath)) << "the record went while the folder was in the way";
    EXPECT_FALSE(PutAsideOf("Corvex.exe").empty()) << "the earlier Corvex.exe is gone";

    ASSERT_TRUE(RemoveDirectoryA(corvex.c_str()));
    FakeFailureBox next(Unexpected);
    EXPECT_TRUE(RecoverEarlierRuns(ChineseSetupWindow, InstallLanguage::Chinese));
    ExpectEarlierWhole();
}

TEST_F(Recovery, ACommittedRunWhoseRecordCannotBeTurnedBackIsToldAndFinishedAsItsRecordSays)
{
    for (int answer : {RetryAnswer, CancelAnswer}) {
        SCOPED_TRACE(answer == RetryAnswer ? "Retry once the record can be written" : "Cancel");
        ASSERT_TRUE(Install(InstallLanguage::Chinese));
        earlier_ = ReadFolder(Wide(InstallFolder));
        StepGateInPlace gate(SIZE_MAX);
        InstallTransaction run(InstallLanguage::English);
        {
            FakeFailureBox box(Unexpected);
            ASSERT_TRUE(RemoveInstalledFiles(EnglishSetupWindow, run) && WriteInstalledFiles(EnglishSetupWindow, run));
        }
        run.LetGoOfFiles();
        const auto newInstallation = Completed(ReadFolder(Wide(InstallFolder)));
        // From here on the record cannot be written: the shortcut's step fails (it records its
        // path first), the user cancels, and the undo cannot turn the record back.
        gate.FailStep(FileStep::JournalWrite, ERROR_WRITE_FAULT);
        FakeFailureBox box([&](const BoxCall& call) {
            if (answer == RetryAnswer && Contains(call.text, "could not be undone")) gate.ClearFailure();
            return Contains(call.text, "could not be undone") ? answer : CancelAnswer;
        });
        EXPECT_FALSE(PlaceDesktopShortcut(EnglishSetupWindow, run));
        const bool undone = UndoInstallation(EnglishSetupWindow, run);
        run.Close();

        ASSERT_EQ(box.Calls().size(), 2u);
        EXPECT_TRUE(Contains(box.Calls()[0].text, "The desktop shortcut could not be created:")) << box.Calls()[0].text;
        const BoxCall& turnBack = box.Calls()[1];
        EXPECT_EQ(turnBack.style, static_cast<uint32_t>(MB_RETRYCANCEL | MB_ICONERROR));
        EXPECT_TRUE(Contains(turnBack.text, "The installation could not be undone: its record could not be written. Retry, or "
                                            "Cancel to leave it to the next setup program:\r\n"
                                            "C:\\Program Files\\nelvar.setup-journal\r\n\r\nSystem error 29: "))
            << turnBack.text;
        EXPECT_EQ(undone, answer == RetryAnswer);
        if (answer == RetryAnswer) {
            ExpectEarlierWhole();
            continue;
        }
        // Cancelled, it is told and left to the next run, which finishes it as the record says.
        // The record on the disk still says complete: the run is completed.
        EXPECT_TRUE(FileExists(InstallJournalPath)) << "the record of the run is gone";
        gate.ClearFailure();
        FakeFailureBox next(Unexpected);
        EXPECT_TRUE(RecoverEarlierRuns(EnglishSetupWindow, InstallLanguage::English));
        const auto folder = ReadFolder(Wide(InstallFolder));
        EXPECT_TRUE(folder == newInstallation) << "not the new installation whole: " << NamesOf(folder);
        EXPECT_FALSE(FileExists(InstallJournalPath));
    }
}

TEST_F(Recovery, ARunUndoneAfterItsCommitIsUndoneWholeWhereverItsUndoEnds)
{
    // The undo's steps: the record turned back and flushed, each earlier file put back, the
    // folders' entries flushed, the record removed.
    std::optional<FolderContents> newInstallation;
    for (size_t stop = 0;; ++stop) {
        SCOPED_TRACE("the undo ended before its step " + std::to_string(stop));
        ASSERT_TRUE(Install(InstallLanguage::Chinese));
        earlier_ = ReadFolder(Wide(InstallFolder));
        bool undone = false;
        std::vector<FileStep> taken;
        {
            FakeFailureBox box(Unexpected);
            InstallTransaction run(InstallLanguage::English);
            ASSERT_TRUE(RemoveInstalledFiles(NoWindow, run) && WriteInstalledFiles(NoWindow, run));
            newInstallation = Completed(ReadFolder(Wide(InstallFolder)));
            StepGateInPlace gate(stop);
            undone = UndoInstallation(NoWindow, run);
            taken = gate.Taken();
        }
        if (undone) {
            // The put-backs go through to the disk together, with the install folder's entries,
            // before the record goes; the desktop's are not flushed, as the run made nothing there.
            std::vector<FileStep> expected = {FileStep::JournalWrite, FileStep::JournalFlush};
            expected.insert(expected.end(), InstallFileCount, FileStep::PutBack);
            expected.insert(expected.end(), {FileStep::DirectoryFlush, FileStep::JournalRemove});
            EXPECT_EQ(taken, expected) << "the undo's steps";
            ExpectEarlierWhole();
            break;
        }
        FakeFailureBox box(Unexpected);
        ASSERT_TRUE(RecoverEarlierRuns(NoWindow, InstallLanguage::English));
        // Ended before the record was turned back, the run is still to be completed.
        const bool turnedBack = stop >= 1;
        const auto folder = ReadFolder(Wide(InstallFolder));
        if (turnedBack) {
            ExpectEarlierWhole();
        } else {
            EXPECT_TRUE(folder == newInstallation) << "not the new installation whole: " << NamesOf(folder);
        }
        if (HasFailure()) break;
    }
}
