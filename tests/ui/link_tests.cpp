// End to end: links planted in the desktop folder. The user owns the desktop folder and can put
// links there while the elevated setup program works in it; a program that writes, truncates or
// deletes by name there can be made to overwrite or delete any file. Unix symbolic links stand
// for them here (Wine follows them, and deleting one by name deletes the file it points at). A
// planter beside this program (plant_links.sh) keeps a link at nelvar.lnk and at the name under
// which earlier versions saved the shortcut, each pointing at a file outside the desktop, for
// the whole run, and plants it again whenever it disappears. After a whole installation, a
// Cancel at the shortcut step, and a run killed before the shortcut followed by a whole run,
// every file behind a link is as it was, byte for byte, and nelvar.lnk is the program's own
// shortcut to the program.
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop_folder.h"
#include "installation_run.h"
#include "installation_state.h"
#include "ui_driver.h"
#include "wizard_languages.h"
#include "wizard_walk.h"

namespace {

// The names the program writes or deletes in the desktop folder, as far as anyone can know them
// beforehand: the shortcut itself, and the temporary name of earlier versions.
const wchar_t* const PlantedNames[] = {L"nelvar.lnk", L"nelvar.lnk.nelvar-new"};

std::string TargetBytes(const std::wstring& name) { return "the file that " + Utf8(name) + " points at\n"; }

class PlantedLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(ui::SetupProgramPath().empty()) << "NELVAR_SETUP_EXE is not set";
        const wchar_t* work = _wgetenv(L"NELVAR_LINK_WORK");
        ASSERT_NE(work, nullptr) << "NELVAR_LINK_WORK is not set: run the test through plant_links.sh";
        work_ = work;
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        RemoveInstallation();
    }
    void TearDown() override
    {
        StopPlanting();
        desktopOverride_.reset();
        RemoveInstallation();
        CoUninitialize();
    }

    // A new folder of the work folder with a desktop and the files the links point at; the
    // desktop folder of the user is moved there.
    void PrepareScenario(const std::wstring& name)
    {
        scenario_ = name;
        const std::wstring folder = work_ + L"\\" + name;
        desktop_ = folder + L"\\desktop";
        targets_ = folder + L"\\targets";
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(desktop_.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(targets_.c_str(), nullptr));
        for (const wchar_t* planted : PlantedNames) ASSERT_TRUE(WriteBytes(Target(planted), TargetBytes(planted)));
        desktopOverride_.reset();
        desktopOverride_.emplace(desktop_);
        ASSERT_EQ(DesktopShortcut(), desktop_ + L"\\nelvar.lnk") << "the desktop folder could not be moved";
    }

    std::wstring Target(const std::wstring& name) const { return targets_ + L"\\" + name; }

    // Asks the planter for the links and waits until each of them leads to its file.
    void StartPlanting()
    {
        std::string request = Utf8(scenario_) + "\n";
        for (const wchar_t* planted : PlantedNames) request += Utf8(planted) + "\n";
        ASSERT_TRUE(WriteBytes(work_ + L"\\plant", request));
        planting_ = true;
        for (const wchar_t* planted : PlantedNames) {
            const std::wstring path = desktop_ + L"\\" + planted;
            ASSERT_TRUE(ui::WaitFor([&] { return ReadBytes(path) == TargetBytes(planted); }))
                << "no link was planted at " << Utf8(path);
        }
    }

    // Takes the request back and waits until the planter has seen it: no link is planted after.
    void StopPlanting()
    {
        if (!planting_) return;
        planting_ = false;
        const std::wstring stopped = work_ + L"\\stopped";
        ASSERT_TRUE(DeleteFileW((work_ + L"\\plant").c_str()));
        DeleteFileW(stopped.c_str());
        ASSERT_TRUE(ui::WaitFor([&] { return PathExists(stopped); })) << "the planter did not stop";
    }

    // Every file behind a link is as it was, and the links still lead to them.
    void ExpectTargetsUntouched()
    {
        for (const wchar_t* planted : PlantedNames) {
            EXPECT_EQ(ReadBytes(Target(planted)), TargetBytes(planted)) << "the file behind " << Utf8(planted) << " changed";
        }
        EXPECT_EQ(ReadBytes(desktop_ + L"\\nelvar.lnk.nelvar-new"), TargetBytes(L"nelvar.lnk.nelvar-new"))
            << "the link at the earlier versions' temporary name is gone";
    }

    // The desktop after a whole installation: the program's shortcut in place of the link at
    // nelvar.lnk (a link's name is replaced, not what it points at), the other link, nothing else.
    void ExpectInstalledShortcut()
    {
        ExpectTargetsUntouched();
        const std::wstring shortcut = desktop_ + L"\\nelvar.lnk";
        EXPECT_EQ(ShortcutTarget(shortcut), L"C:\\Program Files\\nelvar\\nelvar.exe")
            << "nelvar.lnk is not the program's shortcut";
        const auto desktop = ReadFolder(desktop_);
        ASSERT_TRUE(desktop.has_value());
        EXPECT_EQ(desktop->size(), 2u) << "the run left a file on the desktop: " << NamesOf(desktop);
    }

    // Installs through the wizard until the finish window, and closes it.
    void InstallWhole(const WizardLanguage& language)
    {
        ui::SetupProcess process;
        HWND setup = nullptr;
        ASSERT_NO_FATAL_FAILURE(StartInstalling(process, language, &setup));
        const InstallationEnd end = WaitForInstallationEnd(process, language);
        ASSERT_EQ(end.box.window, nullptr) << "the installation failed: " << Utf8(end.box.text);
        ASSERT_NE(end.finish, nullptr) << "the installation did not finish";
        ui::ClickCloseButton(end.finish);
        DWORD code = 0xBADBAD;
        ASSERT_TRUE(process.WaitForExit(code)) << "the setup program did not end";
        EXPECT_EQ(code, 0u);
    }

    std::wstring work_, scenario_, desktop_, targets_;
    bool planting_ = false;
    std::optional<DesktopFolderOverride> desktopOverride_;
};


}  // namespace

TEST_F(PlantedLinks, AWholeInstallationWritesAndDeletesThroughNone)
{
    for (const WizardLanguage* language : languages::All) {
        SCOPED_TRACE(language->name);
        ASSERT_NO_FATAL_FAILURE(PrepareScenario(std::wstring(L"whole-") + language->tag));
        ASSERT_NO_FATAL_FAILURE(StartPlanting());
        ASSERT_NO_FATAL_FAILURE(InstallWhole(*language));
        ASSERT_NO_FATAL_FAILURE(StopPlanting());
        ExpectInstalledShortcut();
        RemoveInstallation();
    }
}

TEST_F(PlantedLinks, ACancelAtTheShortcutStepWritesAndDeletesThroughNone)
{
    ASSERT_NO_FATAL_FAILURE(PrepareScenario(L"cancel"));
    ASSERT_NO_FATAL_FAILURE(StartPlanting());
    // Wine refuses to rename over a name whose file is open, and a link's name counts as its
    // file's: the shortcut, already written under its temporary name, cannot be moved into place.
    HeldOpen held(Target(L"nelvar.lnk"));
    ASSERT_TRUE(held.IsOpen());

    ui::SetupProcess process;
    HWND setup = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartInstalling(process, English, &setup));
    const InstallationEnd end = WaitForInstallationEnd(process, English);
    ASSERT_EQ(end.finish, nullptr) << "the installation succeeded";
    ASSERT_NE(end.box.window, nullptr) << "no failure box appeared";
    EXPECT_NE(end.box.text.find(desktop_ + L"\\nelvar.lnk"), std::wstring::npos)
        << "not the shortcut step's box: " << Utf8(end.box.text);
    ASSERT_TRUE(ui::ClickMessageBoxButton(end.box, IDCANCEL)) << "the box has no Cancel button";
    DWORD code = 0xBADBAD;
    ASSERT_TRUE(process.WaitForExit(code)) << "the program did not end after Cancel";
    EXPECT_EQ(code, 1u) << "exit code after Cancel";
    held.Close();
    ASSERT_NO_FATAL_FAILURE(StopPlanting());

    ExpectTargetsUntouched();
    EXPECT_EQ(ReadBytes(desktop_ + L"\\nelvar.lnk"), TargetBytes(L"nelvar.lnk")) << "the link at nelvar.lnk was replaced";
    const auto desktop = ReadFolder(desktop_);
    ASSERT_TRUE(desktop.has_value());
    EXPECT_EQ(desktop->size(), 2u) << "the cancelled run left a file on the desktop: " << NamesOf(desktop);
}

TEST_F(PlantedLinks, ARunKilledBeforeTheShortcutThenAWholeRunWriteAndDeleteThroughNone)
{
    ASSERT_NO_FATAL_FAILURE(PrepareScenario(L"killed"));
    ASSERT_NO_FATAL_FAILURE(StartPlanting());
    // An earlier installation's file in use stops the run at its removal, long before the shortcut.
    ASSERT_TRUE(CreateDirectoryW(InstallDirectory.c_str(), nullptr));
    const std::wstring held = InstallDirectory + L"\\Pellot2.jpg";
    ASSERT_TRUE(WriteBytes(held, "an earlier picture"));
    {
        HeldOpen hold(held);
        ASSERT_TRUE(hold.IsOpen());
        ui::SetupProcess process;
        HWND setup = nullptr;
        ASSERT_NO_FATAL_FAILURE(StartInstalling(process, Chinese, &setup));
        const InstallationEnd end = WaitForInstallationEnd(process, Chinese);
        ASSERT_NE(end.box.window, nullptr) << "no failure box appeared";
        ASSERT_TRUE(process.Kill()) << "the setup program could not be ended";
    }
    ExpectTargetsUntouched();

    ASSERT_NO_FATAL_FAILURE(InstallWhole(English));
    ASSERT_NO_FATAL_FAILURE(StopPlanting());
    ExpectInstalledShortcut();
}
