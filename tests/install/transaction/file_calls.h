#pragma once
// A witness of the file-system calls that the code under test makes: the calls themselves, taken
// where the test program's code calls the system (its import table, and the functions it binds
// at run time through GetProcAddress), not the steps the code announces. While a recording runs,
// every call that changes the disk is written down with its effect: a file made, bytes written at
// an offset, a file's end set, a rename, a removal, a directory made or removed, a flush. A recording can also end
// the run after any one change, as a kill ends it (every later call that could change the disk
// fails and changes nothing; handles still close, as the system closes them), fail any call as
// the system fails it, once or for ever, run the tick count only when something asks for the
// time (a wait for messages with a time-out then passes at once, its time counted), so that waits
// of seconds pass at once, and answer for a file system that gives no 128-bit file identifiers.
//
// Files and directories are told apart by their identity (volume and file index), numbered in the
// order they are first seen: the number is the same whatever name the object has.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a change did.
enum class Change : uint8_t {
    Create,           // a file made at path
    Write,            // bytes written into object at offset
    Rename,           // object renamed from `from` to path
    Remove,           // object removed from path (its handle closed with its removal asked for)
    MakeDirectory,    // a directory made at path
    RemoveDirectory,  // the directory at path removed
    Flush,            // object (a file, or a directory when directory is set) written through
    Truncate,         // object's end set at offset
};

struct DiskChange {
    DiskChange(Change what, uint32_t of, std::wstring at = {}, std::wstring was = {})
        : change(what), object(of), path(std::move(at)), from(std::move(was))
    {
    }
    Change change;
    uint32_t object = 0;
    std::wstring path;  // as the program spelled it
    std::wstring from;  // Rename
    uint64_t offset = 0;
    std::string bytes;  // Write
    bool directory = false;  // Flush of a directory's handle
};

// The calls that can be failed, and what each is in the trace.
enum class CallKind : uint8_t { Open, CreateNew, Read, Write, Flush, Rename, Dispose, MakeDirectory, RemoveDirectory, SetEnd };

// A call made while recording: its kind, the name of what it acted on (the file's name at the
// time for a call through a handle, the new name for a rename) in capitals, and which call of its
// kind on that name it was (0 for the first).
struct FileCallSite {
    CallKind kind;
    std::wstring path;
    uint32_t occurrence;
    bool operator==(const FileCallSite& other) const
    {
        return kind == other.kind && path == other.path && occurrence == other.occurrence;
    }
};

const char* CallKindName(CallKind kind);
std::string Narrow(const std::wstring& text);
std::wstring Upper(std::wstring text);

// A failure to give instead of a call: the call at the site fails with the error, and changes
// nothing; for ever: so does every later call of its kind on its name. A site path that ends in
// '*' stands for every name that begins with the rest.
struct InjectedFailure {
    FileCallSite site;
    DWORD error;
    bool forever;
    // For reads: only a read of bytes in [begin, end) fails (a damaged sector), whichever call it is.
    uint64_t begin = 0, end = 0;
};

// The object numbers of one scenario: the same identity gives the same number.
class ObjectNumbers {
public:
    uint32_t Of(const BY_HANDLE_FILE_INFORMATION& information);
    void Clear();
};
ObjectNumbers& Objects();

// The identity of the file or directory at the path as an object number; 0 where nothing is there.
// With information, what the system tells of it too.
uint32_t ObjectAt(const std::wstring& path, BY_HANDLE_FILE_INFORMATION* information = nullptr);

// Records while it lives; one at a time.
class FileCallRecording {
public:
    FileCallRecording();
    ~FileCallRecording();
    FileCallRecording(const FileCallRecording&) = delete;
    FileCallRecording& operator=(const FileCallRecording&) = delete;

    // Ends the run after that many changes, as a kill would.
    void StopAfter(size_t changes);
    bool Stopped() const;
    void Inject(const InjectedFailure& failure);
    // Whether an injected failure was given.
    bool Injected() const;
    // Runs the tick count only when it is read: each reading is later than the last by the step.
    void UseQuietClock(DWORD stepMilliseconds = 20);
    // Answers every question for a file's 128-bit identifier (FileIdInfo) with the byte in each of
    // its 16 bytes: 0 as a file system without such identifiers, 0xFF as one that cannot
    // establish the file's.
    void AnswerFileIdsWith(uint8_t byte);
    // Called with the new object's number and its path right after a file is made, while the
    // program still holds it: a vault can keep the file's identity alive under a name of its own.
    void OnCreate(std::function<void(uint32_t, const std::wstring&)> keep);

    const std::vector<DiskChange>& Changes() const;
    const std::vector<FileCallSite>& Calls() const;
    // What went wrong in the witness itself (a call it could not follow); empty when nothing did.
    const std::string& Problem() const;
};

// The path of an open handle's object as the witness last knew it (in capitals); "" for none.
std::wstring KnownPathOf(HANDLE handle);
