// A program that crashes on purpose: it writes through a null pointer, which raises an access
// violation that nothing handles.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
    return 0;
}
