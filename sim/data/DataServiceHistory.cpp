// History of the vehicles: every count/page pair of the service over one
// generated series, mileage per day or month, firmware updates and pictures.
#include "core/DataGen.h"
#include "core/UpdateBook.h"
#include "data/Answer.h"
#include "data/Picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace sim {
namespace {

// What the filters and row writers need to know of one request. It holds references to the
// scenario, the vehicle and the arguments, so it must not outlive the Series call that builds it.
struct Ctx {
    const Scenario& s;
    const Vehicle& v;
    const DataService::Args& a;
    std::vector<int> types;  // alarm types asked for; empty: all
};

std::string Stamp(time_t t) { return FormatTime(t); }

// Builds a number from day offset, vehicle index and sequence: day 2, vehicle 7, seq 41 gives (2 *
// 1000 + 7) * 100000 + 42 = 200700042. Numbers stay distinct while the index is below 1000 and seq
// below 100000. They do not depend on the page or span asked for.
std::string AutoId(const Ctx& c, const Event& e) {
    return std::to_string(((e.day - FirstDay(c.s)) * 1000 + static_cast<int64_t>(c.v.index)) * 100000 + e.seq + 1);
}

// Derived from the event's random bits, so the filter OfTypes and the row writers arrive at the
// same type for an event. The scenario must list at least one alarm type, as the size is the
// divisor.
int AlarmType(const Ctx& c, const Event& e) { return c.s.alarmTypes[(e.r >> 8) % c.s.alarmTypes.size()]; }

// ddmm.mmmm of a value in degrees.
std::string DegMin(double deg) {
    // The sign is dropped here; callers send it in separate indicator fields. 114.25 degrees
    // become 114 * 100 + 0.25 * 60 = "11415.0000".
    deg = std::fabs(deg);
    const double d = std::floor(deg);
    return Fixed(d * 100 + (deg - d) * 60, 4);
}

// Whole millionths of a degree with the sign kept, rounded to the nearest: 22.5431 gives
// "22543100".
std::string Millionths(double deg) { return std::to_string(std::llround(deg * 1e6)); }

// ---- which events a request keeps ----

bool All(const Ctx&, const Event&) { return true; }
// An empty type list keeps each event, so a request without types gets all alarms.
bool OfTypes(const Ctx& c, const Event& e) {
    if (c.types.empty()) return true;
    const int t = AlarmType(c, e);
    for (int x : c.types) {
        if (x == t) return true;
    }
    return false;
}
bool BoatsOnly(const Ctx& c, const Event&) { return c.v.kind == VehicleKind::Boat; }

// Shared by the filter and the row, so the channel a request filters on is the one it is shown.
// The vehicle needs at least one channel, as the number is a divisor.
int PictureChannel(const Ctx& c, const Event& e) { return static_cast<int>((e.r >> 4) % static_cast<uint64_t>(c.v.channels)); }
int PictureType(const Event& e) { return static_cast<int>((e.r >> 20) % 2); }
bool PictureWanted(const Ctx& c, const Event& e) {
    if (c.v.index >= 256) return false;  // outside the picture numbering
    const std::string chn = c.a.Get("v_Chn"), type = c.a.Get("v_type");
    // An empty or negative v_Chn means any channel; likewise an empty v_type or "-1" means any
    // type.
    if (!chn.empty() && std::atoi(chn.c_str()) >= 0 && std::atoi(chn.c_str()) != PictureChannel(c, e)) return false;
    if (!type.empty() && type != "-1" && std::atoi(type.c_str()) != PictureType(e)) return false;
    return true;
}
// Packs vehicle, day and seq into one number that ImageById takes apart again: vehicle 2, day 3,
// seq 5 gives 1 + (2 * 4096 + 3) * 32 + 5 = 262246. The parts stay separate only while seq is
// below 32 and the day offset below 4096, so a change here must be made there too.
int PictureId(const Ctx& c, const Event& e) {
    return 1 + ((static_cast<int>(c.v.index) * 4096 + static_cast<int>(e.day - FirstDay(c.s))) * 32 +
                static_cast<int>(e.seq));
}

// ---- rows ----

void GpsRow(const Ctx& c, const Event& e, RowWriter& w) {
    // Position, speed, course and distance all come from one PositionAt call, so the fields of a
    // row fit together. The time is split in UTC.
    const Fix f = PositionAt(c.s, c.v, e.time);
    std::tm tm{};
    gmtime_r(&e.time, &tm);
    char hms[16], dmy[16];
    std::snprintf(hms, sizeof hms, "%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    // Day, month and two-digit year as a plain number, so a day below 10 has no leading zero: 5
    // March 2024 gives 5 * 10000 + 3 * 100 + 24 = "50324". The time above is padded to six digits.
    std::snprintf(dmy, sizeof dmy, "%d", tm.tm_mday * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_year % 100);
    w.Field("autoid", AutoId(c, e));
    w.Field("busid", c.v.id);
    w.Field("utc_position", hms);
    w.Field("Status", "1");
    w.Field("latitude", DegMin(f.lat));
    // Carries the sign that DegMin dropped; the longitude has its own indicator below.
    w.Field("n_s_indicator", f.lat >= 0 ? "78" : "83");
    w.Field("longitude", DegMin(f.lon));
    w.Field("e_w_indicator", f.lon >= 0 ? "69" : "87");
    // Converts km/h to knots: 92.6 km/h is sent as "50.00".
    w.Field("speed_over_ground", Fixed(f.speedKmh / 1.852, 2));
    w.Field("course_over_ground", Fixed(f.course, 1));
    w.Field("date", dmy);
    w.Field("km", Fixed(f.kmOfDay, 2));
    w.Field("addr", "");
}

// The values are taken from different shifts of the event's one random word, so the same event
// gives the same row on each request. Changing a shift changes the generated data.
void AlarmRow(const Ctx& c, const Event& e, RowWriter& w) {
    const int type = AlarmType(c, e);
    w.Field("autoid", AutoId(c, e));
    w.Field("BusID", c.v.id);
    w.Field("ALARMTYPENAME", type);
    w.Field("id", static_cast<long long>((e.r >> 16) % static_cast<uint64_t>(c.v.channels)));
    w.Field("Timestamp", static_cast<long long>(e.time));
    // DetailRow takes the state from the same bits, so an alarm has the same state in the list and
    // in its details.
    w.Field("StateID", (e.r >> 24) % 4 == 0 ? "2" : "1");
    // The tyre and temperature fields are sent only for their own alarm types; other rows leave
    // them out altogether.
    if (type == c.s.tyreAlarmType) {
        w.Field("lun_num", static_cast<long long>((e.r >> 28) % 6 + 1));
        // The remainder is taken before the division, so this runs from 180.0 to 269.9 in steps of
        // 0.1.
        w.Field("taiya_value", Fixed(180 + (e.r >> 32) % 900 / 10.0, 1));
        w.Field("tire_id", static_cast<long long>((e.r >> 36) % 6 + 1));
        w.Field("tire_volt_value", Fixed(2.6 + (e.r >> 40) % 6 / 10.0, 1));
        w.Field("tire_temp_value", static_cast<long long>(20 + (e.r >> 44) % 60));
    }
    if (type == c.s.tempAlarmType) {
        w.Field("temp_id", static_cast<long long>((e.r >> 28) % 4 + 1));
        w.Field("temp_value", Fixed(-20.0 + (e.r >> 32) % 700 / 10.0, 1));
        w.Field("temp_state", static_cast<long long>((e.r >> 40) % 3));
    }
}

// Describes the same events as AlarmRow, since both series in kSeries use the Alarm kind with the
// same daily limit. The autoid, type and state therefore agree between the two.
void DetailRow(const Ctx& c, const Event& e, RowWriter& w) {
    const Fix f = PositionAt(c.s, c.v, e.time);
    const std::string when = Stamp(e.time);
    w.Field("autoid", AutoId(c, e));
    w.Field("ALARMINFO.BUSID", c.v.id);
    w.Field("ALARMINFO.ALARMID", AlarmType(c, e));
    w.Field("ALARMINFO.StateID", (e.r >> 24) % 4 == 0 ? "2" : "1");
    w.Field("ALARMINFO.Timestamp", when);
    // Only a vehicle of kind Bus gets the OBD2 values. For others OBD2.time is sent empty and the
    // remaining fields of the group are left out.
    const bool obd = c.v.kind == VehicleKind::Bus;
    w.Field("OBD2.time", obd ? when : "");
    if (obd) {
        w.Field("OBD2.direct_of_light", static_cast<long long>((e.r >> 30) % 3));
        w.Field("OBD2.speed", Fixed(f.speedKmh, 1));
        w.Field("OBD2.speed_of_engine", static_cast<long long>(800 + (e.r >> 32) % 2200));
        w.Field("OBD2.battery_voltage", Fixed(23.0 + (e.r >> 40) % 40 / 10.0, 1));
        w.Field("fuel_pressure", static_cast<long long>(300 + (e.r >> 44) % 100));
        w.Field("calculated_engine_load_value", static_cast<long long>((e.r >> 48) % 100));
        w.Field("engine_coolant_temperature", static_cast<long long>(70 + (e.r >> 52) % 30));
        w.Field("intake_air_temperature", static_cast<long long>(15 + (e.r >> 56) % 30));
        w.Field("throttle_position", static_cast<long long>((e.r >> 20) % 100));
        w.Field("obd2_status", "0");
        w.Field("dser", "");
    }
    w.Field("GPS.time", when);
    w.Field("GPS.latitude", DegMin(f.lat));
    w.Field("GPS.longitude", DegMin(f.lon));
    w.Field("GPS.n_s_indicator", f.lat >= 0 ? "78" : "83");
    w.Field("GPS.e_w_indicator", f.lon >= 0 ? "69" : "87");
    // The same pattern as for OBD2: Gsensor.time is always present, but filled, and followed by
    // values, only for alarm type 18.
    const bool g = AlarmType(c, e) == 18;
    w.Field("Gsensor.time", g ? when : "");
    if (g) {
        w.Field("Gsensor.g_sensor_type", (e.r >> 33) % 2 ? "6" : "7");
        w.Field("Gsensor.direct_of_gsensor", static_cast<long long>((e.r >> 35) % 4));
        // 400 steps of 0.01 moved down by 2: the axis runs from -2.00 to 1.99.
        w.Field("Gsensor.gsensor_x", Fixed(((e.r >> 37) % 400) / 100.0 - 2, 2));
        w.Field("Gsensor.gsensor_y", Fixed(((e.r >> 45) % 400) / 100.0 - 2, 2));
        w.Field("Gsensor.gsensor_z", Fixed(((e.r >> 53) % 400) / 100.0 - 2, 2));
    }
}

// The IO search reads the time of a change as seconds since 1970.
void IoRow(const Ctx&, const Event& e, RowWriter& w) {
    w.Field("time", static_cast<long long>(e.time));
    w.Field("type", static_cast<long long>(e.r % 4 + 1));
    w.Field("state", static_cast<long long>((e.r >> 8) % 2));
}

// Draws on its own events of kind Obd2, so these values are not those DetailRow shows beside an
// alarm. Only the speed is computed, from the vehicle's position at that moment.
void Obd2Row(const Ctx& c, const Event& e, RowWriter& w) {
    const Fix f = PositionAt(c.s, c.v, e.time);
    w.Field("BusId", c.v.id);
    w.Field("direct_of_light", static_cast<long long>(e.r % 3));
    w.Field("speed", Fixed(f.speedKmh, 1));
    w.Field("speed_of_engine", static_cast<long long>(800 + (e.r >> 8) % 2200));
    w.Field("battery_voltage", Fixed(23.0 + (e.r >> 20) % 40 / 10.0, 1));
    w.Field("time", Stamp(e.time));
    w.Field("fuel_pressure", static_cast<long long>(300 + (e.r >> 28) % 100));
    w.Field("calculated_engine_load_value", static_cast<long long>((e.r >> 36) % 100));
    w.Field("engine_coolant_temperature", static_cast<long long>(70 + (e.r >> 44) % 30));
    w.Field("intake_air_temperature", static_cast<long long>(15 + (e.r >> 50) % 30));
    w.Field("throttle_position", static_cast<long long>((e.r >> 56) % 100));
    w.Field("obd2_status", "0");
    w.Field("dser", "");
}

void TyreRow(const Ctx& c, const Event& e, RowWriter& w) {
    w.Field("BusId", c.v.id);
    w.Field("tire_id", static_cast<long long>(e.r % 6 + 1));
    w.Field("taiya_value", Fixed(180 + (e.r >> 8) % 900 / 10.0, 1));
    w.Field("tire_temp_value", static_cast<long long>(20 + (e.r >> 20) % 60));
    w.Field("tire_volt_value", Fixed(2.6 + (e.r >> 28) % 6 / 10.0, 1));
    w.Field("lun_num", static_cast<long long>((e.r >> 36) % 6 + 1));
    // Set two seconds after the event. The span of a request is tested on the event's time, so
    // this field can lie slightly past the end asked for.
    w.Field("DBTime", Stamp(e.time + 2));
}

void FenceAlarmRow(const Ctx& c, const Event& e, RowWriter& w) {
    const Fix f = PositionAt(c.s, c.v, e.time);
    // Picks among the scenario's fences, not the fence state in memory, so fences inserted or
    // deleted during the run do not alter this history. Without fences the id is 0, which also
    // avoids a remainder by zero.
    const int area = c.s.fences.empty() ? 0 : c.s.fences[(e.r >> 8) % c.s.fences.size()].id;
    w.Field("autoid", AutoId(c, e));
    w.Field("BusId", c.v.id);
    w.Field("alarmflag", static_cast<long long>(e.r % 2));
    w.Field("state", (e.r >> 4) % 2 ? "1" : "2");
    w.Field("latitude", Millionths(f.lat));
    w.Field("longitude", Millionths(f.lon));
    w.Field("altitude", static_cast<long long>(5 + (e.r >> 12) % 40));
    w.Field("speed", Fixed(f.speedKmh, 1));
    w.Field("direction", Fixed(f.course, 0));
    w.Field("areaType", static_cast<long long>((e.r >> 16) % 4));
    w.Field("areaID", area);
    // Echoes the request's own v_mark back in the row.
    w.Field("mark", c.a.Get("v_mark"));
    w.Field("alarmType", static_cast<long long>((e.r >> 20) % 3 + 1));
    w.Field("time", Stamp(e.time));
}

// Written for boats only, as BoatsOnly drops the events of other vehicles. Unlike the fence
// alarms, the speed here is in knots, and the position time is sent as seconds while dbtime is a
// date text.
void ZoneRow(const Ctx& c, const Event& e, RowWriter& w) {
    const Fix f = PositionAt(c.s, c.v, e.time);
    w.Field("autoid", AutoId(c, e));
    w.Field("BusId", c.v.id);
    w.Field("sign", static_cast<long long>(e.r % 2));
    w.Field("status", static_cast<long long>((e.r >> 2) % 3));
    w.Field("latitude", Millionths(f.lat));
    w.Field("longitude", Millionths(f.lon));
    w.Field("height", static_cast<long long>((e.r >> 6) % 10));
    w.Field("speed", Fixed(f.speedKmh / 1.852, 1));
    w.Field("course", Fixed(f.course, 0));
    w.Field("utc_position", static_cast<long long>(e.time));  // seconds since 1970
    w.Field("reservedid", "0");
    w.Field("opt", static_cast<long long>((e.r >> 10) % 3));
    w.Field("zoneType", static_cast<long long>((e.r >> 12) % 3 + 1));
    w.Field("zoneID", static_cast<long long>((e.r >> 16) % 20 + 1));
    w.Field("dbtime", Stamp(e.time + 3));
    w.Field("waterVal", Fixed(1.5 + ((e.r >> 24) % 450) / 100.0, 2));
}

void PictureRow(const Ctx& c, const Event& e, RowWriter& w) {
    const int id = PictureId(c, e);
    w.Field("autoid", id);
    w.Field("busid", c.v.id);
    w.Field("chn", PictureChannel(c, e));
    w.Field("pic_time", Stamp(e.time));
    // The picture is generated just to learn its size. ImageById uses the same seed and number, so
    // the length listed here matches the picture it returns.
    w.Field("pic_length", static_cast<long long>(MakePicture(Mix(c.s.seed, static_cast<uint64_t>(id))).size()));
    w.Field("pic_type", PictureType(e));
}

void ThermometerRow(const Ctx&, const Event& e, RowWriter& w) {
    w.Field("timestamp", Stamp(e.time));
    w.Field("temp_id", static_cast<long long>(e.r % 4 + 1));
    // From -20.0 to 49.9, the same range as in a temperature alarm.
    w.Field("temp_value", Fixed(-20.0 + (e.r >> 8) % 700 / 10.0, 1));
    w.Field("temp_state", static_cast<long long>((e.r >> 20) % 3));
}

void TextRow(const Ctx&, const Event& e, RowWriter& w) {
    // Some of the texts hold characters that are special in XML, and some are not ASCII. A reply
    // with them is well formed only if they are escaped on the way out.
    static const char* kTitles[] = {"调度消息", "Dispatch", "到站提醒", "Notice <&>"};
    static const char* kContents[] = {"请按时发车", "Return to depot", "前方道路施工，请绕行", "Check tyres & lights"};
    w.Field("dbtime", Stamp(e.time));
    w.Field("title", kTitles[e.r % 4]);
    w.Field("content", kContents[(e.r >> 4) % 4]);
    w.Field("result", (e.r >> 8) % 3 ? "1" : "0");
}

void GsensorRow(const Ctx&, const Event& e, RowWriter& w) {
    w.Field("time", Stamp(e.time));
    w.Field("gsensor_x", Fixed((e.r % 400) / 100.0 - 2, 2));
    w.Field("gsensor_y", Fixed(((e.r >> 10) % 400) / 100.0 - 2, 2));
    // Shifted by 1 rather than 2, so this axis runs from -1.00 to 2.99 while the others run from
    // -2.00 to 1.99.
    w.Field("gsensor_z", Fixed(((e.r >> 20) % 400) / 100.0 - 1, 2));
}

// One count/page pair of web methods. Series finds the entry by either name, walks the events of
// its kind, drops those keep refuses and has write fill a row for the rest.
struct SeriesDef {
    const char* count;
    const char* data;
    const char* row;
    DataKind kind;
    // Passed on when the events are generated. ImageById repeats the value of the Picture entry,
    // so the two must be changed together.
    int maxPerDay;
    const char* typesParam;  // parameter with a list of alarm types, or null
    bool (*keep)(const Ctx&, const Event&);
    void (*write)(const Ctx&, const Event&, RowWriter&);
};

// To add a series, add an entry with its filter and row writer. Series compares names exactly, so
// the blank at the end of the two GetRegionShipDashAlarmData names counts and must not be trimmed.
// The alarm list and alarm details share kind and limit on purpose of agreeing with each other.
const SeriesDef kSeries[] = {
    {"GetHistoryGPSDataCount", "GetHistoryGPSData", "HistoryGPSData", DataKind::Gps, 0, nullptr, All, GpsRow},
    {"GetAlarmDataCount", "GetAlarmData", "AlarmInfo", DataKind::Alarm, 12, "v_AlarmID", OfTypes, AlarmRow},
    {"GetAlarmDetailDataCount", "GetAlarmDetailData", "AlarmDetailData", DataKind::Alarm, 12, "v_Type", OfTypes,
     DetailRow},
    {"GetIODataCount", "GetIOData", "IOData", DataKind::Io, 10, nullptr, All, IoRow},
    {"GetOBD2DataCount", "GetOBD2Data", "OBD2Data", DataKind::Obd2, 24, nullptr, All, Obd2Row},
    {"GetTaiYaDataCount", "GetTaiYaData", "TaiYaData", DataKind::Tyre, 12, nullptr, All, TyreRow},
    {"GetRegionAlarmDataCount", "GetRegionAlarmData", "RegionAlarmData", DataKind::FenceAlarm, 4, nullptr, All,
     FenceAlarmRow},
    {"GetRegionShipDashAlarmDataCount ", "GetRegionShipDashAlarmData ", "RegionAlarmData", DataKind::ZoneAlarm, 8,
     nullptr, BoatsOnly, ZoneRow},
    {"GetBusImageCount", "GetBusImageList", "BusImageList", DataKind::Picture, 24, nullptr, PictureWanted,
     PictureRow},
    {"GetThermometerDataCount", "GetThermometerData", "ThermometerInfo", DataKind::Thermometer, 12, nullptr, All,
     ThermometerRow},
    {"GetTextResultDataCount", "GetTextResultData", "TextResultInfo", DataKind::TextResult, 3, nullptr, All, TextRow},
    {"GetGsensorDataCount", "GetGsensorData", "GsensorData", DataKind::Gsensor, 20, nullptr, All, GsensorRow},
};

// Empty items are skipped: "3,,5" gives 3 and 5, and an empty text gives an empty list, which
// OfTypes reads as all types.
std::vector<int> TypeList(const std::string& text) {
    std::vector<int> out;
    size_t start = 0;
    // The bound includes size itself, so after a trailing comma substr gets a valid start and
    // yields an empty item.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty()) out.push_back(std::atoi(item.c_str()));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// A time of the service: a date-time text, or seconds since 1970 as decimal
// text (the alarm and IO searches send those).
bool ParseSpanTime(const std::string& text, time_t& out) {
    // Up to 12 digits and nothing else is read as seconds, which strtoll holds without overflow.
    // Anything longer or with another character goes to ParseTime.
    if (!text.empty() && text.size() <= 12 && text.find_first_not_of("0123456789") == std::string::npos) {
        out = static_cast<time_t>(std::strtoll(text.c_str(), nullptr, 10));
        return true;
    }
    return ParseTime(text, out);
}

// Both ends are required; the times may be used only if this returns true.
bool Span(const DataService::Args& a, time_t& t0, time_t& t1) {
    return ParseSpanTime(a.Get("v_DBTimeStart"), t0) && ParseSpanTime(a.Get("v_DBTimeEnd"), t1);
}

}  // namespace

// Serves both methods of each pair in kSeries and tells them apart by the name called. It takes no
// lock, as it works from the request and the scenario and does not touch the fence state.
void DataService::Series(const Args& a, Answer& out) {
    const SeriesDef* def = nullptr;
    bool counting = false;
    for (const SeriesDef& d : kSeries) {
        if (a.method == d.count || a.method == d.data) {
            def = &d;
            counting = a.method == d.count;
        }
    }
    time_t t0 = 0, t1 = 0;
    if (!def || !Span(a, t0, t1)) {
        out.Fail("v_DBTimeStart and v_DBTimeEnd must be times YYYY-MM-DD hh:mm:ss");
        return;
    }
    const Vehicle* v = scenario_.FindVehicle(a.Get("v_BusNo"));
    // An unknown vehicle is not a fault: the count is 0 and the list is a RowWriter's output
    // without rows.
    if (!v) {
        if (counting) out.Number(0);
        else RowWriter(out.inner, def->row);
        return;
    }
    // The type list is parsed once here instead of once per event.
    Ctx ctx{scenario_, *v, a, def->typesParam ? TypeList(a.Get(def->typesParam)) : std::vector<int>{}};
    if (counting) {
        long long n = 0;
        // Uses the same kind, limit, span and filter as the page below, so the count equals the
        // number of rows that paging through to the end gives.
        EventsInRange(scenario_, *v, def->kind, def->maxPerDay, t0, t1, [&](const Event& e) {
            if (def->keep(ctx, e)) ++n;
            return true;
        });
        out.Number(n);
        return;
    }
    const Paging page = Paging::From(a);
    // Room for a page of rows of a usual size up front: a page of GPS rows
    // runs to megabytes, grown step by step it is copied as often.
    constexpr long kRoomRows = 20000, kRoomPerRow = 512;
    // A page size of 5000 reserves 2560000 bytes. The cap at 20000 rows keeps a huge page size
    // from asking for more than 10240000 bytes up front; the text can still grow beyond that.
    out.inner.reserve(static_cast<std::size_t>(std::min(page.size, kRoomRows) * kRoomPerRow));
    RowWriter w(out.inner, def->row);
    long index = 0;
    // The callback writes a row before it checks the end of the page, so without this return a
    // page of size 0 would still get one row.
    if (page.size <= 0) return;
    EventsInRange(scenario_, *v, def->kind, def->maxPerDay, t0, t1, [&](const Event& e) {
        if (!def->keep(ctx, e)) return true;
        // index counts kept events only, so pages are cut from the filtered list. With first 20
        // and end 40, events 0 to 19 are passed over and 20 to 39 written.
        if (index++ < page.first) return true;
        w.Begin();
        def->write(ctx, e, w);
        w.End();
        // Turns false with the last row of the page, so that the rest of the span need not be
        // walked.
        return index < page.end;
    });
}

// ---- mileage ----

namespace {

// One row of a mileage answer. The end is the last second that belongs to the period, so the next
// one starts at end + 1.
struct Period {
    time_t start, end;
    double km;
};

// The rows of a mileage query: a month query (v_Switch not "0") answers one
// row per day of its span, a day query one row per hour in which the
// vehicle moved.
std::vector<Period> Periods(const Scenario& s, const Vehicle& v, time_t t0, time_t t1, bool monthly) {
    std::vector<Period> out;
    // Days are counted from 1970: 1700000000 / 86400 gives day 19675. The span is clipped to the
    // days of the history, and if nothing is left first exceeds last and the result is empty.
    int64_t first = std::max<int64_t>(t0 / 86400, FirstDay(s)), last = std::min<int64_t>(t1 / 86400, LastDay(s));
    for (int64_t d = first; d <= last; ++d) {
        const time_t dayStart = static_cast<time_t>(d) * 86400;
        if (monthly) {
            // Each day touched by the span counts in full, even if the span starts or ends within
            // it, and a day without movement still gets its row.
            out.push_back(Period{dayStart, dayStart + 86399, KmOfDay(s, v, d)});
            continue;
        }
        double before = 0;
        for (int h = 0; h < 24; ++h) {
            const time_t hourStart = dayStart + h * 3600, hourEnd = hourStart + 3599;
            // kmOfDay is a running total, so the total at the end of the hour is taken. For the
            // last hour that moment would already belong to the next day, so the total of the
            // whole day is used instead.
            const double upTo = h == 23 ? KmOfDay(s, v, d) : PositionAt(s, v, hourEnd + 1).kmOfDay;
            // With 12.5 km by 08:00 and 30.0 km by 09:00 the row for that hour has 17.5 km. An
            // hour only partly in the span is given with its full distance.
            if (upTo > before && hourEnd >= t0 && hourStart <= t1) out.push_back(Period{hourStart, hourEnd, upTo - before});
            // Carried forward for hours outside the span too; otherwise the first hour reported
            // would include all the distance driven earlier that day.
            before = upTo;
        }
    }
    return out;
}

}  // namespace

void DataService::MileageCount(const Args& a, Answer& out) {
    time_t t0, t1;
    if (!Span(a, t0, t1)) return out.Fail("bad time span");
    const Vehicle* v = scenario_.FindVehicle(a.Get("v_BusNo"));
    // Builds the rows with the same arguments as Mileage and counts them, so both always agree. An
    // unknown vehicle counts 0.
    out.Number(v ? static_cast<long long>(Periods(scenario_, *v, t0, t1, a.Get("v_Switch") != "0").size()) : 0);
}

// Returns all rows of the span at once, without paging.
void DataService::Mileage(const Args& a, Answer& out) {
    time_t t0, t1;
    if (!Span(a, t0, t1)) return out.Fail("bad time span");
    const Vehicle* v = scenario_.FindVehicle(a.Get("v_BusNo"));
    RowWriter w(out.inner, "DistinceByTime");
    if (!v) return;
    // The service writes these names in its own letter case.
    for (const Period& p : Periods(scenario_, *v, t0, t1, a.Get("v_Switch") != "0")) {
        w.Begin();
        w.Field("BusId", v->id);
        w.Field("StartTime", FormatTime(p.start));
        w.Field("EndTime", FormatTime(p.end));
        w.Field("KM", Fixed(p.km, 2));
        w.End();
    }
}

// ---- firmware updates ----

namespace {

// Calls f with a running number from 1, the vehicle and the firmware, for each firmware of the
// vehicle's model whose version differs from the one installed. The numbers follow the order of
// the scenario's lists and serve as autoid, so that order must not change between requests.
template <class F>
void ForEachTask(const Scenario& s, F&& f) {
    long n = 0;
    for (const Vehicle& v : s.vehicles) {
        for (const Firmware& fw : s.firmware) {
            if (fw.model == v.model && fw.version != v.version) f(++n, v, fw);
        }
    }
}

// Points into the scenario's vehicles and firmware, so it is valid only as long as those lists are
// left alone. fw is null if there is no firmware for the model.
struct LogEntry {
    const Vehicle* v;
    time_t time;
    const Firmware* fw;
    int info;
};

std::vector<LogEntry> UpdateLogs(const Scenario& s) {
    std::vector<LogEntry> out;
    for (const Vehicle& v : s.vehicles) {
        // Seeded from the scenario and the vehicle alone, so each call rebuilds the same log and
        // nothing has to be stored. The order of the draws below is part of that: an extra draw in
        // between would change the entries after it.
        Rng r(Mix(Mix(s.seed, v.index + 1), static_cast<uint64_t>(DataKind::UpdateLog)));
        const int n = r.Range(0, 3);
        for (int i = 0; i < n; ++i) {
            const Firmware* fw = nullptr;
            // No break, so the last firmware listed for the model is the one taken.
            for (const Firmware& f : s.firmware) {
                if (f.model == v.model) fw = &f;
            }
            // A random second counted from the start of the history. Entries are grouped by
            // vehicle and are not sorted by time.
            const time_t t = s.historyStart + r.Range(0, s.days * 86400 - 1);
            out.push_back(LogEntry{&v, t, fw, r.Range(1, 2)});
        }
    }
    return out;
}

}  // namespace

// The generated tasks and log come first, then what the device service
// booked for the tasks operators stored.
void DataService::UpdateConfigCount(const Args&, Answer& out) {
    long n = 0;
    ForEachTask(scenario_, [&](long, const Vehicle&, const Firmware&) { ++n; });
    out.Number(n + static_cast<long>(UpdateBook::Shared().Tasks().size()));
}

void DataService::UpdateConfig(const Args& a, Answer& out) {
    const Paging page = Paging::From(a);
    RowWriter w(out.inner, "UpdateConfigdata");
    // The autoid is the running number passed in, so generated and stored tasks share one
    // sequence.
    auto write = [&w](long n, const UpdateTask& t) {
        w.Begin();
        w.Field("autoid", n);
        w.Field("deviceid", t.deviceId);
        w.Field("devicename", t.deviceName);
        w.Field("model", t.model);
        w.Field("versioncurrent", t.version);
        w.Field("updatafilename", t.file);
        w.Field("updatafilemodel", t.fileModel);
        w.Field("updatafileversion", t.fileVersion);
        w.Field("updatafilelenght", t.fileLength);
        w.Field("updatatype", t.type);
        w.Field("updatastate", t.state);
        w.End();
    };
    long n = 0;
    // The scenario's generated tasks first, then those the operator made.
    ForEachTask(scenario_, [&](long number, const Vehicle& v, const Firmware& fw) {
        // Set before the page test, so that n ends as the number of generated tasks even if none
        // of them is on the page; the loop below counts on from it.
        n = number;
        // Numbers start at 1 while page.first counts rows to skip, so with first 20 and end 40 the
        // rows 21 to 40 are written.
        if (n <= page.first || n > page.end) return;
        // Seeded by the task's number, so its type and state are the same on whichever page or
        // request it appears.
        Rng r(Mix(scenario_.seed, static_cast<uint64_t>(n)));
        UpdateTask t{n, v.id, v.name, v.model, v.version, fw.file, fw.model, fw.version, fw.length};
        t.type = r.Range(0, 1);
        t.state = r.Range(0, 1);
        write(n, t);
    });
    for (const UpdateTask& t : UpdateBook::Shared().Tasks()) {
        // n must advance for tasks outside the page as well. After 7 generated tasks the first
        // stored one is number 8.
        if (++n <= page.first || n > page.end) continue;
        write(n, t);
    }
}

void DataService::UpdateLogCount(const Args&, Answer& out) {
    out.Number(static_cast<long long>(UpdateLogs(scenario_).size() + UpdateBook::Shared().Logs().size()));
}

void DataService::UpdateLog(const Args& a, Answer& out) {
    const Paging page = Paging::From(a);
    // Both lists are fetched once, before the total is computed, so entries booked while the page
    // is written do not shift its rows.
    const std::vector<LogEntry> logs = UpdateLogs(scenario_);
    const std::vector<UpdateLogEntry> booked = UpdateBook::Shared().Logs();
    RowWriter w(out.inner, "Updatelogdata");
    const long total = static_cast<long>(logs.size() + booked.size());
    for (long i = page.first; i < total && i < page.end; ++i) {
        UpdateLogEntry e;
        // Row i runs through the generated entries and then the booked ones: with 5 generated, i =
        // 6 is booked[1].
        if (i < static_cast<long>(logs.size())) {
            const LogEntry& g = logs[static_cast<size_t>(i)];
            // Brings a generated entry into the form of a booked one, so that both are written by
            // the same code below. Without a firmware for the model the file name stays empty.
            e = UpdateLogEntry{g.v->id, g.fw ? g.fw->file : "", g.v->model, g.v->version,
                               static_cast<std::int64_t>(g.time), g.info};
        } else {
            e = booked[static_cast<size_t>(i) - logs.size()];
        }
        const time_t when = static_cast<time_t>(e.time);
        std::tm tm{};
        gmtime_r(&when, &tm);
        char text[48];
        // UTC without leading zeros, unlike the times from FormatTime elsewhere: 5 March 2024,
        // 08:05 gives "2024-3-5 8:5:0".
        std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_hour, tm.tm_min, tm.tm_sec);
        w.Begin();
        w.Field("autoid", i + 1);
        w.Field("deviceid", e.deviceId);
        w.Field("updatatime", text);
        w.Field("updatafile", e.file);
        w.Field("model", e.model);
        w.Field("versioncurrent", e.version);
        w.Field("updatainfo", e.info);
        w.End();
    }
}

// ---- one picture by its number ----

void DataService::ImageById(const Args& a, Answer& out) {
    // Undoes the 1 that PictureId adds. A missing or non-numeric autoid reads as 0 and so ends
    // below zero and is refused.
    const long id = std::atol(a.Get("autoid").c_str()) - 1;
    if (id < 0) return out.Fail("no such picture");
    // The inverse of PictureId: 262246 becomes 262245, which splits into seq 5, day 3 and vehicle
    // 2. The vehicle part is used as a position in scenario_.vehicles, so a vehicle's index must
    // be its place in that list.
    const long seq = id % 32, dayOffset = (id / 32) % 4096;
    const size_t vehicle = static_cast<size_t>(id / 32 / 4096);
    if (vehicle >= scenario_.vehicles.size() || dayOffset >= scenario_.days) return out.Fail("no such picture");
    const Vehicle& v = scenario_.vehicles[vehicle];
    std::vector<Event> day;
    // Kind and limit must match the Picture entry in kSeries; only then does seq mean the same
    // event as in the picture list. The day's events are needed just to see whether that many
    // pictures exist.
    DayEvents(scenario_, v, DataKind::Picture, 24, FirstDay(scenario_) + dayOffset, day);
    if (seq >= static_cast<long>(day.size())) return out.Fail("no such picture");
    // id + 1 restores the number as listed, so the seed is the one PictureRow used and the picture
    // has the length given there.
    out.Text(Base64(MakePicture(Mix(scenario_.seed, static_cast<uint64_t>(id + 1)))));
}

}  // namespace sim
