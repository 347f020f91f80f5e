// Zone-alarm texts of boats come from the platform: any text must read into a
// notice whose twelve texts stay terminated inside their 64 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "control/ControlEvents.h"

namespace {

void CheckTerminated(const wchar_t (&text)[64]) {
    if (std::wmemchr(text, L'\0', 64) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring text(data, data + size);
    dashship_alarm_notice_t notice;
    ParseZoneAlarm(text, notice);
    for (const auto* field : {&notice.DEVICEID, &notice.OPT, &notice.zoneType, &notice.zoneID, &notice.waterVal,
                              &notice.speed, &notice.course, &notice.latitude, &notice.n_s_indicator,
                              &notice.longitude, &notice.e_w_indicator, &notice.utctime})
        CheckTerminated(*field);
    return 0;
}
