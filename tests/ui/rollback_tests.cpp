// End to end: an installation is all or nothing. Cancelled in the failure box of any step, the
// real setup program leaves the install directory and the desktop exactly as they were, byte for
// byte, and ends with exit code 1. Killed half-way, it leaves no truncated file in place of a
// payload file, and the next run installs normally and leaves nothing of the earlier run.
//
// Each step is made to fail by something in its way, put there before the run: an old file held
// open, a folder where a file should go, a file where the install directory should go.
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>

#include <optional>
#include <string>
#include <vector>

#include "built_payload_files.h"
#include "desktop_folder.h"
#include "installation_state.h"
#include "ui_driver.h"
#include "wizard_languages.h"
#include "wizard_walk.h"

namespace {

using Language = WizardLanguage;
using languages::Chinese;
using languages::English;

// The six installed files, in install order.
const wchar_t* const InstalledNames[] = {L"Corvex.exe", L"nelvar.exe", L"Lumbra.dll",
                                         L"Fenwy.dll",  L"Pellot.png", L"Pellot2.jpg"};
constexpr int FileCount = 6;

// The built payload file of an installed file, in the language's installation.
std::string PayloadOf(const Language& language, int file)
{
    return ReadBytes(BuiltPayloadFiles[file == 1 ? language.programIndex : file]);
}

std::wstring Installed(int file) { return InstallDirectory + L"\\" + InstalledNames[file]; }

std::string Utf8(const std::wstring& wide)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], size, nullptr, nullptr);
    return utf8;
}

// An old file held open without any sharing, as a running program holds its own files.
class HeldOpen {
public:
    explicit HeldOpen(const std::wstring& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr))
    {
    }
    ~HeldOpen() { Close(); }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Close()
    {
        if (IsOpen()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

enum class Step { Removal, Directory, Write, Shortcut };

const char* StepName(Step step)
{
    switch (step) {
    case Step::Removal: return "removal";
    case Step::Directory: return "install directory";
    case Step::Write: return "write";
    case Step::Shortcut: return "shortcut";
    }
    return "?";
}

class Rollback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(ui::SetupProgramPath().empty()) << "NELVAR_SETUP_EXE is not set";
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        desktopOverride_.emplace(desktop_);
        ASSERT_EQ(DesktopShortcut(), shortcut_) << "the desktop folder could not be moved";
    }
    void TearDown() override
    {
        RemoveFolder(InstallDirectory);
        RemoveFolder(desktop_);
        desktopOverride_.reset();
        CoUninitialize();
    }

    // An empty desktop and no install directory.
    void StartClean()
    {
        RemoveInstallation();
        RemoveFolder(desktop_);
        ASSERT_FALSE(PathExists(InstallDirectory)) << "the install directory could not be removed";
        ASSERT_TRUE(CreateDirectoryW(desktop_.c_str(), nullptr));
    }

    // The six files of the language's installation, a file of the user's beside them, and an
    // earlier shortcut on the desktop.
    void PlaceEarlierInstallation(const Language& language)
    {
        ASSERT_TRUE(CreateDirectoryW(InstallDirectory.c_str(), nullptr));
        for (int file = 0; file < FileCount; ++file) ASSERT_TRUE(WriteBytes(Installed(file), PayloadOf(language, file)));
        ASSERT_TRUE(WriteBytes(InstallDirectory + L"\\notes.txt", "the user's own notes"));
        ASSERT_TRUE(WriteBytes(shortcut_, "the earlier shortcut"));
    }

    // Runs the installation in the language until its failure box shows, and checks that the box
    // names the path that failed.
    void RunToFailureBox(ui::SetupProcess& process, const Language& language, const std::wstring& failedPath,
                         ui::MessageBoxInfo* box)
    {
        HWND setup = nullptr;
        ASSERT_NO_FATAL_FAILURE(StartInstalling(process, language, &setup));
        const InstallationEnd end = WaitForInstallationEnd(process, language);
        ASSERT_EQ(end.finish, nullptr) << "the installation succeeded";
        ASSERT_NE(end.box.window, nullptr) << "no failure box appeared";
        EXPECT_NE(end.box.text.find(failedPath), std::wstring::npos)
            << "the box does not name " << Utf8(failedPath) << ": " << Utf8(end.box.text);
        *box = end.box;
    }

    const std::wstring desktop_ = L"C:\\users\\Public\\nelvar-rollback-desktop";
    const std::wstring shortcut_ = desktop_ + L"\\nelvar.lnk";
    std::optional<DesktopFolderOverride> desktopOverride_;
};

}  // namespace

TEST_F(Rollback, CancelAtAnyStepLeavesEverythingAsItWas)
{
    struct Case {
        Step step;
        int file;          // the removal or write that fails, in install order
        bool earlier;      // the other language's installation is there before the run
    };
    std::vector<Case> cases;
    for (bool earlier : {false, true}) {
        for (int file = 0; file < FileCount; ++file) cases.push_back({Step::Removal, file, earlier});
        for (int file = 0; file < FileCount; ++file) cases.push_back({Step::Write, file, earlier});
        cases.push_back({Step::Shortcut, 0, earlier});
    }
    // The install directory cannot fail where an installation is already there.
    cases.push_back({Step::Directory, 0, false});

    for (size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        const Language& language = index % 2 ? Chinese : English;
        const Language& other = index % 2 ? English : Chinese;
        SCOPED_TRACE(std::string(StepName(c.step)) + " " + Utf8(InstalledNames[c.file]) + ", " +
                     (c.earlier ? "over an earlier installation" : "no earlier installation") + ", " + language.name);
        ASSERT_NO_FATAL_FAILURE(StartClean());
        if (c.earlier) ASSERT_NO_FATAL_FAILURE(PlaceEarlierInstallation(other));

        std::wstring failedPath = Installed(c.file);
        std::wstring obstacle;  // a folder in the way, removed after the run
        bool holdFile = false;
        switch (c.step) {
        case Step::Removal:
            if (c.earlier) {
                holdFile = true;
            } else {
                CreateDirectoryW(InstallDirectory.c_str(), nullptr);
                obstacle = Installed(c.file);
            }
            break;
        case Step::Directory:
            ASSERT_TRUE(WriteBytes(InstallDirectory, "a file where the install directory goes"));
            failedPath = InstallDirectory;
            break;
        case Step::Write:
            // The write goes to a temporary file beside its destination first.
            CreateDirectoryW(InstallDirectory.c_str(), nullptr);
            obstacle = Installed(c.file) + L".nelvar-new";
            break;
        case Step::Shortcut:
            // The shortcut cannot be moved into place: a folder has its name, or the earlier
            // shortcut is held open.
            if (c.earlier) {
                holdFile = true;
            } else {
                obstacle = shortcut_;
            }
            failedPath = shortcut_;
            break;
        }
        if (!obstacle.empty()) ASSERT_TRUE(CreateDirectoryW(obstacle.c_str(), nullptr)) << Utf8(obstacle);
        const auto folderBefore = ReadFolder(InstallDirectory);
        const auto fileInPlaceBefore = ReadBytes(InstallDirectory);
        const auto desktopBefore = ReadFolder(desktop_);
        std::optional<HeldOpen> held;
        if (holdFile) {
            held.emplace(c.step == Step::Shortcut ? shortcut_ : Installed(c.file));
            ASSERT_TRUE(held->IsOpen());
        }

        ui::SetupProcess process;
        ui::MessageBoxInfo box;
        ASSERT_NO_FATAL_FAILURE(RunToFailureBox(process, language, failedPath, &box));
        ASSERT_TRUE(ui::ClickMessageBoxButton(box, IDCANCEL)) << "the box has no Cancel button";
        DWORD code = 0xBADBAD;
        ASSERT_TRUE(process.WaitForExit(code)) << "the program did not end after Cancel";
        EXPECT_EQ(code, 1u) << "exit code after Cancel";
        held.reset();

        EXPECT_EQ(ReadFolder(InstallDirectory), folderBefore)
            << "install directory before: " << NamesOf(folderBefore) << "\nafter: " << NamesOf(ReadFolder(InstallDirectory));
        if (c.step == Step::Directory) EXPECT_EQ(ReadBytes(InstallDirectory), fileInPlaceBefore);
        EXPECT_EQ(ReadFolder(desktop_), desktopBefore)
            << "desktop before: " << NamesOf(desktopBefore) << "\nafter: " << NamesOf(ReadFolder(desktop_));
        if (!obstacle.empty()) RemoveDirectoryW(obstacle.c_str());
        DeleteFileW(InstallDirectory.c_str());
    }
}

TEST_F(Rollback, ARunKilledHalfWayLeavesNoTruncatedFileAndTheNextRunInstallsCleanly)
{
    struct Case {
        const char* what;
        Step step;  // the step whose box is showing when the program is killed
        int file;
        bool partialWrite;  // a write cut short by the kill is left as well
    };
    const Case cases[] = {
        {"killed after three removals", Step::Removal, 3, false},
        {"killed during the writes", Step::Write, 3, true},
        {"killed before the shortcut", Step::Shortcut, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartClean());
        ASSERT_NO_FATAL_FAILURE(PlaceEarlierInstallation(Chinese));
        std::wstring failedPath = Installed(c.file);
        std::wstring obstacle;
        if (c.step == Step::Write) obstacle = Installed(c.file) + L".nelvar-new";
        if (c.step == Step::Shortcut) failedPath = shortcut_;
        if (!obstacle.empty()) ASSERT_TRUE(CreateDirectoryW(obstacle.c_str(), nullptr));
        std::optional<HeldOpen> held;
        if (c.step == Step::Removal) held.emplace(Installed(c.file));
        // The earlier shortcut held open cannot be replaced.
        if (c.step == Step::Shortcut) held.emplace(shortcut_);

        {
            ui::SetupProcess process;
            ui::MessageBoxInfo box;
            ASSERT_NO_FATAL_FAILURE(RunToFailureBox(process, English, failedPath, &box));
            ASSERT_TRUE(process.Kill()) << "the setup program could not be ended";
        }
        held.reset();
        if (!obstacle.empty()) ASSERT_TRUE(RemoveDirectoryW(obstacle.c_str()));
        if (c.partialWrite) ASSERT_TRUE(WriteBytes(Installed(4) + L".nelvar-new", "a write cut short"));

        // Whatever is in place of a payload file is one of the two whole files.
        for (int file = 0; file < FileCount; ++file) {
            if (!PathExists(Installed(file))) continue;
            const std::string bytes = ReadBytes(Installed(file));
            EXPECT_TRUE(bytes == PayloadOf(Chinese, file) || bytes == PayloadOf(English, file))
                << Utf8(InstalledNames[file]) << " is neither the earlier nor the new file (" << bytes.size() << " bytes)";
        }

        ui::SetupProcess process;
        HWND setup = nullptr;
        ASSERT_NO_FATAL_FAILURE(StartInstalling(process, English, &setup));
        const InstallationEnd end = WaitForInstallationEnd(process, English);
        ASSERT_EQ(end.box.window, nullptr) << "the next run failed: " << Utf8(end.box.text);
        ASSERT_NE(end.finish, nullptr) << "the next run did not finish";
        ui::ClickCloseButton(end.finish);
        DWORD code = 0xBADBAD;
        ASSERT_TRUE(process.WaitForExit(code));
        EXPECT_EQ(code, 0u);

        FolderContents expected;
        for (int file = 0; file < FileCount; ++file) expected[InstalledNames[file]] = PayloadOf(English, file);
        expected[L"notes.txt"] = "the user's own notes";
        const auto folder = ReadFolder(InstallDirectory);
        EXPECT_TRUE(folder == expected) << "install directory: " << NamesOf(folder);
        const auto desktop = ReadFolder(desktop_);
        ASSERT_TRUE(desktop.has_value());
        EXPECT_EQ(desktop->size(), 1u) << "desktop: " << NamesOf(desktop);
        EXPECT_EQ(ShortcutTarget(shortcut_), L"C:\\Program Files\\nelvar\\nelvar.exe");
    }
}
