#include "install/shortcut.h"

#include <windows.h>

#include <shlobj.h>

#include "install/payload_catalogue.h"
#include "install/put_aside.h"
#include "sysinfo/late_bound.h"

namespace {

// An owned COM interface pointer.
template <typename Interface>
class ComPointer {
public:
    ComPointer() = default;
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    ~ComPointer()
    {
        if (pointer_) pointer_->Release();
    }
    void** Slot() { return reinterpret_cast<void**>(&pointer_); }
    Interface* operator->() const { return pointer_; }

private:
    Interface* pointer_ = nullptr;
};

ErrorCode SaveShellLink(const wchar_t* fileName, const char* target)
{
    ComPointer<IShellLinkA> link;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.Slot());
    if (FAILED(result)) return static_cast<ErrorCode>(result);
    ComPointer<IPersistFile> file;
    result = link->QueryInterface(IID_IPersistFile, file.Slot());
    if (FAILED(result)) return static_cast<ErrorCode>(result);
    result = link->SetPath(target);
    if (FAILED(result)) return static_cast<ErrorCode>(result);
    result = link->SetShowCmd(SW_SHOW);
    if (FAILED(result)) return static_cast<ErrorCode>(result);
    result = file->Save(fileName, TRUE);
    if (FAILED(result)) return static_cast<ErrorCode>(result);
    return NoError;
}

}  // namespace

WideText GetDesktopDirectory()
{
    wchar_t path[MAX_PATH] = {};
    if (!LateBound::SHGetSpecialFolderPathW(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE)) return WideText();
    const int32_t length = lstrlenW(path);
    if (length == 0 || path[length - 1] == L'\\') return WideText::Copy(path, length);
    return JoinWideTexts(path, L"\\");
}

WideText ShortcutFileName(const wchar_t* name)
{
    const wchar_t* fileNamePart = name ? name : L"";
    for (const wchar_t* p = fileNamePart; *p; ++p) {
        if (*p == L'\\' || *p == L'/') fileNamePart = p + 1;
    }
    for (const wchar_t* p = fileNamePart; *p; ++p) {
        if (*p == L'.') return WideText::Copy(name);
    }
    return JoinWideTexts(name, L".lnk");
}

ErrorCode CreateShortcutFile(const wchar_t* name, const char* target)
{
    if (!name || !*name) return ERROR_INVALID_NAME;
    const WideText fileName = ShortcutFileName(name);
    if (fileName.Length() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;  // the zero must fit too
    return SaveShellLink(fileName.Chars(), target);
}

namespace {

// The path of the desktop shortcut; empty without a desktop folder.
WideText DesktopShortcutPath()
{
    const WideText desktop = GetDesktopDirectory();
    if (desktop.IsEmpty()) return WideText();
    const WideText name = JoinWideTexts(desktop.Chars(), ShortcutBaseName);
    return ShortcutFileName(name.Chars());
}

}  // namespace

ErrorCode CreateDesktopShortcut(WideText* shortcutPath)
{
    *shortcutPath = DesktopShortcutPath();
    if (shortcutPath->IsEmpty()) {
        *shortcutPath = ShortcutFileName(ShortcutBaseName);  // what the box names
        return ERROR_PATH_NOT_FOUND;
    }
    const WideText partial = JoinWideTexts(shortcutPath->Chars(), WidePartialFileEnding);
    const Text target = InstallPath(MainProgramName);
    ErrorCode error = CreateShortcutFile(partial.Chars(), target.Bytes());
    if (error == NoError &&
        !MoveFileExW(partial.Chars(), shortcutPath->Chars(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
    }
    if (error != NoError) DeleteFileW(partial.Chars());
    return error;
}

void RemovePartialDesktopShortcut()
{
    const WideText shortcut = DesktopShortcutPath();
    if (shortcut.IsEmpty()) return;
    const WideText partial = JoinWideTexts(shortcut.Chars(), WidePartialFileEnding);
    DeleteFileW(partial.Chars());
}
