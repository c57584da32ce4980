// End to end: a damaged setup program installs nothing damaged. A copy of the real program with
// one bit flipped in the middle of one stored file's bytes, as a download damaged on the way
// would be, tells that it is damaged and must be downloaded again, names the file, offers only
// OK, puts everything back as it was and ends with exit code 1. A bit flipped in an agreement
// text, which is shown but not installed, is no reason to refuse: that copy installs normally.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "installation_run.h"

namespace {

// Where the copies of the program are run from.
const std::wstring CopyFolder = L"C:\\users\\Public\\nelvar-damaged-copies";

class DamagedProgram : public InstallationRun {
protected:
    void SetUp() override
    {
        InstallationRun::SetUp();
        RemoveFolder(CopyFolder);
        ASSERT_TRUE(CreateDirectoryW(CopyFolder.c_str(), nullptr));
        program_ = ReadBytes(ui::SetupProgramPath());
        ASSERT_FALSE(program_.empty()) << "the setup program could not be read";
    }
    void TearDown() override
    {
        RemoveFolder(CopyFolder);
        InstallationRun::TearDown();
    }

    // A copy of the program with one bit flipped in the middle of the stored bytes given, which
    // the program must hold exactly once.
    std::wstring DamagedCopy(const std::string& stored, const wchar_t* name)
    {
        const size_t at = program_.find(stored);
        EXPECT_NE(at, std::string::npos) << "the program does not hold the bytes";
        EXPECT_EQ(program_.find(stored, at + 1), std::string::npos) << "the program holds the bytes twice";
        if (at == std::string::npos) return L"";
        std::string damaged = program_;
        damaged[at + stored.size() / 2] ^= 0x08;
        const std::wstring copy = CopyFolder + L"\\" + name;
        EXPECT_TRUE(WriteBytes(copy, damaged));
        return copy;
    }

    std::string program_;
};

}  // namespace

TEST_F(DamagedProgram, ABitFlippedInAStoredFileIsToldAndNothingOfItIsInstalled)
{
    // Each stored file in storage order, with the installation that writes it, over no
    // installation and over one of the other language.
    for (int stored = 0; stored < 7; ++stored) {
        for (bool earlier : {false, true}) {
            const Language& language = stored == 6 ? Chinese : stored == 1 ? English : (stored % 2 ? Chinese : English);
            const Language& other = &language == &Chinese ? English : Chinese;
            const int file = stored == 6 ? 1 : stored;  // in install order
            SCOPED_TRACE(Utf8(InstalledNames[file]) + " (stored file " + std::to_string(stored + 1) + "), " +
                         (earlier ? "over an installation of the other language" : "no earlier installation") + ", " +
                         language.name);
            ASSERT_NO_FATAL_FAILURE(StartClean());
            if (earlier) {
                ASSERT_NO_FATAL_FAILURE(PlaceEarlierInstallation(other));
            }
            const auto folderBefore = ReadFolder(InstallDirectory);
            const auto desktopBefore = ReadFolder(desktop_);
            const std::wstring copy = DamagedCopy(ReadBytes(BuiltPayloadFiles[stored]), L"nelvar-setup.exe");
            ASSERT_FALSE(copy.empty());

            ui::SetupProcess process(copy);
            HWND setup = nullptr;
            ASSERT_NO_FATAL_FAILURE(StartInstalling(process, language, &setup));
            const InstallationEnd end = WaitForInstallationEnd(process, language);
            ASSERT_EQ(end.finish, nullptr) << "the damaged program installed";
            ASSERT_NE(end.box.window, nullptr) << "no box appeared";
            const std::wstring& text = end.box.text;
            EXPECT_NE(text.find(Installed(file)), std::wstring::npos) << "the box does not name the file: " << Utf8(text);
            const std::wstring damaged = &language == &Chinese ? L"损坏" : L"damaged";
            const std::wstring download = &language == &Chinese ? L"重新下载" : L"downloaded again";
            EXPECT_NE(text.find(damaged), std::wstring::npos) << Utf8(text);
            EXPECT_NE(text.find(download), std::wstring::npos) << Utf8(text);
            EXPECT_EQ(end.box.buttons.size(), 1u) << "a retry cannot help: the box has one button";
            // A picture of the box in each language, for the eye, beside the test program.
            if (!earlier && (stored == 0 || stored == 3)) {
                // Painted now, not whenever its program comes to it.
                RedrawWindow(end.box.window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
                ui::SaveScreenshot(end.box.window, std::wstring(L"damaged-program-box-") + language.tag + L".bmp");
            }
            ASSERT_TRUE(ui::ClickMessageBoxButton(end.box, IDOK)) << "the box has no OK button";
            DWORD code = 0xBADBAD;
            ASSERT_TRUE(process.WaitForExit(code)) << "the program did not end after OK";
            EXPECT_EQ(code, 1u);

            if (earlier) {
                EXPECT_EQ(ReadFolder(InstallDirectory), folderBefore)
                    << "before: " << NamesOf(folderBefore) << "\nafter: " << NamesOf(ReadFolder(InstallDirectory));
            } else {
                EXPECT_FALSE(PathExists(InstallDirectory)) << "installed: " << NamesOf(ReadFolder(InstallDirectory));
            }
            EXPECT_EQ(ReadFolder(desktop_), desktopBefore);
        }
    }
}

TEST_F(DamagedProgram, ABitFlippedInAnAgreementTextIsNoFalseAlarm)
{
    for (const Language* language : languages::All) {
        SCOPED_TRACE(language->name);
        ASSERT_NO_FATAL_FAILURE(StartClean());
        const std::wstring copy = DamagedCopy(ReadBytes(language == &Chinese ? AgreementTextZh : AgreementTextEn),
                                              L"nelvar-setup.exe");
        ASSERT_FALSE(copy.empty());

        ui::SetupProcess process(copy);
        HWND setup = nullptr;
        ASSERT_NO_FATAL_FAILURE(StartInstalling(process, *language, &setup));
        const InstallationEnd end = WaitForInstallationEnd(process, *language);
        ASSERT_EQ(end.box.window, nullptr) << "a box appeared: " << Utf8(end.box.text);
        ASSERT_NE(end.finish, nullptr) << "the installation did not finish";
        EXPECT_TRUE(ui::ClickCloseButton(end.finish)) << "the Close button of the finish window could not be reached";
        DWORD code = 0xBADBAD;
        ASSERT_TRUE(process.WaitForExit(code));
        EXPECT_EQ(code, 0u);
        for (int file = 0; file < FileCount; ++file) {
            EXPECT_TRUE(ReadBytes(Installed(file)) == PayloadOf(*language, file)) << Utf8(InstalledNames[file]);
        }
    }
}
