// The note kept beside a recording's partial download: which recording, and
// which part of it, the partial file holds, and how many bytes the recorder
// announced for the transfer. A download resumes from the partial file only
// when the note names the same part of the same recording (with the size the
// search announces unchanged); anything else starts again from zero, so a
// resume never splices another recording's bytes onto the partial file.
//
// Threads: pure functions and file reads and writes; any thread (the
// download and progress workers of the playback page).
#pragma once

#include <cstdint>
#include <string>

#include "playback/RecordFileInfo.h"

struct ResumeNote {
    std::wstring deviceId;
    std::wstring fileName;        // on the recorder
    std::int32_t channel = 0;
    std::int32_t fileOffset = 0;
    std::int32_t downloadStart = 0;  // the part, as absolute times
    std::int32_t downloadEnd = 0;
    std::int32_t fileSize = 0;    // the recording's size as the search announced it
    std::int64_t total = -1;      // bytes of the transfer as the recorder announced them; -1 not yet

    static ResumeNote Of(const RecordFileInfo& record);
    // The same part of the same recording (the announced total aside).
    bool SameRecording(const ResumeNote& other) const;
};

// The note's file: the local path of the download with ".resume" added.
std::wstring ResumeNotePath(const std::wstring& localPath);
std::string FormatResumeNote(const ResumeNote& note);
// False for a text that is not a whole note (every field, numbers that read).
bool ParseResumeNote(const std::string& text, ResumeNote& note);
// The note of a partial download; false when there is none or it is damaged.
bool ReadResumeNote(const std::wstring& localPath, ResumeNote& note);
// Replaces the note (written aside, then renamed); false on failure.
bool WriteResumeNote(const std::wstring& localPath, const ResumeNote& note);
void RemoveResumeNote(const std::wstring& localPath);
