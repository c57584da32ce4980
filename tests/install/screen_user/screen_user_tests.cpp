// The desktop shell and the user at the screen: the user whose shell runs is found through the
// shell's token, opened without any privilege; the program acts as that user for the file calls
// in the user's desktop and only for those; the desktop folder is that user's, or the program's
// own user's where the token cannot be had. Under Wine every process runs in one account, the
// shell's (explorer.exe, which owns the desktop window) included: the tests tell the shell's
// token from the program's by a mark put on the shell's token alone (a privilege disabled in it),
// and show that a desktop folder that may not be written gets no shortcut anywhere. That another
// account's token is had, or refused, rests on the documentation.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "install/procedure/install_procedure.h"
#include "install/screen_user/screen_user.h"
#include "install/transaction/shortcut.h"
#include "run_settings.h"
#include "step_gate.h"
#include "test_support.h"

namespace {

// The mark: a privilege that the program's token and the shell's hold enabled, disabled in the
// shell's token alone for the mark's life. It carries no right that anything here needs.
constexpr const wchar_t* MarkPrivilege = L"SeCreateGlobalPrivilege";

// The attributes of the mark's privilege in the token; ~0u where the token does not hold it.
DWORD MarkState(HANDLE token)
{
    LUID luid;
    if (!LookupPrivilegeValueW(nullptr, MarkPrivilege, &luid)) return ~0u;
    alignas(TOKEN_PRIVILEGES) BYTE buffer[4096];
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenPrivileges, buffer, sizeof(buffer), &size)) return ~0u;
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer);
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
        const LUID& held = privileges->Privileges[i].Luid;
        if (held.LowPart == luid.LowPart && held.HighPart == luid.HighPart) return privileges->Privileges[i].Attributes;
    }
    return ~0u;
}

bool Marked(HANDLE token)
{
    const DWORD state = MarkState(token);
    return state != ~0u && !(state & SE_PRIVILEGE_ENABLED);
}

// Every privilege of the program's own token with its attributes.
std::vector<std::pair<uint64_t, DWORD>> OwnPrivileges()
{
    std::vector<std::pair<uint64_t, DWORD>> held;
    HANDLE token = nullptr;
    alignas(TOKEN_PRIVILEGES) BYTE buffer[4096];
    DWORD size = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) ||
        !GetTokenInformation(token, TokenPrivileges, buffer, sizeof(buffer), &size)) {
        ADD_FAILURE() << "cannot read the program's privileges: " << GetLastError();
    } else {
        const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer);
        for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
            const LUID& luid = privileges->Privileges[i].Luid;
            held.emplace_back(uint64_t(luid.HighPart) << 32 | luid.LowPart, privileges->Privileges[i].Attributes);
        }
    }
    if (token) CloseHandle(token);
    return held;
}

// Puts the mark on the shell's token (Wine's explorer, the desktop window's owner) for its life.
class ShellTokenMark {
public:
    ShellTokenMark()
    {
        const DWORD shell = DesktopShellProcessId();
        if (shell == 0 || shell == GetCurrentProcessId()) {
            failure_ = "no desktop shell runs beside the test";
            return;
        }
        const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, shell);
        if (!process || !OpenProcessToken(process, TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token_)) {
            failure_ = "cannot open the shell's token: error " + std::to_string(GetLastError());
            token_ = nullptr;
        }
        if (process) CloseHandle(process);
        if (!token_) return;
        HANDLE own = nullptr;
        const bool ownUnmarked = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own) &&
                                 (MarkState(own) & ~SE_PRIVILEGE_ENABLED_BY_DEFAULT) == SE_PRIVILEGE_ENABLED;
        if (own) CloseHandle(own);
        if (!ownUnmarked || (MarkState(token_) & ~SE_PRIVILEGE_ENABLED_BY_DEFAULT) != SE_PRIVILEGE_ENABLED) {
            failure_ = "the program's token and the shell's do not both hold SeCreateGlobalPrivilege enabled";
        } else if (!Set(0)) {
            failure_ = "cannot disable SeCreateGlobalPrivilege in the shell's token";
        }
    }
    ~ShellTokenMark()
    {
        if (!token_) return;
        if (failure_.empty() && !Set(SE_PRIVILEGE_ENABLED)) ADD_FAILURE() << "the shell's token keeps the mark";
        CloseHandle(token_);
    }
    ShellTokenMark(const ShellTokenMark&) = delete;
    ShellTokenMark& operator=(const ShellTokenMark&) = delete;
    const std::string& Failure() const { return failure_; }

private:
    bool Set(DWORD attributes)
    {
        TOKEN_PRIVILEGES privileges = {};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = attributes;
        return LookupPrivilegeValueW(nullptr, MarkPrivilege, &privileges.Privileges[0].Luid) &&
               AdjustTokenPrivileges(token_, FALSE, &privileges, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS;
    }

    HANDLE token_ = nullptr;
    std::string failure_;
};

// As whom the calling thread acts now.
enum class Acting { AsTheProgram, AsTheShellsUser, AsAnotherToken };
void PrintTo(Acting acting, std::ostream* out)
{
    *out << (acting == Acting::AsTheProgram ? "as the program" : acting == Acting::AsTheShellsUser ? "as the shell's user"
                                                                                                   : "as another token");
}

Acting CurrentlyActing()
{
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
        if (GetLastError() != ERROR_NO_TOKEN) ADD_FAILURE() << "OpenThreadToken failed: " << GetLastError();
        return Acting::AsTheProgram;
    }
    const bool marked = Marked(token);
    CloseHandle(token);
    return marked ? Acting::AsTheShellsUser : Acting::AsAnotherToken;
}

// Records, at every file-system step of an installation, as whom the thread acts; stops the run
// right before the first step of the kind given, as a kill there would.
struct StepSeen {
    FileStep step;
    Acting acting;
};
class ActingGate {
public:
    explicit ActingGate(std::optional<FileStep> stopAt = std::nullopt)
    {
        seen_.clear();
        stopAt_ = stopAt;
        StepGate = &Decide;
    }
    ~ActingGate() { StepGate = nullptr; }
    ActingGate(const ActingGate&) = delete;
    ActingGate& operator=(const ActingGate&) = delete;
    const std::vector<StepSeen>& Seen() const { return seen_; }

private:
    static ErrorCode Decide(FileStep step)
    {
        if (stopAt_ == step) return RunStoppedError;
        seen_.push_back({step, CurrentlyActing()});
        return NoError;
    }
    static inline std::vector<StepSeen> seen_;
    static inline std::optional<FileStep> stopAt_;
};

// The steps that are file calls in the desktop: the shortcut's file made, written, renamed and its
// new name flushed, the desktop folder's entries flushed; and, in an installation without earlier
// files, any removal (only the shortcut's temporary file is ever removed there). Those act as the shell's user, every other
// step (the journal's above all) as the program; each step of the kinds expected is seen.
void ExpectDesktopStepsAsTheShellsUser(const std::vector<StepSeen>& seen, const std::vector<FileStep>& expected)
{
    for (const FileStep step : expected) {
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const StepSeen& s) { return s.step == step; }))
            << "no step \"" << StepName(step) << "\" was taken";
    }
    for (size_t i = 0; i < seen.size(); ++i) {
        const FileStep step = seen[i].step;
        const bool desktop = step == FileStep::ShortcutNewFile || step == FileStep::ShortcutWrite ||
                             step == FileStep::ShortcutPlace || step == FileStep::Remove ||
                             step == FileStep::ShortcutFolderFlush ||
                             (step == FileStep::RenameFlush && i > 0 && seen[i - 1].step == FileStep::ShortcutPlace);
        EXPECT_EQ(seen[i].acting, desktop ? Acting::AsTheShellsUser : Acting::AsTheProgram)
            << "step " << i << ", \"" << StepName(step) << "\"";
    }
}

class ScreenUserTest : public ::testing::Test {
protected:
    ScreenUserTest()
    {
        desktop_ = folder_ / "Desktop";
        if (!CreateDirectoryA(desktop_.c_str(), nullptr)) ADD_FAILURE() << "cannot create " << desktop_;
        override_.emplace(Wide(desktop_));
    }
    std::wstring Expected() const { return Wide(desktop_ + "\\"); }
    // The public desktop, as "KNOWNFOLDERID" gives it: %PUBLIC%\Desktop.
    static std::wstring PublicDesktop()
    {
        wchar_t folder[MAX_PATH] = {};
        if (GetEnvironmentVariableW(L"PUBLIC", folder, MAX_PATH) == 0) ADD_FAILURE() << "PUBLIC is not set";
        return std::wstring(folder) + L"\\Desktop\\";
    }

    ComApartment apartment_;
    ScratchFolder folder_{"nelvar-screen-user"};
    std::string desktop_;
    std::optional<DesktopFolderOverride> override_;
};

class DesktopOfTheScreenUser : public InstallationTest {};

}  // namespace

TEST_F(ScreenUserTest, TheShellsUserIsHadWithoutAnyPrivilege)
{
    // The same account, not elevated, as the user at the screen usually is: the shell's token is
    // opened as it is, and no privilege of the program's own token changes on the way.
    ShellTokenMark mark;
    ASSERT_EQ(mark.Failure(), "");
    const auto before = OwnPrivileges();
    const ScreenUser user;
    ASSERT_NE(user.Token(), nullptr) << "the shell's token was not had";
    EXPECT_TRUE(Marked(user.Token())) << "the token had is not the shell's";
    {
        const ActingAsScreenUser acting(user);
        EXPECT_EQ(acting.Error(), NoError);
    }
    EXPECT_EQ(OwnPrivileges(), before) << "a privilege of the program's token changed";
}

TEST_F(ScreenUserTest, ActingAsTheUserLastsForTheScopeAndIsNothingForTheProgramsOwnUser)
{
    ShellTokenMark mark;
    ASSERT_EQ(mark.Failure(), "");
    const ScreenUser shellsUser;
    const ScreenUser programsOwn(0);
    ASSERT_EQ(programsOwn.Token(), nullptr);
    EXPECT_EQ(CurrentlyActing(), Acting::AsTheProgram);
    {
        const ActingAsScreenUser acting(shellsUser);
        EXPECT_EQ(acting.Error(), NoError);
        EXPECT_EQ(CurrentlyActing(), Acting::AsTheShellsUser);
    }
    EXPECT_EQ(CurrentlyActing(), Acting::AsTheProgram) << "the thread still acts as the user after the scope";
    {
        const ActingAsScreenUser acting(programsOwn);
        EXPECT_EQ(acting.Error(), NoError);
        EXPECT_EQ(CurrentlyActing(), Acting::AsTheProgram);
    }
    EXPECT_EQ(CurrentlyActing(), Acting::AsTheProgram);
}

TEST_F(ScreenUserTest, EveryRouteGivesTheDesktopFolderWithABackslash)
{
    // The program's own user gets the public desktop, however the account's registry points its
    // own desktop (this fixture points it at a scratch folder).
    EXPECT_EQ(std::wstring(ScreenUser(0).DesktopFolder().Chars()), PublicDesktop()) << "the program's own user";
    EXPECT_EQ(std::wstring(PublicDesktopFolder().Chars()), PublicDesktop());
    const ScreenUser own(GetCurrentProcessId());
    ASSERT_NE(own.Token(), nullptr);
    EXPECT_EQ(std::wstring(own.DesktopFolder().Chars()), Expected()) << "through the program's own token";
    const ScreenUser shell;
    ASSERT_NE(DesktopShellProcess(), GetCurrentProcessId()) << "the desktop window is the test's own";
    ASSERT_NE(shell.Token(), nullptr) << "the token of the shell's process could not be had";
    EXPECT_EQ(std::wstring(shell.DesktopFolder().Chars()), Expected()) << "through the shell's token";
    // What the shortcut uses.
    EXPECT_EQ(std::wstring(GetDesktopDirectory().Chars()), Expected());
}

TEST_F(ScreenUserTest, AMissingDesktopFolderGivesNone)
{
    override_.emplace(Wide(folder_ / "gone"));
    EXPECT_TRUE(ScreenUser().DesktopFolder().IsEmpty());
    // The account's registry names no folder of the program's own user.
    EXPECT_EQ(std::wstring(ScreenUser(0).DesktopFolder().Chars()), PublicDesktop());
}

TEST_F(DesktopOfTheScreenUser, TheShortcutsFilesAreMadeAsTheShellsUserAndTheJournalWithTheProgramsOwnRights)
{
    ShellTokenMark mark;
    ASSERT_EQ(mark.Failure(), "");
    FakeFailureBox box(Unexpected);
    {
        ActingGate gate;
        InstallTransaction run(InstallLanguage::English);
        ASSERT_TRUE(RemoveInstalledFiles(NoWindow, run) && PlaceInstalledFiles(NoWindow, run));
        CompleteInstallation(run);
        SCOPED_TRACE("a whole installation");
        ExpectDesktopStepsAsTheShellsUser(gate.Seen(), {FileStep::ShortcutNewFile, FileStep::ShortcutWrite,
                                                        FileStep::ShortcutPlace, FileStep::JournalWrite,
                                                        FileStep::JournalFlush, FileStep::JournalRemove});
    }
    EXPECT_EQ(FolderEntries(desktop_), std::vector<std::string>{"nelvar.lnk"});

    // A run killed right before its shortcut takes its name leaves the shortcut's new file; the
    // next run removes it, as the user.
    ASSERT_TRUE(DeleteFileA(DesktopShortcut().c_str()));
    RemoveTree(InstallFolder);
    {
        ActingGate gate(FileStep::ShortcutPlace);
        InstallTransaction run(InstallLanguage::English);
        ASSERT_FALSE(RemoveInstalledFiles(NoWindow, run) && PlaceInstalledFiles(NoWindow, run));
    }
    const std::vector<std::string> left = FolderEntries(desktop_);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind("nelvar.lnk.", 0), 0u) << left[0];
    {
        ActingGate gate;
        ASSERT_TRUE(RecoverEarlierRuns(NoWindow, InstallLanguage::English));
        SCOPED_TRACE("the recovery of the killed run");
        ExpectDesktopStepsAsTheShellsUser(gate.Seen(), {FileStep::Remove, FileStep::JournalRemove});
    }
    EXPECT_TRUE(FolderEntries(desktop_).empty());
    EXPECT_FALSE(FileExists(InstallJournalPath));
}

TEST_F(DesktopOfTheScreenUser, AFileThatAKilledRunLeftOnThePublicDesktopGoesWithTheProgramsOwnRights)
{
    // A run whose shortcut went on the public desktop made its file there with the program's own
    // rights (where the user at the screen could not be had), which no user has there: the next
    // run removes it so, whoever is at the screen then. Here the user's own desktop is pointed at
    // the public one, so that the killed run makes the file there while the shell's user is had.
    ShellTokenMark mark;
    ASSERT_EQ(mark.Failure(), "");
    char folder[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableA("PUBLIC", folder, MAX_PATH), 0u);
    const std::string publicDesktop = std::string(folder) + "\\Desktop";
    const auto runsFiles = [&] {
        std::vector<std::string> names = FolderEntries(publicDesktop);
        names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& name) { return name.rfind("nelvar.lnk", 0) != 0; }),
                    names.end());
        return names;
    };
    ASSERT_TRUE(runsFiles().empty());
    desktopOverride_.reset();
    desktopOverride_.emplace(Wide(publicDesktop));
    {
        ActingGate gate(FileStep::ShortcutPlace);
        InstallTransaction run(InstallLanguage::English);
        ASSERT_FALSE(RemoveInstalledFiles(NoWindow, run) && PlaceInstalledFiles(NoWindow, run));
    }
    ASSERT_EQ(runsFiles().size(), 1u) << "the killed run left no file on the public desktop";
    desktopOverride_.reset();
    desktopOverride_.emplace(Wide(desktop_));
    {
        ActingGate gate;
        FakeFailureBox box(Unexpected);
        ASSERT_TRUE(RecoverEarlierRuns(NoWindow, InstallLanguage::English));
        bool removed = false;
        for (const StepSeen& seen : gate.Seen()) {
            if (seen.step != FileStep::Remove && seen.step != FileStep::ShortcutFolderFlush) continue;
            removed = removed || seen.step == FileStep::Remove;
            EXPECT_EQ(seen.acting, Acting::AsTheProgram) << "\"" << StepName(seen.step) << "\" on the public desktop";
        }
        EXPECT_TRUE(removed) << "the recovery removed nothing";
    }
    EXPECT_TRUE(runsFiles().empty());
    EXPECT_FALSE(FileExists(InstallJournalPath));
}

TEST_F(DesktopOfTheScreenUser, ADesktopThatTheUserMayNotWriteGetsNoShortcutAnywhereAndIsToldAtOnce)
{
    // The user points the desktop at a folder that only others may write (on Windows, for
    // example, the Startup folder of all users), which holds an earlier shortcut: the program,
    // acting as the user, may not write there either, and writes nowhere else instead. The folder
    // refuses the shortcut's new file; that is told at once, as the folder's refusal, never
    // waited on as if another program held the earlier shortcut.
    const char* unwritable = std::getenv("NELVAR_UNWRITABLE_FOLDER");
    ASSERT_NE(unwritable, nullptr) << "NELVAR_UNWRITABLE_FOLDER is not set: run the test through unwritable_folder.sh";
    const std::string folder = unwritable;
    const std::string probe = folder + "\\probe";
    const HANDLE probeFile = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (probeFile != INVALID_HANDLE_VALUE) {
        CloseHandle(probeFile);
        DeleteFileA(probe.c_str());
        FAIL() << folder << " can be written: the test cannot make a folder that its user may not write";
    }
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    const std::string earlier = folder + "\\nelvar.lnk";
    ASSERT_EQ(ReadWholeFile(earlier), std::string("the earlier shortcut")) << "unwritable_folder.sh puts it there";
    desktopOverride_.reset();
    desktopOverride_.emplace(Wide(folder));
    // The profile's own desktop folder, where the desktop is when nobody moved it.
    char profile[MAX_PATH];
    ASSERT_GT(GetEnvironmentVariableA("USERPROFILE", profile, MAX_PATH), 0u);
    const std::string profileShortcut = std::string(profile) + "\\Desktop\\nelvar.lnk";
    const bool profileHadOne = FileExists(profileShortcut);

    struct Case { InstallLanguage language; std::vector<int> answers; };
    const Case cases[] = {
        {InstallLanguage::English, {CancelAnswer}},
        {InstallLanguage::English, {RetryAnswer, CancelAnswer}},
        {InstallLanguage::Chinese, {RetryAnswer, CancelAnswer}},
    };
    for (const Case& c : cases) {
        const bool chinese = c.language == InstallLanguage::Chinese;
        SCOPED_TRACE(std::string(chinese ? "Chinese, " : "English, ") + (c.answers.size() == 1 ? "Cancel" : "Retry, then Cancel"));
        size_t asked = 0;
        FakeFailureBox box([&](const BoxCall&) { return c.answers[std::min(asked++, c.answers.size() - 1)]; });
        ActingGate gate;
        InstallTransaction run(c.language);
        EXPECT_FALSE(RemoveInstalledFiles(EnglishSetupWindow, run) && PlaceInstalledFiles(EnglishSetupWindow, run));
        ASSERT_EQ(box.Calls().size(), c.answers.size());
        const std::string told = chinese ? "无法创建桌面快捷方式：\r\n" + earlier +
                                               "\r\n\r\n文件夹拒绝在其中创建或替换这个文件。\r\n\r\n系统错误 5："
                                         : "The desktop shortcut could not be created:\r\n" + earlier +
                                               "\r\n\r\nThe folder refused to let this file be made or replaced in "
                                               "it.\r\n\r\nSystem error 5: ";
        for (const BoxCall& call : box.Calls()) {
            EXPECT_TRUE(Contains(call.text, told)) << call.text;
            EXPECT_EQ(call.style & (MB_RETRYCANCEL | MB_ICONERROR), static_cast<uint32_t>(MB_RETRYCANCEL | MB_ICONERROR));
        }
        // Told at once: each answer's try made the new file once, without the patience of a hold
        // (which tries again every 250 ms for ten seconds).
        const auto tries = std::count_if(gate.Seen().begin(), gate.Seen().end(),
                                         [](const StepSeen& s) { return s.step == FileStep::ShortcutNewFile; });
        EXPECT_EQ(static_cast<size_t>(tries), c.answers.size());
        EXPECT_TRUE(UndoInstallation(NoWindow, run));
        // Nothing was made there: the folder is not flushed either, which on Windows its user may
        // not open for writing (the clean-up would be told as a file left behind).
        EXPECT_TRUE(std::none_of(gate.Seen().begin(), gate.Seen().end(),
                                 [](const StepSeen& s) { return s.step == FileStep::ShortcutFolderFlush; }));
        EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"nelvar.lnk"});
        EXPECT_EQ(ReadWholeFile(earlier), std::string("the earlier shortcut"));
        EXPECT_EQ(FileExists(profileShortcut), profileHadOne) << "the shortcut went to the profile's desktop instead";
        EXPECT_FALSE(DirectoryExists(InstallFolder));
        EXPECT_FALSE(FileExists(InstallJournalPath));
    }
}
