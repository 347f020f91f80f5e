/*
 * Wraps each method of a SOAP service in a typed call that returns a number, and fills a caller's
 * container where rows are asked for. InitQuillet has to come first, because it creates the
 * connector and the namespace that the LINK macro hands to the helpers. Most queries come as a
 * pair: one asks for the number of matches through Count, the other fetches rows through List with
 * a row element name and a field table. The filters of a pair must stay the same, or the count no
 * longer describes the rows.
 */
#include "quillet/Quillet.h"

#include "quillet/QuilletCall.h"
#include "quillet/Tables.h"

#include <cstdio>
#include <cstring>

using namespace quillet;

// Built anew at each use from the current members, so it works only inside member functions. It
// holds a bare pointer, and the connector stays owned by m_connector.
#define LINK Link{m_namespace, m_connector.get()}

CQuillet::CQuillet() : m_connected(false) {}

// The copy shares the connector with the original, which lives until the last of them lets go. A
// later InitQuillet on one replaces only its own pointer; the other keeps the old connector. The
// connected flag is a separate value in each copy.
CQuillet::CQuillet(const CQuillet& other)
    : m_namespace(other.m_namespace), m_connector(other.m_connector), m_connected(other.m_connected) {}

CQuillet::~CQuillet() = default;

int CQuillet::InitQuillet(const char* endpoint, const char* hostPort, const char* serviceName) {
    // Tested before the texts are joined, as building a std::string from a null pointer is
    // undefined.
    if (!endpoint || !hostPort || !serviceName) return -1;
    return Guarded(-1, [&] {
        // The namespace ends in a slash and goes into every Link. It is set before anything can
        // fail, so a failed call has already replaced the former one.
        m_namespace = std::string("http://") + hostPort + "/" + serviceName + "/";
        // The old connector is released before the new one exists, so an object never falls back
        // to its former connection when this call fails.
        m_connector.reset();
        m_connector = std::make_shared<soap::Connector>();
        // Both properties are set before Connect, and a refused one ends the call with -1 without
        // trying to connect.
        if (!m_connector->SetProperty("EndPointURL", Arg(endpoint))) return -1;
        if (!m_connector->SetProperty("Timeout", "1200000")) return -1;
        return m_connector->Connect() ? 0 : -1;
    });
}

// Does nothing; the connector is released when the last object sharing it is destroyed or
// initialised again.
int CQuillet::DestroyWrapper() { return 0; }

// Only returns what SetConnectoin stored. InitQuillet does not touch the flag, so the caller has
// to set it after a successful start.
bool CQuillet::GetConnectoin() { return m_connected; }

void CQuillet::SetConnectoin(bool connected) { m_connected = connected; }

// A failed call and an exception both come back as the text "error", so a caller cannot tell them
// from a service that answers with that word.
std::string CQuillet::Hello(std::string strName, std::string str) {
    try {
        Call call;
        if (!Run(LINK, "Hello", {{"strName", Arg(strName)}, {"str", Arg(str)}}, call)) return "error";
        // With no file given the printer writes to memory, in compact form. The XML goes to the
        // console converted to code page 936, while the return value is just the result's text.
        tinyxml2::XMLPrinter printer(nullptr, true);
        call.result->Accept(&printer);
        std::printf("Answer: %s\n", soap::ToCp936(printer.CStr()).c_str());
        return ResultText(call.result);
    } catch (...) {
        return "error";
    }
}

// ---- history GPS and alarms ----

int CQuillet::GetHistoryGPSDataCount(const char* busNo, const char* timeStart, const char* timeEnd) {
    // Sends the same bus and time filters as GetHistoryGPSData, without the two page parameters,
    // so it counts the matches of all pages.
    return Count(LINK, "GetHistoryGPSDataCount",
                 {{"v_BusNo", Arg(busNo)}, {"v_DBTimeStart", Arg(timeStart)}, {"v_DBTimeEnd", Arg(timeEnd)}});
}

// The page arguments stand before the times here, but after them in GetIOData and the later
// queries. All are const char*, so a swapped pair compiles without a warning.
int CQuillet::GetHistoryGPSData(const char* busNo, const char* pageNum, const char* pageSize,
                                const char* timeStart, const char* timeEnd, std::vector<HistoryGPS_t>& rows) {
    // Passes 0 as the value after `rows`, as GetAlarmData does; the other List calls here pass -3.
    // Keep the difference in mind when comparing return codes.
    return List(LINK, "GetHistoryGPSData",
                {{"v_BusNo", Arg(busNo)}, {"v_DBTimeStart", Arg(timeStart)}, {"v_DBTimeEnd", Arg(timeEnd)},
                 {"v_pagenum", Arg(pageNum)}, {"v_count", Arg(pageSize)}},
                "HistoryGPSData", kHistoryGPS, rows, 0);
}

int CQuillet::GetAlarmDataCount(const char* busNo, const char* alarmIds, const char* timeStart,
                                const char* timeEnd) {
    // All four filters also go to GetAlarmData; a filter added to one has to be added to the
    // other.
    return Count(LINK, "GetAlarmDataCount",
                 {{"v_BusNo", Arg(busNo)}, {"v_AlarmID", Arg(alarmIds)}, {"v_DBTimeStart", Arg(timeStart)},
                  {"v_DBTimeEnd", Arg(timeEnd)}});
}

// Here too the page arguments come before the times, while the service gets them last under their
// own names.
int CQuillet::GetAlarmData(const char* busNo, const char* alarmIds, const char* pageNum, const char* pageSize,
                           const char* timeStart, const char* timeEnd, std::vector<AlarmData_t>& rows) {
    return List(LINK, "GetAlarmData",
                {{"v_BusNo", Arg(busNo)}, {"v_AlarmID", Arg(alarmIds)}, {"v_DBTimeStart", Arg(timeStart)},
                 {"v_DBTimeEnd", Arg(timeEnd)}, {"v_pagenum", Arg(pageNum)}, {"v_count", Arg(pageSize)}},
                "AlarmInfo", kAlarmData, rows, 0);
}

// ---- mileage and IO ----

int CQuillet::GetDistinceByTimeCount(const char* busNo, const char* timeStart, const char* timeEnd, int sw) {
    // The switch is sent as decimal text and has to equal the one given to GetDistinceByTime.
    return Count(LINK, "GetDistinceByTimeCount",
                 {{"v_BusNo", Arg(busNo)}, {"v_DBTimeStart", Arg(timeStart)}, {"v_DBTimeEnd", Arg(timeEnd)},
                  {"v_Switch", std::to_string(sw)}});
}

int CQuillet::GetDistinceByTime(const char* busNo, const char* timeStart, const char* timeEnd, int sw,
                                std::vector<StatisticsData_t>& rows, int timezone) {
    // Sends no page number or row count, so the call asks for the whole period at once. The time
    // zone goes only with this call and not with the count. It is also the one List call here that
    // sets ignoreCase.
    return List(LINK, "GetDistinceByTime",
                {{"v_BusNo", Arg(busNo)}, {"v_DBTimeStart", Arg(timeStart)}, {"v_DBTimeEnd", Arg(timeEnd)},
                 {"v_Switch", std::to_string(sw)}, {"v_Timezone", std::to_string(timezone)}},
                "DistinceByTime", kStatistics, rows, -3, /*ignoreCase=*/true);
}

int CQuillet::GetIODataCount(const char* busNo, const char* timeStart, const char* timeEnd) {
    return Count(LINK, "GetIODataCount",
                 {{"v_BusNo", Arg(busNo)}, {"v_DBTimeStart", Arg(timeStart)}, {"v_DBTimeEnd", Arg(timeEnd)}});
}

int CQuillet::GetIOData(const char* busNo, const char* timeStart, const char* timeEnd, const char* pageNum,
                        const char* pageSize, std::vector<io_state_info>& rows) {
    // The parameters are paired by name, so the order of the C++ arguments does not matter to the
    // service.
    return List(LINK, "GetIOData",
                {{"v_BusNo", Arg(busNo)}, {"v_DBTimeStart", Arg(timeStart)}, {"v_DBTimeEnd", Arg(timeEnd)},
                 {"v_pagenum", Arg(pageNum)}, {"v_count", Arg(pageSize)}},
                "IOData", kIoState, rows, -3);
}

// ---- firmware updates ----

int CQuillet::GetUpdateLogCount() { return Count(LINK, "GetUpdateLogCount", {}); }

int CQuillet::GetUpdateLogData(const char* pageNum, const char* pageSize, std::vector<update_log>& rows) {
    // The only parameters are the page ones: as in GetUpdateLogCount, no bus or period narrows the
    // result.
    return List(LINK, "GetUpdateLogData", {{"v_pagenum", Arg(pageNum)}, {"v_count", Arg(pageSize)}},
                "Updatelogdata", kUpdateLog, rows, -3);
}

int CQuillet::GetUpdateConfigCount() { return Count(LINK, "GetUpdateConfigCount", {}); }

int CQuillet::GetUpdateConfigData(const char* pageNum, const char* pageSize, std::vector<update_config>& rows) {
    // The row name has a capital C but a small d in "data", unlike the method name; it is a text
    // the compiler cannot check, so keep its spelling.
    return List(LINK, "GetUpdateConfigData", {{"v_pagenum", Arg(pageNum)}, {"v_count", Arg(pageSize)}},
                "UpdateConfigdata", kUpdateConfig, rows, -3);
}

// ---- alarm details ----

int CQuillet::GetAlarmDetailDataCount(const char* busNo, const char* type, const char* timeStart,
                                      const char* timeEnd) {
    // The type filter has to be the same here and in GetAlarmDetailData.
    return Count(LINK, "GetAlarmDetailDataCount",
                 {{"v_BusNo", Arg(busNo)}, {"v_Type", Arg(type)}, {"v_DBTimeStart", Arg(timeStart)},
                  {"v_DBTimeEnd", Arg(timeEnd)}});
}

int CQuillet::GetAlarmDetailData(const char* busNo, const char* type, const char* timeStart, const char* timeEnd,
                                 const char* pageNum, const char* pageSize, std::list<AlarmDetailInfo_t>& rows) {
    // Kept in a variable because it is needed twice, first to work out the row limit and then for
    // the call.
    Params params{{"v_BusNo", Arg(busNo)},         {"v_Type", Arg(type)},
                  {"v_DBTimeStart", Arg(timeStart)}, {"v_DBTimeEnd", Arg(timeEnd)},
                  {"v_pagenum", Arg(pageNum)},     {"v_count", Arg(pageSize)}};
    // Does by hand what the other queries leave to List, as these rows are read by
    // ReadAlarmDetailRows and not through a field table.
    return Guarded(-1, [&] {
        // Ties the row element's name to the number of rows asked for. The same limit goes to Run
        // and to the reader, so it must stay alive until both are done.
        const RowLimit limit{"AlarmDetailData", RowsAsked(params)};
        Call call;
        if (!Run(LINK, "GetAlarmDetailData", params, call, &limit)) return -1;
        // Tells two failures apart: -1 when the call itself fails, -3 when it succeeds but its
        // rows cannot be read.
        return ReadAlarmDetailRows(call.result, rows, limit.maxRows) ? 0 : -3;
    });
}

// ---- OBD2, tyres, fence alarms ----

int CQuillet::GetOBD2DataCount(const char* busNo, const char* timeStart, const char* timeEnd) {
    return Count(LINK, "GetOBD2DataCount",
                 {{"v_BusNo", Arg(busNo)}, {"v_DBTimeStart", Arg(timeStart)}, {"v_DBTimeEnd", Arg(timeEnd)}});
}

int CQuillet::GetOBD2Data(const char* busNo, const char* timeStart, const char* timeEnd, const char* pageNum,
                          const char* pageSize, std::list<OBD2_info_t>& rows) {
    // Fills a std::list where GetIOData fills a std::vector; List is called with either, so the
    // container follows the signature alone.
    return List(LINK, "GetOBD2Data",
                {{"v_BusNo", Arg(busNo)}, {"v_DBTimeStart", Arg(timeStart)}, {"v_DBTimeEnd", Arg(timeEnd)},
                 {"v_pagenum", Arg(pageNum)}, {"v_count", Arg(pageSize)}},
                "OBD2Data", kObd2, rows, -3);
}

int CQuillet::GetTireDataCount(const char* busNo, const char* timeStart, const char* timeEnd) {
    // The service knows this query as TaiYa, in the method names and in the row element; the C++
    // name appears nowhere in the request.
    return Count(LINK, "GetTaiYaDataCount",
                 {{"v_BusNo", Arg(busNo)}, {"v_DBTimeStart", Arg(timeStart)}, {"v_DBTimeEnd", Arg(timeEnd)}});
}

int CQuillet::GetTireData(const char* busNo, const char* timeStart, const char* timeEnd, const char* pageNum,
                          const char* pageSize, std::list<Tire_info_t>& rows) {
    return List(LINK, "GetTaiYaData",
                {{"v_BusNo", Arg(busNo)}, {"v_DBTimeStart", Arg(timeStart)}, {"v_DBTimeEnd", Arg(timeEnd)},
                 {"v_pagenum", Arg(pageNum)}, {"v_count", Arg(pageSize)}},
                "TaiYaData", kTire, rows, -3);
}

int CQuillet::GetEfAlarmDataCount(const char* busNo, const char* timeStart, const char* timeEnd,
                                  const char* mark) {
    // Sent under the service's name RegionAlarm. `mark` is a filter, so GetEfAlarmData needs the
    // same value for its pages to match this count.
    return Count(LINK, "GetRegionAlarmDataCount",
                 {{"v_BusNo", Arg(busNo)}, {"v_DBTimeStart", Arg(timeStart)}, {"v_DBTimeEnd", Arg(timeEnd)},
                  {"v_mark", Arg(mark)}});
}

int CQuillet::GetEfAlarmData(const char* busNo, const char* timeStart, const char* timeEnd, const char* mark,
                             const char* pageNum, const char* pageSize, std::list<Efalarm_info_t>& rows) {
    return List(LINK, "GetRegionAlarmData",
                {{"v_BusNo", Arg(busNo)}, {"v_DBTimeStart", Arg(timeStart)}, {"v_DBTimeEnd", Arg(timeEnd)},
                 {"v_mark", Arg(mark)}, {"v_pagenum", Arg(pageNum)}, {"v_count", Arg(pageSize)}},
                "RegionAlarmData", kEfAlarm, rows, -3);
}

// ---- zone alarms (the service's method names end in a blank) ----

int CQuillet::GetRegionShipDashDataCount(const char* busNo, const char* timeStart, const char* timeEnd) {
    // The blank before the closing quote belongs to the name; trimming it would ask for a
    // different method.
    return Count(LINK, "GetRegionShipDashAlarmDataCount ",
                 {{"v_BusNo", Arg(busNo)}, {"v_DBTimeStart", Arg(timeStart)}, {"v_DBTimeEnd", Arg(timeEnd)}});
}

int CQuillet::GetRegionShipDashData(const char* busNo, const char* timeStart, const char* timeEnd,
                                    const char* pageNum, const char* pageSize,
                                    std::vector<region_dashship_data>& rows) {
    // The row element has the same name as in GetEfAlarmData, but the fields are read through
    // another table, so the two must not be merged on the strength of the name.
    return List(LINK, "GetRegionShipDashAlarmData ",
                {{"v_BusNo", Arg(busNo)}, {"v_DBTimeStart", Arg(timeStart)}, {"v_DBTimeEnd", Arg(timeEnd)},
                 {"v_pagenum", Arg(pageNum)}, {"v_count", Arg(pageSize)}},
                "RegionAlarmData", kDashShip, rows, -3);
}

// ---- pictures ----

int CQuillet::GetBusImageCount(const char* busNo, int chn, const char* timeStart, const char* timeEnd,
                               const char* type) {
    // The channel number is sent as it is given, with no value treated specially here.
    return Count(LINK, "GetBusImageCount",
                 {{"v_BusNo", Arg(busNo)}, {"v_Chn", std::to_string(chn)}, {"v_DBTimeStart", Arg(timeStart)},
                  {"v_DBTimeEnd", Arg(timeEnd)}, {"v_type", Arg(type)}});
}

// `type` comes last, behind `rows`, but is a filter like the others and has to equal the one given
// to GetBusImageCount.
int CQuillet::GetBusImageList(const char* busNo, int chn, const char* timeStart, const char* timeEnd,
                              const char* pageNum, const char* pageSize, std::vector<Snapshot_t>& rows,
                              const char* type) {
    return List(LINK, "GetBusImageList",
                {{"v_BusNo", Arg(busNo)}, {"v_Chn", std::to_string(chn)}, {"v_DBTimeStart", Arg(timeStart)},
                 {"v_DBTimeEnd", Arg(timeEnd)}, {"v_pagenum", Arg(pageNum)}, {"v_count", Arg(pageSize)},
                 {"v_type", Arg(type)}},
                "BusImageList", kSnapshot, rows, -3);
}

// Returns 0 on success and not the size, so the caller does not learn the picture's length from
// this call. The buffer stays untouched on -1 from the checks shown here.
int CQuillet::GetImagesById(int autoid, unsigned char* buffer, int bufferSize) {
    if (!buffer || bufferSize < 0) return -1;
    return Guarded(-1, [&] {
        Call call;
        if (!Run(LINK, "GetImagesById", {{"autoid", std::to_string(autoid)}}, call)) return -1;
        size_t picture = 0;
        // DecodeBase64 reports the picture's own length in `picture`, which can be less than the
        // size of the returned bytes because of the zeros behind it.
        std::vector<unsigned char> bytes = DecodeBase64(ResultText(call.result), picture);
        const size_t room = static_cast<size_t>(bufferSize);
        // Only the picture has to fit. With a picture of 10 in 12 bytes and a buffer of 11, 11
        // bytes are copied; a picture of 12 is refused whole and never cut.
        if (picture > room) return -1;
        // The picture and the zero bytes after it, as far as the buffer goes.
        std::memcpy(buffer, bytes.data(), bytes.size() < room ? bytes.size() : room);
        return 0;
    });
}

// ---- thermometers, text results, G-sensor ----

int CQuillet::GetTempDataCount(const char* busNo, const char* timeStart, const char* timeEnd) {
    // The alarm id is a fixed text in this query and in GetTempData; change both together, or
    // count and rows will cover different data.
    return Count(LINK, "GetThermometerDataCount",
                 {{"v_BusNo", Arg(busNo)}, {"v_DBTimeStart", Arg(timeStart)}, {"v_DBTimeEnd", Arg(timeEnd)},
                  {"v_AlarmID", "1000"}});
}

int CQuillet::GetTempData(const char* busNo, const char* timeStart, const char* timeEnd, const char* pageNum,
                          const char* pageSize, std::list<tempinfo_t>& rows) {
    return List(LINK, "GetThermometerData",
                {{"v_BusNo", Arg(busNo)}, {"v_DBTimeStart", Arg(timeStart)}, {"v_DBTimeEnd", Arg(timeEnd)},
                 {"v_AlarmID", "1000"}, {"v_pagenum", Arg(pageNum)}, {"v_count", Arg(pageSize)}},
                "ThermometerInfo", kTemp, rows, -3);
}

int CQuillet::GetTextBackCount(const char* busNo, const char* timeStart, const char* timeEnd) {
    // The service calls these text results, so its method and row names differ from the C++ ones.
    return Count(LINK, "GetTextResultDataCount",
                 {{"v_BusNo", Arg(busNo)}, {"v_DBTimeStart", Arg(timeStart)}, {"v_DBTimeEnd", Arg(timeEnd)}});
}

int CQuillet::GetTextBackData(const char* busNo, const char* timeStart, const char* timeEnd, const char* pageNum,
                              const char* pageSize, std::list<textback_t>& rows) {
    return List(LINK, "GetTextResultData",
                {{"v_BusNo", Arg(busNo)}, {"v_DBTimeStart", Arg(timeStart)}, {"v_DBTimeEnd", Arg(timeEnd)},
                 {"v_pagenum", Arg(pageNum)}, {"v_count", Arg(pageSize)}},
                "TextResultInfo", kTextBack, rows, -3);
}

int CQuillet::GetGsensorDataCount(const char* busNo, const char* timeStart, const char* timeEnd) {
    return Count(LINK, "GetGsensorDataCount",
                 {{"v_BusNo", Arg(busNo)}, {"v_DBTimeStart", Arg(timeStart)}, {"v_DBTimeEnd", Arg(timeEnd)}});
}

int CQuillet::GetGsensorData(const char* busNo, const char* timeStart, const char* timeEnd, const char* pageNum,
                             const char* pageSize, std::vector<Gsensor_XYZ_info>& rows) {
    // Method, parameter and row names are plain texts matched at run time, so a typing error shows
    // up only as a failed or empty answer.
    return List(LINK, "GetGsensorData",
                {{"v_BusNo", Arg(busNo)}, {"v_DBTimeStart", Arg(timeStart)}, {"v_DBTimeEnd", Arg(timeEnd)},
                 {"v_pagenum", Arg(pageNum)}, {"v_count", Arg(pageSize)}},
                "GsensorData", kGsensor, rows, -3);
}
