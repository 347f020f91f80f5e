// The client local settings file "Info\NativeConfigInfo.dat": map type,
// coordinate conversion, speed unit, idle-close and remote-snapshot times,
// the video slow-down time and the IO display choices.
//
// Threads: UI thread.
#pragma once

#include "shell/ProgramState.h"

#include <string>

class ILoginHost;

inline constexpr const wchar_t* kNativeConfigFile = L"NativeConfigInfo.dat";

// At the start of a login: reads the file into the main window's
// local-settings record, or writes the default file (MapType 1 for the
// English language index, else 0) when it is missing or has no root element.
void LoadNativeConfigInfo(ILoginHost* mainWnd);
// The same on a record (what the main window keeps); `langIndex` chooses the
// default map type.
void LoadNativeConfigInfo(LocalSettingsRecord& record, int langIndex);

// Applies a file text to a record as the login does; false when the text has
// no element (nothing changes).
bool ApplyNativeConfigText(const std::string& xml, LocalSettingsRecord& record);
// The default file's text for a language index.
std::string DefaultNativeConfigText(int langIndex);
