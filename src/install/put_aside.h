#pragma once
// The earlier installation's files, kept aside while a run lasts, and what becomes of them when
// the run ends: put back over the run's files when it is undone, dropped when it is complete. A
// file is put aside by renaming it beside itself under a name nobody can foresee, which costs one
// change of the folder whatever its size. Every later step acts on what the run's journal
// names, and only on the file that the journal says is there (its identity), through that file's
// own handle: a name that someone has meanwhile turned into a link, a directory or another file
// is left alone.
#include <windows.h>

#include "common/error_code.h"
#include "common/text.h"
#include "common/wide_text.h"
#include "install/owned_file.h"
#include "install/run_journal.h"

// Opens the earlier file at the path, to be put aside: held without sharing, for renaming. A
// missing file (or folder) is no failure: *file is then INVALID_HANDLE_VALUE. A file that is in
// use or read-only, a directory, and a link or a name that leads elsewhere fail, and change
// nothing.
ErrorCode OpenEarlierFile(const char* path, HANDLE* file, FileIdentity* identity);

// Renames the held earlier file to its put-aside name, without replacing anything there.
ErrorCode PutAside(HANDLE file, const char* asidePath);

// Ends the run that the journal records as its outcome says. Undone: each file it put aside
// goes back over whatever has its name now, each file it added and each temporary file it made
// is removed, and the install directory goes if the run made it and it is empty. Completed (its
// six files are in place): what it put aside is dropped, and any temporary file it made removed.
// Repeating it after a failure goes on where it stopped. On failure *failedPath names the file
// that could not be put back or removed.
ErrorCode FinishRecordedRun(const JournalRecord& record, WideText* failedPath);

// The endings of a file put aside and of a new file being written.
constexpr const char* PutAsideEnding = ".nelvar-old";
constexpr const char* PartialFileEnding = ".nelvar-new";
constexpr const wchar_t* WidePartialFileEnding = L".nelvar-new";
