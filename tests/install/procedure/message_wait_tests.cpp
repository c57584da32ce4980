// The timed waits that keep the windows alive: they dispatch, they never end early, and a
// pending quit request neither ends them nor gets lost. The resting wait also dispatches what
// another thread posts while it sleeps.
#include <gtest/gtest.h>

#include <windows.h>

#include "install/procedure/message_wait.h"

namespace {

constexpr UINT CountedMessage = WM_APP + 7;
int DispatchedCount = 0;
DWORD LastDispatchTick = 0;

LRESULT CALLBACK CountingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == CountedMessage) {
        ++DispatchedCount;
        LastDispatchTick = GetTickCount();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A message-only window that counts the messages dispatched to it.
class CountingWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = CountingProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"NelvarWaitTestWindow";
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  windowClass.hInstance, nullptr);
        ASSERT_NE(window_, nullptr);
        DispatchedCount = 0;
    }
    void TearDown() override
    {
        DestroyWindow(window_);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {}  // nothing is left for the next test
    }
    HWND window_ = nullptr;
};

}  // namespace

TEST_F(CountingWindow, ANonPositiveDurationReturnsWithoutDispatching)
{
    for (int32_t duration : {0, -1, -3000}) {
        ASSERT_TRUE(PostMessageW(window_, CountedMessage, 0, 0));
        WaitDispatchingMessages(duration);
        EXPECT_EQ(DispatchedCount, 0) << "duration " << duration;
        MSG message;
        EXPECT_TRUE(PeekMessageW(&message, window_, CountedMessage, CountedMessage, PM_REMOVE));
    }
}

TEST_F(CountingWindow, DispatchesWhileWaitingAndLastsLongerThanAsked)
{
    ASSERT_TRUE(PostMessageW(window_, CountedMessage, 0, 0));
    const DWORD start = GetTickCount();
    WaitDispatchingMessages(150);
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_EQ(DispatchedCount, 1);
    EXPECT_GT(elapsed, 150u);
}

TEST_F(CountingWindow, AWaitCountedFromAnEarlierTickTakesOutTheTimeSinceThen)
{
    ASSERT_TRUE(PostMessageW(window_, CountedMessage, 0, 0));
    const DWORD start = GetTickCount();
    Sleep(500);
    WaitDispatchingMessagesSince(start, 600);
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_EQ(DispatchedCount, 1);
    EXPECT_GT(elapsed, 600u);
    // A wait counted from the call would last until 1,100 ms at the least.
    EXPECT_LT(elapsed, 1000u);

    // Once the time is over, it dispatches what is pending and returns.
    ASSERT_TRUE(PostMessageW(window_, CountedMessage, 0, 0));
    const DWORD before = GetTickCount();
    WaitDispatchingMessagesSince(before - 500, 400);
    EXPECT_EQ(DispatchedCount, 2);
    EXPECT_LT(GetTickCount() - before, 300u) << "a wait counted from the call lasts 400 ms";
}

TEST_F(CountingWindow, APendingQuitRequestNeitherEndsTheWaitNorIsTaken)
{
    PostQuitMessage(7);
    ASSERT_TRUE(PostMessageW(window_, CountedMessage, 0, 0));
    const DWORD start = GetTickCount();
    WaitDispatchingMessages(100);
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_GT(elapsed, 100u);
    EXPECT_EQ(DispatchedCount, 1) << "the message before the quit request was not dispatched";
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit request was taken";
    EXPECT_EQ(message.wParam, 7u);
}

TEST_F(CountingWindow, TheRestingWaitDispatchesWhatComesWhileItSleepsAndLastsAsLongAsAsked)
{
    for (int32_t duration : {0, -1}) {
        ASSERT_TRUE(PostMessageW(window_, CountedMessage, 0, 0));
        RestDispatchingMessages(duration);
        EXPECT_EQ(DispatchedCount, 0) << "duration " << duration;
        MSG message;
        EXPECT_TRUE(PeekMessageW(&message, window_, CountedMessage, CountedMessage, PM_REMOVE));
    }

    // One message waits before the call; another comes from a thread 150 ms into the wait.
    ASSERT_TRUE(PostMessageW(window_, CountedMessage, 0, 0));
    struct Poster {
        static DWORD WINAPI Post(void* window)
        {
            Sleep(150);
            return PostMessageW(static_cast<HWND>(window), CountedMessage, 0, 0) ? 0 : 1;
        }
    };
    const HANDLE poster = CreateThread(nullptr, 0, &Poster::Post, window_, 0, nullptr);
    ASSERT_NE(poster, nullptr);
    const DWORD start = GetTickCount();
    RestDispatchingMessages(400);
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_EQ(WaitForSingleObject(poster, 5000), WAIT_OBJECT_0);
    DWORD posted = 1;
    GetExitCodeThread(poster, &posted);
    CloseHandle(poster);
    EXPECT_EQ(posted, 0u) << "the thread could not post";
    EXPECT_EQ(DispatchedCount, 2);
    EXPECT_GE(elapsed, 400u);
    EXPECT_LT(LastDispatchTick - start, 350u) << "the message posted meanwhile waited for the end of the wait";

    // A pending quit request wakes the sleep at once, but neither ends the wait nor is taken.
    PostQuitMessage(9);
    const DWORD quitStart = GetTickCount();
    RestDispatchingMessages(100);
    EXPECT_GE(GetTickCount() - quitStart, 100u);
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit request was taken";
    EXPECT_EQ(message.wParam, 9u);
}

TEST(ElapsedTicks, IsCorrectAcrossTheWrapOfTheTickCount)
{
    struct Case { uint32_t start, now, elapsed; };
    const Case cases[] = {
        {1000, 1500, 500},
        {0xFFFFFF00u, 0x00000100u, 0x200},
        {0xFFFFFFFFu, 0, 1},
        {42, 42, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ElapsedTicks(c.start, c.now), c.elapsed) << c.start << " -> " << c.now;
    }
}
