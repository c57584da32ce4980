// The stack protector as the program gets it: a function that writes past an array on its
// stack ends the process with STATUS_STACK_BUFFER_OVERRUN before it returns, one that stays
// within the array returns, and the guard differs from run to run. Each case runs in a child
// process (the test program started again for one disabled StackGuardChild case), since the
// end of a process cannot be undone.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" uintptr_t __stack_chk_guard;

namespace {

// The protected function: `count` bytes into a 16-byte array of its own. The array is volatile
// so that the compiler keeps every write.
__attribute__((noinline)) void FillLocalArray(size_t count)
{
    [[maybe_unused]] volatile char local[16];
    for (size_t index = 0; index < count; ++index) local[index] = 'A';
}

// Reads the byte count from the environment, so that the compiler cannot know it.
size_t CountFromEnvironment()
{
    char text[16] = {};
    if (!GetEnvironmentVariableA("NELVAR_FILL_COUNT", text, sizeof text)) return 0;
    return static_cast<size_t>(strtoul(text, nullptr, 10));
}

TEST(StackGuardChild, DISABLED_Fill)
{
    FillLocalArray(CountFromEnvironment());
    std::printf("returned\n");
    std::fflush(stdout);
}

TEST(StackGuardChild, DISABLED_PrintGuard)
{
    std::printf("guard %llx\n", static_cast<unsigned long long>(__stack_chk_guard));
    std::fflush(stdout);
}

struct ChildEnd {
    bool ended = false;
    DWORD exitCode = 0;
    std::string output;
};

// Runs one StackGuardChild case with NELVAR_FILL_COUNT set to `count`; waits at most a minute.
ChildEnd RunChild(const char* testName, const char* count)
{
    ChildEnd end;
    wchar_t path[MAX_PATH] = {};
    if (!GetModuleFileNameW(nullptr, path, MAX_PATH)) return end;
    std::wstring commandLine = std::wstring(L"\"") + path +
                               L"\" --gtest_also_run_disabled_tests --gtest_filter=StackGuardChild." +
                               std::wstring(testName, testName + std::strlen(testName));
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 1 << 16)) return end;
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write;
    startup.hStdError = write;
    PROCESS_INFORMATION info = {};
    SetEnvironmentVariableA("NELVAR_FILL_COUNT", count);
    // A GoogleTest child given this program's premature-exit file would remove it.
    SetEnvironmentVariableA("TEST_PREMATURE_EXIT_FILE", nullptr);
    const BOOL started =
        CreateProcessW(path, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
    CloseHandle(write);
    if (started) {
        CloseHandle(info.hThread);
        if (WaitForSingleObject(info.hProcess, 60000) == WAIT_OBJECT_0)
            end.ended = GetExitCodeProcess(info.hProcess, &end.exitCode) != FALSE;
        else
            TerminateProcess(info.hProcess, 0xDEAD);
        CloseHandle(info.hProcess);
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) end.output.append(buffer, got);
    }
    CloseHandle(read);
    return end;
}

TEST(StackGuardTest, AnOverrunEndsTheProcessBeforeTheFunctionReturns)
{
    struct Case { const char* count; DWORD exitCode; bool returns; const char* what; };
    const Case cases[] = {
        {"0", 0, true, "nothing written"},
        {"16", 0, true, "the whole array, not a byte beyond"},
        {"20", 0xC0000409, false, "four bytes past the array, over the guard beside it"},
        {"48", 0xC0000409, false, "past the guard, the saved registers and the return address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChildEnd end = RunChild("DISABLED_Fill", c.count);
        ASSERT_TRUE(end.ended) << "the child did not end within a minute";
        EXPECT_EQ(end.exitCode, c.exitCode) << std::hex << "exit code 0x" << end.exitCode << "\n" << end.output;
        EXPECT_EQ(end.output.find("returned") != std::string::npos, c.returns) << end.output;
    }
}

TEST(StackGuardTest, TheGuardDiffersFromRunToRun)
{
    std::string guards[2];
    for (std::string& guard : guards) {
        const ChildEnd end = RunChild("DISABLED_PrintGuard", "0");
        ASSERT_TRUE(end.ended && end.exitCode == 0) << end.output;
        const size_t at = end.output.find("guard ");
        ASSERT_NE(at, std::string::npos) << end.output;
        guard = end.output.substr(at + 6, end.output.find('\n', at) - at - 6);
    }
    EXPECT_NE(guards[0], "0");
    EXPECT_NE(guards[0], guards[1]) << "two runs chose the same guard";
}

}  // namespace
