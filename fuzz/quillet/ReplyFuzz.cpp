// Fuzzes the reading of data-service answers: the SOAP envelope, the result
// element, counts, rows of every shape the library reads, and pictures; and
// the cut of an answer's text to the rows asked for before it is parsed; and
// the rows read straight from the text, which must be the document's.
#include "quillet/ReplyRows.h"
#include "quillet/RowScan.h"
#include "quillet/Tables.h"
#include "soap/Reply.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

namespace {

// An answer cut to at most two rows, as a page of two would read it.
void ReadCutAnswer(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    soap::KeepFirstRows(text, "HistoryGPSData", 2);
    soap::Reply reply;
    if (!reply.Load(text.data(), text.size()) || !reply.RpcResult()) return;
    std::vector<HistoryGPS_t> gps;
    quillet::ReadRows(reply.RpcResult(), "HistoryGPSData", quillet::kHistoryGPS, gps, false, 2);
    if (gps.size() > 2) __builtin_trap();
}

bool Same(const HistoryGPS_t& a, const HistoryGPS_t& b) {
    return a.autoid == b.autoid && a.busid == b.busid && a.utc_position == b.utc_position && a.Status == b.Status &&
           a.latitude == b.latitude && a.n_s_indicator == b.n_s_indicator && a.longitude == b.longitude &&
           a.e_w_indicator == b.e_w_indicator && a.speed_over_ground == b.speed_over_ground &&
           a.course_over_ground == b.course_over_ground && a.date == b.date && a.km == b.km && a.addr == b.addr;
}

// What the scan reads, the document gives: the call's outcome and records.
void ScanAsParsed(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<HistoryGPS_t> scanned;
    const quillet::RowScan read = quillet::ScanTable(text, "HistoryGPSData", quillet::kHistoryGPS, scanned, false, 3);
    if (read == quillet::RowScan::Unsure) {
        if (!scanned.empty()) __builtin_trap();
        return;
    }
    soap::Reply reply;
    if (!reply.Load(text.data(), text.size()) || !reply.RpcResult()) __builtin_trap();
    std::vector<HistoryGPS_t> parsed;
    const bool found = quillet::ReadRows(reply.RpcResult(), "HistoryGPSData", quillet::kHistoryGPS, parsed, false, 3);
    if (found != (read == quillet::RowScan::Rows) || parsed.size() != scanned.size()) __builtin_trap();
    for (size_t i = 0; i < parsed.size(); ++i) {
        if (!Same(parsed[i], scanned[i])) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadCutAnswer(data, size);
    ScanAsParsed(data, size);
    soap::Reply reply;
    if (!reply.Load(reinterpret_cast<const char*>(data), size)) return 0;
    const tinyxml2::XMLElement* result = reply.RpcResult();
    if (!result) return 0;
    (void)quillet::ReadCount(result);

    std::vector<HistoryGPS_t> gps;
    quillet::ReadRows(result, "HistoryGPSData", quillet::kHistoryGPS, gps);
    std::vector<StatisticsData_t> km;
    quillet::ReadRows(result, "DistinceByTime", quillet::kStatistics, km, true);
    std::list<textback_t> texts;
    quillet::ReadRows(result, "TextResultInfo", quillet::kTextBack, texts);
    std::list<ef_info_t> efs;
    quillet::ReadFenceRows(result, "RegionData", quillet::FenceFields::WithBinding, efs);
    std::list<efcar_info_t> cars;
    quillet::ReadFenceCarRows(result, cars);
    std::list<AlarmDetailInfo_t> details;
    quillet::ReadAlarmDetailRows(result, details);

    size_t picture = 0;
    std::vector<unsigned char> bytes = quillet::DecodeBase64(quillet::ResultText(result), picture);
    if (picture >= bytes.size()) __builtin_trap();  // the zero byte after the picture always fits
    return 0;
}
