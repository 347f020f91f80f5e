// The program-wide values of the fence page that its dialogs and workers
// share: the page itself, the logged-in user's group number (the company
// and group argument of every fence web method) and the shape kind of the
// fence being drawn or typed in.
//
// Threads: any; each value is read and written atomically (the group text
// under its own lock).
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

// A fence dialog's thread lets a new worker begin for this long before it goes on.
constexpr unsigned kFenceStartPauseMs = 1000;
// Vehicle rows handed to a dialog's thread at a time.
constexpr std::size_t kFenceFillChunk = 200;

class CKvRegion;
class CUIProcessThread;

// The fence page; set by its constructor, cleared by its destructor.
extern std::atomic<CKvRegion*> CurrentRegionPage;
// The notice window's thread; made by the page's InitPage.
extern std::atomic<CUIProcessThread*> FenceNoticeThread;
// Shape kind of the fence being added (0 round, 1 rectangle, 2 polygon, 3 route).
extern std::atomic<int> CurrentEfShape;

// The group number in decimal, at most 31 characters (code page 936 digits).
std::string UserGroupText();

// The language text id that tells the outcome of CQuillet::AddEf: its result
// and the service's answer text (the new id, or the service's refusal: -1 a
// fence without name, shape or kind, -2 a kind it does not know, -4 a name
// the company already uses).
const wchar_t* AddEfOutcomeId(int result, const std::string& answer);
void SetUserGroupText(long group);
