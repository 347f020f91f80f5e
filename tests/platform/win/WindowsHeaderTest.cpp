// Code written against the Windows API compiles against win/Windows.h with
// the names unqualified.
#include "win/Windows.h"

#include <gtest/gtest.h>

namespace {

// Proves that Windows names work unqualified by using them: a thread sets the event passed to it
// and exits with 3, which the test reads back before trying a critical section, tick counts and an
// ini lookup that falls back to its default.
DWORD Worker(LPVOID param) {
    SetEvent(static_cast<HANDLE>(param));
    return 3;
}

}  // namespace

TEST(WindowsHeader, UnqualifiedNamesWork) {
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, Worker, done, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    // A zero timeout suffices, because the worker set the event before its thread ended.
    EXPECT_EQ(WaitForSingleObject(done, 0), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 3u);
    CloseHandle(thread);
    CloseHandle(done);
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
    DWORD before = GetTickCount();
    Sleep(1);
    EXPECT_GE(GetTickCount64(), before);
    EXPECT_NE(GetCurrentThreadId(), 0u);
    EXPECT_EQ(GetPrivateProfileInt(L"S", L"K", 5, L"/nonexistent/x.ini"), 5u);
}
