// The record of a run on the disk, its journal: what the program acts on, and what it never
// follows. A journal that is empty or all zeros recorded a run that changed nothing and goes; any
// other that this program cannot read is set aside under a name of its own, told once in the
// run's language, and the installation goes on.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "file_security.h"
#include "install/procedure/install_procedure.h"
#include "install/transaction/journal.h"
#include "installation_state.h"
#include "test_support.h"

namespace {

// Listed in entry order: index 1 is nelvar.exe and 5 is Pellot2.jpg, as the path test relies on.
// FreshRecord reads one name per entry, so this array needs at least InstallFileCount names.
const wchar_t* const DestinationNames[] = {L"Corvex.exe", L"nelvar.exe", L"Lumbra.dll",
                                          L"Fenwy.dll",  L"Pellot.png", L"Pellot2.jpg"};

// A record as the journal's format describes it: a run of the six destinations that has
// changed nothing yet.
JournalState FreshRecord()
{
    // Zero-initialising clears every flag and the shortcut path, so with outcome Undo the record
    // describes a run that has changed nothing. The token is 16 lowercase hexadecimal digits, the
    // form the cases below accept.
    JournalState state = {};
    state.outcome = static_cast<uint32_t>(RunOutcome::Undo);
    std::wcscpy(state.token, L"0123456789abcdef");
    for (size_t i = 0; i < InstallFileCount; ++i) std::wcscpy(state.entries[i].name, DestinationNames[i]);
    return state;
}

void SetShortcut(JournalState& state, const std::wstring& path)
{
    // The whole array is zeroed before the copy, so the characters after the path are zeros and
    // the path is ended.
    std::fill(std::begin(state.shortcutPath), std::end(state.shortcutPath), L'\0');
    std::copy(path.begin(), path.end(), state.shortcutPath);
}

// The journals that recoveries set aside: "nelvar.setup-journal.<16 hexadecimal digits>.unreadable".
std::vector<std::string> KeptJournals()
{
    std::vector<std::string> kept;
    for (const std::string& entry : FolderEntries("C:\\Program Files")) {
        // The length is 21 for "nelvar.setup-journal.", 16 for the digits and 11 for
        // ".unreadable", 48 in all. Only the prefix, suffix and length are checked, not that the
        // middle is hexadecimal.
        if (entry.rfind("nelvar.setup-journal.", 0) == 0 && entry.size() == 21 + 16 + 11 &&
            entry.compare(entry.size() - 11, 11, ".unreadable") == 0) {
            kept.push_back("C:\\Program Files\\" + entry);
        }
    }
    return kept;
}

class Journals : public InstallationTest {
protected:
    ~Journals() override
    {
        // KeptJournals scans all of C:\Program Files, so the kept journals are deleted after each
        // test, keeping them from counting in the next one.
        for (const std::string& kept : KeptJournals()) DeleteFileA(kept.c_str());
    }

    // Removes the earlier files, places the new ones and completes the run, with no window; it
    // stops and returns false as soon as either of the first two steps fails.
    bool Install(InstallLanguage language)
    {
        InstallTransaction run(language);
        if (!RemoveInstalledFiles(NoWindow, run) || !PlaceInstalledFiles(NoWindow, run)) return false;
        CompleteInstallation(run);
        return true;
    }
};

}  // namespace

TEST(JournalRecord, OnlyARecordInRangeWithPlainNamesAndAFullShortcutPathIsActedOn)
{
    struct Case { const char* what; std::function<void(JournalState&)> change; bool actionable; };
    // That is 218 'd's, making "C:\" plus the folder plus "\nelvar.lnk" 232 characters; the 28
    // added for the temporary name reach 260, which leaves no room for the ending zero.
    const std::wstring longFolder = L"C:\\" + std::wstring(MAX_PATH - 1 - 28 - 3 - 11 + 1, L'd');
    // Each case changes one thing in a fresh record: the outcome, a flag, the token, an entry's
    // name or the shortcut path. Every name must be a plain file name ending in a zero, and the
    // shortcut path must be a full path that ends in nelvar.lnk.
    const Case cases[] = {
        {"a run that changed nothing yet", [](JournalState&) {}, true},
        {"a run to be completed, its files made", [](JournalState& s) {
             s.outcome = static_cast<uint32_t>(RunOutcome::Complete);
             // The chained assignment sets both flags of every entry to 1.
             for (JournalEntry& e : s.entries) e.made = e.earlierPresent = 1;
             s.directoryMade = 1;
         }, true},
        {"another outcome", [](JournalState& s) { s.outcome = 2; }, false},
        {"a flag that is neither 0 nor 1", [](JournalState& s) { s.entries[3].made = 2; }, false},
        {"the directory flag out of range", [](JournalState& s) { s.directoryMade = 7; }, false},
        {"a token in capitals", [](JournalState& s) { std::wcscpy(s.token, L"0123456789ABCDEF"); }, false},
        {"a token one digit short", [](JournalState& s) { std::wcscpy(s.token, L"0123456789abcde"); }, false},
        {"a token with a letter that is no digit", [](JournalState& s) { s.token[5] = L'g'; }, false},
        {"an empty name", [](JournalState& s) { s.entries[0].name[0] = L'\0'; }, false},
        {"a name that climbs out", [](JournalState& s) { std::wcscpy(s.entries[1].name, L".."); }, false},
        {"a name with a folder", [](JournalState& s) { std::wcscpy(s.entries[2].name, L"..\\x.dll"); }, false},
        {"a name with a drive", [](JournalState& s) { std::wcscpy(s.entries[2].name, L"C:x.dll"); }, false},
        {"a name with a stream", [](JournalState& s) { std::wcscpy(s.entries[2].name, L"x.dll:s"); }, false},
        {"a name without its zero", [](JournalState& s) { std::fill(std::begin(s.entries[4].name), std::end(s.entries[4].name), L'n'); }, false},
        {"a shortcut on a desktop", [](JournalState& s) { SetShortcut(s, L"C:\\Users\\john.smith\\Desktop\\nelvar.lnk"); }, true},
        {"a shortcut on a desktop of the network", [](JournalState& s) { SetShortcut(s, L"\\\\server\\home\\Desktop\\nelvar.lnk"); }, true},
        {"a shortcut with characters of no code page", [](JournalState& s) { SetShortcut(s, L"C:\\Users\\\u5F20\u4E09\\Desktop\\nelvar.lnk"); }, true},
        {"a shortcut made, with its path", [](JournalState& s) {
             SetShortcut(s, L"C:\\Users\\john\\Desktop\\nelvar.lnk");
             s.shortcutMade = 1;
         }, true},
        {"a shortcut made without a path", [](JournalState& s) { s.shortcutMade = 1; }, false},
        {"a relative shortcut path", [](JournalState& s) { SetShortcut(s, L"Desktop\\nelvar.lnk"); }, false},
        {"a shortcut path that climbs out", [](JournalState& s) { SetShortcut(s, L"C:\\Users\\..\\Windows\\nelvar.lnk"); }, false},
        {"a shortcut path through \".\"", [](JournalState& s) { SetShortcut(s, L"C:\\Users\\.\\nelvar.lnk"); }, false},
        {"a shortcut of another name", [](JournalState& s) { SetShortcut(s, L"C:\\Users\\john\\Desktop\\other.lnk"); }, false},
        {"a shortcut on a device path", [](JournalState& s) { SetShortcut(s, L"\\\\?\\C:\\Users\\nelvar.lnk"); }, false},
        {"a shortcut on a pipe", [](JournalState& s) { SetShortcut(s, L"\\\\.\\pipe\\nelvar.lnk"); }, false},
        {"a shortcut path with a slash", [](JournalState& s) { SetShortcut(s, L"C:\\Users/john\\nelvar.lnk"); }, false},
        {"a shortcut path without its zero", [](JournalState& s) { std::fill(std::begin(s.shortcutPath), std::end(s.shortcutPath), L'n'); }, false},
        // Its temporary name adds ".<16 digits>.nelvar-new", 28 characters, and must fit in 260.
        {"a shortcut path whose temporary name would not fit", [&](JournalState& s) { SetShortcut(s, longFolder + L"\\nelvar.lnk"); }, false},
        {"a shortcut path whose temporary name just fits", [&](JournalState& s) {
             // One 'd' fewer gives a 231-character path; its temporary name is 259 characters,
             // which fits with its zero in 260.
             SetShortcut(s, longFolder.substr(0, longFolder.size() - 1) + L"\\nelvar.lnk");
         }, true},
    };
    for (const Case& c : cases) {
        JournalState state = FreshRecord();
        c.change(state);
        // Starting from FreshRecord each time keeps any change made by one case out of the next.
        EXPECT_EQ(IsActionable(state), c.actionable) << c.what;
    }
}

TEST(JournalRecord, NamesTheRunsFilesAfterTheirDestinationsAndTheToken)
{
    JournalState state = FreshRecord();
    SetShortcut(state, L"C:\\Users\\john.smith\\Desktop\\nelvar.lnk");
    // Entry index 1 is nelvar.exe. Its put-aside and new names append "." plus the token plus
    // ".nelvar-old" or ".nelvar-new", and the shortcut's new name takes the same ".nelvar-new"
    // ending.
    EXPECT_STREQ(PathOf(state, 1, RunFile::Destination).Chars(), L"C:\\Program Files\\nelvar\\nelvar.exe");
    EXPECT_STREQ(PathOf(state, 1, RunFile::PutAside).Chars(),
                 L"C:\\Program Files\\nelvar\\nelvar.exe.0123456789abcdef.nelvar-old");
    EXPECT_STREQ(PathOf(state, 5, RunFile::New).Chars(), L"C:\\Program Files\\nelvar\\Pellot2.jpg.0123456789abcdef.nelvar-new");
    EXPECT_STREQ(ShortcutNewPath(state).Chars(), L"C:\\Users\\john.smith\\Desktop\\nelvar.lnk.0123456789abcdef.nelvar-new");
}

TEST_F(Journals, ABlankJournalGoesAndAnyOtherThatCannotBeReadIsKeptAsideAndToldOnce)
{
    std::string otherFormat = "NelvarJ1";
    otherFormat += std::string("\x7C\x05\0\0", 4) + std::string(1400, '\0');
    std::string otherSize = "NelvarJ2";
    // The record starts with the same magic that the case calls the right one, but a different
    // size follows it.
    otherSize += std::string("\x10\0\0\0\x01\0\0\0", 8) + std::string(2000, '\0');
    std::string zerosButOne(3000, '\0');
    // A single nonzero byte at 1777 of 3000 is enough to make the journal not blank, so it is kept
    // aside.
    zerosButOne[1777] = 1;
    struct Case { const char* what; std::string bytes; bool blank; InstallLanguage language; };
    const Case cases[] = {
        {"an empty journal", "", true, InstallLanguage::English},
        {"zeros, as a power cut leaves a journal whose first write never reached the disk", std::string(4096, '\0'), true,
         InstallLanguage::Chinese},
        {"a record of another format", otherFormat, false, InstallLanguage::English},
        {"the right magic with another size", otherSize, false, InstallLanguage::Chinese},
        {"zeros but one byte", zerosButOne, false, InstallLanguage::English},
        {"a text", "not a record at all\r\n", false, InstallLanguage::Chinese},
        {"more than two copies of a record", std::string(64 * 1024, 'N'), false, InstallLanguage::English},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool chinese = c.language == InstallLanguage::Chinese;
        {
            FakeFailureBox box(Unexpected);
            // Installing first in the other language means the case's own install later changes
            // the files, which the final inequality check relies on.
            ASSERT_TRUE(Install(chinese ? InstallLanguage::English : InstallLanguage::Chinese));
        }
        // The folder before recovery is the baseline: if recovery had acted on the unread journal,
        // the folder would differ.
        const auto before = ReadFolder(L"C:\\Program Files\\nelvar");
        ASSERT_TRUE(WriteWholeFile(InstallJournalPath, c.bytes));

        {
            FakeFailureBox box([](const BoxCall&) { return IDOK; });
            // Recovery succeeds in every case and the journal leaves its name, either deleted when
            // blank or renamed when unreadable.
            EXPECT_TRUE(RecoverEarlierRuns(ChineseSetupWindow, c.language));
            EXPECT_FALSE(FileExists(InstallJournalPath)) << "the journal is still at its name";
            EXPECT_EQ(ReadFolder(L"C:\\Program Files\\nelvar"), before) << "an unread journal was followed";
            const std::vector<std::string> kept = KeptJournals();
            if (c.blank) {
                EXPECT_TRUE(box.Calls().empty());
                EXPECT_TRUE(kept.empty()) << "a blank journal was kept";
                // A blank journal is done with here: the rest of the case, including the second
                // install, is skipped.
                continue;
            }
            ASSERT_EQ(kept.size(), 1u) << "the journal was not kept aside";
            // The kept journal is the original renamed, byte for byte.
            EXPECT_TRUE(ReadWholeFile(kept[0]) == c.bytes) << "the kept journal is not the journal";
            ASSERT_EQ(box.Calls().size(), 1u);
            const BoxCall& call = box.Calls()[0];
            EXPECT_EQ(call.style, static_cast<uint32_t>(MB_OK | MB_ICONWARNING));
            // The owner is the window passed in, even when the run's language is English.
            EXPECT_EQ(call.owner, ChineseSetupWindow);
            if (chinese) {
                EXPECT_EQ(call.title, "安装错误");
                EXPECT_EQ(call.text, "无法读取以前安装的记录，已将它保留为：\r\n" + kept[0] +
                                         "\r\n\r\n安装程序将继续，重新安装 Nelvar 的全部文件。");
            } else {
                EXPECT_EQ(call.title, "Setup error");
                EXPECT_EQ(call.text, "The record of an earlier installation could not be read. It is kept as:\r\n" + kept[0] +
                                         "\r\n\r\nSetup goes on and installs all of Nelvar's files anew.");
            }
        }
        // Told once: the next run finds nothing, and the kept journal stays.
        FakeFailureBox box(Unexpected);
        // With the journal gone, this second recovery finds no journal and shows no box.
        EXPECT_TRUE(RecoverEarlierRuns(ChineseSetupWindow, c.language));
        EXPECT_EQ(KeptJournals().size(), 1u);
        // The installation goes on and replaces the six names whole.
        ASSERT_TRUE(Install(c.language));
        EXPECT_NE(ReadFolder(L"C:\\Program Files\\nelvar"), before);
        // Exactly InstallFileCount entries remain: the new files, and no put-aside file is left
        // behind.
        EXPECT_EQ(ReadFolder(L"C:\\Program Files\\nelvar")->size(), InstallFileCount);
        // Each case removes what it kept, so the next case finds exactly one kept journal.
        for (const std::string& keptJournal : KeptJournals()) DeleteFileA(keptJournal.c_str());
    }
}

TEST_F(Journals, TheJournalGrantsNothingToUsers)
{
    // A user who could open the journal could hold it open, and keep every recovery from it.
    ASSERT_TRUE(WriteWholeFile("C:\\Program Files\\nelvar-plain-file", ""));
    const std::vector<std::wstring> plainSids = AllowedSids(L"C:\\Program Files\\nelvar-plain-file");
    DeleteFileA("C:\\Program Files\\nelvar-plain-file");
    // A plain file made in the same folder must grant users something; otherwise the check against
    // the journal could pass without showing anything.
    ASSERT_TRUE(GrantsUsers(plainSids)) << "a plain file grants users nothing here, so the check proves nothing: "
                                        << SidList(plainSids);
    InstallTransaction run(InstallLanguage::English);
    // Begin creates the journal on the disk, which makes its permissions readable here.
    ASSERT_EQ(run.Begin(), NoError);
    const std::vector<std::wstring> sids = AllowedSids(Wide(InstallJournalPath));
    EXPECT_FALSE(GrantsUsers(sids)) << "entries: " << SidList(sids);
    FakeFailureBox box(Unexpected);
    // Undoing the run leaves nothing of it for the tests that follow.
    EXPECT_TRUE(UndoInstallation(NoWindow, run));
}

TEST_F(Journals, AJournalThatCannotBeOpenedNowIsToldWithRetryAndCancel)
{
    // Someone holds the journal open: nothing can be known of the run it records.
    ASSERT_TRUE(WriteWholeFile(InstallJournalPath, ""));
    // Cancel runs first and leaves the blank journal in place, so the Retry pass finds it again.
    for (int answer : {CancelAnswer, RetryAnswer}) {
        SCOPED_TRACE(answer == RetryAnswer ? "Retry once it is let go" : "Cancel");
        // Held in an optional so the box's callback can release it with reset.
        std::optional<HeldFile> held(std::in_place, InstallJournalPath);
        ASSERT_TRUE(held->IsOpen());
        FakeFailureBox box([&](const BoxCall&) {
            // On Retry the hold is dropped before the answer returns, so the retried open
            // succeeds.
            if (answer == RetryAnswer) held.reset();
            return answer;
        });
        // Recovery reports success only when the user retried, because a journal that cannot be
        // opened cannot be judged.
        EXPECT_EQ(RecoverEarlierRuns(EnglishSetupWindow, InstallLanguage::English), answer == RetryAnswer);
        ASSERT_EQ(box.Calls().size(), 1u);
        EXPECT_EQ(box.Calls()[0].style, static_cast<uint32_t>(MB_RETRYCANCEL | MB_ICONERROR));
        // Error 32 is ERROR_SHARING_VIOLATION, the same code whose system text ends the message.
        EXPECT_EQ(box.Calls()[0].text,
                  "The record of an earlier installation could not be read:\r\nC:\\Program Files\\nelvar.setup-journal\r\n\r\n"
                  "Another program holds this file. Close that program, then choose Retry.\r\n\r\nSystem error 32: " +
                      SystemTextOf(ERROR_SHARING_VIOLATION));
        // Cancelled, it stays as it was; retried, the blank journal goes.
        EXPECT_EQ(FileExists(InstallJournalPath), answer == CancelAnswer);
    }
}
