// The control's texts come from the platform: every input is read as a
// group and a device text, an alarm and a GPS text, a record-file text, a
// local-file information text and a device-log record. Records whose texts
// are fixed arrays must keep them terminated inside their arrays; the
// growable texts must stay within their widths.
#include "playback/RecordFileInfo.h"
#include "search/SearchLogText.h"
#include "shell/control/DeviceText.h"

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

template <size_t N>
void CheckTerminated(const wchar_t (&text)[N]) {
    if (std::wmemchr(text, L'\0', N) == nullptr) std::abort();
}

void ReadControlTexts(const std::wstring& text) {
    const GroupRecord g = ParseGroupText(text);
    CheckTerminated(g.groupName);
    CheckTerminated(g.parentGroup);
    for (bool full : {true, false}) {
        const DeviceInfoRecord d = ParseDeviceText(text, full);
        CheckTerminated(d.deviceId);
        CheckTerminated(d.deviceName);
        CheckTerminated(d.groupName);
        CheckTerminated(d.model);
        CheckTerminated(d.version);
    }
    const ParsedAlarm alarm = ParseAlarmText(text);
    CheckTerminated(alarm.deviceId);
    CheckTerminated(alarm.tyreId);
    std::wstring gpsDevice;
    GpsStatusRecord gps;
    if (ParseGpsText(text, gpsDevice, gps)) {
        CheckTerminated(gps.utcTime);
        CheckTerminated(gps.latitude);
        CheckTerminated(gps.longitude);
        CheckTerminated(gps.speed);
        CheckTerminated(gps.course);
    }
    const RecordFileInfo file = ParseRecordFileText(text);
    if (file.fileName.size() > 63 || file.deviceId.size() > 63 || file.deviceName.size() > 63) std::abort();
    (void)DownloadFileName(file, true);
    LocalFileEntry entry;
    (void)ParseLocalFileInfo(text, -28800, entry);
    const DeviceLogRecord log = ParseDeviceLogRecord(text);
    (void)TranslateLogMessage(log.message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Bytes as wide characters, one each, so every key and separator is reachable.
    ReadControlTexts(std::wstring(data, data + size));
    return 0;
}
