// A failed step waits for a file that another program holds, and tells at once what no waiting
// changes. "Access denied" alone does not say which: Windows answers so for a file that is open
// when a rename would replace it or a removal would take it ([MS-FSCC] 2.4.42
// FileRenameInformation), for a file whose removal is pending ("DeleteFile function"), and for a
// folder that refuses to have a file made in it, a file whose DACL refuses the access, a
// read-only file and a directory. The decision probes the name that the failed call acted on as
// it is on the disk: for a new file, its new name, where nothing is while its folder refuses it.
//
// What Wine cannot make: a pending removal (Wine opens such a file) and a refusal by a file's DACL
// (Wine, run as root here, grants every opening); both rest on the documentation.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

#include "install/procedure/held_file.h"
#include "test_support.h"

namespace {

// What has the name when the step's error is looked at.
enum class AtTheName {
    FileHeldWithoutSharing,    // a program that opened it without any sharing
    FileSharedButNotDeletion,  // a reader that shares reading and writing: no rename can replace it
    FileSharedWhole,           // a reader that shares everything: a rename still cannot replace it
    FileLetGo,                 // the holder let it go since the step's try
    ReadOnlyFile,
    Directory,
    Nothing,
    NothingNorItsFolder,
};

}  // namespace

TEST(ProbeRefusal, AHoldIsWaitedForAndWhatNoWaitingChangesIsNot)
{
    const Refusal held = Refusal::Held;
    const Refusal lasting = Refusal::Lasting;
    struct Case { const char* what; AtTheName at; ErrorCode error; Refusal refusal; };
    const Case cases[] = {
        {"a sharing violation", AtTheName::FileLetGo, ERROR_SHARING_VIOLATION, held},
        {"a lock violation", AtTheName::FileLetGo, ERROR_LOCK_VIOLATION, held},
        {"a file mapped by another program", AtTheName::FileLetGo, ERROR_USER_MAPPED_FILE, held},
        {"access denied: a file held without sharing", AtTheName::FileHeldWithoutSharing, ERROR_ACCESS_DENIED, held},
        {"access denied: a file shared for reading and writing", AtTheName::FileSharedButNotDeletion,
         ERROR_ACCESS_DENIED, held},
        {"access denied: a file open with full sharing", AtTheName::FileSharedWhole, ERROR_ACCESS_DENIED, held},
        {"access denied: a file let go since", AtTheName::FileLetGo, ERROR_ACCESS_DENIED, held},
        {"access denied: a read-only file", AtTheName::ReadOnlyFile, ERROR_ACCESS_DENIED, lasting},
        {"access denied: a directory", AtTheName::Directory, ERROR_ACCESS_DENIED, lasting},
        {"access denied: nothing at the name (the folder refused)", AtTheName::Nothing, ERROR_ACCESS_DENIED,
         Refusal::Folder},
        {"access denied: no such folder", AtTheName::NothingNorItsFolder, ERROR_ACCESS_DENIED, lasting},
        {"another error at a held file", AtTheName::FileHeldWithoutSharing, ERROR_FILE_EXISTS, lasting},
        {"a full disk", AtTheName::FileLetGo, ERROR_DISK_FULL, lasting},
        {"no such path", AtTheName::NothingNorItsFolder, ERROR_PATH_NOT_FOUND, lasting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        std::string path = folder / "nelvar.lnk";
        if (c.at == AtTheName::NothingNorItsFolder) path = folder / "missing\\nelvar.lnk";
        const std::string bytes = "the earlier shortcut";
        if (c.at != AtTheName::Directory && c.at != AtTheName::Nothing && c.at != AtTheName::NothingNorItsFolder) {
            ASSERT_TRUE(WriteWholeFile(path, bytes));
        }
        if (c.at == AtTheName::Directory) {
            ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
        }
        if (c.at == AtTheName::ReadOnlyFile) {
            ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        std::optional<HeldFile> heldWithoutSharing;
        if (c.at == AtTheName::FileHeldWithoutSharing) {
            heldWithoutSharing.emplace(path);
            ASSERT_TRUE(heldWithoutSharing->IsOpen());
        }
        const DWORD sharing = c.at == AtTheName::FileSharedButNotDeletion ? FILE_SHARE_READ | FILE_SHARE_WRITE
                              : c.at == AtTheName::FileSharedWhole
                                  ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                  : 0;
        HANDLE reader = INVALID_HANDLE_VALUE;
        if (sharing) {
            reader = CreateFileA(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(reader, INVALID_HANDLE_VALUE);
            // What the step met: a file open elsewhere is not replaced by a rename.
            const std::string other = folder / "new";
            ASSERT_TRUE(WriteWholeFile(other, "the new shortcut"));
            EXPECT_FALSE(MoveFileExA(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        }

        EXPECT_EQ(static_cast<int>(ProbeRefusal(c.error, Wide(path).c_str())), static_cast<int>(c.refusal));

        if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
        heldWithoutSharing.reset();
        // The probe changes nothing.
        if (c.at == AtTheName::Directory) {
            EXPECT_TRUE(DirectoryExists(path));
        } else if (c.at == AtTheName::Nothing || c.at == AtTheName::NothingNorItsFolder) {
            EXPECT_FALSE(FileExists(path));
        } else {
            EXPECT_EQ(ReadWholeFile(path), bytes);
        }
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}
