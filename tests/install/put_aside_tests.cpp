// Putting the previous installation's files aside: each is taken (opened and held) where it is,
// which fails wherever the file is in use or read-only, and then renamed beside itself, never
// over anything. Putting them back, dropping them and what the next run makes of what a killed
// run left are the install steps' (install_step_tests).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "install/owned_file.h"
#include "install/put_aside.h"
#include "test_support.h"

namespace {

const std::string OldBytes = "the previous Corvex.exe";
const std::string NewBytes = "the Corvex.exe of this run";

}  // namespace

TEST(PutAside, TakesTheFileWhereItIsOrFailsWhileItIsInUseAndChangesNothing)
{
    enum class State { Present, Missing, MissingFolder, HeldOpen, OpenSharingAll, ReadOnly, Directory };
    struct Case { const char* what; State state; DWORD error; bool taken; };
    const Case cases[] = {
        {"a file that is there", State::Present, 0, true},
        {"a missing file", State::Missing, 0, false},
        {"a file whose folder is missing", State::MissingFolder, 0, false},
        {"a file in use", State::HeldOpen, ERROR_SHARING_VIOLATION, false},
        // A removal would succeed here, and the program that has it open would find it gone.
        {"a file open with every kind of sharing", State::OpenSharingAll, ERROR_SHARING_VIOLATION, false},
        {"a read-only file", State::ReadOnly, ERROR_ACCESS_DENIED, false},
        {"a directory", State::Directory, ERROR_ACCESS_DENIED, false},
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

        // What the file is, seen from outside before the program takes it.
        FileIdentity expected;
        if (c.taken) {
            const HANDLE look = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(look, INVALID_HANDLE_VALUE);
            ASSERT_EQ(IdentityOf(look, &expected), NoError);
            CloseHandle(look);
        }
        HANDLE file = INVALID_HANDLE_VALUE;
        FileIdentity identity;
        EXPECT_EQ(OpenEarlierFile(path.c_str(), &file, &identity), c.error);
        held.Close();
        if (shared != INVALID_HANDLE_VALUE) CloseHandle(shared);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.taken);
        if (c.taken) {
            EXPECT_TRUE(SameIdentity(identity, expected)) << "the identity recorded is not the file's";
            const std::string aside = folder / "Corvex.exe.0123456789abcdef.nelvar-old";
            EXPECT_EQ(PutAside(file, aside.c_str()), NoError);
            CloseOwnedHandle(&file);
            EXPECT_EQ(ReadWholeFile(aside), OldBytes) << "it is not kept beside itself";
            EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"Corvex.exe.0123456789abcdef.nelvar-old"});
        } else {
            EXPECT_EQ(FolderEntries(folder.Path()), before) << "a failed or empty removal changed the folder";
        }
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST(PutAside, NeverReplacesWhatHasThePutAsideName)
{
    // Only a name that nobody could foresee is used; whatever has it all the same stays.
    ScratchFolder folder;
    const std::string path = folder / "Corvex.exe";
    const std::string aside = folder / "Corvex.exe.0123456789abcdef.nelvar-old";
    ASSERT_TRUE(WriteWholeFile(path, OldBytes));
    ASSERT_TRUE(WriteWholeFile(aside, NewBytes));
    HANDLE file = INVALID_HANDLE_VALUE;
    FileIdentity identity;
    ASSERT_EQ(OpenEarlierFile(path.c_str(), &file, &identity), NoError);
    EXPECT_EQ(PutAside(file, aside.c_str()), static_cast<ErrorCode>(ERROR_ALREADY_EXISTS));
    CloseOwnedHandle(&file);
    EXPECT_EQ(ReadWholeFile(path), OldBytes);
    EXPECT_EQ(ReadWholeFile(aside), NewBytes);
}
