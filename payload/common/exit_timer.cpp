#include "exit_timer.h"

#include "run_setting.h"

namespace {

// Reads a decimal number of milliseconds; false when the text is empty, holds
// anything but digits or does not fit in 32 bits.
bool ParseMilliseconds(const wchar_t* text, UINT* milliseconds)
{
    if (*text == L'\0')
        return false;
    unsigned long long value = 0;
    for (; *text != L'\0'; ++text) {
        if (*text < L'0' || *text > L'9')
            return false;
        value = value * 10 + static_cast<unsigned>(*text - L'0');
        if (value > 0xFFFFFFFFull)
            return false;
    }
    *milliseconds = static_cast<UINT>(value);
    return true;
}

}  // namespace

void StartExitTimer(HWND window)
{
    HeapArray<wchar_t> text;
    if (!ReadRunSetting(L"NELVAR_EXIT_AFTER_MS", &text))
        return;
    UINT milliseconds = 0;
    if (!ParseMilliseconds(text.Data(), &milliseconds))
        return;
    SetTimer(window, ExitTimerId, milliseconds, nullptr);
}
