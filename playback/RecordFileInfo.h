// RecordFileInfo: one recording (or picture) found on a recorder, read from
// the control's record-file text, and the pure rules the playback page builds
// on it: the record types of the file-type combo, the part of a recording a
// download range covers, the local name of a download, the local file entry
// of a saved recording, and the marks and type texts of the export.
//
// Threads: pure functions and plain records; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RecordFileInfo {
    std::uint8_t channel = 0;
    std::uint8_t recordType = 0;
    std::int32_t start = 0;  // a download task: offset of its start from the file's start
    std::int32_t end = 0;    // a download task: offset of its end from the file's start
    std::uint8_t imageFormat = 0;
    std::uint8_t streamFlag = 0;
    std::int32_t fileSize = 0;
    std::int32_t bytesAtLastSample = 0;
    std::int32_t fileOffset = 0;
    std::wstring fileName;    // on the recorder (at most 63 characters)
    std::wstring deviceId;    // at most 63 characters
    std::wstring deviceName;  // at most 63 characters
    std::uint8_t mark = 0;    // set by the export: no seamless follow-up in its channel
    std::int32_t downloadStart = 0;
    std::int32_t downloadEnd = 0;
    std::uint32_t startTick = 0;
    std::uint32_t sampleTick = 0;
};

// Fills a zeroed record from a record-file text; fields the text lacks stay 0.
RecordFileInfo ParseRecordFileText(const std::wstring& text);

// The record type a search or a remote play sends for the combo's selected
// index (-1 none) in the standard or the RV41 variant.
std::int32_t RecordTypeValue(bool rv41, int index);
bool IsRv41Model(const std::wstring& model);

// The bit mask of the first `channels` channels (0 for none).
std::int32_t ChannelMask(int channels);

// Cuts a found recording to the download window [from, to] (from < to):
// false when they do not overlap as a download needs. On success the
// record's download start and end hold the cut part and its start and end
// the same part as offsets from the file's start.
bool CutToWindow(RecordFileInfo& record, std::int32_t from, std::int32_t to);

// "<vehicle>_<start>_<end>_Chn<nn>.ifv" (".avi" for `avi`), the vehicle name
// made safe as a file name.
std::wstring DownloadFileName(const RecordFileInfo& record, bool avi);
// The download folder (ending in a backslash), the vehicle's folder and the name.
std::wstring DownloadFilePath(const std::wstring& folder, const RecordFileInfo& record, bool avi);

// A recording saved by the program while live video played.
struct LocalFileEntry {
    std::wstring fileName;
    std::wstring path;
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t length = 0;
};
// Reads the control's local-file information into the entry's start, end
// and length (start shifted by `zoneOffset` seconds); false when a key lacks.
bool ParseLocalFileInfo(const std::wstring& text, std::int32_t zoneOffset, LocalFileEntry& entry);
// The channel of a saved recording's file name: the two characters after the
// first "chn" (the third and fourth characters without one), 0 for letters.
int LocalFileChannel(const std::wstring& fileName);

// The export's marks: a record whose channel's previous record (in the
// stored order) does not start within 60 seconds after it ends is marked.
void MarkGaps(std::vector<RecordFileInfo>& records);
// The language text id of a record type for the export, or empty for a type
// written as a number.
std::wstring RecordTypeTextId(std::uint8_t type, bool rv41);
