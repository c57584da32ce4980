#include "install/transaction/shortcut.h"

#include <windows.h>

#include <shlobj.h>

#include "common/com_pointer.h"
#include "install/payload/payload_catalogue.h"
#include "install/transaction/file_operations.h"
#include "install/transaction/file_steps.h"
#include "install/transaction/owned_file.h"
#include "sysinfo/late_bound.h"

namespace {

// The bytes of a shell link, written by the link object into a stream over memory: the link is
// never saved by name, so nothing in the desktop folder can redirect its writes.
class ShellLinkBytes {
public:
    ErrorCode Make(const wchar_t* target)
    {
        ComPointer<IShellLinkW> link;
        HRESULT result =
            CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.Slot());
        if (FAILED(result)) return static_cast<ErrorCode>(result);
        ComPointer<IPersistStream> persist;
        result = link->QueryInterface(IID_IPersistStream, persist.Slot());
        if (FAILED(result)) return static_cast<ErrorCode>(result);
        result = link->SetPath(target);
        if (FAILED(result)) return static_cast<ErrorCode>(result);
        result = link->SetShowCmd(SW_SHOW);
        if (FAILED(result)) return static_cast<ErrorCode>(result);
        result = CreateStreamOnHGlobal(nullptr, TRUE, stream_.SlotAs<IStream>());
        if (FAILED(result)) return static_cast<ErrorCode>(result);
        result = persist->Save(stream_.Get(), TRUE);
        if (FAILED(result)) return static_cast<ErrorCode>(result);
        // The memory may be larger than what was written; the stream's position is the end.
        ULARGE_INTEGER end = {};
        result = stream_->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &end);
        if (FAILED(result)) return static_cast<ErrorCode>(result);
        if (end.HighPart != 0) return ERROR_ARITHMETIC_OVERFLOW;
        HGLOBAL memory = nullptr;
        result = GetHGlobalFromStream(stream_.Get(), &memory);
        if (FAILED(result)) return static_cast<ErrorCode>(result);
        size_ = end.LowPart;
        memory_ = memory;
        return NoError;
    }

    // Writes the bytes to the file, whole, and through to the disk.
    ErrorCode WriteTo(HANDLE file) const
    {
        const void* bytes = GlobalLock(memory_);
        if (!bytes) return GetLastError();
        DWORD written = 0;
        const BOOL wrote = WriteFile(file, bytes, size_, &written, nullptr);
        const ErrorCode writeError = wrote ? NoError : GetLastError();
        GlobalUnlock(memory_);
        if (writeError != NoError) return writeError;
        if (written != size_) return ERROR_WRITE_FAULT;
        if (!FlushFileBuffers(file)) return GetLastError();
        return NoError;
    }

private:
    ComPointer<IStream> stream_;  // owns the memory
    HGLOBAL memory_ = nullptr;
    DWORD size_ = 0;
};

// Makes the shell link to the target and writes it into the open new file, through to the disk.
ErrorCode WriteShellLink(HANDLE file, const wchar_t* target)
{
    ShellLinkBytes bytes;
    const ErrorCode error = bytes.Make(target);
    return error != NoError ? error : bytes.WriteTo(file);
}

}  // namespace

WideText GetDesktopDirectory() { return ScreenUser().DesktopFolder(); }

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

ErrorCode CreateShortcutFile(const wchar_t* name, const wchar_t* target)
{
    if (!name || !*name) return ERROR_INVALID_NAME;
    const WideText fileName = ShortcutFileName(name);
    if (fileName.Length() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;  // the zero must fit too
    HANDLE file = INVALID_HANDLE_VALUE;
    ErrorCode error = CreateNewFile(fileName.Chars(), &file);
    if (error != NoError) return error;
    error = WriteShellLink(file, target);
    if (error != NoError) RemoveOpenFile(file);
    CloseHandle(file);
    return error;
}

WideText DesktopShortcutPath(const ScreenUser& user)
{
    const WideText desktop = user.DesktopFolder();
    if (desktop.IsEmpty()) return WideText();
    const WideText name = JoinWideTexts(desktop.Chars(), ShortcutBaseName);
    return ShortcutFileName(name.Chars());
}

ErrorCode CreateDesktopShortcut(WideText* shortcutPath)
{
    const ScreenUser user;
    *shortcutPath = DesktopShortcutPath(user);
    if (shortcutPath->IsEmpty()) {
        *shortcutPath = ShortcutFileName(ShortcutBaseName);  // what the box names
        return ERROR_PATH_NOT_FOUND;
    }
    WideText partial;
    ErrorCode error = UnforeseeableName(shortcutPath->Chars(), PartialFileEnding, &partial);
    if (error != NoError) return error;
    HANDLE file = INVALID_HANDLE_VALUE;
    error = CreateDesktopFile(user, partial.Chars(), &file);
    if (error != NoError) return error;
    bool renamed = false;
    error = WriteShortcutInPlace(user, file, shortcutPath->Chars(), &renamed);
    // Through the handle, which carries the access it was created with: no new access check.
    if (error != NoError && !renamed) RemoveOpenFile(file);
    CloseHandle(file);
    return error;
}

ErrorCode CreateDesktopFile(const ScreenUser& user, const wchar_t* path, HANDLE* file)
{
    const ActingAsScreenUser acting(user);
    ErrorCode error = acting.Error();
    if (error == NoError) error = TakeStep(FileStep::ShortcutNewFile);
    return error != NoError ? error : CreateNewFile(path, file);
}

ErrorCode WriteShortcutInPlace(const ScreenUser& user, HANDLE file, const wchar_t* shortcutPath, bool* renamed)
{
    *renamed = false;
    // The link is made with the program's own rights: it is memory, not a file of the desktop's.
    ShellLinkBytes bytes;
    ErrorCode error = bytes.Make(InstallPath(MainProgramName).Chars());
    if (error != NoError) return error;
    const ActingAsScreenUser acting(user);
    error = acting.Error();
    if (error == NoError) error = TakeStep(FileStep::ShortcutWrite);
    if (error == NoError) error = bytes.WriteTo(file);
    if (error == NoError) error = TakeStep(FileStep::ShortcutPlace);
    // Renamed through its handle, replacing whatever has the shortcut's name (a link itself, not
    // what it points at), and the new name written through to the disk. The rename is checked
    // against the user's rights in the folder and over what has the name.
    if (error == NoError) error = RenameOpenFile(file, shortcutPath, true);
    *renamed = error == NoError;
    if (error == NoError) error = TakeStep(FileStep::RenameFlush);
    if (error == NoError && !FlushFileBuffers(file)) error = GetLastError();
    return error;
}
