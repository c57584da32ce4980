// Every state that the model of the disk allows after every file-system call of an installation,
// recovered by the next run and checked against one invariant (crash_explorer.h); every call of
// the run failed, once and for ever, with each error that Windows documents for it.
//
// The default run checks a sample, drawn from a seed that it prints: at each cut point up to 6 of
// the combinations that a power cut may leave (all of them where there are fewer; always the
// kill's, which keeps everything, and the one that keeps only what was flushed); the recovery of
// the kill at every fifth cut point and of every hundredth other state cut again at each of its
// own changes, up to 3 combinations each; and one in sixteen of the failures. NELVAR_CRASH_SEED=<number>
// draws the same sample again; NELVAR_CRASH_ALL=1 checks every combination at every cut point of
// the run, every failure, and the recovery of every kill (and of every hundredth other state) cut
// at each of its own changes, up to 8 combinations each (their combinations run to millions);
// NELVAR_CRASH_COUNT=1 only counts the run's states; NELVAR_CRASH_PROGRESS=1 prints each cut point
// and each violation as it comes.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "crash_explorer.h"
#include "test_support.h"

namespace {

uint64_t SeedOfThisRun()
{
    if (const char* seed = std::getenv("NELVAR_CRASH_SEED")) return std::strtoull(seed, nullptr, 10);
    return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

bool Everything()
{
    const char* all = std::getenv("NELVAR_CRASH_ALL");
    return all && std::string(all) == "1";
}

const Scenario Scenarios[] = {
    {"over an earlier installation with the user's own shortcut", true, true},
    {"a first installation", false, false},
};

std::string Report(const CrashExplorer& explorer, const char* what, double seconds)
{
    const Tally& tally = explorer.Counted();
    char line[512];
    std::snprintf(line, sizeof(line),
                  "%s: %zu cut points (%zu sampled, %zu of them the run's), %.0f combinations the model allows, %zu states made and "
                  "recovered, %zu distinct; %zu runs with a failed call; %zu violations; seed %llu%s; %.1f s",
                  what, tally.cutPoints, tally.sampledPoints, tally.sampledRunPoints, tally.combinations, tally.states, tally.distinct,
                  tally.failures, explorer.Violations().size(), static_cast<unsigned long long>(explorer.Seed()),
                  explorer.Everything() ? ", everything" : "", seconds);
    std::string phases;
    for (const std::string& phase : tally.phases) phases += (phases.empty() ? "" : ", ") + phase;
    return std::string(line) + (phases.empty() ? "" : "; phases met: " + phases);
}

void ExpectNoViolation(const CrashExplorer& explorer)
{
    const auto& violations = explorer.Violations();
    for (size_t i = 0; i < violations.size() && i < 20; ++i) ADD_FAILURE() << violations[i];
    EXPECT_TRUE(violations.empty()) << violations.size() << " violations; seed " << explorer.Seed()
                                    << " (NELVAR_CRASH_SEED draws the same sample again)";
}

class CrashStates : public InstallationTest {
protected:
    // The whole run, or a run cancelled once its files are in place (its shortcut cannot be made):
    // its turn-back and its undo.
    void ExploreCuts(const Scenario& scenario, bool cancelled)
    {
        const auto start = std::chrono::steady_clock::now();
        CrashExplorer explorer(Wide(desktop_), SeedOfThisRun(), Everything());
        ASSERT_TRUE(explorer.Prepare(scenario));
        std::vector<DiskChange> changes;
        std::vector<FileCallSite> calls;
        if (explorer.RecordInstallation(&changes, &calls, cancelled)) explorer.ExploreCuts(changes, 100);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string what = std::string(scenario.what) + (cancelled ? ", cancelled" : ", whole");
        std::printf("%s\n", Report(explorer, what.c_str(), seconds).c_str());
        std::fflush(stdout);
        ExpectNoViolation(explorer);
        EXPECT_GE(explorer.Counted().cutPoints, changes.size() + 1) << "a cut point was left out";
        if (explorer.Everything()) {
            EXPECT_EQ(explorer.Counted().sampledRunPoints, 0u) << "a cut point of the run has more combinations than "
                                                                   "are enumerated: only a sample of them was checked";
        }
    }
};

}  // namespace

TEST_F(CrashStates, EveryStateThatAKillOrAPowerCutLeavesOverAnEarlierInstallationIsRecoveredWhole)
{
    ExploreCuts(Scenarios[0], false);
}

TEST_F(CrashStates, EveryStateThatAKillOrAPowerCutLeavesOfACancelledRunOverAnEarlierInstallationIsRecoveredWhole)
{
    ExploreCuts(Scenarios[0], true);
}

TEST_F(CrashStates, EveryStateThatAKillOrAPowerCutLeavesOfAFirstInstallationIsRecoveredWhole)
{
    ExploreCuts(Scenarios[1], false);
}

TEST_F(CrashStates, EveryStateThatAKillOrAPowerCutLeavesOfACancelledFirstInstallationIsRecoveredWhole)
{
    ExploreCuts(Scenarios[1], true);
}

TEST_F(CrashStates, EveryCallFailingOnceOrForEverLeavesAnInstallationWhole)
{
    const Scenario& scenario = Scenarios[0];
    const auto start = std::chrono::steady_clock::now();
    CrashExplorer explorer(Wide(desktop_), SeedOfThisRun(), Everything());
    ASSERT_TRUE(explorer.Prepare(scenario));
    std::vector<DiskChange> changes;
    std::vector<FileCallSite> calls;
    ASSERT_TRUE(explorer.RecordInstallation(&changes, &calls));
    // Every call, every error, once and for ever, with Retry and with Cancel; the default run
    // takes every call and a sample of the rest.
    std::mt19937_64 random(explorer.Seed());
    size_t tried = 0;
    for (const FileCallSite& site : calls) {
        for (DWORD error : CrashExplorer::ErrorsOf(site.kind)) {
            for (bool forever : {false, true}) {
                for (int retries : {0, 2}) {
                    if (!explorer.Everything() && random() % 16 != 0) continue;
                    ++tried;
                    explorer.ExploreFailure({site, error, forever}, retries);
                }
            }
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s (%zu failures tried over %zu calls)\n", Report(explorer, scenario.what, seconds).c_str(), tried,
                calls.size());
    std::fflush(stdout);
    ExpectNoViolation(explorer);
    EXPECT_GT(explorer.Counted().failures, 0u);
}
