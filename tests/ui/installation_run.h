#pragma once
// What the end-to-end tests of whole installations share: the six installed files, the built
// payload they must hold, an old file held open, and a fixture with an empty scratch desktop
// that runs the real setup program to its end or to its failure box.
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "built_payload_files.h"
#include "desktop_folder.h"
#include "installation_state.h"
#include "ui_driver.h"
#include "wizard_languages.h"
#include "wizard_walk.h"

using Language = WizardLanguage;
using languages::Chinese;
using languages::English;

// The six installed files, in install order.
inline const wchar_t* const InstalledNames[] = {L"Corvex.exe", L"nelvar.exe", L"Lumbra.dll",
                                         L"Fenwy.dll",  L"Pellot.png", L"Pellot2.jpg"};
inline constexpr int FileCount = 6;

// The built payload file of an installed file, in the language's installation.
inline std::string PayloadOf(const Language& language, int file)
{
    return ReadBytes(BuiltPayloadFiles[file == 1 ? language.programIndex : file]);
}

// The install directory holding the language's installation and nothing else.
inline FolderContents InstallationOf(const Language& language)
{
    FolderContents contents;
    for (int file = 0; file < FileCount; ++file) contents[InstalledNames[file]] = PayloadOf(language, file);
    return contents;
}

inline std::wstring Installed(int file) { return InstallDirectory + L"\\" + InstalledNames[file]; }

inline std::string Utf8(const std::wstring& wide)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], size, nullptr, nullptr);
    return utf8;
}

// An old file held open without any sharing, as a running program holds its own files (or, with
// OPEN_ALWAYS, the installation lock's file as another run holds it).
class HeldOpen {
public:
    explicit HeldOpen(const std::wstring& path, DWORD disposition = OPEN_EXISTING)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, disposition, 0, nullptr))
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

// Puts a directory in place of an installed file while a run waits before writing: as soon as
// the run has put the earlier file aside (or, where there was none, has recorded itself in its
// journal), so that the file cannot take its name. Only a run that writes notices it.
class DirectoryPlanter {
public:
    DirectoryPlanter(const std::wstring& path, bool earlierFile)
        : thread_([this, path, earlierFile] {
              const ULONGLONG deadline = GetTickCount64() + ui::DefaultTimeoutMs();
              while (!stop_ && GetTickCount64() < deadline) {
                  if (earlierFile ? !PathExists(path) : PathExists(InstallJournal)) {
                      CreateDirectoryW(InstallDirectory.c_str(), nullptr);
                      planted_ = CreateDirectoryW(path.c_str(), nullptr) != FALSE;
                      return;
                  }
                  Sleep(1);
              }
          })
    {
    }
    ~DirectoryPlanter() { Stop(); }
    DirectoryPlanter(const DirectoryPlanter&) = delete;
    DirectoryPlanter& operator=(const DirectoryPlanter&) = delete;
    // Stops watching; true when the directory was planted.
    bool Stop()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return planted_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> planted_{false};
    std::thread thread_;
};

class InstallationRun : public ::testing::Test {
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

