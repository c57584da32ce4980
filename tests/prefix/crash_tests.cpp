// A program that crashes during a test ends at once with its exception code: the test prefix
// starts no debugger (Wine's automatic one would wait until the test's time-out).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// The folder of this test program, where the build puts crash-on-purpose.exe too.
std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

TEST(CrashTest, ACrashingProgramEndsWithItsExceptionCode)
{
    std::wstring commandLine = L"\"" + ProgramFolder() + L"crash-on-purpose.exe\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process))
        << "cannot start crash-on-purpose.exe, error " << GetLastError();
    CloseHandle(process.hThread);
    // A debugger that attached would keep the program alive; a minute is far more than a crash
    // takes even where 32-bit code is emulated.
    const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "the crashed program was still there after 60 s: a debugger holds it";
    EXPECT_EQ(exitCode, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION))
        << "exit code 0x" << std::hex << exitCode << ", expected the access violation's 0xC0000005";
}

}  // namespace
