// Track files are written by the program and may come back damaged or from
// elsewhere: any bytes must read as the history track's rows, as its fields
// by the widths the pages read them with, and as the zone alarm track's
// rows, and what was read must write again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fences/ZoneTrack.h"
#include "search/HistoryTrack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<HistoryGPS_t> rows = ParseTrackFile(bytes);
    for (const auto& [header, fields] : {std::pair{10, 10}, std::pair{1, 16}, std::pair{0, 1}})
        (void)ParseTrackFields(bytes, header, fields);
    const std::vector<ZoneAlarmRow> zone = ParseZoneTrackFile(bytes);

    // A field may hold a line break: written again, the rows need not come
    // back one for one, but they must write.
    (void)ParseTrackFile(TrackFileBytes(std::vector<std::wstring>(10, L"h"), rows));
    (void)ParseZoneTrackFile(ZoneTrackFileBytes(zone));
    return 0;
}
