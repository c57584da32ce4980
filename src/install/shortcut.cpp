#include "install/shortcut.h"

#include <windows.h>

#include <shlobj.h>

#include "common/com_pointer.h"
#include "install/payload_catalogue.h"
#include "install/file_steps.h"
#include "install/owned_file.h"
#include "install/put_aside.h"
#include "install/screen_user_desktop.h"
#include "sysinfo/late_bound.h"

namespace {

// The bytes of a shell link, written by the link object into a stream over memory: the link is
// never saved by name, so nothing in the desktop folder can redirect its writes.
class ShellLinkBytes {
public:
    ErrorCode Make(const char* target)
    {
        ComPointer<IShellLinkA> link;
        HRESULT result =
            CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.Slot());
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

// A file that this run created as new, and may remove again through its own handle: neither a
// link planted under its name nor anything else in its folder can turn that removal elsewhere.
class NewFile {
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile()
    {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }

    // Creates the file; fails when anything, a link included, has the name already. Others may
    // rename or remove it meanwhile (so that it can be renamed while it is open), never write it.
    ErrorCode Create(const wchar_t* path)
    {
        handle_ = CreateFileW(path, GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        return handle_ == INVALID_HANDLE_VALUE ? GetLastError() : NoError;
    }
    HANDLE Handle() const { return handle_; }

    // Removes the file through its handle, whatever name it has now.
    void Discard() { RemoveOpenFile(handle_); }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Makes the shell link and writes it into a new file at the path; the observer, if any, is told
// of the file before its bytes are written. On failure no file is left.
ErrorCode WriteNewShellLink(const wchar_t* path, const char* target, NewFile* file, NewFileObserver* observer = nullptr)
{
    ShellLinkBytes bytes;
    ErrorCode error = bytes.Make(target);
    if (error != NoError) return error;
    if (observer) {
        error = TakeStep(FileStep::ShortcutNewFile);
        if (error != NoError) return error;
    }
    error = file->Create(path);
    if (error != NoError) return error;
    if (observer) {
        error = observer->Created(file->Handle());
        if (error == NoError) error = TakeStep(FileStep::ShortcutWrite);
        if (error == RunStoppedError) return error;
    }
    if (error == NoError) error = bytes.WriteTo(file->Handle());
    if (error != NoError) file->Discard();
    return error;
}

}  // namespace

WideText GetDesktopDirectory() { return ScreenUserDesktopFolder(); }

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
    NewFile file;
    return WriteNewShellLink(fileName.Chars(), target, &file);
}

WideText DesktopShortcutPath()
{
    const WideText desktop = GetDesktopDirectory();
    if (desktop.IsEmpty()) return WideText();
    const WideText name = JoinWideTexts(desktop.Chars(), ShortcutBaseName);
    return ShortcutFileName(name.Chars());
}

ErrorCode CreateDesktopShortcut(WideText* shortcutPath)
{
    *shortcutPath = DesktopShortcutPath();
    if (shortcutPath->IsEmpty()) {
        *shortcutPath = ShortcutFileName(ShortcutBaseName);  // what the box names
        return ERROR_PATH_NOT_FOUND;
    }
    WideText partial;
    const ErrorCode error = UnforeseeableName(shortcutPath->Chars(), WidePartialFileEnding, &partial);
    if (error != NoError) return error;
    return CreateDesktopShortcutAt(shortcutPath->Chars(), partial.Chars(), nullptr);
}

ErrorCode CreateDesktopShortcutAt(const wchar_t* shortcutPath, const wchar_t* partialPath, NewFileObserver* observer)
{
    NewFile file;
    ErrorCode error = WriteNewShellLink(partialPath, InstallPath(MainProgramName).Bytes(), &file, observer);
    if (error != NoError) return error;
    if (observer) {
        error = TakeStep(FileStep::ShortcutPlace);
        if (error != NoError) return error;
    }
    // The rename replaces whatever has the shortcut's name, a link itself and not what it
    // points at. The file stays open meanwhile, so that a failed rename can still remove it
    // through its handle.
    if (!MoveFileExW(partialPath, shortcutPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
        file.Discard();
    }
    return error;
}
