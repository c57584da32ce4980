#pragma once
// A second thread that computes the digest of a large file's bytes while the user-interface
// thread writes and flushes them, so that checking the file costs little more than writing it.
// It is started, idle, before the install work and ended after it: starting a thread costs more
// than half a millisecond under Wine, which would otherwise fall into the work.
//
// The thread reads nothing but the arrays it is given (read-only bytes of the executable) and
// writes nothing but this object's result; it runs no handler, takes no lock and never touches
// a window or a file. It exists only where the processor has SHA instructions: a digest through
// CNG is bound and computed on the user-interface thread only.
#include <windows.h>

#include <cstdint>

#include "common/error_code.h"
#include "install/payload_catalogue.h"

class DigestThread {
public:
    // From this many bytes on, a digest is worth handing to the thread.
    static constexpr uint32_t WorthFrom = 256 * 1024;

    // Starts the thread when it is wanted, where the processor has SHA instructions and the system
    // gives one; returns once it waits for work.
    explicit DigestThread(bool wanted = true);
    // Waits for a digest still being computed, then ends the thread.
    ~DigestThread();
    DigestThread(const DigestThread&) = delete;
    DigestThread& operator=(const DigestThread&) = delete;

    // Whether there is a thread to hand digests to.
    bool Running() const { return thread_ != nullptr; }
    // How many digests it has given.
    uint32_t DigestsGiven() const { return given_; }

    // Hands the digest of the arrays taken one after another to the thread; they must stay until
    // Wait. False, with nothing started, when there is no thread or it is still computing one.
    bool Start(const ByteView* arrays, uint32_t count);

    // The digest that Start handed over (DigestLength bytes), once it is complete. False when the
    // wait itself failed; the digest is then not given.
    bool Wait(unsigned char* digest);

private:
    static DWORD WINAPI Run(void* self);

    HANDLE thread_ = nullptr;
    HANDLE work_ = nullptr;  // set by Start, and to end the thread
    HANDLE done_ = nullptr;  // set by the thread when the digest is complete
    bool busy_ = false;      // on the user-interface thread: a digest was started and not yet taken
    bool ending_ = false;
    uint32_t given_ = 0;
    const ByteView* arrays_ = nullptr;
    uint32_t count_ = 0;
    unsigned char digest_[DigestLength] = {};
};
