// End to end: the setup program writes nothing under a "C:\Program Files" that is not this
// Windows' own program folder, or that someone besides Administrators, SYSTEM, TrustedInstaller
// and the account that runs it may change, nor into an install folder that such a one may change.
// It tells the folder and the reason in the run's language, with an OK button only, changes
// nothing (not even its lock beside the install folder) and ends with exit code 1.
//
// What Wine can make: a folder whose DACL lets Everyone write (Wine gives it mode 0777), a missing
// "C:\Program Files", and a ProgramFilesDir (64-bit view) that names another folder. Another
// owner cannot be made (Wine reports its user as every file's owner): the judgment of owners is
// install_operation_tests' JudgeFolderSecurity table.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <optional>
#include <string>

#include "installation_run.h"

namespace {

const std::wstring ProgramFiles = L"C:\\Program Files";
const std::wstring ProgramFilesAside = L"C:\\Program Files.moved-by-the-test";
const wchar_t* const CurrentVersionKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// Whether the folder's DACL lets Everyone make a file in it, as GetNamedSecurityInfoW reports.
bool EveryoneMayAddFiles(const std::wstring& folder)
{
    ACL* dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    bool adds = dacl == nullptr;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || ace->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        const auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
        wchar_t* sid = nullptr;
        if (!ConvertSidToStringSidW(const_cast<DWORD*>(&allowed->SidStart), &sid)) continue;
        if (std::wstring(sid) == L"S-1-1-0" && (allowed->Mask & FILE_ADD_FILE)) adds = true;
        LocalFree(sid);
    }
    LocalFree(descriptor);
    return adds;
}

// Gives the folder a DACL that lets Everyone do anything, as a folder that a user made at the root
// of a data drive lets them; puts the DACL that it had back at the end.
class EveryoneMayWrite {
public:
    explicit EveryoneMayWrite(const std::wstring& folder) : folder_(folder)
    {
        if (GetNamedSecurityInfoW(folder_.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  &original_, nullptr, &originalDescriptor_) != ERROR_SUCCESS) {
            originalDescriptor_ = nullptr;
            return;
        }
        PSECURITY_DESCRIPTOR everyone = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;FA;;;WD)", SDDL_REVISION_1, &everyone,
                                                                  nullptr)) {
            return;
        }
        BOOL present = FALSE, defaulted = FALSE;
        ACL* dacl = nullptr;
        GetSecurityDescriptorDacl(everyone, &present, &dacl, &defaulted);
        SetNamedSecurityInfoW(const_cast<wchar_t*>(folder_.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, dacl, nullptr);
        LocalFree(everyone);
    }
    ~EveryoneMayWrite()
    {
        if (!originalDescriptor_) return;
        SetNamedSecurityInfoW(const_cast<wchar_t*>(folder_.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, original_, nullptr);
        LocalFree(originalDescriptor_);
    }
    EveryoneMayWrite(const EveryoneMayWrite&) = delete;
    EveryoneMayWrite& operator=(const EveryoneMayWrite&) = delete;

private:
    std::wstring folder_;
    ACL* original_ = nullptr;
    PSECURITY_DESCRIPTOR originalDescriptor_ = nullptr;
};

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
