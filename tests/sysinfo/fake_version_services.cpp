/*
 * Hands out fakes of the system's version and DLL-search functions in place of the real lookup.
 * Each fake appends its name to the shared FakePlatform's calls, answers from that platform's
 * fields, and pushes a text to problems whenever its arguments differ from what it expects. A
 * FakeVersionServices sets the single global Platform, clears the addresses already bound and
 * routes lookups to FakeLookUp; its destructor restores the system lookup and clears Platform.
 * Because Platform is one global, a second live instance takes over the first one's platform, and
 * the first one's destruction leaves the second with a null platform.
 */
#include "fake_version_services.h"

#include <cstring>
#include <map>

#include "sysinfo/bound_functions.h"

namespace {

// Null outside a FakeVersionServices; every fake dereferences it, so the fakes may run only while
// an instance lives.
FakePlatform* Platform = nullptr;

// The calls list keeps the order of the calls, so a test can check the sequence as well as the
// set.
void Note(const char* function) { Platform->calls.push_back(function); }

bool AllZero(const void* bytes, size_t size)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i) {
        if (p[i] != 0) return false;
    }
    return true;
}

BOOL WINAPI FakeGetVersionExA(OSVERSIONINFOEXA* record)
{
    Note("GetVersionExA");
    if (record->dwOSVersionInfoSize != 156) Platform->problems.push_back("version record size is not 156");
    // Only the first DWORD (the size field) may be set by the caller; the remaining 152 bytes must
    // still be zero.
    if (!AllZero(reinterpret_cast<const char*>(record) + sizeof(DWORD), 156 - sizeof(DWORD))) {
        Platform->problems.push_back("version record is not zero beyond its size field");
    }
    // What the platform reports to a program that declares no supported systems.
    record->dwMajorVersion = 6;
    // Only these four fields are written; the others keep the zeros that the check above required.
    record->dwMinorVersion = 2;
    record->wProductType = Platform->productType;
    record->wSuiteMask = Platform->suiteMask;
    return Platform->versionResult;
}

void WINAPI FakeGetSystemInfo(SYSTEM_INFO* record)
{
    Note("GetSystemInfo");
    if (!AllZero(record, sizeof(*record))) Platform->problems.push_back("system information record is not zero");
    // Only the record's first DWORD is written, copied from architectureWord; the rest stays zero.
    std::memcpy(record, &Platform->architectureWord, sizeof(DWORD));
}

BOOL WINAPI FakeIsWow64Process(HANDLE process, BOOL* wow64)
{
    Note("IsWow64Process");
    // -1 is the pseudo-handle for the current process.
    if (process != reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1))) {
        Platform->problems.push_back("IsWow64Process was not given the current process (-1)");
    }
    if (!wow64 || *wow64 != 0) Platform->problems.push_back("the WOW64 flag is not zero before the call");
    // Every call reports a WOW64 process and succeeds, whatever the checks above found.
    if (wow64) *wow64 = TRUE;
    return TRUE;
}

void WINAPI FakeRtlGetNtVersionNumbers(int32_t* major, int32_t* minor, uint32_t* build)
{
    Note("RtlGetNtVersionNumbers");
    *major = Platform->major;
    *minor = Platform->minor;
    *build = 0xF0004563u;
}

int WINAPI FakeGetSystemMetrics(int index)
{
    Note("GetSystemMetrics");
    if (index != 89) Platform->problems.push_back("GetSystemMetrics was not asked for SM_SERVERR2 (89)");
    return Platform->serverR2Metric;
}

BOOLEAN WINAPI FakeRtlGetProductInfo(DWORD major, DWORD minor, DWORD spMajor, DWORD spMinor, DWORD* type)
{
    Note("RtlGetProductInfo");
    // The fake expects the same major and minor that FakeRtlGetNtVersionNumbers handed out, and a
    // zero service pack.
    if (static_cast<int32_t>(major) != Platform->major || static_cast<int32_t>(minor) != Platform->minor ||
        spMajor != 0 || spMinor != 0) {
        Platform->problems.push_back("RtlGetProductInfo was not given major, minor, 0, 0");
    }
    if (*type != 0) Platform->problems.push_back("the product type is not 0 before RtlGetProductInfo");
    // 0 stands for a call that sets no type and fails; its result is not to be examined.
    if (Platform->productInfoType == 0) return FALSE;
    *type = Platform->productInfoType;
    return TRUE;
}

BOOL WINAPI FakeSetDefaultDllDirectories(DWORD flags)
{
    Note("SetDefaultDllDirectories");
    Platform->defaultDllDirectories.push_back(flags);
    return TRUE;
}

BOOL WINAPI FakeSetDllDirectoryW(const wchar_t* folder)
{
    Note("SetDllDirectoryW");
    // A null folder is recorded as the text "(null)", so it stays distinguishable from an empty
    // folder.
    Platform->dllDirectories.push_back(folder ? folder : L"(null)");
    return TRUE;
}

// Keyed by function name only; the library half of a lookup plays no part in which fake is
// returned.
const std::map<std::string, FunctionAddress> FakeFunctions = {
    {"SetDefaultDllDirectories", reinterpret_cast<FunctionAddress>(FakeSetDefaultDllDirectories)},
    {"SetDllDirectoryW", reinterpret_cast<FunctionAddress>(FakeSetDllDirectoryW)},
    {"GetVersionExA", reinterpret_cast<FunctionAddress>(FakeGetVersionExA)},
    {"GetSystemInfo", reinterpret_cast<FunctionAddress>(FakeGetSystemInfo)},
    {"IsWow64Process", reinterpret_cast<FunctionAddress>(FakeIsWow64Process)},
    {"RtlGetNtVersionNumbers", reinterpret_cast<FunctionAddress>(FakeRtlGetNtVersionNumbers)},
    {"GetSystemMetrics", reinterpret_cast<FunctionAddress>(FakeGetSystemMetrics)},
    {"RtlGetProductInfo", reinterpret_cast<FunctionAddress>(FakeRtlGetProductInfo)},
};

FunctionAddress FakeLookUp(const char* library, const char* name)
{
    // The lookup is recorded before anything is decided, so names reported as unexported or
    // unknown still show up in lookups.
    Platform->lookups.push_back(std::string(library) + "!" + name);
    // Being listed in unexported outranks having a fake, which lets a test simulate a function the
    // system lacks.
    if (Platform->unexported.count(name)) return nullptr;
    const auto found = FakeFunctions.find(name);
    return found == FakeFunctions.end() ? nullptr : found->second;
}

}  // namespace

void ForgetBoundFunctions()
{
    // Clearing every address keeps an address bound before the lookup changes from surviving into
    // the faked run, or out of it.
    for (DeclaredFunction& function : DeclaredFunctions) function.address = nullptr;
}

FakeVersionServices::FakeVersionServices(FakePlatform& platform)
{
    Platform = &platform;
    ForgetBoundFunctions();
    LookUpFunction = FakeLookUp;
}

FakeVersionServices::~FakeVersionServices()
{
    ForgetBoundFunctions();
    // Set back only after the addresses that FakeLookUp gave out have been cleared.
    LookUpFunction = LookUpSystemFunction;
    Platform = nullptr;
}
