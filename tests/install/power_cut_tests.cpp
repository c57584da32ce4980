// A power cut keeps what was written through to the disk and may drop anything else: a rename
// whose new name was not flushed, a version of the record that was not flushed. Each row makes
// one such state from a run ended at a step, drops what the cut may drop, and runs the next run's
// recovery: the install folder then holds the earlier installation whole or the new one whole.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <map>
#include <string>

#include "install/install_procedure.h"
#include "installation_state.h"
#include "step_gate.h"
#include "test_support.h"

namespace {

// Where the run was cut off.
enum class Cut {
    BeforeNamesFlushed,   // its new files written, their identities not yet flushed with the record
    BeforePlacing,        // their identities flushed, none placed
    PlacedNotFlushed,     // the six placed, their new names not yet flushed
    BeforeCommitFlushed,  // the record of the six in place written, not yet flushed
    Committed,            // that record flushed
};

// What the cut dropped of what was not flushed.
enum class Lost {
    Nothing,
    PutAsides,     // every earlier file is back at its name
    Places,        // every new file is back at its temporary name
    SomePlaces,    // the first three new files are
    AllRenames,    // both
    NewestRecord,  // the newest copy of the record never reached the disk whole
};

enum class Expected { Earlier, New };

// The run's token, from the names the gate saw: "<name>.<16 hexadecimal digits>.nelvar-new".
std::string TokenOf(const std::set<std::string>& seen)
{
    for (const std::string& path : seen) {
        const size_t ending = path.rfind(".nelvar-");
        if (ending == std::string::npos || ending < 17 || path[ending - 17] != '.') continue;
        return path.substr(ending - 16, 16);
    }
    return "";
}

std::string Named(const std::string& name, const std::string& token, const char* ending)
{
    return InstallFolder + "\\" + name + "." + token + ending;
}

// The record's copies lie one after the other, each beginning with its magic (8 bytes), its size
// and its sequence number (4 bytes each); the newer is the one with the higher sequence number.
// A byte of its contents changed stands for a write that the cut tore.
void TearNewestCopy()
{
    auto bytes = ReadWholeFile(InstallJournalPath);
    ASSERT_TRUE(bytes.has_value());
    ASSERT_TRUE(bytes->size() % 2 == 0 && bytes->size() > 64) << "the journal holds no two copies: " << bytes->size();
    const size_t copy = bytes->size() / 2;
    uint32_t first = 0, second = 0;
    std::memcpy(&first, bytes->data() + 12, 4);
    std::memcpy(&second, bytes->data() + copy + 12, 4);
    ASSERT_NE(first, second);
    (*bytes)[(second > first ? copy : 0) + 40] ^= 0x5A;
    ASSERT_TRUE(WriteWholeFile(InstallJournalPath, *bytes));
}

void MoveBack(const std::string& from, const std::string& to)
{
    ASSERT_TRUE(MoveFileExA(from.c_str(), to.c_str(), 0)) << from << " -> " << to << ": error " << GetLastError();
}

class PowerCut : public InstallationTest {};

}  // namespace

TEST_F(PowerCut, ARunCutOffIsUndoneOrCompletedWholeWhicheverOfItsUnflushedChangesTheDiskKept)
{
    struct Row { Cut cut; Lost lost; bool earlier; Expected expected; const char* what; };
    const Row rows[] = {
        {Cut::BeforeNamesFlushed, Lost::Nothing, true, Expected::Earlier, "identities written, not flushed, all kept"},
        {Cut::BeforeNamesFlushed, Lost::NewestRecord, true, Expected::Earlier, "identities written, not flushed, lost"},
        {Cut::BeforeNamesFlushed, Lost::NewestRecord, false, Expected::Earlier, "no earlier files, identities lost"},
        {Cut::BeforePlacing, Lost::Nothing, true, Expected::Earlier, "none placed"},
        {Cut::PlacedNotFlushed, Lost::Nothing, true, Expected::Earlier, "six placed, all kept"},
        {Cut::PlacedNotFlushed, Lost::Places, true, Expected::Earlier, "six placed, the places lost"},
        {Cut::PlacedNotFlushed, Lost::SomePlaces, true, Expected::Earlier, "six placed, three places lost"},
        {Cut::PlacedNotFlushed, Lost::AllRenames, true, Expected::Earlier, "six placed, every rename lost"},
        {Cut::PlacedNotFlushed, Lost::Places, false, Expected::Earlier, "no earlier files, six placed, the places lost"},
        {Cut::BeforeCommitFlushed, Lost::Nothing, true, Expected::New, "the record of the six in place kept"},
        {Cut::BeforeCommitFlushed, Lost::NewestRecord, true, Expected::Earlier, "the record of the six in place lost"},
        {Cut::BeforeCommitFlushed, Lost::NewestRecord, false, Expected::Earlier, "no earlier files, that record lost"},
        {Cut::Committed, Lost::Nothing, true, Expected::New, "committed"},
        // The record says complete while the disk lost the renames that it names.
        {Cut::Committed, Lost::Places, true, Expected::New, "committed, the places lost"},
        {Cut::Committed, Lost::SomePlaces, true, Expected::New, "committed, three places lost"},
        {Cut::Committed, Lost::AllRenames, true, Expected::New, "committed, every rename lost"},
        {Cut::Committed, Lost::Places, false, Expected::New, "no earlier files, committed, the places lost"},
    };
    // The earlier installation is another build: the Chinese one with a byte changed in its two
    // programs, and a file of the user's beside it.
    std::map<std::wstring, std::string> earlierFiles, newFiles;
    for (size_t i = 0; i < InstallFileCount; ++i) {
        std::string bytes = BuiltPayload(InstallOrder(true)[i]);
        if (i <= 1) bytes[bytes.size() / 2] ^= 0x5A;
        earlierFiles[Wide(InstalledNames[i])] = bytes;
        newFiles[Wide(InstalledNames[i])] = BuiltPayload(InstallOrder(false)[i]);
    }
    earlierFiles[L"notes.txt"] = newFiles[L"notes.txt"] = "the user's own notes";

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const RunSteps plan = ExpectedSteps(row.earlier);
        size_t stop = 0;
        switch (row.cut) {
        case Cut::BeforeNamesFlushed: stop = plan.firstPlace - 1; break;
        case Cut::BeforePlacing: stop = plan.firstPlace; break;
        case Cut::PlacedNotFlushed: stop = plan.firstPlace + InstallFileCount; break;
        case Cut::BeforeCommitFlushed: stop = plan.commit + 1; break;
        case Cut::Committed: stop = plan.commit + 2; break;
        }
        RemoveTree(InstallFolder);
        DeleteFileA(InstallJournalPath);
        if (row.earlier) {
            ASSERT_TRUE(CreateDirectoryA(InstallFolder.c_str(), nullptr));
            for (const auto& [name, bytes] : earlierFiles) ASSERT_TRUE(WriteWholeFile(InstalledFile(Gbk(name)), bytes));
        }
        std::string token;
        {
            FakeFailureBox box(Unexpected);
            StepGateInPlace gate(stop, true);
            InstallTransaction run(InstallLanguage::English);
            ASSERT_FALSE(RemoveInstalledFiles(NoWindow, run) && PlaceInstalledFiles(NoWindow, run));
            token = TokenOf(gate.Seen());
        }
        ASSERT_EQ(token.size(), 16u) << "the run's names were not seen";
        const bool placed = row.cut >= Cut::PlacedNotFlushed;
        const size_t lostPlaces = row.lost == Lost::SomePlaces ? 3 : InstallFileCount;
        if (placed && (row.lost == Lost::Places || row.lost == Lost::SomePlaces || row.lost == Lost::AllRenames)) {
            for (size_t i = 0; i < lostPlaces; ++i) {
                MoveBack(InstalledFile(InstalledNames[i]), Named(InstalledNames[i], token, ".nelvar-new"));
            }
        }
        if (row.earlier && (row.lost == Lost::PutAsides || row.lost == Lost::AllRenames)) {
            for (const char* name : InstalledNames) MoveBack(Named(name, token, ".nelvar-old"), InstalledFile(name));
        }
        if (row.lost == Lost::NewestRecord) {
            ASSERT_NO_FATAL_FAILURE(TearNewestCopy());
        }

        {
            FakeFailureBox box(Unexpected);
            ASSERT_TRUE(RecoverEarlierRuns(NoWindow, InstallLanguage::English));
        }
        EXPECT_FALSE(FileExists(InstallJournalPath)) << "the journal outlived its recovery";
        auto folder = ReadFolder(Wide(InstallFolder));
        // Where the record lost the new files' identities, the recovery cannot vouch for them:
        // they stay under their temporary names, never in place of a file.
        if (folder && row.lost == Lost::NewestRecord && row.cut == Cut::BeforeNamesFlushed) {
            for (const char* name : InstalledNames) folder->erase(Wide(name) + L"." + Wide(token) + L".nelvar-new");
            if (!row.earlier && folder->empty()) folder.reset();
        }
        if (row.expected == Expected::New) {
            FolderContents expected = newFiles;
            if (!row.earlier) expected.erase(L"notes.txt");
            EXPECT_TRUE(folder == expected) << "not the new installation whole: " << NamesOf(folder);
        } else if (row.earlier) {
            EXPECT_TRUE(folder == earlierFiles) << "not the earlier installation whole: " << NamesOf(folder);
        } else {
            EXPECT_FALSE(folder.has_value()) << "the install directory is left: " << NamesOf(folder);
        }
    }
}
