// The desktop shortcut: where it is saved, under which name, and what the shell link holds.
#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <optional>
#include <string>

#include "install/transaction/shortcut.h"
#include "test_support.h"

namespace {

// The target given to every save; the read-back checks compare against the same text written out
// again.
constexpr const wchar_t* MainProgramPath = L"C:\\Program Files\\nelvar\\nelvar.exe";

// Empty strings and a zero stay in place for any part whose getter fails, so they are
// indistinguishable from a part that was never set.
struct ShellLinkContents {
    std::wstring path, arguments, workingDirectory, description, iconLocation;
    int showCommand = 0;
    WORD hotKey = 0;
};

// Reads a saved shell link back through the shell's own link object.
std::optional<ShellLinkContents> ReadShellLink(const std::string& file)
{
    // Called only from ShortcutTest tests, whose fixture holds a ComApartment for as long as the
    // test runs.
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link)))) {
        return std::nullopt;
    }
    IPersistFile* persist = nullptr;
    // Stays empty unless Load succeeds, so a missing or unreadable file gives nullopt rather than
    // a record full of defaults.
    std::optional<ShellLinkContents> contents;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
        SUCCEEDED(persist->Load(Wide(file).c_str(), STGM_READ))) {
        ShellLinkContents read;
        // One buffer is reused by every getter; each successful call overwrites it before it is
        // copied out.
        wchar_t text[1024];
        int iconIndex = 0;
        // SLGP_RAWPATH returns the path as it was stored, with environment variables left
        // unexpanded, so the test sees exactly what was saved.
        if (SUCCEEDED(link->GetPath(text, 1024, nullptr, SLGP_RAWPATH))) read.path = text;
        if (SUCCEEDED(link->GetArguments(text, 1024))) read.arguments = text;
        if (SUCCEEDED(link->GetWorkingDirectory(text, 1024))) read.workingDirectory = text;
        if (SUCCEEDED(link->GetDescription(text, 1024))) read.description = text;
        if (SUCCEEDED(link->GetIconLocation(text, 1024, &iconIndex))) read.iconLocation = text;
        // The result is ignored; hotKey keeps its 0 if the call fails.
        link->GetHotkey(&read.hotKey);
        contents = read;
    }
    if (persist) persist->Release();
    link->Release();
    // The show command is read from the file's header (ShowCommand at offset 0x3C of the shell
    // link format): Wine's link object gives SW_SHOWNORMAL back for a saved SW_SHOW.
    const auto bytes = ReadWholeFile(file);
    // At least 0x40 bytes guarantees that offsets 0x3C and 0x3D both exist. They form a
    // little-endian number: bytes 05 00 give 5, which is SW_SHOW.
    if (contents && bytes && bytes->size() >= 0x40) {
        contents->showCommand = static_cast<int>(static_cast<unsigned char>((*bytes)[0x3C]) |
                                                 static_cast<unsigned char>((*bytes)[0x3D]) << 8);
    }
    return contents;
}

// Each test gets a fresh scratch folder; the apartment is declared first, so it is set up before
// the folder and torn down after it.
class ShortcutTest : public ::testing::Test {
protected:
    ComApartment apartment_;
    ScratchFolder folder_{"nelvar-shortcut-tests"};
};

}  // namespace

TEST(ShortcutFileName, DecidesTheLnkEndingFromTheFileNamePartAlone)
{
    struct Case { const wchar_t* name; const wchar_t* saved; };
    // A dot in a folder name does not count and an existing ending is kept as it is, so
    // "nelvar.link" gains nothing; forward slashes separate parts just as backslashes do.
    const Case cases[] = {
        {L"C:\\users\\john.smith\\Desktop\\nelvar", L"C:\\users\\john.smith\\Desktop\\nelvar.lnk"},
        {L"C:\\users\\john\\Desktop\\nelvar", L"C:\\users\\john\\Desktop\\nelvar.lnk"},
        {L"C:\\users\\john\\Desktop\\nelvar.lnk", L"C:\\users\\john\\Desktop\\nelvar.lnk"},
        {L"C:\\users\\john\\Desktop\\nelvar.link", L"C:\\users\\john\\Desktop\\nelvar.link"},
        {L"C:/users/john.smith/nelvar", L"C:/users/john.smith/nelvar.lnk"},
        {L"nelvar", L"nelvar.lnk"},
        // Characters that no ANSI code page spells, and a trail byte 0x5C in code page 932 (ソ).
        {L"C:\\users\\\u5F20\u4E09\\Desktop\\nelvar", L"C:\\users\\\u5F20\u4E09\\Desktop\\nelvar.lnk"},
        {L"C:\\users\\\u30BD\u30D5\u30C8.\u30BD\\nelvar", L"C:\\users\\\u30BD\u30D5\u30C8.\u30BD\\nelvar.lnk"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::wstring(ShortcutFileName(c.name).Chars()), c.saved) << Gbk(c.name);
    }
}

TEST_F(ShortcutTest, SavesTheTargetAndTheShowCommandAndNothingElse)
{
    // A name without an ending, so the save must add ".lnk"; the listing shows that nothing else
    // appeared beside the shortcut.
    const std::string name = folder_ / "nelvar";
    ASSERT_EQ(CreateShortcutFile(Wide(name).c_str(), MainProgramPath), NoError);
    EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"nelvar.lnk"});

    const auto link = ReadShellLink(name + ".lnk");
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->path, L"C:\\Program Files\\nelvar\\nelvar.exe");
    // Compared with the value read from the header, for the reason given in ReadShellLink.
    EXPECT_EQ(link->showCommand, SW_SHOW);
    EXPECT_EQ(link->arguments, L"");
    EXPECT_EQ(link->workingDirectory, L"");
    EXPECT_EQ(link->description, L"");
    EXPECT_EQ(link->iconLocation, L"");
    EXPECT_EQ(link->hotKey, 0);
}

TEST_F(ShortcutTest, SavesOnlyAsANewFileAndNeverWritesOverWhatHasTheName)
{
    // Something already there, which a save by name would truncate or write through.
    const std::string name = folder_ / "nelvar.lnk";
    ASSERT_TRUE(WriteWholeFile(name, "someone else's file"));
    // The exact error is checked for a file; for a folder with the name, any error is enough.
    EXPECT_EQ(CreateShortcutFile(Wide(name).c_str(), MainProgramPath), static_cast<ErrorCode>(ERROR_FILE_EXISTS));
    EXPECT_EQ(ReadWholeFile(name), std::string("someone else's file"));
    const std::string folderName = folder_ / "folder.lnk";
    ASSERT_TRUE(CreateDirectoryA(folderName.c_str(), nullptr));
    EXPECT_NE(CreateShortcutFile(Wide(folderName).c_str(), MainProgramPath), NoError);
    EXPECT_TRUE(DirectoryExists(folderName));
    // The listing holds just the two entries made by the test, so neither refusal left a file
    // behind.
    EXPECT_EQ(FolderEntries(folder_.Path()), (std::vector<std::string>{"folder.lnk", "nelvar.lnk"}));
}

TEST_F(ShortcutTest, ANameBeyondThePathLimitSavesNothing)
{
    // With ".lnk" the name needs 260 characters and its terminating zero.
    const std::string longFolder = folder_.Path() + "\\";
    // If longFolder were 40 characters, 216 letters would follow, giving a name of 256; with
    // ".lnk" that makes 260, leaving no room for the terminating zero.
    const std::string name = longFolder + std::string(MAX_PATH - 4 - longFolder.size(), 'n');
    ASSERT_EQ(name.size() + 4, static_cast<size_t>(MAX_PATH));
    EXPECT_EQ(CreateShortcutFile(Wide(name).c_str(), MainProgramPath), static_cast<ErrorCode>(ERROR_FILENAME_EXCED_RANGE));
    // An empty name is refused with its own error rather than turned into ".lnk".
    EXPECT_EQ(CreateShortcutFile(L"", MainProgramPath), static_cast<ErrorCode>(ERROR_INVALID_NAME));
    EXPECT_TRUE(FolderEntries(folder_.Path()).empty());
}

TEST_F(ShortcutTest, GetDesktopDirectoryEndsInABackslash)
{
    const std::string desktop = folder_ / "Desktop";
    ASSERT_TRUE(CreateDirectoryA(desktop.c_str(), nullptr));
    // The folder given with and without a trailing backslash must both come back with exactly one.
    for (const std::string& value : {desktop, desktop + "\\"}) {
        DesktopFolderOverride override(Wide(value));
        EXPECT_EQ(std::wstring(GetDesktopDirectory().Chars()), Wide(desktop + "\\")) << "registry value " << value;
    }
}

TEST_F(ShortcutTest, CreateDesktopShortcutSavesNelvarLnkEvenBelowAFolderWithADot)
{
    const std::string desktop = folder_ / "john.smith";
    ASSERT_TRUE(CreateDirectoryA(desktop.c_str(), nullptr));
    DesktopFolderOverride override(Wide(desktop));
    // A second installation saves the shortcut again over the first.
    for (int run = 1; run <= 2; ++run) {
        WideText shortcutPath;
        ASSERT_EQ(CreateDesktopShortcut(&shortcutPath), NoError) << "run " << run;
        // The folder name contains a dot, yet the file is still saved as nelvar.lnk.
        EXPECT_EQ(std::wstring(shortcutPath.Chars()), Wide(desktop + "\\nelvar.lnk"));
    }
    EXPECT_EQ(FolderEntries(desktop), std::vector<std::string>{"nelvar.lnk"});
    const auto link = ReadShellLink(desktop + "\\nelvar.lnk");
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->path, L"C:\\Program Files\\nelvar\\nelvar.exe");
}

TEST_F(ShortcutTest, AMissingDesktopFolderSavesNothingAnywhere)
{
    // The folder is never created, so the override points at a path that does not exist.
    const std::string desktop = folder_ / "gone";
    DesktopFolderOverride override(Wide(desktop));
    char current[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, current), 0u);
    const std::string besideTest = std::string(current) + "\\nelvar.lnk";
    // The earlier state is recorded so that a nelvar.lnk left over in the current directory does
    // not fail the test; only a change in it counts.
    const bool wasBesideTest = FileExists(besideTest);

    WideText shortcutPath;
    // Besides the error, the checks below show that the missing folder was not created and that
    // the shortcut did not land anywhere else.
    EXPECT_EQ(CreateDesktopShortcut(&shortcutPath), static_cast<ErrorCode>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(DirectoryExists(desktop));
    EXPECT_TRUE(FolderEntries(folder_.Path()).empty());
    EXPECT_EQ(FileExists(besideTest), wasBesideTest);
}
