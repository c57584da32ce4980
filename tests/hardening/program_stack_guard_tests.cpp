// The stack guard as the setup program itself gets it. The program has its own entry point in
// place of mingw's start-up code, and that entry point must run the program's constructors, the
// guard's among them: otherwise every protected function checks against the value that the file
// gives the guard, which anyone can read. The test finds the guard in the program's .data by
// that value (the one this test program's file holds for the same variable, linked from the same
// source), reads it from the running program, and compares.
#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "installation_state.h"
#include "ui_driver.h"
#include "windows/identifiers.h"

extern "C" uintptr_t __stack_chk_guard;

namespace {

// The section headers of an image, from the start of its file or of its mapping (the headers
// are the same in both); empty when the bytes are no PE image.
std::vector<IMAGE_SECTION_HEADER> SectionsOf(const char* image, size_t size)
{
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    if (size < sizeof *dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return {};
    if (static_cast<size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS) > size) return {};
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return {};
    const IMAGE_SECTION_HEADER* first = IMAGE_FIRST_SECTION(nt);
    if (reinterpret_cast<const char*>(first + nt->FileHeader.NumberOfSections) > image + size) return {};
    return std::vector<IMAGE_SECTION_HEADER>(first, first + nt->FileHeader.NumberOfSections);
}

std::string SectionName(const IMAGE_SECTION_HEADER& section)
{
    const char* name = reinterpret_cast<const char*>(section.Name);
    return std::string(name, strnlen(name, IMAGE_SIZEOF_SHORT_NAME));
}

// The guard's value as the build stores it: this test program's own file at the place of its own
// __stack_chk_guard (which its start-up code has replaced in memory by now).
std::optional<uintptr_t> GuardInFile()
{
    const auto* module = reinterpret_cast<const char*>(GetModuleHandleW(nullptr));
    wchar_t path[MAX_PATH] = {};
    if (!GetModuleFileNameW(nullptr, path, MAX_PATH)) return std::nullopt;
    const std::string file = ReadBytes(path);
    const uintptr_t rva = reinterpret_cast<uintptr_t>(&__stack_chk_guard) - reinterpret_cast<uintptr_t>(module);
    for (const IMAGE_SECTION_HEADER& section : SectionsOf(module, 4096)) {
        if (rva < section.VirtualAddress || rva + sizeof(uintptr_t) > section.VirtualAddress + section.SizeOfRawData)
            continue;
        const size_t at = section.PointerToRawData + (rva - section.VirtualAddress);
        if (at + sizeof(uintptr_t) > file.size()) return std::nullopt;
        uintptr_t value = 0;
        std::memcpy(&value, file.data() + at, sizeof value);
        return value;
    }
    return std::nullopt;
}

// Where the setup program keeps its guard, as an offset from its image base: the one place in its
// .data that holds the stored value. Tells in `problem` why there is none.
std::optional<uintptr_t> GuardOffsetInProgram(uintptr_t stored, std::string& problem)
{
    const std::string file = ReadBytes(ui::SetupProgramPath());
    std::optional<uintptr_t> found;
    for (const IMAGE_SECTION_HEADER& section : SectionsOf(file.data(), file.size())) {
        if (SectionName(section) != ".data") continue;
        if (section.PointerToRawData + section.SizeOfRawData > file.size()) break;
        const char* data = file.data() + section.PointerToRawData;
        for (size_t at = 0; at + sizeof stored <= section.SizeOfRawData; at += sizeof stored) {
            if (std::memcmp(data + at, &stored, sizeof stored) != 0) continue;
            if (found) {
                problem = "the stored guard value is in .data more than once";
                return std::nullopt;
            }
            found = section.VirtualAddress + at;
        }
        if (!found) problem = "the stored guard value is not in the program's .data";
        return found;
    }
    problem = "the program's file (" + std::to_string(file.size()) + " bytes) is no PE image with a .data section";
    return std::nullopt;
}

// The image base of the process's executable, its first module.
std::optional<uintptr_t> ImageBase(DWORD processId)
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
    if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
    MODULEENTRY32W module = {};
    module.dwSize = sizeof module;
    std::optional<uintptr_t> base;
    if (Module32FirstW(snapshot, &module)) base = reinterpret_cast<uintptr_t>(module.modBaseAddr);
    CloseHandle(snapshot);
    return base;
}

struct GuardRun {
    uintptr_t guard = 0;
    DWORD exitCode = 0xBADBAD;
};

// Starts the setup program, reads its guard once the start window is shown, and closes the start
// window with WM_CLOSE, as its Close button does.
GuardRun RunAndReadGuard(uintptr_t offset)
{
    GuardRun run;
    ui::SetupProcess process;
    EXPECT_TRUE(process.Started()) << "the setup program did not start";
    if (!process.Started()) return run;
    const HWND start = ui::WaitForProgramWindow(process.Id(), StartWindow);
    EXPECT_NE(start, nullptr) << "no start window";
    if (!start) return run;

    const std::optional<uintptr_t> base = ImageBase(process.Id());
    EXPECT_TRUE(base) << "the program's image base could not be read, error " << GetLastError();
    const HANDLE handle = OpenProcess(PROCESS_VM_READ, FALSE, process.Id());
    EXPECT_NE(handle, nullptr) << "OpenProcess failed, error " << GetLastError();
    if (base && handle) {
        SIZE_T read = 0;
        const BOOL done = ReadProcessMemory(handle, reinterpret_cast<const void*>(*base + offset), &run.guard,
                                            sizeof run.guard, &read);
        EXPECT_TRUE(done && read == sizeof run.guard) << "ReadProcessMemory failed, error " << GetLastError();
    }
    if (handle) CloseHandle(handle);

    PostMessageW(start, WM_CLOSE, 0, 0);
    EXPECT_TRUE(process.WaitForExit(run.exitCode)) << "the program did not end after its start window was closed";
    return run;
}

std::string Hex(uintptr_t value)
{
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

TEST(ProgramStackGuard, TheRunningProgramChoseItsOwnGuard)
{
    const std::optional<uintptr_t> stored = GuardInFile();
    ASSERT_TRUE(stored) << "this test program's own guard could not be read from its file";
    std::string problem;
    const std::optional<uintptr_t> offset = GuardOffsetInProgram(*stored, problem);
    ASSERT_TRUE(offset) << problem << " (" << Hex(*stored) << ")";

    GuardRun runs[2];
    for (GuardRun& run : runs) {
        run = RunAndReadGuard(*offset);
        if (HasFailure()) return;
        EXPECT_NE(run.guard, *stored) << "the program's guard is still the value its file gives it";
        EXPECT_NE(run.guard, 0u);
        EXPECT_EQ(run.exitCode, 0u) << "exit code after the start window was closed";
    }
    EXPECT_NE(runs[0].guard, runs[1].guard) << "two runs chose the same guard, " << Hex(runs[0].guard);
}

}  // namespace
