// End to end: the setup program writes nothing under a "C:\Program Files" that is not this
// Windows' own program folder, or that someone besides Administrators, SYSTEM, TrustedInstaller
// and the account that runs it may change, nor into an install folder that such a one may change.
// It tells the folder and the reason in the run's language, with an OK button only, changes
// nothing (not even its lock beside the install folder) and ends with exit code 1.
//
// What Wine can make: a folder whose DACL lets Everyone write (Wine gives it mode 0777), a missing
// "C:\Program Files", and a ProgramFilesDir (64-bit view) that names another folder. Another
// owner cannot be made (Wine reports its user as every file's owner), nor an entry that a folder
// passes on: the judgment of those is install_operation_tests' JudgeFolderSecurity table.
//
// A desktop folder that refuses the shortcut (unwritable_folder.sh makes one) is told at once, as
// the folder's refusal, with Retry and Cancel.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "file_security.h"
#include "installation_run.h"

namespace {

const std::wstring ProgramFiles = L"C:\\Program Files";
const std::wstring ProgramFilesAside = L"C:\\Program Files.moved-by-the-test";
const wchar_t* const CurrentVersionKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// The value of ProgramFilesDir in the 64-bit view of the registry, where 64-bit Windows keeps the
// folder of its 64-bit programs; empty when it cannot be read.
std::wstring ProgramFilesDir()
{
    wchar_t value[MAX_PATH] = {};
    DWORD size = sizeof(value) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, CurrentVersionKey, L"ProgramFilesDir", RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY,
                     nullptr, value, &size) != ERROR_SUCCESS) {
        return L"";
    }
    return value;
}

bool SetProgramFilesDir(const std::wstring& folder)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, CurrentVersionKey, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
        return false;
    }
    const LONG set = RegSetValueExW(key, L"ProgramFilesDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                                    static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return set == ERROR_SUCCESS;
}

// Names ProgramFilesDir another folder, as a Windows installed on drive D: does; puts the value
// back at the end.
class ProgramFilesElsewhere {
public:
    explicit ProgramFilesElsewhere(const std::wstring& folder) : original_(ProgramFilesDir())
    {
        set_ = !original_.empty() && SetProgramFilesDir(folder);
    }
    ~ProgramFilesElsewhere()
    {
        if (set_) SetProgramFilesDir(original_);
    }
    ProgramFilesElsewhere(const ProgramFilesElsewhere&) = delete;
    ProgramFilesElsewhere& operator=(const ProgramFilesElsewhere&) = delete;

private:
    std::wstring original_;
    bool set_ = false;
};

// Moves "C:\Program Files" aside, as where C: holds no Windows; puts it back at the end.
class ProgramFilesMissing {
public:
    ProgramFilesMissing() : moved_(MoveFileW(ProgramFiles.c_str(), ProgramFilesAside.c_str()) != FALSE) {}
    ~ProgramFilesMissing()
    {
        if (moved_) MoveFileW(ProgramFilesAside.c_str(), ProgramFiles.c_str());
    }
    ProgramFilesMissing(const ProgramFilesMissing&) = delete;
    ProgramFilesMissing& operator=(const ProgramFilesMissing&) = delete;

private:
    bool moved_;
};

enum class Fault { ProgramFilesWritable, ProgramFilesMissing, ProgramFilesElsewhere, InstallFolderWritable };

class ProgramFolder : public InstallationRun {};

}  // namespace

TEST_F(ProgramFolder, AFolderThatOthersMayChangeOrThatIsNotWindowsOwnIsToldAndNothingIsWritten)
{
    struct Case {
        const char* what;
        Fault fault;
        const wchar_t* tag;            // in the picture's name
        std::wstring folder;           // the folder that the box names
        const wchar_t* englishReason;  // what the box says of it
        const wchar_t* chineseReason;
        std::wstring detail;           // the account or the folder that the reason names
    };
    const Case cases[] = {
        {"C:\\Program Files lets Everyone write (mode 0777)", Fault::ProgramFilesWritable, L"writable",
         ProgramFiles, L"Its permissions let an account other than Administrators, SYSTEM, TrustedInstaller",
         L"它的权限允许", L"S-1-1-0"},
        {"C:\\Program Files does not exist", Fault::ProgramFilesMissing, L"missing", ProgramFiles,
         L"The folder does not exist.", L"这个文件夹不存在。", L""},
        {"ProgramFilesDir names D:\\Program Files", Fault::ProgramFilesElsewhere, L"elsewhere", ProgramFiles,
         L"It is not this Windows' program folder", L"它不是这个 Windows 的程序文件夹", L"D:\\Program Files"},
        {"the install folder lets Everyone write", Fault::InstallFolderWritable, L"install-folder", InstallDirectory,
         L"Its permissions let an account other than Administrators, SYSTEM, TrustedInstaller", L"它的权限允许",
         L"S-1-1-0"},
    };
    ASSERT_EQ(ProgramFilesDir(), ProgramFiles) << "the prefix's program folder is not C:\\Program Files";
    ASSERT_FALSE(EveryoneMayAddFiles(ProgramFiles)) << "the prefix's C:\\Program Files lets Everyone write already";
    for (const Case& c : cases) {
        for (const Language* language : languages::All) {
            SCOPED_TRACE(std::string(c.what) + ", " + language->name);
            ASSERT_NO_FATAL_FAILURE(StartClean());
            if (c.fault == Fault::InstallFolderWritable) {
                ASSERT_NO_FATAL_FAILURE(PlaceEarlierInstallation(*language));
            }
            ASSERT_FALSE(PathExists(InstallationLockFile));

            std::optional<EveryoneMayWrite> writable;
            std::optional<ProgramFilesMissing> missing;
            std::optional<ProgramFilesElsewhere> elsewhere;
            switch (c.fault) {
            case Fault::ProgramFilesWritable:
            case Fault::InstallFolderWritable:
                writable.emplace(c.folder);
                ASSERT_TRUE(EveryoneMayAddFiles(c.folder)) << "Everyone could not be let write";
                break;
            case Fault::ProgramFilesMissing:
                missing.emplace();
                ASSERT_FALSE(PathExists(ProgramFiles)) << "C:\\Program Files could not be moved aside";
                break;
            case Fault::ProgramFilesElsewhere:
                elsewhere.emplace(L"D:\\Program Files");
                ASSERT_EQ(ProgramFilesDir(), L"D:\\Program Files") << "the registry value could not be changed";
                break;
            }
            const auto programFilesBefore = ReadFolder(c.fault == Fault::ProgramFilesMissing ? ProgramFilesAside : ProgramFiles);
            const auto installFolderBefore = ReadFolder(InstallDirectory);
            const auto desktopBefore = ReadFolder(desktop_);

            ui::SetupProcess process;
            HWND setup = nullptr;
            ASSERT_NO_FATAL_FAILURE(StartInstalling(process, *language, &setup));
            const InstallationEnd end = WaitForInstallationEnd(process, *language);
            ASSERT_EQ(end.finish, nullptr) << "the installation went on";
            ASSERT_NE(end.box.window, nullptr) << "no box appeared";
            const std::wstring& text = end.box.text;
            const bool chinese = language == &Chinese;
            const std::wstring lead = chinese ? L"无法将 Nelvar 安装到这个文件夹：" : L"Nelvar cannot be installed in this folder:";
            EXPECT_EQ(text.find(lead + L"\r\n" + c.folder + L"\r\n\r\n"), 0u) << Utf8(text);
            EXPECT_NE(text.find(chinese ? c.chineseReason : c.englishReason), std::wstring::npos) << Utf8(text);
            if (!c.detail.empty()) {
                EXPECT_NE(text.find(L"\r\n" + c.detail + L"\r\n"), std::wstring::npos) << Utf8(text);
            }
            EXPECT_EQ(end.box.title, chinese ? L"安装错误" : L"Setup error");
            EXPECT_EQ(end.box.buttons.size(), 1u) << "nothing to retry: the box has one button";
            // A picture of each box in each language, for the eye, beside the test program.
            RedrawWindow(end.box.window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            ui::SaveScreenshot(end.box.window, std::wstring(L"program-folder-") + c.tag + L"-box-" + language->tag + L".bmp");
            ASSERT_TRUE(ui::ClickMessageBoxButton(end.box, IDOK)) << "the box has no OK button";
            DWORD code = 0xBADBAD;
            ASSERT_TRUE(process.WaitForExit(code)) << "the program did not end after OK";
            EXPECT_EQ(code, 1u);

            // Nothing was written: no lock, no record, no install folder, no shortcut.
            EXPECT_EQ(ReadFolder(c.fault == Fault::ProgramFilesMissing ? ProgramFilesAside : ProgramFiles),
                      programFilesBefore)
                << "C:\\Program Files: " << NamesOf(ReadFolder(ProgramFiles));
            EXPECT_FALSE(PathExists(InstallationLockFile));
            EXPECT_EQ(ReadFolder(InstallDirectory), installFolderBefore) << NamesOf(ReadFolder(InstallDirectory));
            EXPECT_EQ(ReadFolder(desktop_), desktopBefore) << NamesOf(ReadFolder(desktop_));
            if (c.fault == Fault::ProgramFilesMissing) {
                EXPECT_FALSE(PathExists(ProgramFiles)) << "C:\\Program Files was made";
            }
        }
    }
    // Everything is as it was for the installation that follows.
    EXPECT_EQ(ProgramFilesDir(), ProgramFiles);
    EXPECT_FALSE(EveryoneMayAddFiles(ProgramFiles));
}

TEST_F(ProgramFolder, ADesktopFolderThatRefusesTheShortcutIsToldAtOnceAsTheFoldersRefusal)
{
    // The desktop points at a folder that nobody may write (unwritable_folder.sh), holding an
    // earlier shortcut. Making the shortcut's new file there is refused by the folder: the box
    // comes at once and says so, never that another program holds the earlier shortcut (which
    // no waiting would change); Retry tries again and is told again, Cancel puts everything back.
    const char* unwritable = std::getenv("NELVAR_UNWRITABLE_FOLDER");
    ASSERT_NE(unwritable, nullptr) << "NELVAR_UNWRITABLE_FOLDER is not set: run the test through unwritable_folder.sh";
    const std::wstring folder(unwritable, unwritable + std::strlen(unwritable));
    const std::wstring earlier = folder + L"\\nelvar.lnk";
    ASSERT_EQ(ReadBytes(earlier), "the earlier shortcut") << "unwritable_folder.sh puts it there";
    ASSERT_FALSE(WriteBytes(folder + L"\\probe", "")) << "the folder can be written: the test cannot make one that may not";
    desktopOverride_.emplace(folder);
    for (const Language* language : languages::All) {
        SCOPED_TRACE(language->name);
        ASSERT_NO_FATAL_FAILURE(StartClean());
        const bool chinese = language == &Chinese;
        const std::wstring told =
            (chinese ? L"无法创建桌面快捷方式：\r\n" : L"The desktop shortcut could not be created:\r\n") + earlier +
            (chinese ? L"\r\n\r\n文件夹拒绝在其中创建或替换这个文件。\r\n\r\n系统错误 5："
                     : L"\r\n\r\nThe folder refused to let this file be made or replaced in it.\r\n\r\nSystem error 5: ");
        const std::wstring held = chinese ? L"另一个程序正在使用这个文件" : L"Another program holds this file";

        ui::SetupProcess process;
        HWND setup = nullptr;
        ASSERT_NO_FATAL_FAILURE(StartInstalling(process, *language, &setup));
        const DWORD started = GetTickCount();
        InstallationEnd end = WaitForInstallationEnd(process, *language);
        ASSERT_EQ(end.finish, nullptr) << "the installation succeeded";
        ASSERT_NE(end.box.window, nullptr) << "no failure box appeared";
        // For the record: the patience of a hold would add ten seconds.
        std::printf("%s: the box came %lu ms after the install button, the files written first\n", language->name,
                    static_cast<unsigned long>(GetTickCount() - started));
        for (int box = 0; box < 2; ++box) {
            SCOPED_TRACE(box == 0 ? "the first box" : "the box after Retry");
            EXPECT_EQ(end.box.text.find(told), 0u) << Utf8(end.box.text);
            EXPECT_EQ(end.box.text.find(held), std::wstring::npos) << Utf8(end.box.text);
            ASSERT_EQ(end.box.buttons.size(), 2u) << "Retry and Cancel";
            if (box == 0) {
                RedrawWindow(end.box.window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
                ui::SaveScreenshot(end.box.window, std::wstring(L"desktop-refused-box-") + language->tag + L".bmp");
                ASSERT_TRUE(ui::ClickMessageBoxButton(end.box, IDRETRY));
                const HWND first = end.box.window;
                ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(first); })) << "the box stayed after Retry";
                end.box = ui::WaitForMessageBox(process.Id());
                ASSERT_NE(end.box.window, nullptr) << "no box after Retry";
            }
        }
        ASSERT_TRUE(ui::ClickMessageBoxButton(end.box, IDCANCEL));
        DWORD code = 0xBADBAD;
        ASSERT_TRUE(process.WaitForExit(code)) << "the program did not end after Cancel";
        EXPECT_EQ(code, 1u);
        // Everything as it was: no installation, the earlier shortcut as it was, nothing else.
        EXPECT_FALSE(PathExists(InstallDirectory));
        EXPECT_FALSE(PathExists(InstallJournal));
        EXPECT_EQ(NamesOf(ReadFolder(folder)), "nelvar.lnk (20 bytes)");
        EXPECT_EQ(ReadBytes(earlier), "the earlier shortcut");
    }
}
