// The install work of the setup program against raw writes of the same bytes, in one process,
// interleaved.
//
//   install-work.exe <repetitions> <wait repetitions>
//
// Each repetition times, in turn:
//   raw    CreateDirectoryA and six CreateFileA / WriteFile / CloseHandle of the six installed
//          files (the install directory is emptied first, outside the timing);
//   steps  the setup program's own steps apart from the two waits: the removal of the six
//          files, the install directory, the six writes and the desktop shortcut.
//   work   the install work alone, without the shortcut: the six earlier files put aside, the
//          install directory and the six writes with their verification; then, timed on its
//          own ("drop"), the files put aside dropped, which the setup program does within its
//          pause before the finish window;
//   unverified  the six earlier files put aside, the install directory and six writes under
//          temporary names, flushed and renamed into place, with no CRC computed or compared
//          and no record of the new files (then undone, untimed);
//   verification  the CRC-32C of the six files' bytes, timed alone, from memory, as the writes'
//          check is the first to read each piece; then ("verification in the cache") the same in
//          pieces of 256 KiB, each piece read once just before, untimed: what the check costs on
//          bytes that are in the processor's cache;
//   parts  the same steps once more, each part timed alone: the six earlier files put aside
//          (with the record that the run begins), then put back (an undo), the install directory
//          with six writes, and the desktop shortcut;
//   floor  the transaction floor (transaction_floor.h) over the six files that the parts left in
//          place: the least that replacing them all or nothing asks ("transaction-floor"), then,
//          timed on its own, the rest of it ("transaction-floor-end"), as "drop" is for the work;
//   ways   where the writes' time goes: the raw writes again, each file with FlushFileBuffers
//          before CloseHandle ("flushed"), each file written under a temporary name and renamed
//          with MoveFileExA ("renamed"), and both ("flushed-and-renamed"), which is how the
//          setup program writes; "flushed" is the durable floor: the same bytes written to new
//          files, each flushed to the disk;
// Then each of the two waits runs <wait repetitions> times, with the process's CPU time (user
// and kernel) read before and after.
// Prints one line per figure and repetition: "<figure> <value>", times in milliseconds.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clock.h"
#include "failure.h"
#include "transaction_floor.h"

#include "install/damage_check/crc32c.h"
#include "install/payload/payload_catalogue.h"
#include "install/procedure/install_procedure.h"
#include "install/procedure/message_wait.h"
#include "install/transaction/file_operations.h"
#include "install/transaction/shortcut.h"

namespace {

double ProcessCpuMilliseconds()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        std::fprintf(stderr, "GetProcessTimes failed: error %lu\n", GetLastError());
        std::exit(1);
    }
    const auto value = [](FILETIME t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    return (value(kernel) + value(user)) / 10000.0;
}

// The six installed files are removed, outside any timing.
void EmptyInstallDirectory()
{
    const PayloadEntry* const* files = InstallList(InstallLanguage::English);
    for (uint32_t i = 0; i < InstallFileCount; ++i) {
        const WideText path = InstallPath(files[i]->name);
        if (!DeleteFileW(path.Chars()) && GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND) {
            Fail("DeleteFileW", path.Chars());
        }
    }
}

// Lets the file system finish what earlier steps left to it, outside any timing: a small file
// written and flushed twice, which on a journalling file system commits every change made
// before; the second commit waits until the first has sent the discards of removed files'
// blocks, which ext4 does after a commit. Without it each timed step would pay for the one
// before it (a setup program's own run is not preceded by another run's removals).
void SettleFileSystem()
{
    const wchar_t* const path = L"C:\\nelvar-bench-settle.tmp";
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail("CreateFileW", path);
    for (int commit = 0; commit < 2; ++commit) {
        DWORD written = 0;
        if (!WriteFile(file, "s", 1, &written, nullptr) || !FlushFileBuffers(file)) Fail("WriteFile", path);
    }
    CloseHandle(file);
}

enum WriteWay : unsigned { Plain = 0, Flushed = 1, Renamed = 2 };

constexpr uint32_t WritePieceLength = 256 * 1024;

// CreateFileW / WriteFile / CloseHandle of the six installed files, each optionally flushed
// before it is closed and optionally written under a temporary name and renamed into place.
void WriteSixFiles(unsigned way)
{
    if (!CreateDirectoryW(InstallRoot, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) Fail("CreateDirectoryW", InstallRoot);
    const PayloadEntry* const* files = InstallList(InstallLanguage::English);
    for (uint32_t i = 0; i < InstallFileCount; ++i) {
        const WideText path = InstallPath(files[i]->name);
        // The raw writes name no temporary file, so that they time nothing but the writes.
        const WideText temporary = (way & Renamed) ? JoinWideTexts(path.Chars(), L".bench-new") : WideText();
        const wchar_t* writtenPath = (way & Renamed) ? temporary.Chars() : path.Chars();
        HANDLE file = CreateFileW(writtenPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) Fail("CreateFileW", writtenPath);
        // In pieces of 256 KiB, as the setup program writes: under Wine one write call of a
        // large file costs far more than the same bytes in pieces (256 MB: 250-490 ms in one call
        // against about 150 ms), which would make this floor no floor.
        const ByteView bytes = files[i]->Bytes();
        for (uint32_t at = 0; at < bytes.length; at += WritePieceLength) {
            const DWORD length = bytes.length - at < WritePieceLength ? bytes.length - at : WritePieceLength;
            DWORD written = 0;
            if (!WriteFile(file, bytes.bytes + at, length, &written, nullptr) || written != length) Fail("WriteFile", writtenPath);
        }
        if ((way & Flushed) && !FlushFileBuffers(file)) Fail("FlushFileBuffers", writtenPath);
        if (!CloseHandle(file)) Fail("CloseHandle", writtenPath);
        if ((way & Renamed) && !MoveFileExW(temporary.Chars(), path.Chars(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            Fail("MoveFileExW", temporary.Chars());
        }
    }
}

void RawWrites() { WriteSixFiles(Plain); }

// The ways of writing, each timed on an emptied install directory.
void TimeWriteWays()
{
    static const struct {
        const char* figure;
        unsigned way;
    } ways[] = {{"writes-flushed-ms", Flushed}, {"writes-renamed-ms", Renamed}, {"writes-flushed-and-renamed-ms", Flushed | Renamed}};
    for (const auto& way : ways) {
        EmptyInstallDirectory();
        SettleFileSystem();
        const double start = Now();
        WriteSixFiles(way.way);
        std::printf("%s %.2f\n", way.figure, Now() - start);
    }
}

// The transaction floor over the six files in place, on a settled file system, as the install
// work runs.
void TimeTransactionFloor()
{
    SettleFileSystem();
    TransactionFloor floor;
    double start = Now();
    floor.Work();
    std::printf("transaction-floor-ms %.2f\n", Now() - start);
    start = Now();
    floor.End();
    std::printf("transaction-floor-end-ms %.2f\n", Now() - start);
}

void SetupSteps()
{
    InstallTransaction run(InstallLanguage::English);
    if (!RemoveInstalledFiles(NoWindow, run)) Fail("RemoveInstalledFiles", InstallRoot);
    if (!PlaceInstalledFiles(NoWindow, run)) Fail("PlaceInstalledFiles", InstallRoot);
    CompleteInstallation(run);
}

// The install directory and the six files, each written under a temporary name, flushed and
// renamed into place, without a CRC.
void WriteSixFilesUnchecked()
{
    bool created = false;
    if (CreateDirectoryIfMissing(InstallRoot, &created) != NoError) Fail("CreateDirectoryIfMissing", InstallRoot);
    const PayloadEntry* const* files = InstallList(InstallLanguage::English);
    for (uint32_t i = 0; i < InstallFileCount; ++i) {
        const WideText path = InstallPath(files[i]->name);
        if (WriteBytesToFile(path.Chars(), files[i]->Bytes()) != NoError) Fail("WriteBytesToFile", path.Chars());
    }
}

// The install work without the shortcut, over the files of the previous repetition, and then the
// drop of the files it put aside.
void InstallWork()
{
    SettleFileSystem();
    double start = Now();
    InstallTransaction run(InstallLanguage::English);
    if (!RemoveInstalledFiles(NoWindow, run)) Fail("RemoveInstalledFiles", InstallRoot);
    if (!WriteInstalledFiles(NoWindow, run)) Fail("WriteInstalledFiles", InstallRoot);
    std::printf("install-work-ms %.2f\n", Now() - start);
    start = Now();
    CompleteInstallation(run);
    std::printf("drop-ms %.2f\n", Now() - start);
}

// The same install work with nothing verified: what putting aside and writing under a temporary
// name, flushed and renamed into place, cost by themselves.
void UnverifiedInstallWork()
{
    SettleFileSystem();
    const double start = Now();
    InstallTransaction run(InstallLanguage::English);
    if (!RemoveInstalledFiles(NoWindow, run)) Fail("RemoveInstalledFiles", InstallRoot);
    WriteSixFilesUnchecked();
    std::printf("unverified-work-ms %.2f\n", Now() - start);
    // Put back over what was written: the same bytes as the earlier files.
    if (!UndoInstallation(NoWindow, run)) Fail("UndoInstallation", InstallRoot);
}

// The CRC-32C of the six files, as the writes compute them.
void Verification()
{
    const PayloadEntry* const* files = InstallList(InstallLanguage::English);
    for (uint32_t i = 0; i < InstallFileCount; ++i) {
        const ByteView bytes = files[i]->Bytes();
        if (Crc32cUpdate(0, bytes.bytes, bytes.length) != files[i]->crc32c) Fail("Crc32cUpdate", files[i]->name);
    }
}

// The CRC-32C of the six files in pieces of 256 KiB, as the writes take them, each piece read
// once before, untimed: the milliseconds of the CRC alone on bytes in the cache.
double VerificationInTheCache()
{
    double milliseconds = 0;
    const PayloadEntry* const* files = InstallList(InstallLanguage::English);
    for (uint32_t i = 0; i < InstallFileCount; ++i) {
        const ByteView bytes = files[i]->Bytes();
        uint32_t crc = 0;
        for (uint32_t at = 0; at < bytes.length; at += WritePieceLength) {
            const uint32_t length = bytes.length - at < WritePieceLength ? bytes.length - at : WritePieceLength;
            Crc32cUpdate(0, bytes.bytes + at, length);
            const double start = Now();
            crc = Crc32cUpdate(crc, bytes.bytes + at, length);
            milliseconds += Now() - start;
        }
        if (crc != files[i]->crc32c) Fail("Crc32cUpdate", files[i]->name);
    }
    return milliseconds;
}

// The setup steps' parts, each timed alone.
void TimeSetupStepParts()
{
    // Put aside (with the record that begins the run), then put back.
    SettleFileSystem();
    double start = Now();
    {
        InstallTransaction run(InstallLanguage::English);
        if (!RemoveInstalledFiles(NoWindow, run)) Fail("RemoveInstalledFiles", InstallRoot);
        const double putAside = Now() - start;
        if (!UndoInstallation(NoWindow, run)) Fail("UndoInstallation", InstallRoot);
        std::printf("put-aside-ms %.2f\nput-aside-and-back-ms %.2f\n", putAside, Now() - start);
    }
    start = Now();
    WriteSixFilesUnchecked();
    std::printf("directory-and-writes-ms %.2f\n", Now() - start);
    start = Now();
    WideText shortcutPath;
    if (CreateDesktopShortcut(&shortcutPath) != NoError) Fail("CreateDesktopShortcut", L"the desktop");
    std::printf("shortcut-ms %.2f\n", Now() - start);
}

void TimeWait(const char* figure, int32_t milliseconds)
{
    const double cpuBefore = ProcessCpuMilliseconds();
    const double before = Now();
    WaitDispatchingMessages(milliseconds);
    const double wall = Now() - before;
    const double cpu = ProcessCpuMilliseconds() - cpuBefore;
    std::printf("%s-cpu-ms %.1f\n%s-wall-ms %.1f\n", figure, cpu, figure, wall);
}

}  // namespace

int main(int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::atoi(argv[1]) : 15;
    const int waitRepetitions = argc > 2 ? std::atoi(argv[2]) : 3;
    if (FAILED(OleInitialize(nullptr))) Fail("OleInitialize", L"");

    uint64_t payloadBytes = 0;
    const PayloadEntry* const* files = InstallList(InstallLanguage::English);
    for (uint32_t i = 0; i < InstallFileCount; ++i) payloadBytes += files[i]->Bytes().length;
    std::printf("installed-bytes %llu\n", static_cast<unsigned long long>(payloadBytes));

    // One untimed round of each, so that none pays for first use alone.
    TransactionFloor::RemoveLeftovers();
    EmptyInstallDirectory();
    RawWrites();
    SetupSteps();
    {
        TransactionFloor floor;
        floor.Work();
        floor.End();
    }
    for (int r = 0; r < repetitions; ++r) {
        EmptyInstallDirectory();
        SettleFileSystem();
        double start = Now();
        RawWrites();
        std::printf("raw-writes-ms %.2f\n", Now() - start);
        // The setup steps find the six files in place and remove them first, as on a second install.
        SettleFileSystem();
        start = Now();
        SetupSteps();
        std::printf("install-steps-ms %.2f\n", Now() - start);
        InstallWork();
        UnverifiedInstallWork();
        start = Now();
        Verification();
        std::printf("verification-ms %.2f\n", Now() - start);
        std::printf("verification-in-cache-ms %.2f\n", VerificationInTheCache());
        TimeSetupStepParts();
        TimeTransactionFloor();
        TimeWriteWays();
        std::fflush(stdout);
    }
    for (int r = 0; r < waitRepetitions; ++r) {
        TimeWait("wait-before-writing", WaitBeforeWriting);
        TimeWait("wait-before-finishing", WaitBeforeFinishing);
        std::fflush(stdout);
    }
    OleUninitialize();
    return 0;
}
