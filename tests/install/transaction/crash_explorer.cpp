/*
 * Checks that an installation run survives a crash or a failed call at any point.
 * RecordInstallation runs the install once from the scenario's disk (base_) and keeps its list of
 * disk changes. ExploreCuts then rebuilds, for each prefix of that list, the disks a crash could
 * leave, makes each one through vault_, runs the recovery, and requires the earlier or the new
 * installation whole, a phase row of the states text that allows that outcome, and a next run that
 * installs. ExploreFailure does the same after one injected failed call. Prepare must run first
 * for each scenario, since it sets base_, the expected files and the caches of outcomes.
 */
#include "crash_explorer.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "built_payload_files.h"
#include "install/procedure/install_procedure.h"
#include "installation_state.h"
#include "test_support.h"

namespace {

const std::wstring InstallFolderPath = L"C:\\Program Files\\nelvar";
const std::wstring JournalName = L"C:\\Program Files\\nelvar.setup-journal";
// Wide forms of the test support's install paths and names, in install order: the i-th name gets
// the payload at InstallOrder(chinese)[i].
const wchar_t* const SixNames[] = {L"Corvex.exe", L"nelvar.exe", L"Lumbra.dll", L"Fenwy.dll", L"Pellot.png", L"Pellot2.jpg"};
// Bytes of files the user owns: Check tells them from the installation's files by comparing
// against these exact contents.
const std::string UsersOwnShortcut = "the user's own shortcut, not a shell link";
const std::string UsersNotes = "the user's own notes";
// How many combinations of one cut point are made in the default run, and with everything: every
// one at a cut point of the run (no cut point of the sample installations has more than 2^16), and
// a sample at a cut point of a recovery, whose combinations run to millions.
constexpr size_t SampleLimit = 6;
constexpr size_t NestedSampleLimit = 3;
constexpr size_t FullLimit = 1u << 16;
constexpr size_t NestedFullSampleLimit = 8;

// Compares without regard to case, through Upper; the size test comes first so that substr is
// never given a start past the end. For example, "A.NELVAR-OLD" ends with ".nelvar-old".
bool EndsWith(const std::wstring& text, const std::wstring& end)
{
    return text.size() >= end.size() && Upper(text.substr(text.size() - end.size())) == Upper(end);
}

// Text after the last backslash, or the whole text when there is none: "C:\\Program Files\\nelvar"
// gives "nelvar".
std::wstring LastPart(const std::wstring& path)
{
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The entries of a state in a folder, by name as spelled: bytes, or "\\" for a directory.
std::map<std::wstring, std::string> EntriesIn(const DiskState& state, const std::wstring& folder)
{
    std::map<std::wstring, std::string> entries;
    const std::wstring upper = Upper(folder);
    for (const auto& [name, object] : state.names) {
        // The state's names are compared with the upper-cased folder, so the match ignores case.
        if (FolderOf(name) != upper) continue;
        const DiskObject& found = state.objects.at(object);
        // The key is the last part as the state spells it, so callers see names in their original
        // case.
        entries[LastPart(state.spelled.at(name))] = found.directory ? "\\" : found.bytes;
    }
    return entries;
}

std::string NamesOf(const std::map<std::wstring, std::string>& entries)
{
    std::string names;
    // Joined with ", " in the map's sorted order. An empty map gives "(none)", so a message never
    // ends in a blank list.
    for (const auto& [name, bytes] : entries) names += (names.empty() ? "" : ", ") + Narrow(name);
    return names.empty() ? "(none)" : names;
}

// The low four bits of a box style hold its button set.
bool IsRetryBox(const BoxCall& call) { return (call.style & 0xF) == MB_RETRYCANCEL; }
// A box with an OK button only and the warning icon: what tells, once, of what the run leaves.
bool IsNotice(const BoxCall& call) { return (call.style & 0xF) == MB_OK && (call.style & 0xF0) == MB_ICONWARNING; }

}  // namespace

const char* OutcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Earlier: return "earlier";
    case Outcome::New: return "new";
    case Outcome::Neither: return "neither";
    }
    // Reached only for a value outside the three enumerators.
    return "?";
}

// Gives one phase label for each change, so the result is exactly as long as changes. A first pass
// collects every object that was ever the record, by path or as a rename's source, so writes to
// the record are recognised after it moves. The else-if order decides ties. For example, a Create
// of "X.nelvar-new" gives "writing" and remembers its object. Later Writes to that object stay
// "writing", its Rename from ".nelvar-new" gives "placing", and the next change to the record
// turns that into "placed".
std::vector<std::string> PhasesOf(const std::vector<DiskChange>& changes, const std::wstring& desktop)
{
    const std::wstring journal = Upper(JournalName), folder = Upper(InstallFolderPath), desk = Upper(desktop);
    std::set<uint32_t> journalObjects;
    for (const DiskChange& change : changes) {
        if (Upper(change.path) == journal || Upper(change.from) == journal) journalObjects.insert(change.object);
    }
    std::set<uint32_t> madeObjects;  // the run's new files in the install folder
    std::vector<std::string> phases;
    std::string phase = "begin";
    for (const DiskChange& change : changes) {
        const std::wstring path = Upper(change.path), from = Upper(change.from);
        // A rename counts as on the desktop when either its target or its source lies there.
        const bool inDesktop = FolderOf(path) == desk || (!from.empty() && FolderOf(from) == desk);
        if (change.change == Change::Remove && path == journal) {
            phase = "record-removal";
        } else if (change.change == Change::Rename && from == journal) {
            phase = "set-aside";
        } else if (journalObjects.count(change.object) && !(change.change == Change::Flush && change.directory)) {
            if (phase == "placing") phase = "placed";
        } else if (inDesktop) {
            phase = "shortcut";
        } else if (change.change == Change::Rename && EndsWith(path, L".nelvar-old")) {
            phase = "put-aside";
        } else if (change.change == Change::Rename && EndsWith(from, L".nelvar-old")) {
            phase = "put-back";
        } else if (change.change == Change::Rename && EndsWith(from, L".nelvar-new")) {
            phase = "placing";
        } else if (change.change == Change::MakeDirectory && path == folder) {
            phase = "directory";
        } else if (change.change == Change::RemoveDirectory && path == folder) {
            phase = "directory-removal";
        } else if (change.change == Change::Create && EndsWith(path, L".nelvar-new")) {
            madeObjects.insert(change.object);
            phase = "writing";
        } else if (change.change == Change::Remove && EndsWith(path, L".nelvar-old")) {
            phase = "dropping";
        } else if (change.change == Change::Remove) {
            phase = "undo-removal";
        } else if (change.change == Change::Write && madeObjects.count(change.object)) {
            phase = "writing";
        }
        // Flushes belong to the phase they settle.
        phases.push_back(phase);
    }
    return phases;
}

// Reads a table whose rows begin "| `". Splitting on '|' leaves the empty text before the first
// bar in cells[0]. The phase is the text between backticks in cells[1], and cells[5] may name
// "earlier" and/or "new". Rows with the same phase merge their outcomes. A row naming neither gets
// an empty set, which CheckRow still accepts for Outcome::Neither. problem must not be null.
std::map<std::string, std::set<Outcome>> StatesTextRows(std::string* problem)
{
    std::map<std::string, std::set<Outcome>> rows;
    std::ifstream text(TransactionStatesText);
    if (!text) {
        *problem = std::string("cannot read ") + TransactionStatesText;
        return rows;
    }
    std::string line;
    while (std::getline(text, line)) {
        // rfind from position 0 is a starts-with test.
        if (line.rfind("| `", 0) != 0) continue;
        std::vector<std::string> cells;
        std::stringstream split(line);
        std::string cell;
        while (std::getline(split, cell, '|')) cells.push_back(cell);
        // "", phase, cut, what the disk may hold, the next run, whole afterwards, rows of the tests
        if (cells.size() < 6) continue;
        const size_t open = cells[1].find('`'), close = cells[1].find('`', open + 1);
        // A cell with fewer than two backticks names no phase and is skipped.
        if (open == std::string::npos || close == std::string::npos) continue;
        std::set<Outcome>& outcomes = rows[cells[1].substr(open + 1, close - open - 1)];
        if (cells[5].find("earlier") != std::string::npos) outcomes.insert(Outcome::Earlier);
        if (cells[5].find("new") != std::string::npos) outcomes.insert(Outcome::New);
    }
    if (rows.empty()) *problem = "the states text has no rows of phases";
    return rows;
}

// The Win32 errors with which each kind of call is made to fail. Any other kind gives an empty
// list.
std::vector<DWORD> CrashExplorer::ErrorsOf(CallKind kind)
{
    switch (kind) {
    case CallKind::Open: return {ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED, ERROR_LOCK_VIOLATION};
    case CallKind::CreateNew: return {ERROR_ACCESS_DENIED, ERROR_FILE_EXISTS, ERROR_PATH_NOT_FOUND, ERROR_DISK_FULL};
    case CallKind::Read: return {ERROR_CRC, ERROR_LOCK_VIOLATION};
    case CallKind::Write: return {ERROR_DISK_FULL, ERROR_LOCK_VIOLATION, ERROR_WRITE_FAULT};
    case CallKind::Flush: return {ERROR_DISK_FULL, ERROR_WRITE_FAULT};
    case CallKind::Rename:
        return {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_ALREADY_EXISTS, ERROR_PATH_NOT_FOUND, ERROR_DISK_FULL};
    case CallKind::Dispose: return {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION};
    case CallKind::MakeDirectory: return {ERROR_ALREADY_EXISTS, ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND, ERROR_DISK_FULL};
    case CallKind::RemoveDirectory: return {ERROR_DIR_NOT_EMPTY, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION};
    case CallKind::SetEnd: return {ERROR_DISK_FULL, ERROR_USER_MAPPED_FILE};
    }
    return {};
}

// vault_ is built from places_, so places_ must be declared before vault_ in the class. Members
// are set up in declaration order, not in the order this list gives.
CrashExplorer::CrashExplorer(const std::wstring& desktop, uint64_t seed, bool everything)
    : desktop_(desktop),
      seed_(seed),
      everything_(everything),
      random_(seed),
      places_{{InstallFolderPath}, {{L"C:\\Program Files", L"nelvar.setup-journal"}, {desktop, L""}}},
      vault_(places_)
{
    std::string problem;
    rows_ = StatesTextRows(&problem);
    // A missing or empty states text is kept as a violation from the start, so every later result
    // reports it.
    if (!problem.empty()) violations_.push_back(problem);
}

// Every violation is kept. Only the first 200 are printed, and only while NELVAR_CRASH_PROGRESS is
// set.
void CrashExplorer::Violated(const std::string& made, const std::string& what)
{
    violations_.push_back(made + ": " + what);
    if (std::getenv("NELVAR_CRASH_PROGRESS") && violations_.size() <= 200) {
        std::fprintf(stderr, "VIOLATION %s\n", violations_.back().c_str());
    }
}

bool CrashExplorer::Prepare(const Scenario& scenario)
{
    std::string problem;
    // Starts from the empty state of the vault's places, so nothing from an earlier scenario
    // remains.
    if (!Make(DiskState(), scenario.what)) return false;
    language_ = scenario.language;
    earlierFiles_.clear();
    newFiles_.clear();
    desktopBefore_.clear();
    earlierFolder_ = scenario.earlier;
    const bool chinese = scenario.language == InstallLanguage::Chinese;
    for (size_t i = 0; i < InstallFileCount; ++i) newFiles_[SixNames[i]] = BuiltPayload(InstallOrder(chinese)[i]);
    if (scenario.earlier) {
        // Another build: the Chinese one, a byte changed in each of its programs.
        for (size_t i = 0; i < InstallFileCount; ++i) {
            std::string bytes = BuiltPayload(InstallOrder(true)[i]);
            // Without this flip, a Chinese scenario's earlier files would equal its new ones, and
            // Check could not tell the outcomes apart. XOR with 0x5A changes the middle byte of
            // the first two files, the programs.
            if (i <= 1) bytes[bytes.size() / 2] ^= 0x5A;
            earlierFiles_[SixNames[i]] = bytes;
        }
        earlierFiles_[L"notes.txt"] = UsersNotes;
        // The user's file is expected unchanged under either outcome. It is not among the six
        // names, so Check compares it through the "others" maps.
        newFiles_[L"notes.txt"] = UsersNotes;
        // Fails, ending Prepare with false, if the folder already exists.
        if (!CreateDirectoryW(InstallFolderPath.c_str(), nullptr)) return false;
        for (const auto& [name, bytes] : earlierFiles_) {
            if (!WriteBytes(InstallFolderPath + L"\\" + name, bytes)) return false;
        }
    }
    // The desktop always holds one file of the user's, so Check always has something there that
    // must survive.
    desktopBefore_[L"todo.txt"] = "the user's own file on the desktop";
    if (scenario.earlierShortcut) desktopBefore_[L"nelvar.lnk"] = UsersOwnShortcut;
    for (const auto& [name, bytes] : desktopBefore_) {
        if (!WriteBytes(desktop_ + L"\\" + name, bytes)) return false;
    }
    // Every cut and every failure run starts from this reading. The caches are cleared because the
    // same disk key means another outcome once earlierFiles_ or newFiles_ change.
    base_ = vault_.Read(&problem);
    outcomes_.clear();
    installedFrom_.clear();
    if (!problem.empty()) Violated(scenario.what, "the scenario could not be read: " + problem);
    return problem.empty();
}

bool CrashExplorer::Make(const DiskState& state, const std::string& made)
{
    std::string problem;
    // Any failure is recorded under made, and the caller is told through the false result.
    if (vault_.Make(state, &problem)) return true;
    Violated(made, "the state could not be made: " + problem);
    return false;
}

// Runs program with its file calls recorded and the failure box replaced. Failures and the stop
// point are set before program starts. The inner block ends the recording before the boxes are
// copied out, while the fake box is still alive. Without an answer function every box gets Cancel.
RunRecord CrashExplorer::Recorded(const RunOptions& options, const std::function<bool()>& program)
{
    RunRecord record;
    vault_.Forget();
    FakeFailureBox box([&](const BoxCall& call) { return options.answer ? options.answer(call) : CancelAnswer; });
    {
        FileCallRecording recording;
        recording.UseQuietClock();
        // Each object the run creates is reported to vault_ with its path.
        recording.OnCreate([this](uint32_t object, const std::wstring& path) { vault_.Keep(object, path); });
        for (const InjectedFailure& failure : options.failures) recording.Inject(failure);
        recording.StopAfter(options.stopAfter);
        record.succeeded = program();
        record.injected = recording.Injected();
        record.changes = recording.Changes();
        record.calls = recording.Calls();
        record.problem = recording.Problem();
    }
    record.boxes = box.Calls();
    return record;
}

RunRecord CrashExplorer::Install(const RunOptions& options)
{
    // The run as the setup window's 按钮4 runs it, without its window and its waits: the files
    // and the shortcut; then the completion, or, where a step did not succeed, the undo.
    return Recorded(options, [this] {
        InstallTransaction run(language_);
        // The && stops placement from running when the removal failed. Either way the undo or the
        // completion runs, and then Close.
        const bool installed = RemoveInstalledFiles(NoWindow, run) && PlaceInstalledFiles(NoWindow, run);
        if (installed) {
            CompleteInstallation(run);
        } else {
            UndoInstallation(NoWindow, run);
        }
        run.Close();
        return installed;
    });
}

RunRecord CrashExplorer::Recover(const RunOptions& options)
{
    return Recorded(options, [this] { return RecoverEarlierRuns(NoWindow, language_); });
}

// Runs the install once from base_ and hands back its changes and calls for the explorations. The
// cancelled variant makes the shortcut's new file fail to be created with ERROR_ACCESS_DENIED;
// with no answer function every retry box gets Cancel, so the run is undone. Returns false when
// any violation is known so far, including one from the constructor.
bool CrashExplorer::RecordInstallation(std::vector<DiskChange>* changes, std::vector<FileCallSite>* calls, bool cancelled)
{
    const std::string made = cancelled ? "the cancelled run" : "the whole run";
    if (!Make(base_, made)) return false;
    RunOptions options;
    if (cancelled) {
        // The shortcut's file cannot be made, and the user cancels: the committed run is undone.
        options.failures = {{{CallKind::CreateNew, Upper(desktop_ + L"\\nelvar.lnk.*"), 0}, ERROR_ACCESS_DENIED, true}};
    }
    const RunRecord run = Install(options);
    *changes = run.changes;
    *calls = run.calls;
    for (const BoxCall& call : run.boxes) {
        // Only retry boxes of the cancelled run are expected; any other box is a violation.
        if (!cancelled || !IsRetryBox(call)) Violated(made, "a box: " + call.text);
    }
    if (!run.problem.empty()) Violated(made, "the witness: " + run.problem);
    // The whole run must succeed, and the cancelled one must not.
    if (run.succeeded == cancelled) Violated(made, cancelled ? "installed" : "did not install");
    // The model follows the disk: every change applied to the base is what the disk holds now.
    std::string problem;
    const DiskState modelled = Applied(base_, *changes);
    const DiskState read = vault_.Read(&problem);
    // Cut states are built by replaying these changes, so a model that differs from the disk makes
    // all of them meaningless; recording stops here.
    if (modelled.Key() != read.Key()) {
        Violated(made, "the model of the run's changes is not what the disk holds:\nmodel:\n" + modelled.Key() + "disk:\n" +
                           read.Key());
        return false;
    }
    Outcome outcome = Outcome::Neither;
    const std::string broken = Check(&outcome, false);
    const Outcome expected = cancelled ? Outcome::Earlier : Outcome::New;
    if (!broken.empty() || outcome != expected) {
        Violated(made, std::string("not the ") + OutcomeName(expected) + " installation whole: " + broken);
    }
    return violations_.empty();
}

// Reads the disk and decides which installation the six names hold, then lists each broken rule in
// one text; an empty text means whole. Where earlierFiles_ lacks a name, "earlier" means the name
// is absent. So with no earlier install, an empty folder counts as Earlier, and a folder left
// behind is reported. Earlier is tested before New.
std::string CrashExplorer::Check(Outcome* outcome, bool recordMayStay, std::string* key)
{
    std::string problem;
    const DiskState state = vault_.Read(&problem);
    if (!problem.empty()) return problem;
    if (key) *key = state.Key();
    const bool folder = state.At(InstallFolderPath) != 0;
    const auto installed = EntriesIn(state, InstallFolderPath);
    bool earlier = true, fresh = true;
    std::string mix;
    for (const wchar_t* name : SixNames) {
        const auto have = installed.find(name);
        const auto before = earlierFiles_.find(name);
        // Returns the disk's key through key when asked.
        const bool isEarlier = before == earlierFiles_.end() ? have == installed.end()
                                                            : have != installed.end() && have->second == before->second;
        const bool isNew = have != installed.end() && have->second == newFiles_.at(name);
        earlier = earlier && isEarlier;
        fresh = fresh && isNew;
        mix += " " + Narrow(name) + ":" + (isNew ? "new" : isEarlier ? "earlier" : have == installed.end() ? "none" : "other");
    }
    *outcome = earlier ? Outcome::Earlier : fresh ? Outcome::New : Outcome::Neither;
    std::string broken;
    if (*outcome == Outcome::Neither) broken += "the six names hold neither installation whole:" + mix + "; ";
    // Nothing else in the install folder but the user's files, as they were.
    std::map<std::wstring, std::string> others = installed, othersBefore = earlierFiles_;
    for (const wchar_t* name : SixNames) {
        others.erase(name);
        othersBefore.erase(name);
    }
    if (others != othersBefore) broken += "the install folder holds " + NamesOf(others) + " beside the six; ";
    // For an Earlier outcome, the install folder must exist exactly as it did before the run.
    if (*outcome == Outcome::Earlier && folder != earlierFolder_) {
        broken += folder ? "the install directory that the run made is left; " : "the install directory is gone; ";
    }
    if (*outcome == Outcome::New && !folder) broken += "no install directory; ";
    // Beside the install folder only the record may stay, and only when recordMayStay is set;
    // names ending ".unreadable" are let through.
    for (const auto& [name, bytes] : EntriesIn(state, L"C:\\Program Files")) {
        if (Upper(name) == Upper(LastPart(InstallFolderPath))) continue;
        const bool journal = Upper(name) == Upper(LastPart(JournalName));
        if (journal && !recordMayStay) broken += "the record is left; ";
        if (!journal && !EndsWith(name, L".unreadable")) broken += "beside the install folder: " + Narrow(name) + "; ";
    }
    // The desktop: the user's files as they were; nelvar.lnk the user's own or the new one.
    auto desktop = EntriesIn(state, desktop_);
    const auto shortcut = desktop.find(L"nelvar.lnk");
    const bool shortcutThere = shortcut != desktop.end();
    if (shortcutThere) {
        const auto own = desktopBefore_.find(L"nelvar.lnk");
        const bool users = own != desktopBefore_.end() && shortcut->second == own->second;
        // A shortcut whose bytes differ from the user's own must resolve to the installed program,
        // compared without regard to case.
        if (!users && Upper(ShortcutTarget(desktop_ + L"\\nelvar.lnk")) != Upper(InstallFolderPath + L"\\nelvar.exe")) {
            broken += "nelvar.lnk is neither the user's own nor the new shortcut; ";
        }
        desktop.erase(shortcut);
    }
    if (!shortcutThere && desktopBefore_.count(L"nelvar.lnk")) broken += "the user's own nelvar.lnk is gone; ";
    auto desktopOthers = desktopBefore_;
    desktopOthers.erase(L"nelvar.lnk");
    if (desktop != desktopOthers) broken += "the desktop holds " + NamesOf(desktop) + " beside nelvar.lnk; ";
    return broken;
}

// Recovery and then a fresh install, both without injected failures and answering Cancel to any
// box. Any box, or either run not succeeding, breaks the rule. Returns an empty text when all is
// well.
std::string CrashExplorer::CheckNextRunInstalls()
{
    const RunRecord recovery = Recover();
    const RunRecord run = Install();
    std::string broken;
    for (const BoxCall& call : recovery.boxes) broken += "the next run's recovery showed a box: " + call.text + "; ";
    for (const BoxCall& call : run.boxes) broken += "the next run showed a box: " + call.text + "; ";
    if (!recovery.succeeded || !run.succeeded) return broken + "the next run did not install";
    Outcome outcome = Outcome::Neither;
    broken += Check(&outcome, false);
    if (outcome != Outcome::New) broken += "the next run left the " + std::string(OutcomeName(outcome)) + " installation; ";
    if (Upper(ShortcutTarget(desktop_ + L"\\nelvar.lnk")) != Upper(InstallFolderPath + L"\\nelvar.exe")) {
        broken += "the next run left no new shortcut; ";
    }
    return broken;
}

// Compares the state and base_ with every Program Files entry whose name begins with the record's
// name dropped, so "nelvar.setup-journal.unreadable" goes too. Spellings are cleared so that case
// alone never differs. The lambda takes a copy, leaving base_ untouched.
bool CrashExplorer::ChangedNothingButTheRecord(const DiskState& state) const
{
    const auto withoutRecord = [](DiskState other) {
        for (auto entry = other.names.begin(); entry != other.names.end();) {
            entry = FolderOf(entry->first) == Upper(L"C:\\Program Files") && Upper(LastPart(entry->first)).rfind(L"NELVAR.SETUP-JOURNAL", 0) == 0
                        ? other.names.erase(entry)
                        : std::next(entry);
        }
        other.spelled.clear();
        return other.Key();
    };
    return withoutRecord(state) == withoutRecord(base_);
}

// Outcome::Neither is never held against a row; Check reports it already.
void CrashExplorer::CheckRow(const std::string& phase, Outcome outcome, const std::string& made)
{
    const auto row = rows_.find(phase);
    if (row == rows_.end()) {
        Violated(made, "the states text has no row for the phase `" + phase + "`");
    } else if (outcome != Outcome::Neither && !row->second.count(outcome)) {
        Violated(made, "the states text's row `" + phase + "` does not allow the " + OutcomeName(outcome) + " installation");
    }
}

void CrashExplorer::Count(const CutStates& cut)
{
    ++tally_.cutPoints;
    tally_.combinations += cut.combinations;
    if (cut.sampled) ++tally_.sampledPoints;
}

// Makes the state, recovers it, and checks the result, its phase row and the next run. A state met
// before under any phase is not made again, and only its cached outcome is checked against this
// phase's row. pendingChanges asks for one more level: the recovery itself is cut and each of its
// cut states is checked, with nullptr so nesting stops there. Such a state is recovered again even
// when known.
void CrashExplorer::CheckState(const DiskState& state, const std::string& phase, const std::string& made,
                               const std::vector<DiskChange>* pendingChanges)
{
    ++tally_.states;
    tally_.phases.insert(phase);
    // The same state recovers the same way, whatever made it.
    const std::string key = state.Key();
    const auto known = outcomes_.find(key);
    if (known != outcomes_.end() && !pendingChanges) {
        CheckRow(phase, known->second, made);
        return;
    }
    if (known == outcomes_.end()) ++tally_.distinct;
    if (!Make(state, made)) return;
    const RunRecord recovery = Recover();
    for (const BoxCall& call : recovery.boxes) {
        // An unreadable record is told once, and only where the run had changed nothing yet.
        if (!IsNotice(call) || !ChangedNothingButTheRecord(state)) Violated(made, "the recovery showed a box: " + call.text);
    }
    if (!recovery.problem.empty()) Violated(made, "the witness: " + recovery.problem);
    if (!recovery.succeeded) Violated(made, "the recovery did not end the earlier run");
    Outcome outcome = Outcome::Neither;
    std::string afterRecovery;
    const std::string broken = Check(&outcome, false, &afterRecovery);
    if (!broken.empty()) Violated(made, broken);
    outcomes_[key] = outcome;
    CheckRow(phase, outcome, made);
    if (pendingChanges) {
        // One level deeper: the recovery itself cut after each of its changes, on top of what was
        // not yet durable when it started (a kill's unflushed changes stay pending).
        const std::vector<std::string> phases = PhasesOf(recovery.changes, desktop_);
        // A kill replays base_ plus its pending prefix plus the recovery's first j changes; any
        // other state starts from itself with no pending changes.
        const DiskState& nestedBase = pendingChanges->empty() ? state : base_;
        // j runs to the size inclusive: three recovery changes give four cut points, the first of
        // them before any change.
        for (size_t j = 0; j <= recovery.changes.size(); ++j) {
            std::vector<DiskChange> changes = *pendingChanges;
            changes.insert(changes.end(), recovery.changes.begin(), recovery.changes.begin() + j);
            const CutStates cut = StatesAfterCut(nestedBase, changes, everything_ ? NestedFullSampleLimit : NestedSampleLimit, random_,
                                                 vault_.Directories());
            Count(cut);
            const std::string nestedPhase = "recovery " + (j == 0 ? std::string("begin") : phases[j - 1]);
            for (size_t k = 0; k < cut.states.size(); ++k) {
                const std::string nestedMade = made + ", its recovery cut after its change " + std::to_string(j) +
                                               (j ? " (" + Describe(recovery.changes[j - 1]) + ")" : "") + ", state " +
                                               std::to_string(k);
                CheckState(cut.states[k], nestedPhase, nestedMade, nullptr);
            }
        }
    }
    // The next run's work depends only on what the disk holds after the recovery, which is one of
    // few states: it is run once for each.
    if (installedFrom_.insert(afterRecovery).second) {
        const std::string next = CheckNextRunInstalls();
        if (!next.empty()) Violated(made, next);
    }
}

// Cuts the run after each of its changes, from none to all, and checks every state that cut may
// leave. With NELVAR_CRASH_COUNT set, states are only counted. nestedEvery of 0 turns nesting off.
void CrashExplorer::ExploreCuts(const std::vector<DiskChange>& changes, size_t nestedEvery)
{
    const std::vector<std::string> phases = PhasesOf(changes, desktop_);
    size_t visited = 0;
    for (size_t t = 0; t <= changes.size(); ++t) {
        const std::vector<DiskChange> prefix(changes.begin(), changes.begin() + t);
        const CutStates cut = StatesAfterCut(base_, prefix, everything_ ? FullLimit : SampleLimit, random_, vault_.Directories());
        Count(cut);
        if (cut.sampled) ++tally_.sampledRunPoints;
        const std::string phase = t == 0 ? "begin" : phases[t - 1];
        if (std::getenv("NELVAR_CRASH_PROGRESS")) {
            std::fprintf(stderr, "cut point %zu/%zu (%s): %zu states; %zu made so far, %zu distinct; %zu violations\n", t,
                         changes.size(), phase.c_str(), cut.states.size(), tally_.states, tally_.distinct, violations_.size());
        }
        const std::string point = "cut after change " + std::to_string(t) + (t ? " (" + Describe(changes[t - 1]) + ")" : "");
        if (std::getenv("NELVAR_CRASH_COUNT")) {
            // Only how many states there are: none is made or recovered.
            tally_.states += cut.states.size();
            continue;
        }
        for (size_t k = 0; k < cut.states.size(); ++k) {
            // The first state keeps everything: a kill's. Its recovery starts with the run's
            // unflushed changes still pending; any other state is what the disk came back with.
            // The recoveries of a kill at every fifth cut point (with everything, at every one),
            // and of every nestedEvery-th other state, are cut in their turn.
            const bool nest = nestedEvery != 0 && (k == 0 ? everything_ || t % 5 == 0 : visited++ % nestedEvery == 0);
            // Static, so the pointer stays valid for the call. A non-null but empty list asks for
            // nesting with nothing pending, while nullptr asks for none.
            static const std::vector<DiskChange> none;
            const std::vector<DiskChange>* pending = nest ? (k == 0 ? &prefix : &none) : nullptr;
            CheckState(cut.states[k], phase, point + ", state " + std::to_string(k) + (k == 0 ? " (a kill)" : ""), pending);
        }
    }
}

// Runs the install from base_ with one injected failure, answering Retry to the first retries
// retry boxes and Cancel after that. If the failure never fired, nothing more is checked and it is
// not counted. Otherwise the next run's recovery must end the run without a box and leave a whole
// installation, and a following run must install.
void CrashExplorer::ExploreFailure(const InjectedFailure& failure, int retries)
{
    const std::string made = std::string(CallKindName(failure.site.kind)) + " " + Narrow(failure.site.path) + " (call " +
                             std::to_string(failure.site.occurrence) + ") failing " + (failure.forever ? "for ever" : "once") +
                             " with error " + std::to_string(failure.error) + ", answered " + (retries ? "Retry" : "Cancel");
    if (!Make(base_, made)) return;
    RunOptions options;
    options.failures = {failure};
    int answered = 0;
    // answered lives in this frame, which the lambda captures by reference for the length of
    // Install.
    options.answer = [&](const BoxCall& call) { return IsRetryBox(call) && answered++ < retries ? RetryAnswer : CancelAnswer; };
    const RunRecord run = Install(options);
    if (!run.problem.empty()) Violated(made, "the witness: " + run.problem);
    if (!run.injected) return;
    ++tally_.failures;
    // What the run leaves, once the next run has ended it as its record says.
    const RunRecord recovery = Recover();
    if (!recovery.succeeded) Violated(made, "the next run's recovery did not end the run");
    for (const BoxCall& call : recovery.boxes) Violated(made, "the next run's recovery showed a box: " + call.text);
    Outcome outcome = Outcome::Neither;
    const std::string broken = Check(&outcome, false);
    if (!broken.empty()) Violated(made, broken);
    const std::string next = CheckNextRunInstalls();
    if (!next.empty()) Violated(made, next);
}
