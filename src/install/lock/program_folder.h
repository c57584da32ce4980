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
// TrustedInstaller and the account that the program runs as may add to it or change it, nor to
// what the run makes in it, which takes on what the folder passes on ("ACE Inheritance Rules");
// the install folder too, where it exists already. Any other folder in which the run writes with
// its own rights is checked the same way (the public desktop, install/screen_user/).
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
    PassedOn,             // what it passes on would let another account change what the run makes in it
};

// What the run makes in a folder: files (in the install folder, on the desktop), or a folder with
// files in it (the install folder in "C:\Program Files").
enum class MadeInFolder : uint8_t { Files, FolderWithFiles };

struct FolderVerdict {
    FolderFault fault = FolderFault::None;
    const wchar_t* folder = ProgramFilesFolder;  // the folder at fault
    ErrorCode error = NoError;                   // the failing call's error, where a call failed
    WideText detail;
    bool shortcutFolder = false;  // the folder is the desktop shortcut's, not the installation's
};

// Checks "C:\Program Files", the install folder where it exists as a folder (anything else at
// its name is told when the run makes the directory), and the shortcut's folder where one is
// given: a desktop in which the run makes the shortcut with its own rights, checked as the install
// folder is.
FolderVerdict CheckProgramFolder(const wchar_t* shortcutFolder);

// Whether nobody but Administrators, SYSTEM, TrustedInstaller and self may add to a folder with
// this owner and DACL, or change it, nor change what the run makes in it: Owner where another
// account owns it; Grant where an entry of the DACL that applies to the folder itself allows
// another account to add a file or a folder, to write, to delete, or to change the DACL or the
// owner; PassedOn where an entry that what is made in it takes on ("ACE Inheritance Rules") would
// allow another account so much there: a file made in the folder takes on the entries marked
// OBJECT_INHERIT, a folder made in it those marked CONTAINER_INHERIT, and a file made in that
// folder those marked OBJECT_INHERIT without NO_PROPAGATE_INHERIT. CREATOR OWNER there becomes
// the owner of what the run makes, the account that it runs as (or Administrators, the default
// owner of an elevated administrator's objects). A missing DACL allows everyone everything.
// *offender is the account at fault (Everyone for a missing DACL; nullptr for an entry that this
// program cannot read).
FolderFault JudgeFolderSecurity(const SID* owner, const ACL* dacl, const SID* self, MadeInFolder made,
                                const SID** offender);

// The SID in its string form, "S-1-5-32-544".
WideText SidText(const SID* sid);
