#pragma once
// The folder under which an installation writes, "C:\Program Files", is fixed. Only administrators
// may change it where it is this Windows' own program folder; where Windows lives on another
// drive it may be missing, or C: may be a data drive, whose root lets any signed-in user make
// folders. Whoever made "C:\Program Files" there could change the programs installed in it (the
// next start of Nelvar would run their code), hold the installation lock, or plant a record.
//
// So, before the run writes anything (its lock included), it checks that "C:\Program Files" is
// the folder that this Windows keeps its programs in (the 64-bit view of the registry's
// ProgramFilesDir, which 32-bit Windows has alone), and that nobody but Administrators, SYSTEM,
// TrustedInstaller and the account that the program runs as may add to it or change it; the
// install folder too, where it exists already.
#include <windows.h>

#include <cstdint>

#include "common/error_code.h"
#include "common/wide_text.h"

constexpr const wchar_t* ProgramFilesFolder = L"C:\\Program Files";

// What keeps the run from writing under a folder.
enum class FolderFault : uint8_t {
    None,
    ProgramFilesUnknown,  // this Windows' program folder could not be read: the error says why
    NotProgramFiles,      // this Windows keeps its programs elsewhere: the detail says where
    Missing,              // the folder does not exist
    Unreadable,           // its owner and DACL could not be read: the error says why
    Owner,                // another account owns it: the detail is that account's SID
    Grant,                // its DACL lets another account add to it or change it: the detail is its SID
};

struct FolderVerdict {
    FolderFault fault = FolderFault::None;
    const wchar_t* folder = ProgramFilesFolder;  // the folder at fault
    ErrorCode error = NoError;                   // the failing call's error, where a call failed
    WideText detail;
};

// Checks "C:\Program Files", and the install folder where it exists as a folder (anything else
// at its name is told when the run makes the directory).
FolderVerdict CheckProgramFolder();

// Whether nobody but Administrators, SYSTEM, TrustedInstaller and self may add to a folder with
// this owner and DACL, or change it: Owner where another account owns it; Grant where an entry of
// the DACL that applies to the folder itself (not one that it only passes on) allows another
// account to add a file or a folder, to write, to delete, or to change the DACL or the owner. A
// missing DACL allows everyone everything. *offender is the account at fault (Everyone for a
// missing DACL; nullptr for an entry that this program cannot read).
FolderFault JudgeFolderSecurity(const SID* owner, const ACL* dacl, const SID* self, const SID** offender);

// The SID in its string form, "S-1-5-32-544".
WideText SidText(const SID* sid);
