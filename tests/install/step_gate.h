#pragma once
// Ending an installation run right before one of its file-system steps, as ending its process
// there would, or failing one step as a failing system call would; and the steps that a whole
// run takes, in order, as a transaction must take them.
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "common/error_code.h"
#include "install/transaction/file_steps.h"

// Puts itself in place of the program's step gate for its lifetime. It lets `allowed` steps
// through and refuses every later one (RunStoppedError), recording the steps it let through;
// with a failure set, it fails that step instead, each time it comes, with the error. Where
// asked, it also collects every name it sees in the install folder and on the desktop before
// each step, so that a test knows the names that a run chose.
class StepGateInPlace {
public:
    explicit StepGateInPlace(size_t allowed, bool collectNames = false);
    ~StepGateInPlace();
    StepGateInPlace(const StepGateInPlace&) = delete;
    StepGateInPlace& operator=(const StepGateInPlace&) = delete;

    void FailStep(FileStep step, ErrorCode error);
    void ClearFailure();
    const std::vector<FileStep>& Taken() const;
    // Full paths (ANSI) of the entries seen.
    const std::set<std::string>& Seen() const;
    void WatchDesktop(const std::string& desktop);
};

const char* StepName(FileStep step);
// Steps by their names in failure messages.
void PrintTo(FileStep step, std::ostream* out);

// A whole run's steps: the journal made and flushed before the first change in the install
// folder; the earlier files' new names flushed (with their folder's entries) before anything can
// take their old ones; the six new files made and their identities flushed with the journal before
// any of them gets a byte; each written and flushed before the first takes its name; the record
// that they are in place flushed before anything put aside is dropped; the folder's entries
// flushed before the journal is removed, last.
struct RunSteps {
    std::vector<FileStep> steps;
    size_t firstPlace = 0;      // the first new file's rename over its destination
    size_t commit = 0;          // the step that writes the record of the six files in place
    size_t shortcutPlaced = 0;  // the shortcut's rename
    size_t completion = 0;      // the first step of the completion
};
RunSteps ExpectedSteps(bool earlier);
