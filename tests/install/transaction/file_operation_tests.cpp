// The file operations of an installation: writing a file whole or not at all, and creating the
// install directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/payload/payload_catalogue.h"
#include "install/transaction/file_operations.h"
#include "test_support.h"

namespace {

// Wraps a string's bytes as a ByteView that points into the string's own buffer rather than
// holding a copy, so the string must outlive every view made from it; the size is narrowed to
// uint32_t.
ByteView View(const std::string& bytes)
{
    return {reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size())};
}

// What is in the way of the destination while the write runs.
enum class Obstacle { None, ExistingFile, Directory, HeldOpen, MissingFolder };

}  // namespace

// Each case gets its own scratch folder and sets up its obstacle at the destination. It then
// writes the arrays and checks one of two outcomes: the destination holds exactly their
// concatenation, or the failure left the old bytes or the directory in place. In every case, no
// other entry may remain in the folder.
TEST(WriteBytesToFile, WritesTheWholeFileOrLeavesTheDestinationAsItWas)
{
    const std::string oldBytes = "old contents that are longer than the new ones";
    const std::string first = "first part|";
    // At 70000 bytes, one array is larger than 65535, so a single view carries more than a 16-bit
    // length.
    const std::string second(70000, 'x');
    struct Case {
        const char* what;
        Obstacle obstacle;
        std::vector<std::string> arrays;
        bool succeeds;
        // A failing case with 0 here passes on any nonzero error; a nonzero value must be matched
        // exactly.
        DWORD error;  // 0: any error
    };
    const Case cases[] = {
        {"a new file", Obstacle::None, {first}, true, 0},
        {"several arrays, an empty one passed over", Obstacle::None, {first, "", second}, true, 0},
        {"no array at all gives an empty file", Obstacle::None, {}, true, 0},
        {"an existing file is replaced, not overlaid", Obstacle::ExistingFile, {"new"}, true, 0},
        {"a directory in the destination's place", Obstacle::Directory, {first}, false, 0},
        {"a destination held open without sharing", Obstacle::HeldOpen, {first}, false, 0},
        {"a folder that does not exist", Obstacle::MissingFolder, {first}, false, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        std::string destination = folder / "Fenwy.dll";
        // The subfolder "missing" is never created, so the write must fail with
        // ERROR_PATH_NOT_FOUND and leave the scratch folder empty.
        if (c.obstacle == Obstacle::MissingFolder) destination = folder / "missing\\Fenwy.dll";
        if (c.obstacle == Obstacle::ExistingFile || c.obstacle == Obstacle::HeldOpen) {
            // The old bytes are longer than "new", so a write that overlaid the file instead of
            // replacing it would leave their tail behind and fail the read-back.
            ASSERT_TRUE(WriteWholeFile(destination, oldBytes));
        }
        if (c.obstacle == Obstacle::Directory) {
            // A directory takes the destination's name; after the failed write it must still be a
            // directory.
            ASSERT_TRUE(CreateDirectoryA(destination.c_str(), nullptr));
        }
        // With an empty path nothing is held, which the next assertion checks for every case but
        // HeldOpen.
        HeldFile held(c.obstacle == Obstacle::HeldOpen ? destination : std::string());
        ASSERT_EQ(held.IsOpen(), c.obstacle == Obstacle::HeldOpen);

        std::vector<ByteView> views;
        std::string expected;
        // The comma operator adds the view and appends the same bytes to the expected text in one
        // step, so an empty array adds a view but no bytes.
        for (const std::string& bytes : c.arrays) views.push_back(View(bytes)), expected += bytes;
        // With no arrays the call still gets a valid pointer, to one empty view, with a count of
        // 0, rather than the data() of an empty vector.
        const ByteView none = {nullptr, 0};
        const ErrorCode error = WriteBytesToFile(Wide(destination).c_str(), views.empty() ? &none : views.data(),
                                                 static_cast<uint32_t>(views.size()));
        // The hold is released before the read-back, which could not open a destination held
        // without sharing.
        held.Close();

        EXPECT_EQ(error == NoError, c.succeeds) << "error " << error;
        if (c.succeeds) {
            EXPECT_EQ(ReadWholeFile(destination), expected);
        } else {
            if (c.error != 0) {
                EXPECT_EQ(error, c.error);
            } else {
                EXPECT_NE(error, 0u);
            }
            // Only the held destination still has its old bytes to compare; the directory case is
            // checked as a directory below.
            if (c.obstacle == Obstacle::HeldOpen) {
                EXPECT_EQ(ReadWholeFile(destination), oldBytes);
            }
            if (c.obstacle == Obstacle::Directory) {
                EXPECT_TRUE(DirectoryExists(destination));
            }
        }
        // Nothing but the destination itself is left: no temporary file.
        const std::vector<std::string> expectedEntries =
            c.obstacle == Obstacle::MissingFolder ? std::vector<std::string>{} : std::vector<std::string>{"Fenwy.dll"};
        // Except when the folder is missing, the one entry is Fenwy.dll, so a temporary file left
        // by the write would show here as a second entry.
        EXPECT_EQ(FolderEntries(folder.Path()), expectedEntries);
    }
}

// Both an empty path and a null one must be refused with ERROR_INVALID_NAME by the single-view
// form of the call.
TEST(WriteBytesToFile, AnEmptyPathFailsWithoutTouchingTheFileSystem)
{
    ScratchFolder folder;
    const std::string bytes = "bytes";
    const wchar_t* const paths[] = {L"", nullptr};
    for (const wchar_t* path : paths) {
        EXPECT_EQ(WriteBytesToFile(path, View(bytes)), static_cast<ErrorCode>(ERROR_INVALID_NAME));
    }
    // The temporary file of an empty path would be ".nelvar-new" in the current directory.
    char current[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, current), 0u);
    EXPECT_FALSE(FileExists(std::string(current) + "\\" + Gbk(PartialFileEnding)));
}

// The call returns 0 on success and reports through its out-parameter whether this call made the
// directory. An existing directory counts as success with created false; a file of that name fails
// with ERROR_ALREADY_EXISTS.
TEST(CreateDirectoryIfMissing, AcceptsAnExistingDirectoryButNothingElseInItsPlace)
{
    enum class State { Missing, Directory, File, MissingParent };
    struct Case { const char* what; State state; bool succeeds; DWORD error; bool created; };
    const Case cases[] = {
        {"a new directory", State::Missing, true, 0, true},
        {"an existing directory", State::Directory, true, 0, false},
        {"a file of that name", State::File, false, ERROR_ALREADY_EXISTS, false},
        {"a missing parent", State::MissingParent, false, ERROR_PATH_NOT_FOUND, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        const std::string path = c.state == State::MissingParent ? folder / "missing\\nelvar" : folder / "nelvar";
        if (c.state == State::Directory) {
            ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
        }
        if (c.state == State::File) {
            ASSERT_TRUE(WriteWholeFile(path, "not a directory"));
        }

        // The flag starts as the opposite of the expected value, so a call that never writes it
        // fails the check.
        bool created = !c.created;
        EXPECT_EQ(CreateDirectoryIfMissing(Wide(path).c_str(), &created), c.error);
        EXPECT_EQ(created, c.created) << "whether this call made the directory";
        EXPECT_EQ(DirectoryExists(path), c.succeeds);
        if (c.state == State::File) {
            // The file that stands in the way is neither replaced nor altered.
            EXPECT_EQ(ReadWholeFile(path), std::string("not a directory"));
        }
    }
}

// The expected CRC is passed with the bytes. On a mismatch the call returns DamagedBytesError, and
// the destination keeps whatever it held before: the earlier file, or nothing.
TEST(WriteBytesToFile, BytesThatAreNotThoseOfTheRecordedCrcNeverReachTheirName)
{
    const std::string oldBytes = "the Pellot.png of the earlier installation";
    // The CRC-32C check value, and that of a million times "a" (computed with a bit-at-a-time
    // CRC-32C outside the program): a million bytes are written in several pieces.
    const uint32_t crcOf123456789 = 0xE3069283u;
    const uint32_t crcOfMillionA = 0x436FE240u;
    const std::string million(1000000, 'a');
    std::string millionFlipped = million;
    // Flipping the low bit turns 'a' (0x61) into 0x60 at the middle byte.
    millionFlipped[500000] ^= 0x01;
    std::string millionFlippedAtEnd = million;
    // Flipping 0x40 turns the last 'a' (0x61) into 0x21, which tests a change after the final
    // piece boundary.
    millionFlippedAtEnd.back() ^= 0x40;
    struct Case {
        const char* what;
        std::vector<std::string> arrays;
        bool earlierFile;
        ErrorCode error;
        uint32_t crc;
    };
    const Case cases[] = {
        {"the bytes of the check value", {"123456789"}, false, NoError, crcOf123456789},
        {"the same in three arrays, over an earlier file", {"1234", "", "56789"}, true, NoError, crcOf123456789},
        {"one bit flipped, no earlier file", {"123456788"}, false, DamagedBytesError, crcOf123456789},
        {"one bit flipped, over an earlier file", {"123456788"}, true, DamagedBytesError, crcOf123456789},
        {"a byte missing", {"12345678"}, true, DamagedBytesError, crcOf123456789},
        {"two bytes swapped", {"123456798"}, true, DamagedBytesError, crcOf123456789},
        {"a million bytes, over an earlier file", {million}, true, NoError, crcOfMillionA},
        {"a million bytes in two arrays cut at an odd place", {million.substr(0, 262147), million.substr(262147)}, false,
         NoError, crcOfMillionA},
        {"a million bytes, one bit flipped in the middle", {millionFlipped}, true, DamagedBytesError, crcOfMillionA},
        {"a million bytes, one bit flipped in the last byte, no earlier file", {millionFlippedAtEnd}, false,
         DamagedBytesError, crcOfMillionA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        const std::string destination = folder / "Pellot.png";
        if (c.earlierFile) {
            ASSERT_TRUE(WriteWholeFile(destination, oldBytes));
        }
        std::vector<ByteView> views;
        std::string written;
        for (const std::string& bytes : c.arrays) views.push_back(View(bytes)), written += bytes;

        // The CRC is passed by address, the optional last argument; the case's error is the exact
        // code expected.
        EXPECT_EQ(WriteBytesToFile(Wide(destination).c_str(), views.data(), static_cast<uint32_t>(views.size()), &c.crc), c.error);
        if (c.error == NoError) {
            EXPECT_EQ(ReadWholeFile(destination), written);
        } else if (c.earlierFile) {
            EXPECT_EQ(ReadWholeFile(destination), oldBytes) << "the earlier file was replaced";
        }
        // A damaged write with no earlier file must leave the folder empty; otherwise only
        // Pellot.png remains.
        const std::vector<std::string> expectedEntries =
            c.error == NoError || c.earlierFile ? std::vector<std::string>{"Pellot.png"} : std::vector<std::string>{};
        EXPECT_EQ(FolderEntries(folder.Path()), expectedEntries) << "something of the damaged file is left";
    }
}
