// What the settings pages need of the main window: it takes the new
// local-settings record (and reloads its maps when the map type or the
// coordinate conversion changed). The main window implements it.
//
// Threads: UI thread only.
#pragma once

#include "shell/ProgramState.h"

class ISettingsOwner {
public:
    virtual ~ISettingsOwner() = default;
    virtual void SetNativeConfig(const LocalSettingsRecord& record) = 0;
};
