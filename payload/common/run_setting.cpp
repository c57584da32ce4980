/*
 * Reads a named setting from the environment, or from the user's registry key when that fails;
 * each reader asks for the size first, then fills a buffer of that size.
 */
#include "run_setting.h"

namespace {

bool ReadEnvironment(const wchar_t* name, HeapArray<wchar_t>* value)
{
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0 || !value->Allocate(size))
        return false;
    DWORD length = GetEnvironmentVariableW(name, value->Data(), size);
    // Success counts characters without the zero, so it must be below size; a set but empty
    // variable gives 0 and falls through to the registry.
    return length != 0 && length < size;
}

bool ReadRegistry(const wchar_t* name, HeapArray<wchar_t>* value)
{
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, RunSettingsKey, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
            ERROR_SUCCESS ||
        size < sizeof(wchar_t) || !value->Allocate(size / sizeof(wchar_t)))
        return false;
    return RegGetValueW(HKEY_CURRENT_USER, RunSettingsKey, name, RRF_RT_REG_SZ, nullptr, value->Data(),
                        &size) == ERROR_SUCCESS;
}

}  // namespace

bool ReadRunSetting(const wchar_t* name, HeapArray<wchar_t>* value)
{
    return ReadEnvironment(name, value) || ReadRegistry(name, value);
}
