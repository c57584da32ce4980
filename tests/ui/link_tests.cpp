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
        EXPECT_TRUE(ui::ClickCloseButton(end.finish)) << "the Close button of the finish window could not be reached";
        DWORD code = 0xBADBAD;
        ASSERT_TRUE(process.WaitForExit(code)) << "the setup program did not end";
        EXPECT_EQ(code, 0u);
    }

    // Hands the planter a request whole: written under another name and renamed, so that it never
    // reads one half written.
    void Request(const std::wstring& file, const std::string& request)
    {
        const std::wstring written = file + L".written";
        ASSERT_TRUE(WriteBytes(written, request));
        ASSERT_TRUE(MoveFileExW(written.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING));
    }

    // Has the planter make each link (a path) lead to its file, and waits until it has.
    void PlantLinks(const std::vector<std::pair<std::wstring, std::wstring>>& links)
    {
        std::string request;
        for (const auto& [link, target] : links) request += Utf8(link) + "|" + Utf8(target) + "\n";
        const std::wstring file = work_ + L"\\links";
        ASSERT_NO_FATAL_FAILURE(Request(file, request));
        ASSERT_TRUE(ui::WaitFor([&] { return !PathExists(file); })) << "the planter made no links";
        for (const auto& [link, target] : links) {
            ASSERT_EQ(ReadBytes(link), ReadBytes(target)) << Utf8(link) << " does not lead to " << Utf8(target);
        }
    }

    // Has the planter remove the links (Wine would delete the files they lead to instead).
    void RemoveLinks(const std::vector<std::pair<std::wstring, std::wstring>>& links)
    {
        std::string request;
        for (const auto& link : links) request += Utf8(link.first) + "\n";
        const std::wstring file = work_ + L"\\unlinks";
        ASSERT_NO_FATAL_FAILURE(Request(file, request));
        ASSERT_TRUE(ui::WaitFor([&] { return !PathExists(file); })) << "the planter removed no links";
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

TEST_F(PlantedLinks, LinksAtTheInstalledFilesNamesStopTheRunWithoutFollowingThem)
{
    // An install folder made before the run by someone else, with a link at each of the six names
    // to a file elsewhere: putting such a "file" aside would move or later delete that file.
    ASSERT_NO_FATAL_FAILURE(PrepareScenario(L"install-folder"));
    ASSERT_TRUE(CreateDirectoryW(InstallDirectory.c_str(), nullptr));
    std::vector<std::pair<std::wstring, std::wstring>> links;
    for (int file = 0; file < FileCount; ++file) {
        const std::wstring target = Target(std::wstring(L"behind-") + InstalledNames[file]);
        ASSERT_TRUE(WriteBytes(target, TargetBytes(InstalledNames[file])));
        links.emplace_back(Installed(file), target);
    }
    ASSERT_NO_FATAL_FAILURE(PlantLinks(links));

    for (const WizardLanguage* language : languages::All) {
        SCOPED_TRACE(language->name);
        ui::SetupProcess process;
        HWND setup = nullptr;
        ASSERT_NO_FATAL_FAILURE(StartInstalling(process, *language, &setup));
        const InstallationEnd end = WaitForInstallationEnd(process, *language);
        ASSERT_EQ(end.finish, nullptr) << "the installation succeeded";
        ASSERT_NE(end.box.window, nullptr) << "no failure box appeared";
        EXPECT_NE(end.box.text.find(Installed(0) + L"\r\n"), std::wstring::npos) << "the box does not name the link: "
                                                                                  << Utf8(end.box.text);
        ASSERT_TRUE(ui::ClickMessageBoxButton(end.box, IDCANCEL)) << "the box has no Cancel button";
        DWORD code = 0xBADBAD;
        ASSERT_TRUE(process.WaitForExit(code)) << "the program did not end after Cancel";
        EXPECT_EQ(code, 1u);
        for (const auto& [link, target] : links) {
            EXPECT_EQ(ReadBytes(target), TargetBytes(link.substr(link.rfind(L'\\') + 1))) << "moved or changed: " << Utf8(target);
            EXPECT_EQ(ReadBytes(link), ReadBytes(target)) << "the link was replaced: " << Utf8(link);
        }
        EXPECT_EQ(ReadFolder(InstallDirectory)->size(), static_cast<size_t>(FileCount)) << "the run left a file";
        EXPECT_FALSE(PathExists(InstallJournal));
    }
    ASSERT_NO_FATAL_FAILURE(RemoveLinks(links));
}

TEST_F(PlantedLinks, LinksPutAtAKilledRunsNamesAreNeitherFollowedNorRemoved)
{
    // A run killed with its earlier files put aside: killed at its shortcut step (all six new
    // files in place: the next run completes it, dropping what was put aside) or at a write
    // (the next run undoes it, putting them back). Meanwhile someone replaces each put-aside
    // file with a link to a file elsewhere; the next run must neither delete nor move those.
    enum class KilledAt { Shortcut, Write };
    for (const KilledAt killedAt : {KilledAt::Shortcut, KilledAt::Write}) {
        const bool atShortcut = killedAt == KilledAt::Shortcut;
        SCOPED_TRACE(atShortcut ? "killed at the shortcut step" : "killed at a write");
        ASSERT_NO_FATAL_FAILURE(PrepareScenario(atShortcut ? L"killed-complete" : L"killed-undone"));
        ASSERT_TRUE(CreateDirectoryW(InstallDirectory.c_str(), nullptr));
        for (int file = 0; file < FileCount; ++file) ASSERT_TRUE(WriteBytes(Installed(file), PayloadOf(Chinese, file)));
        const std::wstring shortcut = desktop_ + L"\\nelvar.lnk";
        ASSERT_TRUE(WriteBytes(shortcut, "the earlier shortcut"));
        {
            std::optional<HeldOpen> heldShortcut;
            std::optional<DirectoryPlanter> planter;
            if (atShortcut) {
                heldShortcut.emplace(shortcut);
            } else {
                planter.emplace(Installed(3), true);
            }
            ui::SetupProcess process;
            HWND setup = nullptr;
            ASSERT_NO_FATAL_FAILURE(StartInstalling(process, English, &setup));
            const InstallationEnd end = WaitForInstallationEnd(process, English);
            ASSERT_NE(end.box.window, nullptr) << "no failure box appeared";
            EXPECT_NE(end.box.text.find(atShortcut ? shortcut : Installed(3)), std::wstring::npos) << Utf8(end.box.text);
            if (planter) {
                ASSERT_TRUE(planter->Stop());
            }
            ASSERT_TRUE(process.Kill()) << "the setup program could not be ended";
        }
        if (!atShortcut) {
            ASSERT_TRUE(RemoveDirectoryW(Installed(3).c_str()));
        }
        std::vector<std::pair<std::wstring, std::wstring>> links;
        const auto left = ReadFolder(InstallDirectory);
        ASSERT_TRUE(left.has_value());
        for (const auto& [name, bytes] : *left) {
            if (name.size() < 11 || name.compare(name.size() - 11, 11, L".nelvar-old") != 0) continue;
            const std::wstring target = Target(L"behind-" + name);
            ASSERT_TRUE(WriteBytes(target, TargetBytes(name)));
            ASSERT_TRUE(DeleteFileW((InstallDirectory + L"\\" + name).c_str()));
            links.emplace_back(InstallDirectory + L"\\" + name, target);
        }
        ASSERT_EQ(links.size(), static_cast<size_t>(FileCount)) << "the killed run did not put the six files aside";
        ASSERT_NO_FATAL_FAILURE(PlantLinks(links));

        ASSERT_NO_FATAL_FAILURE(InstallWhole(English));
        for (const auto& [link, target] : links) {
            EXPECT_EQ(ReadBytes(target), TargetBytes(link.substr(link.rfind(L'\\') + 1))) << "moved or changed: " << Utf8(target);
            EXPECT_EQ(ReadBytes(link), ReadBytes(target)) << "the link was removed or replaced: " << Utf8(link);
        }
        for (int file = 0; file < FileCount; ++file) {
            EXPECT_TRUE(ReadBytes(Installed(file)) == PayloadOf(English, file)) << Utf8(InstalledNames[file]);
        }
        EXPECT_FALSE(PathExists(InstallJournal));
        ASSERT_NO_FATAL_FAILURE(RemoveLinks(links));
        RemoveInstallation();
    }
}
