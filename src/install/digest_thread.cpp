#include "install/digest_thread.h"

#include "install/sha256_instructions.h"

namespace {

// The thread computes and waits; a small stack is plenty.
constexpr SIZE_T DigestThreadStack = 64 * 1024;

}  // namespace

DigestThread::DigestThread(bool wanted)
{
    if (!wanted || !ProcessorHasShaInstructions()) return;
    work_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    done_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (work_ && done_) {
        thread_ = CreateThread(nullptr, DigestThreadStack, &DigestThread::Run, this, STACK_SIZE_PARAM_IS_A_RESERVATION,
                               nullptr);
    }
    if (thread_) {
        // Ready once the thread waits for work: what the system does to start a thread is then
        // over, and does not slow the install work down.
        WaitForSingleObject(done_, INFINITE);
        return;
    }
    // Without a thread every digest is computed where it is needed.
    if (work_) CloseHandle(work_);
    if (done_) CloseHandle(done_);
    work_ = done_ = nullptr;
}

DigestThread::~DigestThread()
{
    if (!thread_) return;
    if (busy_) WaitForSingleObject(done_, INFINITE);
    ending_ = true;
    SetEvent(work_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(work_);
    CloseHandle(done_);
}

DWORD WINAPI DigestThread::Run(void* self)
{
    DigestThread& digests = *static_cast<DigestThread*>(self);
    SetEvent(digests.done_);
    for (;;) {
        WaitForSingleObject(digests.work_, INFINITE);
        if (digests.ending_) return 0;
        Sha256WithInstructions(digests.arrays_, digests.count_, digests.digest_);
        SetEvent(digests.done_);
    }
}

bool DigestThread::Start(const ByteView* arrays, uint32_t count)
{
    if (!thread_ || busy_) return false;
    arrays_ = arrays;
    count_ = count;
    busy_ = true;
    SetEvent(work_);
    return true;
}

bool DigestThread::Wait(unsigned char* digest)
{
    if (!busy_ || WaitForSingleObject(done_, INFINITE) != WAIT_OBJECT_0) return false;
    busy_ = false;
    ++given_;
    for (uint32_t i = 0; i < DigestLength; ++i) digest[i] = digest_[i];
    return true;
}
