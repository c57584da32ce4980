// Eight sequences of a kill, a power cut, a failure and the user, each of which once left the
// install folder, the desktop or the record in a state that no run could end whole. Each is made
// from the run's own recorded calls (file_calls.h) and the model of what a cut keeps
// (disk_model.h), and checked with the explorer's invariant (crash_explorer.h).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "crash_explorer.h"
#include "test_support.h"

namespace {

const std::wstring Journal = L"C:\\Program Files\\nelvar.setup-journal";
const std::wstring Folder = L"C:\\Program Files\\nelvar";

bool EndsWith(const std::wstring& text, const std::wstring& end)
{
    return text.size() >= end.size() && Upper(text.substr(text.size() - end.size())) == Upper(end);
}

// The record's file among the changes: every object that ever had the record's name.
std::set<uint32_t> JournalObjects(const std::vector<DiskChange>& changes)
{
    std::set<uint32_t> objects;
    for (const DiskChange& change : changes) {
        if (Upper(change.path) == Upper(Journal) || Upper(change.from) == Upper(Journal)) objects.insert(change.object);
    }
    return objects;
}

bool IsRecordWrite(const std::vector<DiskChange>& changes, const DiskChange& change)
{
    return change.change == Change::Write && JournalObjects(changes).count(change.object);
}

// The index of the n-th change (from 0) that matches, counting from `from`; SIZE_MAX for none.
size_t Nth(const std::vector<DiskChange>& changes, const std::function<bool(const DiskChange&)>& matches, size_t n = 0,
           size_t from = 0)
{
    for (size_t i = from; i < changes.size(); ++i) {
        if (matches(changes[i]) && n-- == 0) return i;
    }
    return SIZE_MAX;
}

std::vector<DiskChange> Prefix(const std::vector<DiskChange>& changes, size_t end)
{
    return std::vector<DiskChange>(changes.begin(), changes.begin() + std::min(end, changes.size()));
}

std::vector<DiskChange> Joined(std::vector<DiskChange> first, const std::vector<DiskChange>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

bool IsPutBack(const DiskChange& change) { return change.change == Change::Rename && EndsWith(change.from, L".nelvar-old"); }
bool IsDrop(const DiskChange& change) { return change.change == Change::Remove && EndsWith(change.path, L".nelvar-old"); }
bool IsPlacing(const DiskChange& change) { return change.change == Change::Rename && EndsWith(change.from, L".nelvar-new"); }

// Whether a box's texts are in the language (the Chinese texts are GBK, the English ones ASCII).
bool InLanguage(const BoxCall& call, InstallLanguage language)
{
    const bool chinese = std::any_of(call.title.begin(), call.title.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return chinese == (language == InstallLanguage::Chinese);
}

const InstallLanguage Languages[] = {InstallLanguage::Chinese, InstallLanguage::English};
const char* NameOf(InstallLanguage language) { return language == InstallLanguage::Chinese ? "Chinese" : "English"; }

class CutSequences : public InstallationTest {
protected:
    CutSequences() : explorer_(Wide(desktop_), 0, false) {}

    std::wstring DesktopPath(const std::wstring& name) const { return Upper(Wide(desktop_) + L"\\" + name); }
    // The shortcut's temporary file, whatever the run's token.
    FileCallSite ShortcutTemporary(CallKind kind) const { return {kind, DesktopPath(L"nelvar.lnk.*"), 0}; }

    // The whole installation from the scenario, recorded.
    std::vector<DiskChange> Installed(const Scenario& scenario)
    {
        EXPECT_TRUE(explorer_.Prepare(scenario));
        std::vector<DiskChange> changes;
        std::vector<FileCallSite> calls;
        EXPECT_TRUE(explorer_.RecordInstallation(&changes, &calls)) << Violations();
        return changes;
    }

    // The installation from the scenario with the shortcut's file failing for ever and the box
    // cancelled: the run undone whole, recorded.
    std::vector<DiskChange> Cancelled(const Scenario& scenario)
    {
        EXPECT_TRUE(explorer_.Prepare(scenario));
        EXPECT_TRUE(explorer_.Make(explorer_.Base(), "the base"));
        RunOptions options;
        options.failures = {{ShortcutTemporary(CallKind::CreateNew), ERROR_ACCESS_DENIED, true}};
        const RunRecord run = explorer_.Install(options);
        EXPECT_FALSE(run.succeeded);
        EXPECT_TRUE(run.injected);
        return run.changes;
    }

    // The recovery of the state, ended (as a kill ends it) right after the n-th of its changes
    // that matches: its changes up to there.
    std::vector<DiskChange> RecoveryEndedAfter(const DiskState& state, const std::function<bool(const DiskChange&)>& matches,
                                               size_t n)
    {
        EXPECT_TRUE(explorer_.Make(state, "the killed run"));
        const RunRecord whole = explorer_.Recover();
        const size_t end = Nth(whole.changes, matches, n);
        EXPECT_NE(end, SIZE_MAX) << "the recovery never made that change";
        EXPECT_TRUE(explorer_.Make(state, "the killed run"));
        RunOptions options;
        options.stopAfter = end + 1;
        return explorer_.Recover(options).changes;
    }

    // Makes the state, recovers it, and checks the invariant; the recovery must show no box.
    void ExpectRecoveredWhole(const DiskState& state, const std::string& what)
    {
        SCOPED_TRACE(what);
        ASSERT_TRUE(explorer_.Make(state, what)) << Violations();
        const RunRecord recovery = explorer_.Recover();
        for (const BoxCall& call : recovery.boxes) ADD_FAILURE() << "the recovery showed a box: " << call.text;
        EXPECT_TRUE(recovery.succeeded) << "the recovery did not end the earlier run";
        ExpectWhole();
    }

    void ExpectWhole()
    {
        Outcome outcome = Outcome::Neither;
        const std::string broken = explorer_.Check(&outcome, false);
        EXPECT_TRUE(broken.empty()) << broken;
        EXPECT_NE(outcome, Outcome::Neither);
    }

    std::string Violations() const
    {
        std::string all;
        for (const std::string& violation : explorer_.Violations()) all += violation + "\n";
        return all;
    }

    CrashExplorer explorer_;
};

const Scenario Earlier = {"over an earlier installation with the user's own shortcut", true, true};
const Scenario First = {"a first installation", false, false};

}  // namespace

// A kill leaves a new version of the record that only reached the cache; the next run reads it and
// acts, and a power cut then takes that version away while keeping what the next run did.
TEST_F(CutSequences, ARecordFoundIsWrittenThroughToTheDiskBeforeAnythingActsOnIt)
{
    struct Row {
        const char* what;
        bool cancelled;                                   // the run was undone after its commit
        std::function<bool(const DiskChange&)> recovery;  // the recovery's change after which it is cut
        size_t count;
    };
    const Row rows[] = {
        {"the record of the six in place written, not flushed; its completion cut after three drops", false, IsDrop, 2},
        {"the turn-back written, not flushed; its undo cut after two put-backs", true, IsPutBack, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<DiskChange> run = row.cancelled ? Cancelled(Earlier) : Installed(Earlier);
        const auto recordWrite = [&](const DiskChange& change) { return IsRecordWrite(run, change); };
        // The record's first write once the six are in place (completed), or its last before the
        // first earlier file comes back (undone).
        size_t write = SIZE_MAX;
        if (!row.cancelled) {
            write = Nth(run, recordWrite, 0, Nth(run, IsPlacing));
        } else {
            for (size_t i = 0; i < Nth(run, IsPutBack) && i < run.size(); ++i) {
                if (recordWrite(run[i])) write = i;
            }
        }
        ASSERT_NE(write, SIZE_MAX);
        const std::vector<DiskChange> killed = Prefix(run, write + 1);
        const std::vector<DiskChange> recovery =
            RecoveryEndedAfter(Applied(explorer_.Base(), killed), row.recovery, row.count);
        const std::vector<DiskChange> all = Joined(killed, recovery);
        // The cut loses every version of the record that no flush wrote through, and keeps the rest.
        const DiskState cut = KeptExcept(explorer_.Base(), all, [&](const DiskChange& change) { return IsRecordWrite(all, change); },
                                         explorer_.Directories());
        ExpectRecoveredWhole(cut, "the next run after the cut");
    }
}

// A write of the record that a cut interrupts damages the sectors it was writing, whatever else
// they held; a disk may also report such a sector as unreadable.
TEST_F(CutSequences, TheRecordsCopiesShareNoSectorAndEachIsReadOnItsOwn)
{
    const std::vector<DiskChange> run = Installed(Earlier);
    const std::set<uint32_t> journal = JournalObjects(run);
    size_t writes = 0;
    for (size_t w = 0; w < run.size(); ++w) {
        if (!IsRecordWrite(run, run[w])) continue;
        ++writes;
        const std::vector<DiskChange> cutAfter = Prefix(run, w + 1);
        // One sector of the write damaged, the rest of it lost; everything before it kept.
        for (size_t piece = 0; piece < WritePieceCount(run[w]); ++piece) {
            DiskState state = explorer_.Base();
            for (size_t i = 0; i < w; ++i) state.Apply(run[i]);
            std::vector<uint8_t> pieces(WritePieceCount(run[w]), Dropped);
            pieces[piece] = Torn;
            state.ApplyPieces(run[w], pieces);
            state.DropOrphans(explorer_.Directories());
            const std::string what = "record write " + std::to_string(writes) + " (" + Describe(run[w]) + "), sector " +
                                     std::to_string(piece) + " damaged";
            SCOPED_TRACE(what);
            ASSERT_TRUE(explorer_.Make(state, what));
            const RunRecord recovery = explorer_.Recover();
            // Before anything changed, an unreadable record is told once; after that, never.
            const bool changedBefore = std::any_of(run.begin(), run.begin() + w, [&](const DiskChange& change) {
                return !journal.count(change.object) && change.change != Change::Flush;
            });
            for (const BoxCall& call : recovery.boxes) {
                if (changedBefore || (call.style & 0xF) != MB_OK) ADD_FAILURE() << "a box: " << call.text;
            }
            EXPECT_TRUE(recovery.succeeded);
            ExpectWhole();
        }
    }
    EXPECT_GE(writes, 3u) << "fewer record writes than a run makes";

    // Killed right after the record of the six in place was written; the disk then reports the
    // sectors of that write as unreadable.
    const size_t commit = Nth(run, [&](const DiskChange& change) { return IsRecordWrite(run, change); }, 0, Nth(run, IsPlacing));
    ASSERT_NE(commit, SIZE_MAX);
    ASSERT_TRUE(explorer_.Make(Applied(explorer_.Base(), Prefix(run, commit + 1)), "killed"));
    RunOptions options;
    options.failures = {{{CallKind::Read, Upper(Journal), 0}, ERROR_CRC, true}};
    options.failures[0].begin = run[commit].offset;
    options.failures[0].end = run[commit].offset + run[commit].bytes.size();
    const RunRecord recovery = explorer_.Recover(options);
    for (const BoxCall& call : recovery.boxes) ADD_FAILURE() << "a box: " << call.text;
    EXPECT_TRUE(recovery.injected) << "the recovery never read the damaged sectors";
    EXPECT_TRUE(recovery.succeeded);
    ExpectWhole();
}

// The shortcut's rename held; the flush of its new name then fails, and the user cancels.
TEST_F(CutSequences, AFailureAfterTheShortcutsRenameNeverRemovesTheShortcutThatHasTheName)
{
    for (InstallLanguage language : Languages) {
        SCOPED_TRACE(NameOf(language));
        Scenario scenario = Earlier;
        scenario.language = language;
        ASSERT_TRUE(explorer_.Prepare(scenario));
        ASSERT_TRUE(explorer_.Make(explorer_.Base(), "the base"));
        RunOptions options;
        options.failures = {{{CallKind::Flush, DesktopPath(L"nelvar.lnk"), 0}, ERROR_WRITE_FAULT, false}};
        const RunRecord run = explorer_.Install(options);
        ASSERT_TRUE(run.injected);
        EXPECT_FALSE(run.succeeded);
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_TRUE(InLanguage(run.boxes[0], language)) << run.boxes[0].title;
        ExpectWhole();
        EXPECT_TRUE(FileExists(desktop_ + "\\nelvar.lnk")) << "no shortcut is left on the desktop";
    }
}

// What is not the run's at a name that the record gives is left alone, whatever it is.
TEST_F(CutSequences, AnUndoAsksWhoseFileIsAtANameBeforeItOpensItForChange)
{
    {
        SCOPED_TRACE("an undo killed after two put-backs; the user then starts the earlier nelvar.exe");
        const std::vector<DiskChange> run = Cancelled(Earlier);
        const size_t secondPutBack = Nth(run, IsPutBack, 1);
        ASSERT_NE(secondPutBack, SIZE_MAX);
        ASSERT_TRUE(explorer_.Make(Applied(explorer_.Base(), Prefix(run, secondPutBack + 1)), "killed"));
        HeldFile running(Gbk(Folder) + "\\nelvar.exe");
        ASSERT_TRUE(running.IsOpen());
        const RunRecord recovery = explorer_.Recover();
        running.Close();
        for (const BoxCall& call : recovery.boxes) ADD_FAILURE() << "a box: " << call.text;
        EXPECT_TRUE(recovery.succeeded);
        ExpectWhole();
    }
    {
        SCOPED_TRACE("a first installation killed before placing; a read-only file of someone's at Corvex.exe");
        const std::vector<DiskChange> run = Installed(First);
        const size_t firstPlacing = Nth(run, IsPlacing);
        ASSERT_NE(firstPlacing, SIZE_MAX);
        ASSERT_TRUE(explorer_.Make(Applied(explorer_.Base(), Prefix(run, firstPlacing)), "killed"));
        const std::string someones = Gbk(Folder) + "\\Corvex.exe";
        ASSERT_TRUE(WriteWholeFile(someones, "someone's own file"));
        ASSERT_TRUE(SetFileAttributesA(someones.c_str(), FILE_ATTRIBUTE_READONLY));
        const RunRecord recovery = explorer_.Recover();
        for (const BoxCall& call : recovery.boxes) ADD_FAILURE() << "a box: " << call.text;
        EXPECT_TRUE(recovery.succeeded);
        EXPECT_EQ(ReadWholeFile(someones), std::string("someone's own file"));
        EXPECT_EQ(FolderEntries(Gbk(Folder)), std::vector<std::string>{"Corvex.exe"}) << "the run's files are left";
        EXPECT_FALSE(FileExists(InstallJournalPath));
        SetFileAttributesA(someones.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// The record goes last: a cut may keep its removal and lose any removal before it that nothing
// made durable.
TEST_F(CutSequences, EveryRemovalThatTheRecordsRemovalReliesOnIsDurableFirst)
{
    {
        SCOPED_TRACE("an undo of a first installation; the cut loses Corvex.exe's removal");
        const std::vector<DiskChange> run = Cancelled(First);
        const DiskState cut = KeptExcept(explorer_.Base(), run, [](const DiskChange& change) {
            return change.change == Change::Remove && EndsWith(change.path, L"\\Corvex.exe");
        }, explorer_.Directories());
        ExpectRecoveredWhole(cut, "after the cut");
    }
    {
        SCOPED_TRACE("a completed installation; the cut loses the drops of the earlier files");
        const std::vector<DiskChange> run = Installed(Earlier);
        const DiskState cut = KeptExcept(explorer_.Base(), run, IsDrop, explorer_.Directories());
        ExpectRecoveredWhole(cut, "after the cut");
    }
}

// The shortcut's file is written and flushed under its temporary name; the cut then loses
// whatever of the record was not flushed.
TEST_F(CutSequences, TheShortcutsPathAndIdentityAreDurableBeforeItsBytes)
{
    const std::vector<DiskChange> run = Installed(Earlier);
    const size_t flushed = Nth(run, [&](const DiskChange& change) {
        return change.change == Change::Flush && !change.directory && EndsWith(change.path, L".nelvar-new") &&
               FolderOf(change.path) == Upper(Wide(desktop_));
    });
    ASSERT_NE(flushed, SIZE_MAX) << "the shortcut's file was never flushed under its temporary name";
    const std::vector<DiskChange> killed = Prefix(run, flushed + 1);
    const DiskState cut =
        KeptExcept(explorer_.Base(), killed, [&](const DiskChange& change) { return IsRecordWrite(killed, change); },
                   explorer_.Directories());
    ExpectRecoveredWhole(cut, "after the cut");
}

// A file sits where the install directory belongs; the user removes it when told and chooses
// Retry; the run makes the directory, and is cancelled later.
TEST_F(CutSequences, TheRunRecordsThatItMadeTheInstallDirectoryWhenItMakesIt)
{
    for (InstallLanguage language : Languages) {
        SCOPED_TRACE(NameOf(language));
        Scenario scenario = First;
        scenario.language = language;
        ASSERT_TRUE(explorer_.Prepare(scenario));
        const std::string inTheWay = Gbk(Folder);
        ASSERT_TRUE(WriteWholeFile(inTheWay, "a file in the way"));
        RunOptions options;
        options.failures = {{ShortcutTemporary(CallKind::CreateNew), ERROR_ACCESS_DENIED, true}};
        int boxes = 0;
        options.answer = [&](const BoxCall& call) {
            EXPECT_TRUE(InLanguage(call, language)) << call.title;
            if (boxes++ > 0) return CancelAnswer;
            DeleteFileA(inTheWay.c_str());
            return RetryAnswer;
        };
        const RunRecord run = explorer_.Install(options);
        EXPECT_FALSE(run.succeeded);
        EXPECT_EQ(boxes, 2) << "the directory's box, then the shortcut's";
        EXPECT_FALSE(DirectoryExists(inTheWay)) << "the install directory that the run made is left";
        ExpectWhole();
    }
}

// The desktop that the record names is on a server that does not answer now.
TEST_F(CutSequences, AShortcutLocationThatCannotBeReachedIsToldOnceAndBlocksNoRun)
{
    for (InstallLanguage language : Languages) {
        SCOPED_TRACE(NameOf(language));
        Scenario scenario = Earlier;
        scenario.language = language;
        const std::vector<DiskChange> run = Installed(scenario);
        const size_t made = Nth(run, [&](const DiskChange& change) {
            return change.change == Change::Create && FolderOf(change.path) == Upper(Wide(desktop_));
        });
        ASSERT_NE(made, SIZE_MAX);
        ASSERT_TRUE(explorer_.Make(Applied(explorer_.Base(), Prefix(run, made + 1)), "killed"));
        RunOptions options;
        options.failures = {{ShortcutTemporary(CallKind::Open), ERROR_BAD_NETPATH, true}};
        const RunRecord first = explorer_.Recover(options);
        EXPECT_TRUE(first.succeeded) << "the recovery did not end the run";
        ASSERT_EQ(first.boxes.size(), 1u);
        EXPECT_EQ(first.boxes[0].style & 0xF, static_cast<uint32_t>(MB_OK)) << "a box that asks: " << first.boxes[0].text;
        EXPECT_TRUE(InLanguage(first.boxes[0], language)) << first.boxes[0].title;
        EXPECT_TRUE(Contains(first.boxes[0].text, "nelvar.lnk.")) << first.boxes[0].text;
        const RunRecord second = explorer_.Recover(options);
        EXPECT_TRUE(second.succeeded);
        EXPECT_TRUE(second.boxes.empty()) << "told again";
        EXPECT_FALSE(FileExists(InstallJournalPath));
    }
}
