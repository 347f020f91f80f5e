// The folders that recordings and pictures of live video are saved in, and
// the folder maker they share with the playback and search pages.
//
// Threads: any; the folder settings are the path settings' (ProgramState.h).
#pragma once

#include <string>

// Creates every missing folder of a Windows path (at most 259 characters),
// one level after another; the first level that cannot be made ends the work.
// Both "\" and "/" separate levels. False when the path is empty or too long
// or a level could not be made.
bool CreateFolderPath(const std::wstring& path);

// The record and picture folders of the path settings, created when missing.
std::wstring GetRecordSavePath();
std::wstring GetPictureSavePath();
