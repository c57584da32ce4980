#include "install/procedure/failure_box.h"

#include <windows.h>

#include "common/wide_text.h"
#include "shell/shell.h"
#include "shell/window_operations.h"

MessageBoxFunction FailureMessageBox = ShowWideMessageBox;

namespace {

struct FailureTexts {
    const char* title;
    const char* steps[10];  // by FailedStep
    const char* held;  // the file cannot be replaced or removed while another program holds it; a paragraph
    const char* folderRefused;  // the file's folder refused to have it made or replaced; a paragraph
    const char* systemError;
    const char* separator;  // between the error number and the system's text
    const char* damaged;      // the setup program itself is damaged: a retry cannot help
    const char* damagedFile;  // before the path of the file whose bytes are damaged
    const char* installedTitle;     // the installation succeeded, but Nelvar was not started
    const char* shellDidNotStart;   // where the desktop shell of the user at the screen did not start Nelvar
    const char* noScreenUser;       // where that user could not be had, and Nelvar is not started at all
    const char* startFromShortcut;  // before the shortcut's path
    const char* unreadableJournal;  // before the path under which an unreadable record is kept
    const char* goingOn;            // after it
    const char* shortcutLeft;       // before the path of a shortcut's file that a recovery cannot remove
    const char* deleteItYourself;   // after the system's text
    const char* unusableFolder;     // before the path of a folder under which the run may not write
    const char* unusableShortcutFolder;  // the same, for the desktop shortcut's folder
    const char* folderFaults[7];    // why, by FolderFault from ProgramFilesUnknown on
    const char* changedNothing;     // the box's last paragraph
};

const FailureTexts ChineseTexts = {
    "安装错误",
    {"无法删除旧文件：", "无法创建安装目录：", "无法写入文件：", "无法创建桌面快捷方式：", "无法启动程序：",
     "无法等待其他安装程序结束：", "无法恢复原来的安装：", "无法完成安装：", "无法读取以前安装的记录：",
     "无法撤销安装：无法写入安装记录。请重试，或选择“取消”，由下一次运行的安装程序完成："},
    "另一个程序正在使用这个文件。请关闭那个程序，然后选择“重试”。\r\n\r\n",
    "文件夹拒绝在其中创建或替换这个文件。\r\n\r\n",
    "系统错误 ",
    "：",
    "安装程序已损坏，请重新下载安装程序。",
    "损坏的文件：",
    "安装完成",
    "Nelvar 已经安装好了，但是桌面外壳没有启动它。",
    "Nelvar 已经安装好了，但是没有启动：安装程序只通过屏幕前用户的桌面外壳以该用户的身份启动 Nelvar，而它无法找到那个用户。",
    "请用它的快捷方式启动 Nelvar：",
    "无法读取以前安装的记录，已将它保留为：",
    "安装程序将继续，重新安装 Nelvar 的全部文件。",
    "无法删除以前安装留下的桌面快捷方式临时文件，已将它留下：",
    "可以访问那个文件夹时，请自行删除这个文件。",
    "无法将 Nelvar 安装到这个文件夹：",
    "无法在这个文件夹中创建桌面快捷方式：",
    {"无法从注册表读取这个 Windows 的程序文件夹。", "它不是这个 Windows 的程序文件夹。这个 Windows 的程序文件夹是：",
     "这个文件夹不存在。", "无法读取它的所有者和权限。",
     "它的所有者不是 Administrators、SYSTEM、TrustedInstaller 或运行安装程序的帐户，而是：",
     "它的权限允许 Administrators、SYSTEM、TrustedInstaller 和运行安装程序的帐户以外的帐户在其中创建文件或更改它：",
     "它传给其中新建的文件夹和文件的权限会允许 Administrators、SYSTEM、TrustedInstaller 和运行安装程序的帐户以外的帐户"
     "更改它们："},
    "安装程序没有做任何更改。",
};

const FailureTexts EnglishTexts = {
    "Setup error",
    {"The old file could not be deleted:", "The install directory could not be created:",
     "The file could not be written:", "The desktop shortcut could not be created:",
     "The program could not be started:", "The setup program could not wait for another one to finish:",
     "The earlier installation could not be put back:", "The installation could not be completed:",
     "The record of an earlier installation could not be read:",
     "The installation could not be undone: its record could not be written. Retry, or Cancel to leave it to the "
     "next setup program:"},
    "Another program holds this file. Close that program, then choose Retry.\r\n\r\n",
    "The folder refused to let this file be made or replaced in it.\r\n\r\n",
    "System error ",
    ": ",
    "The setup program is damaged and must be downloaded again.",
    "Damaged file:",
    "Setup complete",
    "Nelvar is installed, but the desktop shell did not start it.",
    "Nelvar is installed, but was not started: setup starts Nelvar only as the user at the screen, through that "
    "user's desktop shell, and could not reach that user.",
    "Start Nelvar from its shortcut:",
    "The record of an earlier installation could not be read. It is kept as:",
    "Setup goes on and installs all of Nelvar's files anew.",
    "A temporary file of the desktop shortcut that an earlier installation left could not be removed, and is left:",
    "Delete it yourself once its folder can be reached.",
    "Nelvar cannot be installed in this folder:",
    "The desktop shortcut cannot be made in this folder:",
    {"This Windows' program folder could not be read from the registry.",
     "It is not this Windows' program folder, which is:", "The folder does not exist.",
     "Its owner and permissions could not be read.",
     "Its owner is not Administrators, SYSTEM, TrustedInstaller or the account that runs setup, but:",
     "Its permissions let an account other than Administrators, SYSTEM, TrustedInstaller and the account that runs "
     "setup create files in it or change it:",
     "What it passes on to the folders and files made in it would let an account other than Administrators, SYSTEM, "
     "TrustedInstaller and the account that runs setup change them:"},
    "Setup has changed nothing.",
};

const FailureTexts& TextsOf(InstallLanguage language)
{
    return language == InstallLanguage::Chinese ? ChineseTexts : EnglishTexts;
}

// The system's own text for the error, without its line break; empty when it has none.
WideText SystemErrorText(ErrorCode error)
{
    // An HRESULT that wraps a Win32 error has the Win32 error's text.
    const ErrorCode lookup = (error & 0xFFFF0000u) == 0x80070000u ? (error & 0xFFFFu) : error;
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, lookup,
        0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    if (length == 0 || !message) return WideText();
    int32_t kept = static_cast<int32_t>(length);
    while (kept > 0 && (message[kept - 1] == L'\r' || message[kept - 1] == L'\n' || message[kept - 1] == L' ')) --kept;
    WideText text = WideText::Copy(message, kept);
    LocalFree(message);
    return text;
}

// "5" for a Win32 error, "0x80004005" for an HRESULT.
WideText ErrorNumber(ErrorCode error)
{
    wchar_t number[16];
    wsprintfW(number, (error & 0x80000000u) ? L"0x%08lX" : L"%lu", static_cast<unsigned long>(error));
    return WideText::Copy(number);
}

// A piece of a box's text: one of the program's own texts (GBK), or one that is UTF-16 already
// (a path, the system's text, a line break).
struct Piece {
    const char* own;
    const wchar_t* wide;
};
Piece Own(const char* text) { return {text, nullptr}; }
Piece Wide(const wchar_t* text) { return {nullptr, text ? text : L""}; }

// The pieces, joined in order.
WideText Joined(const Piece* pieces, uint32_t count)
{
    WideText text;
    for (uint32_t i = 0; i < count; ++i) {
        const WideText own(pieces[i].own);
        text = JoinWideTexts(text.Chars(), pieces[i].own ? own.Chars() : pieces[i].wide);
    }
    return text;
}

// The line that gives an error in every box that tells one: its number and, where the system has
// one, the system's own text ("System error 5: Access is denied.").
WideText SystemErrorLine(const FailureTexts& texts, ErrorCode error)
{
    const WideText number = ErrorNumber(error);
    const WideText systemText = SystemErrorText(error);
    const Piece pieces[] = {
        Own(texts.systemError), Wide(number.Chars()), Own(systemText.IsEmpty() ? "" : texts.separator),
        Wide(systemText.Chars()),
    };
    return Joined(pieces, sizeof(pieces) / sizeof(pieces[0]));
}

// Shows the pieces, joined in order, in a box with the title and the style; once the program is
// ending there is no one to ask, and the answer is Cancel, without a box.
int Show(const char* title, uint32_t style, const Piece* pieces, uint32_t count, WindowId owner)
{
    if (QuitRequested()) return CancelAnswer;
    const WideText message = Joined(pieces, count);
    const WideText wideTitle(title);
    return FailureMessageBox(message.Chars(), style, wideTitle.Chars(), owner);
}

// What failed, the path, what refused it (another program that holds the file, or the path's
// folder), and the error.
int ShowFailure(InstallLanguage language, FailedStep step, const wchar_t* path, ErrorCode error, Refusal refusal,
                uint32_t buttons, WindowId owner)
{
    const FailureTexts& texts = TextsOf(language);
    const WideText reason = SystemErrorLine(texts, error);
    const Piece pieces[] = {
        Own(texts.steps[static_cast<uint8_t>(step)]), Wide(L"\r\n"), Wide(path), Wide(L"\r\n\r\n"),
        Own(refusal == Refusal::Held ? texts.held : refusal == Refusal::Folder ? texts.folderRefused : ""),
        Wide(reason.Chars()),
    };
    return Show(texts.title, buttons | MB_ICONERROR, pieces, sizeof(pieces) / sizeof(pieces[0]), owner);
}

}  // namespace

bool AskToRetry(InstallLanguage language, FailedStep step, const wchar_t* path, ErrorCode error, WindowId owner,
                Refusal refusal)
{
    return ShowFailure(language, step, path, error, refusal, MB_RETRYCANCEL, owner) == RetryAnswer;
}

void TellFailure(InstallLanguage language, FailedStep step, const wchar_t* path, ErrorCode error, WindowId owner)
{
    ShowFailure(language, step, path, error, Refusal::Lasting, MB_OK, owner);
}

void TellDamagedProgram(InstallLanguage language, const wchar_t* path, WindowId owner)
{
    const FailureTexts& texts = TextsOf(language);
    const Piece pieces[] = {Own(texts.damaged), Wide(L"\r\n\r\n"), Own(texts.damagedFile), Wide(L"\r\n"), Wide(path)};
    Show(texts.title, MB_OK | MB_ICONERROR, pieces, sizeof(pieces) / sizeof(pieces[0]), owner);
}

void TellUnreadableJournal(InstallLanguage language, const wchar_t* keptPath, WindowId owner)
{
    const FailureTexts& texts = TextsOf(language);
    const Piece pieces[] = {Own(texts.unreadableJournal), Wide(L"\r\n"), Wide(keptPath), Wide(L"\r\n\r\n"), Own(texts.goingOn)};
    Show(texts.title, MB_OK | MB_ICONWARNING, pieces, sizeof(pieces) / sizeof(pieces[0]), owner);
}

void TellShortcutLeft(InstallLanguage language, const wchar_t* path, ErrorCode error, WindowId owner)
{
    const FailureTexts& texts = TextsOf(language);
    const WideText reason = SystemErrorLine(texts, error);
    const Piece pieces[] = {
        Own(texts.shortcutLeft), Wide(L"\r\n"), Wide(path), Wide(L"\r\n\r\n"), Wide(reason.Chars()), Wide(L"\r\n\r\n"),
        Own(texts.deleteItYourself),
    };
    Show(texts.title, MB_OK | MB_ICONWARNING, pieces, sizeof(pieces) / sizeof(pieces[0]), owner);
}

void TellUnusableFolder(InstallLanguage language, const FolderVerdict& verdict, WindowId owner)
{
    const FailureTexts& texts = TextsOf(language);
    const bool detailed = !verdict.detail.IsEmpty();
    const bool failed = verdict.error != NoError;
    const WideText reason = failed ? SystemErrorLine(texts, verdict.error) : WideText();
    const Piece pieces[] = {
        Own(verdict.shortcutFolder ? texts.unusableShortcutFolder : texts.unusableFolder), Wide(L"\r\n"),
        Wide(verdict.folder), Wide(L"\r\n\r\n"),
        Own(texts.folderFaults[static_cast<uint8_t>(verdict.fault) - 1]), Wide(detailed ? L"\r\n" : L""),
        Wide(verdict.detail.Chars()), Wide(failed ? L"\r\n\r\n" : L""), Wide(reason.Chars()),
        Wide(L"\r\n\r\n"), Own(texts.changedNothing),
    };
    Show(texts.title, MB_OK | MB_ICONERROR, pieces, sizeof(pieces) / sizeof(pieces[0]), owner);
}

void TellStartFromShortcut(InstallLanguage language, bool screenUserHad, const wchar_t* shortcut, WindowId owner)
{
    const FailureTexts& texts = TextsOf(language);
    const Piece pieces[] = {
        Own(screenUserHad ? texts.shellDidNotStart : texts.noScreenUser), Wide(L"\r\n\r\n"), Own(texts.startFromShortcut),
        Wide(L"\r\n"), Wide(shortcut),
    };
    Show(texts.installedTitle, MB_OK | MB_ICONINFORMATION, pieces, sizeof(pieces) / sizeof(pieces[0]), owner);
}
