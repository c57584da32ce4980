#pragma once
// The reason of a failure, returned by the function that failed (never left in the thread's last
// error, which a destructor running on the way back may change): a Win32 error code or an
// HRESULT. 0 means success.
#include <cstdint>

using ErrorCode = uint32_t;
constexpr ErrorCode NoError = 0;
