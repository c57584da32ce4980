#include "install/owned_file.h"

#include <cstddef>

#include "sysinfo/late_bound.h"

namespace {

constexpr DWORD LongestFinalPath = 1024;

// The path by which the system knows the open file or folder, in capitals, so that two of them
// compare without regard to case; false when it cannot be had or is too long.
bool FinalPathOf(HANDLE handle, wchar_t* path)
{
    const DWORD length = LateBound::GetFinalPathNameByHandleW(handle, path, LongestFinalPath, 0);
    if (length == 0 || length >= LongestFinalPath) return false;
    CharUpperBuffW(path, length);
    return true;
}

// Whether the open file is the one that the path names in the path's folder: its final path
// is the folder's final path, a backslash and the path's last part. A link at the name, or in
// Wine a Unix link, opens the file it points at, whose final path is another.
bool IsAtPath(HANDLE file, const wchar_t* path)
{
    const int32_t length = lstrlenW(path);
    int32_t slash = length - 1;
    while (slash >= 0 && path[slash] != L'\\') --slash;
    if (slash <= 0) return false;
    const WideText folderPath = WideText::Copy(path, slash);
    const HANDLE folder = CreateFileW(folderPath.Chars(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    wchar_t expected[LongestFinalPath + MAX_PATH];
    const bool folderKnown = FinalPathOf(folder, expected);
    CloseHandle(folder);
    wchar_t actual[LongestFinalPath];
    if (!folderKnown || !FinalPathOf(file, actual)) return false;
    int32_t end = lstrlenW(expected);
    const int32_t nameLength = length - slash;  // with the backslash
    if (end + nameLength >= static_cast<int32_t>(sizeof(expected) / sizeof(expected[0]))) return false;
    CopyMemory(expected + end, path + slash, nameLength * sizeof(wchar_t));
    end += nameLength;
    expected[end] = L'\0';
    CharUpperBuffW(expected + end - nameLength, nameLength);
    for (int32_t i = 0; i <= end; ++i) {
        if (expected[i] != actual[i]) return false;
    }
    return true;
}

constexpr wchar_t HexDigits[] = L"0123456789abcdef";

}  // namespace

bool SameIdentity(const FileIdentity& first, const FileIdentity& second)
{
    return first.volume == second.volume && first.indexHigh == second.indexHigh && first.indexLow == second.indexLow;
}

ErrorCode IdentityOf(HANDLE file, FileIdentity* identity)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) return GetLastError();
    identity->volume = information.dwVolumeSerialNumber;
    identity->indexHigh = information.nFileIndexHigh;
    identity->indexLow = information.nFileIndexLow;
    return NoError;
}

bool LeadsElsewhere(DWORD attributes, DWORD reparseTag)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(reparseTag);
}

ErrorCode OpenNamedFile(const wchar_t* path, DWORD access, HANDLE* file)
{
    // Windows opens a reparse point itself with this flag, and tells a link by its tag; Wine
    // opens what a Unix link points at (with tag 0 and no reparse attribute), and the final path
    // tells it. A file that a filter keeps behind a reparse point of another kind is opened as
    // it lies on the disk, which is all that renaming or removing it through the handle needs.
    *file = CreateFileW(path, access | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                        nullptr);
    if (*file == INVALID_HANDLE_VALUE) return GetLastError();
    FILE_ATTRIBUTE_TAG_INFO information;
    if (!LateBound::GetFileInformationByHandleEx(*file, FileAttributeTagInfo, &information, sizeof(information))) {
        const ErrorCode error = GetLastError();
        CloseOwnedHandle(file);
        return error;
    }
    ErrorCode error = NoError;
    if (information.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) error = ERROR_ACCESS_DENIED;
    // What Windows refuses to open for writing, which Wine may open.
    if ((access & GENERIC_WRITE) && (information.FileAttributes & FILE_ATTRIBUTE_READONLY)) error = ERROR_ACCESS_DENIED;
    if (LeadsElsewhere(information.FileAttributes, information.ReparseTag)) error = NameLeadsElsewhereError;
    if (error == NoError && !IsAtPath(*file, path)) error = NameLeadsElsewhereError;
    if (error != NoError) CloseOwnedHandle(file);
    return error;
}

ErrorCode CreateNewFile(const wchar_t* path, HANDLE* file)
{
    *file = CreateFileW(path, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return *file == INVALID_HANDLE_VALUE ? GetLastError() : NoError;
}

ErrorCode RenameOpenFile(HANDLE file, const wchar_t* newPath, bool replace)
{
    const DWORD nameBytes = static_cast<DWORD>(lstrlenW(newPath)) * sizeof(wchar_t);
    const DWORD size = static_cast<DWORD>(offsetof(FILE_RENAME_INFO, FileName)) + nameBytes + sizeof(wchar_t);
    auto* rename = static_cast<FILE_RENAME_INFO*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
    if (!rename) return ERROR_NOT_ENOUGH_MEMORY;
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = nameBytes;
    CopyMemory(rename->FileName, newPath, nameBytes);
    const ErrorCode error = LateBound::SetFileInformationByHandle(file, FileRenameInfo, rename, size) ? NoError : GetLastError();
    HeapFree(GetProcessHeap(), 0, rename);
    return error;
}

ErrorCode RemoveOpenFile(HANDLE file)
{
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    return LateBound::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition))
               ? NoError
               : GetLastError();
}

ErrorCode RandomToken(wchar_t* token)
{
    GUID guid;
    const HRESULT result = CoCreateGuid(&guid);
    if (FAILED(result)) return static_cast<ErrorCode>(result);
    // Data1, Data2 and the last six bytes are random in a random GUID; Data3 and the first bytes
    // of Data4 carry its version and variant.
    const uint8_t random[8] = {
        static_cast<uint8_t>(guid.Data1),       static_cast<uint8_t>(guid.Data1 >> 8),
        static_cast<uint8_t>(guid.Data1 >> 16), static_cast<uint8_t>(guid.Data1 >> 24),
        static_cast<uint8_t>(guid.Data2),       static_cast<uint8_t>(guid.Data2 >> 8),
        guid.Data4[2],                          guid.Data4[3],
    };
    for (size_t i = 0; i < sizeof(random); ++i) {
        token[2 * i] = HexDigits[random[i] >> 4];
        token[2 * i + 1] = HexDigits[random[i] & 0xF];
    }
    token[2 * sizeof(random)] = L'\0';
    return NoError;
}

ErrorCode UnforeseeableName(const wchar_t* path, const wchar_t* ending, WideText* name)
{
    wchar_t token[RandomTokenLength + 1];
    const ErrorCode error = RandomToken(token);
    if (error != NoError) return error;
    *name = NamedWithToken(path, token, ending);
    return name->IsEmpty() ? ERROR_NOT_ENOUGH_MEMORY : NoError;
}

WideText NamedWithToken(const wchar_t* path, const wchar_t* token, const wchar_t* ending)
{
    const WideText dotted = JoinWideTexts(path, L".");
    const WideText named = JoinWideTexts(dotted.Chars(), token);
    return JoinWideTexts(named.Chars(), ending);
}

void CloseOwnedHandle(HANDLE* file)
{
    if (*file != INVALID_HANDLE_VALUE && *file != nullptr) CloseHandle(*file);
    *file = INVALID_HANDLE_VALUE;
}
