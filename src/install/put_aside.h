#pragma once
// The previous installation's files, kept aside while a run lasts, so that a run that ends
// without success can leave every file as it was. A file is put aside by renaming it beside
// itself, "<name>.nelvar-old": whatever its size, that costs one change of the folder, and
// putting it back is a rename too. A file that anyone has open or runs (Nelvar running from the
// install directory), or that is read-only, stays where it is, and the step fails. A run that
// was killed leaves such files, and partial writes ("<name>.nelvar-new"), under names that the
// next run recognises and clears before it begins.
#include <cstdint>

#include "common/error_code.h"

// What a run found at a destination path, and so what undoing the run does there.
enum class PreviousFile : uint8_t {
    Untouched,  // the run has not come to this file: left alone
    Absent,     // there was none: what the run wrote there is removed
    PutAside,   // it is kept aside: put back over what the run wrote
};

// Puts the file at the path aside: after it the path is free. A missing file (or folder) is no
// failure: *previous is then Absent. On failure nothing has changed.
ErrorCode PutAside(const char* path, PreviousFile* previous);

// Undoes the run at the path: the file put aside is put back over whatever is there now, or,
// where there was none, what the run wrote there is removed.
void PutBack(const char* path, PreviousFile previous);

// Drops the file put aside, once the run has succeeded.
void DropPutAside(const char* path, PreviousFile previous);

// Clears what an earlier run that was killed left at the path: a partial write is removed; a
// file put aside is put back where the path is empty, and dropped where the earlier run had
// already written its file.
void RecoverEarlierRun(const char* path);

// The endings of the file put aside and of a write in progress (the shortcut's, on the desktop,
// is named in UTF-16).
constexpr const char* PutAsideEnding = ".nelvar-old";
constexpr const char* PartialFileEnding = ".nelvar-new";
constexpr const wchar_t* WidePartialFileEnding = L".nelvar-new";
