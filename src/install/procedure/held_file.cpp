#include "install/procedure/held_file.h"

#include <windows.h>

namespace {

constexpr DWORD FullSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What the run's own openings ask for where it renames or removes a file.
constexpr DWORD NeededAccess = GENERIC_READ | GENERIC_WRITE | DELETE;

}  // namespace

Refusal ProbeRefusal(ErrorCode error, const wchar_t* path, const ScreenUser* user)
{
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_USER_MAPPED_FILE) {
        return Refusal::Held;
    }
    if (error != ERROR_ACCESS_DENIED) return Refusal::Lasting;
    if (user) {
        const ActingAsScreenUser acting(*user);
        return acting.Error() == NoError ? ProbeRefusal(error, path) : Refusal::Lasting;
    }
    // Reading the attributes is refused to nobody who may list the folder, and with full sharing
    // no holder stands in the way: only a pending removal refuses it. The name itself is opened,
    // not what a link there leads to.
    HANDLE file = CreateFileW(path, FILE_READ_ATTRIBUTES, FullSharing, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Where nothing has the name, what refused the step was its folder, not a file there.
        const DWORD opened = GetLastError();
        return opened == ERROR_FILE_NOT_FOUND ? Refusal::Folder
               : opened == ERROR_PATH_NOT_FOUND ? Refusal::Lasting
                                                : Refusal::Held;
    }
    BY_HANDLE_FILE_INFORMATION information;
    const BOOL known = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    if (!known || (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
        return Refusal::Lasting;
    }
    // With full sharing, only the file's DACL can refuse the access; a holder that shares less
    // than that answers with a sharing violation.
    file = CreateFileW(path, NeededAccess, FullSharing, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED ? Refusal::Lasting : Refusal::Held;
    CloseHandle(file);
    // The file can be opened, yet the step was refused: another program has it open (a file that
    // is open is never replaced by a rename, whatever it shares).
    return Refusal::Held;
}
