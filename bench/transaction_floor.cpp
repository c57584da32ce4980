// The transaction floor, step by step. The model (README, "A power cut"): a power cut keeps what
// was flushed and may drop any other change, each on its own, in any order; a flush writes only
// what its handle names: a file's bytes and its name ("FlushFileBuffers function"), a directory's
// entries through a handle to the directory (MS-FSA 2.1.5.7, "Server Requests Flushing Cached
// Data": the directory structure is persisted too); a sector being written may come back damaged
// whole. A removed file has no handle left: only its folder's flush makes its removal durable.
//
// The order is that of a redo record: the commit is on the disk before the first installed name
// changes, so that a cut after it leaves a run that a recovery completes, and a cut before it a
// run whose installed names were never touched. Renaming first and committing after, as an undo
// record does, would need the install folder flushed once more in between: a new file may take an
// earlier file's name only once the earlier file's new name is on the disk.
#include "transaction_floor.h"

#include <cstdint>

#include "failure.h"
#include "install/transaction/file_operations.h"
#include "install/transaction/owned_file.h"

namespace {

// Beside the install folder, as the setup program's journal is, under a name of its own.
constexpr const wchar_t* FloorRecordPath = L"C:\\Program Files\\nelvar.floor-record";
constexpr const wchar_t* MadeEnding = L".floor-new";
constexpr const wchar_t* AsideEnding = L".floor-old";
// The commit's own 4 KiB: no sector holds both it and the record that the run begins with.
constexpr DWORD CommitOffset = 4096;

// What a recovery needs of the run: which of its names to look for, and whether to undo the run
// or complete it.
struct FloorRecord {
    uint32_t complete;
    wchar_t names[InstallFileCount][16];
};

void RemoveIfThere(const wchar_t* path)
{
    if (!DeleteFileW(path) && GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND) {
        Fail("DeleteFileW", path);
    }
}

}  // namespace

TransactionFloor::TransactionFloor()
{
    const PayloadEntry* const* files = InstallList(InstallLanguage::English);
    for (uint32_t i = 0; i < InstallFileCount; ++i) {
        Destination& destination = destinations_[i];
        destination.path = InstallPath(files[i]->name);
        destination.made = JoinWideTexts(destination.path.Chars(), MadeEnding);
        destination.asideOf = JoinWideTexts(destination.path.Chars(), AsideEnding);
    }
}

TransactionFloor::~TransactionFloor()
{
    for (Destination& destination : destinations_) {
        CloseOwnedHandle(&destination.madeFile);
        CloseOwnedHandle(&destination.earlierFile);
    }
    CloseOwnedHandle(&record_);
}

void TransactionFloor::RemoveLeftovers()
{
    const TransactionFloor names;
    RemoveIfThere(FloorRecordPath);
    for (const Destination& destination : names.destinations_) {
        RemoveIfThere(destination.made.Chars());
        RemoveIfThere(destination.asideOf.Chars());
    }
}

void TransactionFloor::WriteRecord(DWORD offset)
{
    FloorRecord record = {};
    record.complete = offset == CommitOffset;
    const PayloadEntry* const* files = InstallList(InstallLanguage::English);
    for (uint32_t i = 0; i < InstallFileCount; ++i) lstrcpynW(record.names[i], files[i]->name, 16);
    OVERLAPPED at = {};
    at.Offset = offset;
    DWORD written = 0;
    if (!WriteFile(record_, &record, sizeof(record), &written, &at) || written != sizeof(record)) Fail("WriteFile", FloorRecordPath);
    if (!FlushFileBuffers(record_)) Fail("FlushFileBuffers", FloorRecordPath);
}

void TransactionFloor::Work()
{
    // 1. The record, before anything in the install folder changes, so that a cut from then on
    //    leaves the run's names known. Its flush writes its name with its bytes: no folder flush.
    record_ = CreateFileW(FloorRecordPath, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (record_ == INVALID_HANDLE_VALUE) Fail("CreateFileW", FloorRecordPath);
    WriteRecord(0);

    // 2. The new files, created as new under the run's names, written in pieces and each flushed
    //    (WriteCheckedBytes without a CRC), so that their bytes and names are on the disk before
    //    the commit can name them as the installation. One file's flush carries no other's bytes.
    const PayloadEntry* const* files = InstallList(InstallLanguage::English);
    for (uint32_t i = 0; i < InstallFileCount; ++i) {
        Destination& destination = destinations_[i];
        ErrorCode error = CreateNewFile(destination.made.Chars(), &destination.madeFile);
        if (error != NoError) Fail("CreateNewFile", destination.made.Chars(), error);
        const ByteView bytes = files[i]->Bytes();
        error = WriteCheckedBytes(destination.madeFile, &bytes, 1, nullptr);
        if (error != NoError) Fail("WriteCheckedBytes", destination.made.Chars(), error);
    }

    // 3. The commit, in its own 4 KiB, so that a torn commit leaves the record before it whole, and
    //    flushed: from then on a recovery completes the run.
    WriteRecord(CommitOffset);

    // 4. The renames through the files' handles: each earlier file put aside, and the new file
    //    to its name. None is flushed here: a recovery of the committed run would redo what a cut
    //    dropped (place a new file still at its run name, remove an earlier one). The earlier
    //    files are put aside, not replaced, so that freeing their bytes falls into End(), as the
    //    setup program's removal of them falls after its install work; a rename over them would
    //    free them now, and the folder's flush would pay for it.
    for (Destination& destination : destinations_) {
        destination.earlierFile = CreateFileW(destination.path.Chars(), DELETE, 0, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (destination.earlierFile == INVALID_HANDLE_VALUE) Fail("CreateFileW", destination.path.Chars());
        ErrorCode error = RenameOpenFile(destination.earlierFile, destination.asideOf.Chars(), false);
        if (error != NoError) Fail("RenameOpenFile", destination.asideOf.Chars(), error);
        error = RenameOpenFile(destination.madeFile, destination.path.Chars(), false);
        if (error != NoError) Fail("RenameOpenFile", destination.path.Chars(), error);
        CloseOwnedHandle(&destination.madeFile);
    }
}

void TransactionFloor::End()
{
    // 5. The earlier files removed through their handles.
    for (Destination& destination : destinations_) {
        const ErrorCode error = RemoveOpenFile(destination.earlierFile);
        if (error != NoError) Fail("RemoveOpenFile", destination.asideOf.Chars(), error);
        CloseOwnedHandle(&destination.earlierFile);
    }
    // 6. The install folder flushed: every rename and removal in it is an entry of the folder,
    //    and the record's removal relies on all of them. One flush for the twelve renames and six
    //    removals.
    const ErrorCode error = FlushDirectory(InstallRoot);
    if (error != NoError) Fail("FlushDirectory", InstallRoot, error);
    // 7. The record removed through its handle, not flushed: a record that a cut brings back
    //    names a committed run whose run names are all gone, and a recovery of it has nothing
    //    left to do but remove it.
    const ErrorCode removed = RemoveOpenFile(record_);
    if (removed != NoError) Fail("RemoveOpenFile", FloorRecordPath, removed);
    CloseOwnedHandle(&record_);
}
