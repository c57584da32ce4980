#pragma once
// The crash-state explorer: an installation's file-system calls recorded as they are made
// (file_calls.h), every state that the model of the disk (disk_model.h) allows after every one of
// them made on the disk whole (disk_vault.h), the next run's real recovery run on each, and one
// invariant checked:
//   - the six names hold the earlier installation whole or the new one whole, byte for byte;
//   - nothing outside the run's own names was touched (the user's files, the user's desktop);
//   - no file of either version sits at a name where it does not belong (nothing is left under a
//     run's temporary or put-aside name, nor a directory that the run made);
//   - the record is gone (or, after a Cancel that could not put everything back, is one that the
//     next run acts on);
//   - the next run installs.
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "disk_model.h"
#include "disk_vault.h"
#include "file_calls.h"
#include "install/payload/payload_catalogue.h"
#include "test_support.h"

// What the disk held before the run, and the language of the run and of the next.
struct Scenario {
    const char* what;
    bool earlier;          // an earlier installation of another build, with a file of the user's beside it
    bool earlierShortcut;  // the user's own nelvar.lnk on the desktop
    InstallLanguage language = InstallLanguage::English;
};

// Which installation the install folder holds.
enum class Outcome { Earlier, New, Neither };
const char* OutcomeName(Outcome outcome);

// Where in a run a change falls, from what the change does and to which name (never from what the
// program announces): the rows of the states text.
std::vector<std::string> PhasesOf(const std::vector<DiskChange>& changes, const std::wstring& desktop);

// The rows of transaction_states.md: each phase with the outcomes it allows.
std::map<std::string, std::set<Outcome>> StatesTextRows(std::string* problem);

// How a recorded run goes: ended after that many changes (as a kill), with calls failed, its
// boxes answered (Cancel where no answer is given).
struct RunOptions {
    size_t stopAfter = SIZE_MAX;
    std::vector<InjectedFailure> failures;
    std::function<int(const BoxCall&)> answer;
};

// What a recorded run did.
struct RunRecord {
    bool succeeded = false;  // installed, or (a recovery) ended the earlier run
    bool injected = false;   // a failure was given
    std::vector<DiskChange> changes;
    std::vector<FileCallSite> calls;
    std::vector<BoxCall> boxes;
    std::string problem;  // the witness's own
};

struct Tally {
    size_t cutPoints = 0;
    size_t states = 0;         // states made and recovered (each distinct one once)
    size_t distinct = 0;       // of them, distinct
    size_t sampledPoints = 0;  // cut points where only a sample of the combinations was taken
    size_t sampledRunPoints = 0;  // of them, those of the run itself (not of a recovery)
    double combinations = 0;   // every combination the model allows, summed over the cut points
    size_t failures = 0;       // runs with a failed call
    std::set<std::string> phases;
};

class CrashExplorer {
public:
    CrashExplorer(const std::wstring& desktop, uint64_t seed, bool everything);

    uint64_t Seed() const { return seed_; }
    bool Everything() const { return everything_; }
    const Tally& Counted() const { return tally_; }
    // Every violation found, each with what made its state; empty when the invariant held.
    const std::vector<std::string>& Violations() const { return violations_; }

    // Makes the disk hold what the scenario has before the run, and reads it as the base state.
    bool Prepare(const Scenario& scenario);
    const DiskState& Base() const { return base_; }
    std::set<std::wstring> Directories() const { return vault_.Directories(); }
    // Makes the disk hold the state; false, with a violation, where it cannot.
    bool Make(const DiskState& state, const std::string& made);
    // The installation run on what the disk holds, and the next run's recovery, recorded.
    RunRecord Install(const RunOptions& options = {});
    RunRecord Recover(const RunOptions& options = {});
    // The invariant on what the disk holds now; "" where it holds. *outcome receives which
    // installation the six names hold; *key, where asked, the state read.
    std::string Check(Outcome* outcome, bool recordMayStay, std::string* key = nullptr);
    // The next run on what the disk holds: its recovery and a whole installation, checked.
    std::string CheckNextRunInstalls();

    // The whole installation from the base state, recorded and checked against the model: the new
    // installation whole; or, cancelled, the run undone, the earlier installation whole.
    bool RecordInstallation(std::vector<DiskChange>* changes, std::vector<FileCallSite>* calls, bool cancelled = false);
    // Every state that a kill or a power cut after each of the changes may leave, recovered and
    // checked. The recovery of every nestedEvery-th of them is itself cut after each of its
    // changes, one level deep, and each state it may leave recovered and checked.
    void ExploreCuts(const std::vector<DiskChange>& changes, size_t nestedEvery);
    // The installation run with the call failing as given, its boxes answered with Retry as many
    // times as given and then Cancel; then the next run's recovery and a whole installation, all
    // checked.
    void ExploreFailure(const InjectedFailure& failure, int retries);

    // The documented errors of a call of the kind.
    static std::vector<DWORD> ErrorsOf(CallKind kind);

private:
    // Makes the state, recovers it and checks the invariant; with pending changes (those not yet
    // durable when the recovery starts), cuts the recovery too.
    void CheckState(const DiskState& state, const std::string& phase, const std::string& made,
                    const std::vector<DiskChange>* pendingChanges);
    void CheckRow(const std::string& phase, Outcome outcome, const std::string& made);
    // Whether the state holds what the base held, but for the record.
    bool ChangedNothingButTheRecord(const DiskState& state) const;
    void Count(const CutStates& cut);
    RunRecord Recorded(const RunOptions& options, const std::function<bool()>& program);
    void Violated(const std::string& made, const std::string& what);

    std::wstring desktop_;
    uint64_t seed_;
    bool everything_;
    std::mt19937_64 random_;
    WatchedPlaces places_;
    DiskVault vault_;
    InstallLanguage language_ = InstallLanguage::English;
    DiskState base_;
    std::map<std::wstring, std::string> earlierFiles_;  // install folder, by name
    std::map<std::wstring, std::string> newFiles_;
    std::map<std::wstring, std::string> desktopBefore_;  // desktop, by name
    bool earlierFolder_ = false;
    std::map<std::string, Outcome> outcomes_;  // each state recovered, by its key
    std::set<std::string> installedFrom_;      // each state that a next run installed over
    std::map<std::string, std::set<Outcome>> rows_;
    Tally tally_;
    std::vector<std::string> violations_;
};
