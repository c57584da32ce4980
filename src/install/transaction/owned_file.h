#pragma once
// Files that a run makes and later renames or removes in folders that others may change (the
// install folder can exist before the run with other rights; the desktop is the user's). A name
// there is never written through or removed by name: a file is created as new under a name
// nobody can foresee, opened again only when it is a plain file at exactly that name (not a
// link, not a directory, not reached through either), recognised by its identity, and renamed
// or removed through its own handle.
#include <windows.h>

#include <cstdint>

#include "common/error_code.h"
#include "common/wide_text.h"

// What makes a file that file, whatever its name: its volume's serial number and its 128-bit
// identifier on that volume (FILE_ID_INFO; a ReFS identifier need not fit 64 bits). Where the
// system has no 128-bit identifier (before Windows 8), or the file system gives none for the file
// (all zeros, or all ones, which are to be ignored), the volume's 32-bit serial number and the
// 64-bit file index in the identifier's low bytes, as FILE_ID_INFO gives it for NTFS. Identifiers
// are not guaranteed to be unique over time: a file made after another's removal may get its
// identifier again (Wine passes on a Unix inode number, which is reused so), so an identity is
// only ever compared while the run's own record is in force.
struct FileIdentity {
    uint64_t volume = 0;
    uint8_t identifier[16] = {};
};
bool SameIdentity(const FileIdentity& first, const FileIdentity& second);
ErrorCode IdentityOf(HANDLE file, FileIdentity* identity);

// What a name that leads elsewhere (a link, or a folder reached through one) reports.
constexpr ErrorCode NameLeadsElsewhereError = ERROR_CANT_ACCESS_FILE;

// Whether a file with these attributes and this reparse tag (as FileAttributeTagInfo gives
// them) stands for another named entity: a reparse point whose tag has the name surrogate bit
// (IsReparseTagNameSurrogate) is a symbolic link, a junction, a mount point or the like. Other
// reparse points are the file itself, kept by a filter: compressed by the system (WOF),
// deduplicated, a cloud file's placeholder, an app execution alias. The tag means nothing
// without FILE_ATTRIBUTE_REPARSE_POINT.
bool LeadsElsewhere(DWORD attributes, DWORD reparseTag);

// Opens the file at exactly the path, without sharing, for the access asked (DELETE among it to
// rename or remove it) and for reading its attributes: fails with NameLeadsElsewhereError where
// the name is a link (LeadsElsewhere) or leads to a file elsewhere, with ERROR_ACCESS_DENIED for
// a directory, and as CreateFileW fails where nothing has the name (ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND) or the file is in use or read-only; where it cannot be told now whether
// the name leads elsewhere, with the error of the call that failed. *file is INVALID_HANDLE_VALUE
// after any failure.
ErrorCode OpenNamedFile(const wchar_t* path, DWORD access, HANDLE* file);

// Creates the file as new, for writing, deletion and reading its attributes (its identity),
// without sharing: fails when anything, a link included, has the name already (a reparse point
// at the name is the name's own file, not followed).
ErrorCode CreateNewFile(const wchar_t* path, HANDLE* file);

// Renames the open file (opened with DELETE access) to the path; with replace, over a file
// that has that name (a link there is replaced itself, not what it points at).
ErrorCode RenameOpenFile(HANDLE file, const wchar_t* newPath, bool replace);
// Removes the open file (opened with DELETE access) through its handle, once it is closed.
ErrorCode RemoveOpenFile(HANDLE file);

// 16 hexadecimal digits of 64 bits from the system's random number generator (BCryptGenRandom),
// and a zero, so that nobody can know a name made with them before the run has chosen it.
constexpr uint32_t RandomTokenLength = 16;
ErrorCode RandomToken(wchar_t* token);
// "<path>.<16 hexadecimal digits><ending>", with digits of a new RandomToken.
ErrorCode UnforeseeableName(const wchar_t* path, const wchar_t* ending, WideText* name);
// "<path>.<token><ending>"; empty where memory runs out.
WideText NamedWithToken(const wchar_t* path, const wchar_t* token, const wchar_t* ending);

// Closes the handle, if it is one, and forgets it.
void CloseOwnedHandle(HANDLE* file);
