/*
 * Implements the step gate that the header describes through one file-scope state, which a single
 * gate function reads before every step. The constructor resets that state and points the
 * program's StepGate at Decide, and the destructor clears the pointer. The members only read or
 * change the shared state, so a second gate would reset the state the first reads. StepName and
 * PrintTo give steps readable names in gtest messages, and ExpectedSteps builds a whole run's step
 * sequence with the indices of its landmark steps.
 */
#include "step_gate.h"

#include "test_support.h"

namespace {

// allowed counts the steps to let through and taken records them in order. failing, failedStep and
// failure describe the one step to fail, and collectNames, folders and seen drive the name
// collection.
struct GateState {
    size_t allowed = 0;
    std::vector<FileStep> taken;
    bool failing = false;
    FileStep failedStep = FileStep::JournalCreate;
    ErrorCode failure = NoError;
    bool collectNames = false;
    std::vector<std::string> folders;
    std::set<std::string> seen;
};
// Decide is a plain function pointer and cannot carry a gate object, so it and the members share
// this single instance.
GateState Gate;

ErrorCode Decide(FileStep step)
{
    // The folders are listed before the decision, so names made by the previous step are seen even
    // when this step is refused or failed.
    if (Gate.collectNames) {
        for (const std::string& folder : Gate.folders) {
            for (const std::string& entry : FolderEntries(folder)) Gate.seen.insert(folder + "\\" + entry);
        }
    }
    // A set failure is checked before the count, so the failed step is neither counted nor
    // recorded, and it fails each time it comes until ClearFailure.
    if (Gate.failing && step == Gate.failedStep) return Gate.failure;
    // With allowed 3, the first three steps pass and are recorded, and the fourth and every later
    // step get RunStoppedError without being recorded.
    if (Gate.taken.size() >= Gate.allowed) return RunStoppedError;
    Gate.taken.push_back(step);
    return NoError;
}

}  // namespace

StepGateInPlace::StepGateInPlace(size_t allowed, bool collectNames)
{
    // The whole state is reset so that nothing recorded under an earlier gate leaks into this one.
    Gate = GateState();
    Gate.allowed = allowed;
    Gate.collectNames = collectNames;
    // The install folder is always watched, and WatchDesktop adds further folders to this list.
    Gate.folders = {"C:\\Program Files\\nelvar"};
    StepGate = &Decide;
}

// Clearing the pointer leaves the program's later steps ungated. The state stays until the next
// constructor resets it.
StepGateInPlace::~StepGateInPlace() { StepGate = nullptr; }

void StepGateInPlace::FailStep(FileStep step, ErrorCode error)
{
    Gate.failing = true;
    Gate.failedStep = step;
    Gate.failure = error;
}

// failedStep and failure are kept, but they are read only while failing is set.
void StepGateInPlace::ClearFailure() { Gate.failing = false; }

const std::vector<FileStep>& StepGateInPlace::Taken() const { return Gate.taken; }
const std::set<std::string>& StepGateInPlace::Seen() const { return Gate.seen; }
void StepGateInPlace::WatchDesktop(const std::string& desktop) { Gate.folders.push_back(desktop); }

const char* StepName(FileStep step)
{
    switch (step) {
    case FileStep::JournalCreate: return "journal created";
    case FileStep::JournalWrite: return "journal written";
    case FileStep::JournalFlush: return "journal flushed";
    case FileStep::JournalRemove: return "journal removed";
    case FileStep::JournalSetAside: return "journal set aside";
    case FileStep::PutAside: return "put aside";
    case FileStep::RenameFlush: return "new name flushed";
    case FileStep::DirectoryFlush: return "directory's entries flushed";
    case FileStep::Directory: return "install directory";
    case FileStep::NewFile: return "new file created";
    case FileStep::Write: return "new file written and flushed";
    case FileStep::Place: return "new file placed";
    case FileStep::ShortcutNewFile: return "shortcut file created";
    case FileStep::ShortcutWrite: return "shortcut written";
    case FileStep::ShortcutPlace: return "shortcut placed";
    case FileStep::ShortcutFolderFlush: return "desktop folder's entries flushed";
    case FileStep::PutBack: return "put back";
    case FileStep::Remove: return "removed";
    case FileStep::Drop: return "dropped";
    case FileStep::DirectoryRemove: return "install directory removed";
    }
    // Reached only for a value that matches none of the named enumerators.
    return "?";
}

void PrintTo(FileStep step, std::ostream* out) { *out << StepName(step); }

RunSteps ExpectedSteps(bool earlier)
{
    using S = FileStep;
    // Six files, matching the six new files that the header's account of a run names.
    constexpr size_t files = 6;
    RunSteps run;
    std::vector<S>& steps = run.steps;
    steps = {S::JournalCreate, S::JournalWrite, S::JournalFlush};
    if (earlier) {
        steps.insert(steps.end(), files, S::PutAside);
        steps.push_back(S::DirectoryFlush);
        steps.push_back(S::Directory);
    } else {
        // The record says that the run makes the install directory before it does, and the new
        // directory's name goes through to the disk.
        steps.insert(steps.end(), {S::JournalWrite, S::JournalFlush, S::Directory, S::DirectoryFlush});
    }
    steps.insert(steps.end(), files, S::NewFile);
    steps.insert(steps.end(), {S::JournalWrite, S::JournalFlush});
    steps.insert(steps.end(), files, S::Write);
    // With earlier false there are 3 journal steps, 4 directory steps, 6 NewFile, 2 journal steps
    // and 6 Write, so firstPlace is 21. With earlier true, 6 PutAside and 2 steps stand in for the
    // 4, so it is 25.
    run.firstPlace = steps.size();
    steps.insert(steps.end(), files, S::Place);
    // This is firstPlace plus six, so commit is 27 without earlier files and 31 with them.
    run.commit = steps.size();
    steps.insert(steps.end(), {S::JournalWrite, S::JournalFlush});
    // The shortcut's path went with the commit; its identity goes through before its bytes.
    steps.insert(steps.end(), {S::ShortcutNewFile, S::JournalWrite, S::JournalFlush, S::ShortcutWrite});
    // This is commit plus the 2 commit steps and the 4 shortcut steps: 33, or 37 with earlier
    // files.
    run.shortcutPlaced = steps.size();
    steps.insert(steps.end(), {S::ShortcutPlace, S::RenameFlush});
    // This is shortcutPlaced plus 2: 35, or 39 with earlier files. The whole run is 37 steps, or
    // 47 with the six drops.
    run.completion = steps.size();
    // Only with earlier files are the put-aside files dropped, and only after the commit record
    // has been flushed.
    if (earlier) steps.insert(steps.end(), files, S::Drop);
    steps.insert(steps.end(), {S::DirectoryFlush, S::JournalRemove});
    return run;
}
