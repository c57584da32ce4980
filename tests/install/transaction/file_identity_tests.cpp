// A file's identity where the file system gives no 128-bit identifier for it. [MS-FSCC] "2.1.10
// 128-bit file ID": a file system that does not support one sets it to 0, one that cannot
// establish a file's sets it to all ones, and either "MUST be ignored"; "FILE_ID_INFORMATION
// structure" says the same of zeros. Taken as they are, every file on such a volume would be the
// same file. The identity then stands on what "BY_HANDLE_FILE_INFORMATION structure" gives: the
// volume's serial number and the 64-bit file index. Wine always gives an identifier: the witness
// (file_calls.h) answers for such a file system.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "file_calls.h"
#include "install/transaction/owned_file.h"
#include "test_support.h"

namespace {

// The identity that the volume's serial number and the 64-bit file index make, as the system
// gives them for the file.
FileIdentity VolumeAndIndexOf(HANDLE file)
{
    FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) {
        ADD_FAILURE() << "GetFileInformationByHandle failed: " << GetLastError();
        return identity;
    }
    identity.volume = information.dwVolumeSerialNumber;
    const uint64_t index = (uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    for (int i = 0; i < 8; ++i) identity.identifier[i] = static_cast<uint8_t>(index >> (8 * i));
    return identity;
}

std::string Spelled(const FileIdentity& identity)
{
    char text[64];
    wsprintfA(text, "volume %08lx%08lx, ", static_cast<unsigned long>(identity.volume >> 32),
              static_cast<unsigned long>(identity.volume));
    std::string spelled = text;
    for (uint8_t byte : identity.identifier) {
        wsprintfA(text, "%02x", byte);
        spelled += text;
    }
    return spelled;
}

}  // namespace

TEST(FileIdentity, AnIdentifierToBeIgnoredGivesWayToTheVolumeAndTheFileIndex)
{
    ScratchFolder folder("nelvar-file-identity");
    const std::string paths[] = {folder / "first", folder / "second"};
    HANDLE files[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(WriteWholeFile(paths[i], "a file"));
        files[i] = CreateFileA(paths[i].c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(files[i], INVALID_HANDLE_VALUE);
    }
    struct Case { const char* what; int byte; };
    const Case cases[] = {
        {"no 128-bit identifiers on the volume (zeros)", 0x00},
        {"no 128-bit identifier established for the file (ones)", 0xFF},
        {"the system's own identifiers", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileCallRecording recording;
        if (c.byte >= 0) recording.AnswerFileIdsWith(static_cast<uint8_t>(c.byte));
        FileIdentity identities[2];
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(IdentityOf(files[i], &identities[i]), NoError);
            if (c.byte >= 0) {
                const FileIdentity expected = VolumeAndIndexOf(files[i]);
                EXPECT_TRUE(SameIdentity(identities[i], expected))
                    << Spelled(identities[i]) << " where " << Spelled(expected) << " was expected";
            }
        }
        EXPECT_FALSE(SameIdentity(identities[0], identities[1])) << "two files, one identity: " << Spelled(identities[0]);
        // Asked again, the same file has the same identity.
        FileIdentity again;
        ASSERT_EQ(IdentityOf(files[0], &again), NoError);
        EXPECT_TRUE(SameIdentity(again, identities[0]));
    }
    for (HANDLE file : files) CloseHandle(file);
}
