// End to end: the setup program runs with administrator rights, usually from a downloads folder
// into which anyone may have dropped a file. A library planted there under the name of a system
// library must never be loaded. The folder here holds the setup program and a marker library
// under the name of every library that a whole installation loads (read from a run with
// WINEDEBUG=+loaddll) and of those that system code is known to load by bare name; a marker that
// is loaded leaves a file beside it. A whole installation runs in each language, through the
// finish window's button, on a system that restricts the search (Windows 10) and on one where
// the program guards it itself (Vista).
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "installation_state.h"
#include "run_settings.h"
#include "ui_driver.h"
#include "wizard_languages.h"
#include "wizard_walk.h"

namespace {

const wchar_t* const PlantedNames[] = {
    // Loaded during an installation.
    L"advapi32", L"combase", L"gdi32", L"imm32", L"kernel32", L"kernelbase", L"msimg32", L"msvcrt", L"ole32",
    L"rpcrt4", L"sechost", L"shcore", L"shell32", L"shlwapi", L"ucrtbase", L"user32", L"uxtheme", L"version",
    L"win32u", L"zlib1", L"ntdll",
    // Loaded by bare name by system code on some system.
    L"dwmapi", L"userenv", L"propsys", L"cryptbase", L"profapi", L"setupapi", L"apphelp", L"oleacc", L"comres",
    L"clbcatq", L"comctl32", L"oleaut32", L"windowscodecs", L"ntmarta", L"linkinfo", L"ntshrui", L"cscapi",
    L"wldap32", L"ws2_32", L"bcrypt", L"bcryptprimitives", L"crypt32", L"wintrust",
    // Loaded when the finish button asks the desktop shell to start Nelvar: the shell's
    // automation proxies and type libraries, and what they load in turn.
    L"actxprxy", L"ieframe", L"mpr", L"urlmon", L"wininet",
};

const std::wstring PlantedFolder = L"C:\\users\\Public\\Downloads\\nelvar-planted";

std::string Utf8(const std::wstring& wide)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], size, nullptr, nullptr);
    return utf8;
}

std::vector<std::wstring> LoadedMarkers()
{
    std::vector<std::wstring> loaded;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((PlantedFolder + L"\\*.loaded").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return loaded;
    do {
        loaded.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return loaded;
}

class PlantedLibraries : public ::testing::Test {
protected:
    void SetUp() override
    {
        const wchar_t* marker = _wgetenv(L"NELVAR_PLANTED_MARKER");
        ASSERT_NE(marker, nullptr) << "NELVAR_PLANTED_MARKER is not set";
        ASSERT_FALSE(ui::SetupProgramPath().empty()) << "NELVAR_SETUP_EXE is not set";
        RemoveFolder(PlantedFolder);
        CreateDirectoryW(PlantedFolder.substr(0, PlantedFolder.rfind(L'\\')).c_str(), nullptr);
        ASSERT_TRUE(CreateDirectoryW(PlantedFolder.c_str(), nullptr));
        ASSERT_TRUE(CopyFileW(ui::SetupProgramPath().c_str(), (PlantedFolder + L"\\nelvar-setup.exe").c_str(), FALSE));
        for (const wchar_t* name : PlantedNames) {
            const std::wstring planted = PlantedFolder + L"\\" + name + L".dll";
            ASSERT_TRUE(CopyFileW(marker, planted.c_str(), FALSE)) << Utf8(planted);
        }
        // The planted marker works: a plain load by bare name from that folder runs it.
        const std::wstring probe = PlantedFolder + L"\\nelvar-probe.dll";
        ASSERT_TRUE(CopyFileW(marker, probe.c_str(), FALSE));
        const HMODULE loaded = LoadLibraryW(probe.c_str());
        ASSERT_NE(loaded, nullptr);
        FreeLibrary(loaded);
        ASSERT_EQ(LoadedMarkers(), std::vector<std::wstring>{L"nelvar-probe.dll.loaded"}) << "the marker leaves no file";
        DeleteFileW((probe + L".loaded").c_str());
        settings_.emplace(L"", L"300");
        RemoveInstallation();
    }
    void TearDown() override
    {
        WaitForInstalledProgramsToEnd();
        settings_.reset();
        ui::SetReportedWindowsVersion(L"");
        RemoveInstallation();
        RemoveFolder(PlantedFolder);
    }
    std::optional<RunSettings> settings_;
};

}  // namespace

TEST_F(PlantedLibraries, AreNeverLoadedDuringAWholeInstallation)
{
    for (const wchar_t* version : {L"win10", L"vista"}) {
        for (const WizardLanguage* language : languages::All) {
            SCOPED_TRACE(Utf8(version) + " " + language->name);
            ASSERT_TRUE(ui::SetReportedWindowsVersion(version));
            ui::SetupProcess process(PlantedFolder + L"\\nelvar-setup.exe");
            HWND setup = nullptr;
            ASSERT_NO_FATAL_FAILURE(StartInstalling(process, *language, &setup));
            const InstallationEnd end = WaitForInstallationEnd(process, *language);
            ASSERT_EQ(end.box.window, nullptr) << "the installation failed: " << Utf8(end.box.text);
            ASSERT_NE(end.finish, nullptr) << "no finish window";
            ui::Click(ui::FindControl(end.finish, language->finishButton));
            DWORD code = 0xBADBAD;
            ASSERT_TRUE(process.WaitForExit(code)) << "the setup program did not end";
            EXPECT_EQ(code, 0u);
            EXPECT_TRUE(PathExists(InstallDirectory + L"\\nelvar.exe")) << "nothing was installed";
            EXPECT_TRUE(PathExists(DesktopShortcut())) << "no shortcut";
            EXPECT_TRUE(WaitForInstalledProgramsToEnd()) << "Nelvar did not end";
            std::string loaded;
            for (const std::wstring& name : LoadedMarkers()) loaded += Utf8(name) + " ";
            EXPECT_TRUE(loaded.empty()) << "planted libraries were loaded: " << loaded;
            RemoveInstallation();
        }
    }
}
