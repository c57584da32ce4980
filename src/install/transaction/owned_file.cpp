#include "install/transaction/owned_file.h"

#include <cstdlib>

#include "sysinfo/late_bound.h"

namespace {

constexpr DWORD LongestFinalPath = 1024;

// Characters on the heap for the span of a call: more than a function's frame may hold (see the
// frame limit in CMakeLists.txt).
struct HeapChars {
    explicit HeapChars(size_t count) : chars(static_cast<wchar_t*>(std::malloc(count * sizeof(wchar_t)))) {}
    ~HeapChars() { std::free(chars); }
    HeapChars(const HeapChars&) = delete;
    HeapChars& operator=(const HeapChars&) = delete;
    wchar_t* const chars;
};

// The path by which the system knows the open file or folder, in capitals, so that two of them
// compare without regard to case.
ErrorCode FinalPathOf(HANDLE handle, wchar_t* path)
{
    const DWORD length = LateBound::GetFinalPathNameByHandleW(handle, path, LongestFinalPath, 0);
    if (length == 0) return GetLastError();
    if (length >= LongestFinalPath) return ERROR_FILENAME_EXCED_RANGE;
    CharUpperBuffW(path, length);
    return NoError;
}

// Whether the open file is the one that the path names in the path's folder: its final path is
// the folder's final path, a backslash and the path's last part. A link at the name, or in Wine a
// Unix link, opens the file it points at, whose final path is another: NameLeadsElsewhereError.
// Where that cannot be told now (the folder cannot be opened, a final path cannot be had), the
// failing call's error: never taken for a link.
ErrorCode IsAtPath(HANDLE file, const wchar_t* path)
{
    const int32_t length = lstrlenW(path);
    int32_t slash = length - 1;
    while (slash >= 0 && path[slash] != L'\\') --slash;
    if (slash <= 0) return NameLeadsElsewhereError;
    const WideText folderPath = WideText::Copy(path, slash);
    const HANDLE folder = CreateFileW(folderPath.Chars(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return GetLastError();
    constexpr int32_t ExpectedLength = LongestFinalPath + MAX_PATH;
    const HeapChars paths(ExpectedLength + LongestFinalPath);
    wchar_t* expected = paths.chars;
    wchar_t* actual = expected + ExpectedLength;
    ErrorCode error = expected ? FinalPathOf(folder, expected) : ERROR_NOT_ENOUGH_MEMORY;
    CloseHandle(folder);
    if (error == NoError) error = FinalPathOf(file, actual);
    if (error != NoError) return error;
    int32_t end = lstrlenW(expected);
    const int32_t nameLength = length - slash;  // with the backslash
    if (end + nameLength >= ExpectedLength) return ERROR_FILENAME_EXCED_RANGE;
    CopyMemory(expected + end, path + slash, nameLength * sizeof(wchar_t));
    end += nameLength;
    expected[end] = L'\0';
    CharUpperBuffW(expected + end - nameLength, nameLength);
    for (int32_t i = 0; i <= end; ++i) {
        if (expected[i] != actual[i]) return NameLeadsElsewhereError;
    }
    return NoError;
}

constexpr wchar_t HexDigits[] = L"0123456789abcdef";

// Bytes from the system's preferred random number generator ("BCryptGenRandom function"). Windows
// Vista has no preferred one: there the generator is opened as an algorithm provider.
ErrorCode SystemRandom(uint8_t* bytes, ULONG count)
{
    constexpr ULONG UseSystemPreferredGenerator = 0x00000002;  // BCRYPT_USE_SYSTEM_PREFERRED_RNG
    LONG status = LateBound::BCryptGenRandom(nullptr, bytes, count, UseSystemPreferredGenerator);
    if (status < 0 && status != LateBound::ProcedureNotFound) {
        void* generator = nullptr;
        status = LateBound::BCryptOpenAlgorithmProvider(&generator, L"RNG", nullptr, 0);
        if (status >= 0) {
            status = LateBound::BCryptGenRandom(generator, bytes, count, 0);
            LateBound::BCryptCloseAlgorithmProvider(generator, 0);
        }
    }
    // An NTSTATUS, as the HRESULT that carries it.
    return status >= 0 ? NoError : static_cast<ErrorCode>(status) | 0x10000000u;
}

}  // namespace

bool SameIdentity(const FileIdentity& first, const FileIdentity& second)
{
    if (first.volume != second.volume) return false;
    for (uint32_t i = 0; i < sizeof(first.identifier); ++i) {
        if (first.identifier[i] != second.identifier[i]) return false;
    }
    return true;
}

ErrorCode IdentityOf(HANDLE file, FileIdentity* identity)
{
    FILE_ID_INFO id;
    if (LateBound::GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof(id))) {
        // A file system without 128-bit identifiers answers with zeros, and one that cannot
        // establish a file's with ones; neither may be taken for the file's: every file there
        // would be the same file. The 64-bit index stands in for them.
        uint8_t any = 0;
        uint8_t all = 0xFF;
        for (const uint8_t byte : id.FileId.Identifier) {
            any |= byte;
            all &= byte;
        }
        if (any != 0 && all != 0xFF) {
            identity->volume = id.VolumeSerialNumber;
            CopyMemory(identity->identifier, id.FileId.Identifier, sizeof(identity->identifier));
            return NoError;
        }
    } else {
        // Where the system has no such class (before Windows 8) the 64-bit index stands in too,
        // low bytes first: every identity on one system is then taken the same way. Any other
        // failure is told.
        const ErrorCode error = GetLastError();
        if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) return error;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) return GetLastError();
    *identity = FileIdentity();
    identity->volume = information.dwVolumeSerialNumber;
    const uint64_t index = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    for (uint32_t i = 0; i < 8; ++i) identity->identifier[i] = static_cast<uint8_t>(index >> (8 * i));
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
    if (error == NoError) error = IsAtPath(*file, path);
    if (error != NoError) CloseOwnedHandle(file);
    return error;
}

ErrorCode CreateNewFile(const wchar_t* path, HANDLE* file)
{
    *file = CreateFileW(path, GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return *file == INVALID_HANDLE_VALUE ? GetLastError() : NoError;
}

ErrorCode RenameOpenFile(HANDLE file, const wchar_t* newPath, bool replace)
{
    // The structure with its one-character name, and the name: at least its size and the name's, as
    // the structure's page asks; the zeroed memory ends the name.
    const DWORD nameBytes = static_cast<DWORD>(lstrlenW(newPath)) * sizeof(wchar_t);
    const DWORD size = static_cast<DWORD>(sizeof(FILE_RENAME_INFO)) + nameBytes;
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
    uint8_t random[8];
    const ErrorCode error = SystemRandom(random, sizeof(random));
    if (error != NoError) return error;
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
