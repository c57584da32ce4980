// Putting the previous installation's files aside, and back: a rename beside the file that keeps
// it until the run has succeeded, fails wherever the file is in use or read-only, and leaves
// nothing of its own behind; and what the next run makes of the files that a killed run left.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "install/put_aside.h"
#include "test_support.h"

namespace {

const std::string OldBytes = "the previous Corvex.exe";
const std::string NewBytes = "the Corvex.exe of this run";

std::vector<std::string> Entries(const std::vector<std::string>& names)
{
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

}  // namespace

TEST(PutAside, RenamesTheFileBesideItselfOrFailsWhileItIsInUseAndChangesNothing)
{
    enum class State { Present, Missing, MissingFolder, HeldOpen, OpenSharingAll, ReadOnly, Directory };
    struct Case { const char* what; State state; DWORD error; PreviousFile previous; };
    const Case cases[] = {
        {"a file that is there", State::Present, 0, PreviousFile::PutAside},
        {"a missing file", State::Missing, 0, PreviousFile::Absent},
        {"a file whose folder is missing", State::MissingFolder, 0, PreviousFile::Absent},
        {"a file in use", State::HeldOpen, ERROR_SHARING_VIOLATION, PreviousFile::Untouched},
        // A removal would succeed here, and the program that has it open would find it gone.
        {"a file open with every kind of sharing", State::OpenSharingAll, ERROR_SHARING_VIOLATION, PreviousFile::Untouched},
        {"a read-only file", State::ReadOnly, ERROR_ACCESS_DENIED, PreviousFile::Untouched},
        {"a directory", State::Directory, ERROR_ACCESS_DENIED, PreviousFile::Untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        const std::string path = c.state == State::MissingFolder ? folder / "missing\\Corvex.exe" : folder / "Corvex.exe";
        if (c.state == State::Present || c.state == State::HeldOpen || c.state == State::OpenSharingAll ||
            c.state == State::ReadOnly) {
            ASSERT_TRUE(WriteWholeFile(path, OldBytes));
        }
        if (c.state == State::ReadOnly) ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
        if (c.state == State::Directory) ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
        const std::vector<std::string> before = FolderEntries(folder.Path());
        HeldFile held(c.state == State::HeldOpen ? path : std::string());
        const HANDLE shared = c.state == State::OpenSharingAll
                                  ? CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                nullptr, OPEN_EXISTING, 0, nullptr)
                                  : INVALID_HANDLE_VALUE;
        ASSERT_EQ(shared != INVALID_HANDLE_VALUE, c.state == State::OpenSharingAll);

        PreviousFile previous = PreviousFile::PutAside;
        EXPECT_EQ(PutAside(path.c_str(), &previous), c.error);
        held.Close();
        if (shared != INVALID_HANDLE_VALUE) CloseHandle(shared);
        EXPECT_EQ(previous, c.previous);
        if (c.previous == PreviousFile::PutAside) {
            EXPECT_FALSE(FileExists(path)) << "the file was not removed";
            EXPECT_EQ(ReadWholeFile(path + ".nelvar-old"), OldBytes) << "it is not kept beside itself";
            EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"Corvex.exe.nelvar-old"});
        } else {
            EXPECT_EQ(FolderEntries(folder.Path()), before) << "a failed or empty removal changed the folder";
        }
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST(PutAside, PutBackUndoesTheRunAndDropLeavesOnlyItsFiles)
{
    enum class Before { Nothing, OldFile };
    enum class End { Undone, Completed };
    struct Case { const char* what; Before before; bool written; End end; std::vector<std::string> entries; const char* bytes; };
    const Case cases[] = {
        {"undone after the new file was written over the old one", Before::OldFile, true, End::Undone,
         {"Corvex.exe", "notes.txt"}, "old"},
        {"undone before the new file was written", Before::OldFile, false, End::Undone, {"Corvex.exe", "notes.txt"}, "old"},
        {"undone where there was no file before", Before::Nothing, true, End::Undone, {"notes.txt"}, nullptr},
        {"undone where there was none and nothing was written", Before::Nothing, false, End::Undone, {"notes.txt"}, nullptr},
        {"completed over an old file", Before::OldFile, true, End::Completed, {"Corvex.exe", "notes.txt"}, "new"},
        {"completed where there was none", Before::Nothing, true, End::Completed, {"Corvex.exe", "notes.txt"}, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        const std::string path = folder / "Corvex.exe";
        ASSERT_TRUE(WriteWholeFile(folder / "notes.txt", "the user's own file"));
        if (c.before == Before::OldFile) ASSERT_TRUE(WriteWholeFile(path, OldBytes));
        PreviousFile previous = PreviousFile::Untouched;
        ASSERT_EQ(PutAside(path.c_str(), &previous), NoError);
        if (c.written) ASSERT_TRUE(WriteWholeFile(path, NewBytes));

        if (c.end == End::Undone) {
            PutBack(path.c_str(), previous);
        } else {
            DropPutAside(path.c_str(), previous);
        }
        EXPECT_EQ(FolderEntries(folder.Path()), Entries(c.entries));
        if (c.bytes) EXPECT_EQ(ReadWholeFile(path), std::string(c.bytes) == "old" ? OldBytes : NewBytes);
    }
}

TEST(PutAside, AnUntouchedFileIsLeftAloneByPutBack)
{
    ScratchFolder folder;
    const std::string path = folder / "Corvex.exe";
    ASSERT_TRUE(WriteWholeFile(path, OldBytes));
    PutBack(path.c_str(), PreviousFile::Untouched);
    DropPutAside(path.c_str(), PreviousFile::Untouched);
    EXPECT_EQ(ReadWholeFile(path), OldBytes);
}

TEST(RecoverEarlierRun, ClearsWhatAKilledRunLeft)
{
    const std::string partial = "a write cut short";
    struct Case {
        const char* what;
        const char* file;     // at the path: nullptr none, "old" or "new"
        bool copy;            // a copy put aside
        bool partialWrite;    // a write in progress
        const char* after;    // at the path afterwards
    };
    const Case cases[] = {
        {"killed after the removal", nullptr, true, false, "old"},
        {"killed during the write", nullptr, true, true, "old"},
        {"killed during the first write of a new installation", nullptr, false, true, nullptr},
        {"killed after the write", "new", true, false, "new"},
        {"a file kept aside that its run could not drop", "old", true, false, "old"},
        {"nothing left", "old", false, false, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        const std::string path = folder / "Corvex.exe";
        if (c.file) ASSERT_TRUE(WriteWholeFile(path, std::string(c.file) == "old" ? OldBytes : NewBytes));
        if (c.copy) ASSERT_TRUE(WriteWholeFile(path + ".nelvar-old", c.file ? "an unfinished copy" : OldBytes));
        if (c.partialWrite) ASSERT_TRUE(WriteWholeFile(path + ".nelvar-new", partial));

        RecoverEarlierRun(path.c_str());
        EXPECT_EQ(FolderEntries(folder.Path()), c.after ? std::vector<std::string>{"Corvex.exe"} : std::vector<std::string>{});
        if (c.after) EXPECT_EQ(ReadWholeFile(path), std::string(c.after) == "old" ? OldBytes : NewBytes);
    }
}
