// What a page that plays sound needs of the main window: the end of a running
// voice talk before its own sound starts. The owner of the program's sound is
// the audio state of ProgramState.h, which every page reads and writes.
//
// Threads: UI thread only.
#pragma once

class IVoiceTalkHost {
public:
    virtual ~IVoiceTalkHost() = default;
    // Ends voice talk when it runs; returns at once (the talk ends on the
    // live page's voice worker).
    virtual void StopVoiceTalk() = 0;
};
