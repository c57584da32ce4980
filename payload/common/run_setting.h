// The settings of unattended runs (test runs), by name.
#pragma once

#include "heap_array.h"

// The registry key, under HKEY_CURRENT_USER, whose values stand in for the environment: a
// program that the desktop shell starts gets the shell's environment, not that of whoever asked
// the shell to start it.
constexpr wchar_t RunSettingsKey[] = L"Software\\Nelvar sample payload";

// Reads the setting: the environment variable of that name, or, when it is not set, the string
// value of that name under RunSettingsKey. False when neither holds it.
bool ReadRunSetting(const wchar_t* name, HeapArray<wchar_t>* value);
