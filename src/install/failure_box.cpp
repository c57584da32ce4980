/*
 * Builds the texts of the setup program's error and notice boxes, in Chinese or English, and shows
 * them. Each message is put together from pieces: a fixed text from the language's table, line
 * breaks, the file's path, and for an error its number and the system's own text for it. Those
 * pieces are joined in order into one wide text. Every box goes through FailureMessageBox with the
 * matching icon. Each function that shows a box first checks QuitRequested and shows nothing once
 * quitting has been asked for.
 */
#include "install/failure_box.h"

#include <windows.h>

#include "common/wide_text.h"
#include "shell/shell.h"
#include "shell/window_operations.h"

// A variable rather than a direct call, so the function that shows a box can be replaced; every
// box in this file goes through it.
MessageBoxFunction FailureMessageBox = ShowWideMessageBox;

namespace {

// One table per language; both tables give the same fields in the same order, so a field's meaning
// never depends on the language.
struct FailureTexts {
    const char* title;
    // Indexed by the step's numeric value; both tables list their ten step texts in the same
    // order.
    const char* steps[10];  // by FailedStep
    const char* held;  // the file cannot be replaced or removed while another program holds it
    const char* systemError;
    const char* separator;  // between the error number and the system's text
    const char* damaged;      // the setup program itself is damaged: a retry cannot help
    const char* damagedFile;  // before the path of the file whose bytes are damaged
    const char* installedTitle;     // the installation succeeded, but Nelvar was not started
    const char* startFromShortcut;  // where the desktop shell could not start Nelvar
    const char* unreadableJournal;  // before the path under which an unreadable record is kept
    const char* goingOn;            // after it
};

const FailureTexts ChineseTexts = {
    "安装错误",
    {"无法删除旧文件：", "无法创建安装目录：", "无法写入文件：", "无法创建桌面快捷方式：", "无法启动程序：",
     "无法等待其他安装程序结束：", "无法恢复原来的安装：", "无法完成安装：", "无法读取以前安装的记录：",
     "无法撤销安装：无法写入安装记录。请重试，或选择“取消”，由下一次运行的安装程序完成："},
    "另一个程序正在使用这个文件。请关闭那个程序，然后选择“重试”。",
    "系统错误 ",
    "：",
    "安装程序已损坏，请重新下载安装程序。",
    "损坏的文件：",
    "安装完成",
    "Nelvar 已经安装好了，但是桌面外壳没有启动它。\r\n请用桌面上的 nelvar 快捷方式启动 Nelvar。",
    "无法读取以前安装的记录，已将它保留为：",
    "安装程序将继续，重新安装 Nelvar 的全部文件。",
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
    "Another program holds this file. Close that program, then choose Retry.",
    "System error ",
    ": ",
    "The setup program is damaged and must be downloaded again.",
    "Damaged file:",
    "Setup complete",
    "Nelvar is installed, but the desktop shell did not start it.\r\nStart Nelvar from the nelvar shortcut on your desktop.",
    "The record of an earlier installation could not be read. It is kept as:",
    "Setup goes on and installs all of Nelvar's files anew.",
};

const FailureTexts& TextsOf(InstallLanguage language)
{
    // Any language other than Chinese falls back to English.
    return language == InstallLanguage::Chinese ? ChineseTexts : EnglishTexts;
}

// The system's own text for the error, without its line break; empty when it has none.
WideText SystemErrorText(ErrorCode error)
{
    // An HRESULT that wraps a Win32 error has the Win32 error's text.
    const ErrorCode lookup = (error & 0xFFFF0000u) == 0x80070000u ? (error & 0xFFFFu) : error;
    wchar_t* message = nullptr;
    // The language argument of 0 lets the system choose the text's language. With ALLOCATE_BUFFER
    // the system allocates the text, so it must be released with LocalFree below. The lookup above
    // unwraps an HRESULT of the 0x8007xxxx form: 0x80070005 is looked up as 5.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, lookup,
        0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    // Zero length means the system has no text for this number; the caller then leaves out the
    // separator as well.
    if (length == 0 || !message) return WideText();
    // Trailing CR, LF and spaces are cut, so a text ending in "\r\n" loses two characters and the
    // box gets no blank line after it.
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

// Joins the pieces in order into one text.
WideText JoinAll(const wchar_t* const* pieces, uint32_t count)
{
    WideText joined;
    // Each pass joins the text built so far with the next piece; an empty piece adds nothing,
    // which is how optional parts drop out.
    for (uint32_t i = 0; i < count; ++i) joined = JoinWideTexts(joined.Chars(), pieces[i]);
    return joined;
}

}  // namespace

const char* FailureTitle(InstallLanguage language) { return TextsOf(language).title; }

WideText DamagedProgramMessage(InstallLanguage language, const wchar_t* path)
{
    const FailureTexts& texts = TextsOf(language);
    const WideText damaged(texts.damaged);
    const WideText damagedFile(texts.damagedFile);
    // A null path becomes empty, so the message still ends with the label and a line break.
    const wchar_t* const pieces[] = {damaged.Chars(), L"\r\n\r\n", damagedFile.Chars(), L"\r\n", path ? path : L""};
    return JoinAll(pieces, sizeof(pieces) / sizeof(pieces[0]));
}

WideText FailureMessage(InstallLanguage language, FailedStep step, const wchar_t* path, ErrorCode error, bool held)
{
    const FailureTexts& texts = TextsOf(language);
    // The step's value picks its text from the table, for example the first step text for the
    // first FailedStep.
    const WideText what(texts.steps[static_cast<uint8_t>(step)]);
    // When the file is not held, both this text and its following blank line are empty, so no gap
    // appears.
    const WideText heldText(held ? texts.held : "");
    const WideText systemError(texts.systemError);
    const WideText separator(texts.separator);
    const WideText number = ErrorNumber(error);
    const WideText systemText = SystemErrorText(error);
    // When the system has no text for the error, the separator is left out too, so the message
    // ends in the number, for example "System error 5".
    const wchar_t* const pieces[] = {
        what.Chars(),        L"\r\n",       path ? path : L"", L"\r\n\r\n", heldText.Chars(), held ? L"\r\n\r\n" : L"",
        systemError.Chars(), number.Chars(), systemText.IsEmpty() ? L"" : separator.Chars(), systemText.Chars(),
    };
    return JoinAll(pieces, sizeof(pieces) / sizeof(pieces[0]));
}

namespace {

int ShowFailure(InstallLanguage language, FailedStep step, const wchar_t* path, ErrorCode error, bool held,
                uint32_t buttons, WindowId owner)
{
    const WideText message = FailureMessage(language, step, path, error, held);
    const WideText title(FailureTitle(language));
    return FailureMessageBox(message.Chars(), buttons | MB_ICONERROR, title.Chars(), owner);
}

}  // namespace

bool AskToRetry(InstallLanguage language, FailedStep step, const wchar_t* path, ErrorCode error, WindowId owner,
                bool held)
{
    // Once quitting has been asked for, no box is shown and false is returned, so the caller does
    // not retry.
    if (QuitRequested()) return false;
    // Only the Retry answer counts; any other answer is taken as no retry.
    return ShowFailure(language, step, path, error, held, MB_RETRYCANCEL, owner) == RetryAnswer;
}

void TellFailure(InstallLanguage language, FailedStep step, const wchar_t* path, ErrorCode error, WindowId owner)
{
    if (QuitRequested()) return;
    ShowFailure(language, step, path, error, false, MB_OK, owner);
}

void TellDamagedProgram(InstallLanguage language, const wchar_t* path, WindowId owner)
{
    if (QuitRequested()) return;
    const WideText message = DamagedProgramMessage(language, path);
    const WideText title(FailureTitle(language));
    FailureMessageBox(message.Chars(), MB_OK | MB_ICONERROR, title.Chars(), owner);
}

void TellUnreadableJournal(InstallLanguage language, const wchar_t* keptPath, WindowId owner)
{
    // The warning icon, because setup goes on after this notice rather than stopping.
    if (QuitRequested()) return;
    const FailureTexts& texts = TextsOf(language);
    const WideText unreadable(texts.unreadableJournal);
    const WideText goingOn(texts.goingOn);
    const wchar_t* const pieces[] = {unreadable.Chars(), L"\r\n", keptPath ? keptPath : L"", L"\r\n\r\n", goingOn.Chars()};
    const WideText message = JoinAll(pieces, sizeof(pieces) / sizeof(pieces[0]));
    const WideText title(texts.title);
    FailureMessageBox(message.Chars(), MB_OK | MB_ICONWARNING, title.Chars(), owner);
}

void TellStartFromShortcut(InstallLanguage language, WindowId owner)
{
    if (QuitRequested()) return;
    const FailureTexts& texts = TextsOf(language);
    const WideText message(texts.startFromShortcut);
    const WideText title(texts.installedTitle);
    // The information icon and the "installed" title, since installing succeeded and only the
    // start of the program failed.
    FailureMessageBox(message.Chars(), MB_OK | MB_ICONINFORMATION, title.Chars(), owner);
}
