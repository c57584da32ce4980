#pragma once
// Whether a step that failed at a file waits for another program to let the file go, or is told
// at once. A virus scanner, an indexer, a sync client or the desktop shell opens a file to read
// it and soon lets it go; while it has it open, Windows refuses to replace or remove it (a
// sharing violation, or "access denied" where the file is renamed over or removed). A file whose
// removal is pending refuses every opening with "access denied" until its last handle is closed.
// But "access denied" is also the answer of a file whose DACL refuses the access, of a read-only
// file and of a directory, which no waiting changes.
#include "common/error_code.h"

// Whether the failure of a step at the path passes by itself: the file is held by another program,
// or its removal is pending. "Access denied" is probed before it is decided: an attributes-only
// opening with full sharing that is refused means a pending removal; a directory, a read-only
// file, nothing at the path, or an opening with the access that the run asks for (reading,
// writing and deletion) and full sharing that is refused, is a refusal; anything else is a hold.
bool IsHeldByAnotherProgram(ErrorCode error, const wchar_t* path);
