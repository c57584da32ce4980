/*
 * Sets the run settings as environment variables of this process and as string values under one
 * HKEY_CURRENT_USER key, and clears both when the object ends. Beside that, it pulls one value out
 * of a start report and finds the process that owns the desktop window, with its executable name.
 * The destructor clears both variables and deletes the key whether or not each setting was set.
 */
#include "run_settings.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

namespace {

constexpr const wchar_t* RunSettingsKey = L"Software\\Nelvar sample payload";

void SetRegistryValue(const wchar_t* name, const std::wstring& value)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, RunSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The byte count includes the terminating null: "500" gives (3 + 1) * 2 = 8 bytes.
    const LONG result = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    ASSERT_EQ(result, ERROR_SUCCESS) << "cannot set a run setting";
}

void SetSetting(const wchar_t* name, const std::wstring& value)
{
    // An empty value writes nothing, so neither the environment nor the registry gets that
    // setting.
    if (value.empty()) return;
    SetEnvironmentVariableW(name, value.c_str());
    SetRegistryValue(name, value);
}

}  // namespace

RunSettings::RunSettings(const std::wstring& reportPath, const std::wstring& exitAfterMilliseconds)
{
    SetSetting(L"NELVAR_REPORT", reportPath);
    SetSetting(L"NELVAR_EXIT_AFTER_MS", exitAfterMilliseconds);
}

RunSettings::~RunSettings()
{
    SetEnvironmentVariableW(L"NELVAR_REPORT", nullptr);
    SetEnvironmentVariableW(L"NELVAR_EXIT_AFTER_MS", nullptr);
    RegDeleteKeyW(HKEY_CURRENT_USER, RunSettingsKey);
}

std::string ReportValue(const std::string& report, const std::string& key)
{
    const std::string prefix = key + ": ";
    // The last line holding the key wins; the leading "\n" keeps "xkey: " from matching. The
    // report's first line is tried only when no later line matches. Example: "a: 1\nb: 2" with key
    // "b" finds "\nb: " at 4, so start is 5, end is npos, and the result is "2".
    size_t start = report.rfind("\n" + prefix);
    start = start == std::string::npos ? (report.compare(0, prefix.size(), prefix) == 0 ? 0 : std::string::npos)
                                        : start + 1;
    if (start == std::string::npos) return "";
    const size_t end = report.find('\n', start);
    return report.substr(start + prefix.size(),
                         end == std::string::npos ? std::string::npos : end - start - prefix.size());
}

DWORD DesktopShellProcessId()
{
    DWORD id = 0;
    GetWindowThreadProcessId(GetDesktopWindow(), &id);
    return id;
}

std::wstring ProcessImageName(DWORD processId)
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return L"";
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    std::wstring name;
    // The snapshot is walked until the id matches; a process that has ended before the snapshot
    // leaves the name empty.
    for (BOOL found = Process32FirstW(snapshot, &entry); found; found = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == processId) {
            name = entry.szExeFile;
            break;
        }
    }
    CloseHandle(snapshot);
    return name;
}
