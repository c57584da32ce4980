// The earlier installation's files at the start of a run: each is taken (opened and held) where it
// is, which fails wherever the file is in use or read-only, or something else has its name, and
// then renamed beside itself, never over anything. Putting them back, dropping them and what the
// next run makes of what a killed run left are the install steps' (install_step_tests.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/procedure/install_procedure.h"
#include "install/transaction/owned_file.h"
#include "install/transaction/transaction.h"
#include "test_support.h"

namespace {

const std::string OldBytes = "the previous Corvex.exe";
const std::string NewBytes = "the Corvex.exe of this run";

// Accepts exactly the prefix, 16 lowercase hexadecimal digits and the ending, 38 characters in all
// (11 + 16 + 11); "Corvex.exe.0123456789abcdef.nelvar-old" passes, while the same name with
// "ABCDEF" or with one digit fewer fails.
bool IsPutAsideName(const std::string& entry)
{
    // "Corvex.exe.<16 hexadecimal digits>.nelvar-old"
    const std::string prefix = "Corvex.exe.", ending = ".nelvar-old";
    if (entry.size() != prefix.size() + 16 + ending.size()) return false;
    if (entry.compare(0, prefix.size(), prefix) != 0 || entry.compare(prefix.size() + 16, ending.size(), ending) != 0) {
        return false;
    }
    for (size_t i = prefix.size(); i < prefix.size() + 16; ++i) {
        // isxdigit also accepts A to F, so isupper turns those away, leaving only 0 to 9 and a to
        // f.
        if (!std::isxdigit(static_cast<unsigned char>(entry[i])) || std::isupper(static_cast<unsigned char>(entry[i]))) {
            return false;
        }
    }
    return true;
}

class EarlierFiles : public InstallationTest {};

}  // namespace

// Each case builds the folder afresh, calls TakeEarlierFile(0) and compares the result with the
// error it lists. When the take succeeds, the test carries the run through to the put-aside names
// and undoes it. At the end the folder listing must match the one taken before the take, so a
// failed take is shown to have changed nothing.
TEST_F(EarlierFiles, AreTakenWhereTheyAreOrFailWhileInUseAndChangeNothing)
{
    // The state decides how the folder and path are set up before the take; error is the ErrorCode
    // TakeEarlierFile(0) must return, and taken says whether the file must end up renamed beside
    // itself.
    enum class State { Present, Missing, MissingFolder, HeldOpen, OpenSharingAll, ReadOnly, Directory };
    struct Case { const char* what; State state; DWORD error; bool taken; };
    const Case cases[] = {
        {"a file that is there", State::Present, 0, true},
        {"a missing file", State::Missing, 0, false},
        {"a missing install directory", State::MissingFolder, 0, false},
        {"a file in use", State::HeldOpen, ERROR_SHARING_VIOLATION, false},
        // A removal would succeed here, and the program that has it open would find it gone.
        {"a file open with every kind of sharing", State::OpenSharingAll, ERROR_SHARING_VIOLATION, false},
        {"a read-only file", State::ReadOnly, ERROR_ACCESS_DENIED, false},
        {"a directory", State::Directory, ERROR_ACCESS_DENIED, false},
    };
    const std::string folder = "C:\\Program Files\\nelvar";
    const std::string path = InstalledFile("Corvex.exe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a removed folder, so nothing one case leaves can change the next.
        RemoveTree(folder);
        if (c.state != State::MissingFolder) {
            ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        }
        if (c.state == State::Present || c.state == State::HeldOpen || c.state == State::OpenSharingAll ||
            c.state == State::ReadOnly) {
            ASSERT_TRUE(WriteWholeFile(path, OldBytes));
        }
        if (c.state == State::ReadOnly) {
            ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        if (c.state == State::Directory) {
            ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
        }
        const std::vector<std::string> before = FolderEntries(folder);
        // HeldFile is given the path only in the HeldOpen case, and the empty string otherwise.
        HeldFile held(c.state == State::HeldOpen ? path : std::string());
        const HANDLE shared = c.state == State::OpenSharingAll
                                  ? CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                nullptr, OPEN_EXISTING, 0, nullptr)
                                  : INVALID_HANDLE_VALUE;
        // The all-sharing handle must have opened exactly in its own case, or that case would test
        // a file nobody holds.
        ASSERT_EQ(shared != INVALID_HANDLE_VALUE, c.state == State::OpenSharingAll);

        InstallTransaction run(InstallLanguage::English);
        EXPECT_EQ(run.TakeEarlierFile(0), static_cast<ErrorCode>(c.error));
        // Both holders close right after the take, so the rest of the run and the undo are not
        // blocked by the test's own handles.
        held.Close();
        if (shared != INVALID_HANDLE_VALUE) CloseHandle(shared);
        if (c.error == 0) {
            // The other install files were never written, so each of their takes is expected to
            // succeed, as a missing file does.
            for (uint32_t i = 1; i < InstallFileCount; ++i) ASSERT_EQ(run.TakeEarlierFile(i), NoError);
            ASSERT_EQ(run.Begin(), NoError);
            for (uint32_t i = 0; i < InstallFileCount; ++i) ASSERT_EQ(run.PutAside(i), NoError);
            ASSERT_EQ(run.SettlePutAside(), NoError);
            const std::vector<std::string> entries = FolderEntries(folder);
            if (c.taken) {
                // One entry means Corvex.exe is gone from its name and only the put-aside copy
                // remains.
                ASSERT_EQ(entries.size(), 1u) << "it is not kept beside itself";
                EXPECT_TRUE(IsPutAsideName(entries[0])) << entries[0];
                EXPECT_EQ(ReadWholeFile(folder + "\\" + entries[0]), OldBytes);
            } else {
                EXPECT_EQ(entries, before) << "a missing file was put aside";
            }
            // Undone, the earlier file is back.
            FakeFailureBox box([](const BoxCall& call) {
                ADD_FAILURE() << "unexpected box: " << call.text;
                return CancelAnswer;
            });
            EXPECT_TRUE(UndoInstallation(NoWindow, run));
        }
        // After a failed take this shows the take changed nothing; after a successful one, that
        // the undo restored every name.
        EXPECT_EQ(FolderEntries(folder), before) << "the folder is not as it was";
        if (c.taken) {
            EXPECT_EQ(ReadWholeFile(path), OldBytes);
        }
        // Clears the read-only attribute set in the ReadOnly case, so no read-only file is left in
        // the folder.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// The put-aside name is already taken by a file holding NewBytes. A rename without replacing must
// fail with ERROR_ALREADY_EXISTS and leave both files' contents as they were.
TEST(RenameOpenFile, WithoutReplacingNeverTakesANameThatSomethingHas)
{
    ScratchFolder folder;
    const std::string path = folder / "Corvex.exe";
    const std::string aside = folder / "Corvex.exe.0123456789abcdef.nelvar-old";
    ASSERT_TRUE(WriteWholeFile(path, OldBytes));
    ASSERT_TRUE(WriteWholeFile(aside, NewBytes));
    HANDLE file = INVALID_HANDLE_VALUE;
    // DELETE access is asked for because a rename through an open handle needs it.
    ASSERT_EQ(OpenNamedFile(Wide(path).c_str(), GENERIC_WRITE | DELETE, &file), NoError);
    EXPECT_EQ(RenameOpenFile(file, Wide(aside).c_str(), false), static_cast<ErrorCode>(ERROR_ALREADY_EXISTS));
    CloseOwnedHandle(&file);
    EXPECT_EQ(ReadWholeFile(path), OldBytes);
    EXPECT_EQ(ReadWholeFile(aside), NewBytes);
}
