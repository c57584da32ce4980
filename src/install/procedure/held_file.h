#pragma once
// Whether a step that failed at a file waits for another program to let the file go, or is told
// at once. A virus scanner, an indexer, a sync client or the desktop shell opens a file to read
// it and soon lets it go; while it has it open, Windows refuses to replace or remove it (a
// sharing violation, or "access denied" where the file is renamed over or removed). A file whose
// removal is pending refuses every opening with "access denied" until its last handle is closed.
// But "access denied" is also the answer of a folder that refuses to have a file made in it, of
// a file whose DACL refuses the access, of a read-only file and of a directory, which no waiting
// changes. So the object that refused the step is probed: the name that the failed call acted on
// (for a new file, its new name), with the rights that the step had.
#include <cstdint>

#include "common/error_code.h"
#include "install/screen_user/screen_user.h"

// What refused a step.
enum class Refusal : uint8_t {
    Lasting,  // nothing that passes by itself: told at once, with the system's reason
    Held,     // another program holds the file, or its removal is pending: waited for, then told so
    Folder,   // the folder refused to have a file made or renamed at the name: told at once, and so
};

// Probes what refused a step at the name. "Access denied" is probed before it is decided: an
// attributes-only opening with full sharing that is refused means a pending removal; nothing at
// the name means that its folder refused; a directory, a read-only file, or an opening with the
// access that the run asks for (reading, writing and deletion) and full sharing that is refused,
// is a lasting refusal; anything else is a hold. Probed as the user whose rights the step had
// (ActingAsScreenUser; nullptr: the program's own): a refusal that the program cannot probe so is
// lasting.
Refusal ProbeRefusal(ErrorCode error, const wchar_t* path, const ScreenUser* user = nullptr);
