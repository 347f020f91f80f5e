// The Windows names the system's code calls unqualified, on POSIX. Include
// this instead of the individual win/ headers where code is written against
// the Windows API; new code may use the win:: names directly.
#pragma once

#include "win/Clock.h"
#include "win/CodePage.h"
#include "win/DebugOutput.h"
#include "win/Handle.h"
#include "win/Path.h"
#include "win/Sync.h"
#include "win/Thread.h"
#include "win/WinTypes.h"

using win::CloseHandle;
using win::CreateEvent;
using win::CreateEventW;
using win::CreateThread;
using win::DeleteCriticalSection;
using win::EnterCriticalSection;
using win::GetCurrentProcessId;
using win::GetCurrentThreadId;
using win::GetExitCodeThread;
using win::GetLastError;
using win::GetTickCount;
using win::GetTickCount64;
using win::InitializeCriticalSection;
using win::LeaveCriticalSection;
using win::OpenEvent;
using win::OpenEventW;
using win::OutputDebugStringA;
using win::OutputDebugString;
using win::OutputDebugStringW;
using win::ResetEvent;
using win::SetEvent;
using win::SetLastError;
using win::Sleep;
using win::TryEnterCriticalSection;
using win::WaitForMultipleObjects;
using win::WaitForSingleObject;
using win::CRITICAL_SECTION;
using win::LPCRITICAL_SECTION;
using win::LPTHREAD_START_ROUTINE;
