/*
 * Holds the conversions and checks the fence code shares: point texts to micro-degrees, flags to
 * attribute words, vehicle names to ids, and fence counts against the limit per kind. Point texts
 * are cut by SplitXYS, and the shape parsers then take the pieces only if their count fits,
 * leaving their outputs untouched otherwise. Coordinates go on through CoordTextToMicro and
 * TruncatedLow32. The room checks ask the service for a vehicle's bound fences and count them by
 * kind, using the global current shape and user group.
 */
#include "fences/EfRecords.h"

#include <cmath>
#include <cstdlib>

#include "fences/RegionGlobals.h"
#include "quillet/Quillet.h"
#include "shell/DeviceRecords.h"
#include "shell/SystemDep.h"
#include "win/CodePage.h"

namespace {

// A piece of a point text that is a plain decimal number: optional sign,
// digits with at most one point (at least one digit), nothing else.
bool IsDecimalNumber(const std::string& s) {
    // ".5" and "5." pass; "", "-", " 5" and "1e5" fail, though atof would read the last two.
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            digits = true;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

// The kind of a fence's RegionType text (its leading integer).
int KindOf(const ef_info_t& ef) { return std::atoi(ef.RegionType.c_str()); }

// Counts of the given fences per kind 0..9.
void CountKinds(const std::list<ef_info_t>& efs, int (&counts)[10]) {
    // Adds to what the counts already hold, so two calls give the total over both lists. Kinds
    // outside 0 to 9 are skipped to stay inside the array.
    for (const ef_info_t& ef : efs) {
        const int kind = KindOf(ef);
        if (kind >= 0 && kind <= 9) ++counts[kind];
    }
}

bool AddFullKinds(const int (&counts)[10], std::wstring& message) {
    bool ok = true;
    for (int kind = 0; kind <= 9; ++kind) {
        // 1249 still passes and 1250 fails. The loop goes on after a full kind so that the message
        // can name the others; kinds 4 to 9 fail without a text.
        if (counts[kind] <= kMaxEfPerKind) continue;
        ok = false;
        if (kind <= kEfRoute) message += EfTypeText(kind) + GetLangText(L"Region_SizeFull") + L",";
    }
    return ok;
}

// The first device of the list whose field equals `wide`, or null.
const DeviceInfoRecord* FindDevice(const std::wstring& wide, bool byName) {
    for (const DeviceInfoRecord& d : DeviceList)
        if (wide == (byName ? d.deviceName : d.deviceId)) return &d;
    return nullptr;
}

// Polygons and routes: a flag is set when the first point's value is 0.
template <class Point>
void FirstPointFlags(const std::string& xys, void (*parse)(const std::string&, std::vector<Point>&), int& out6,
                     int& out7) {
    std::vector<Point> points;
    parse(xys, points);
    if (points.empty()) return;
    out6 = points[0].latitude == 0 ? 1 : 0;
    out7 = points[0].longitude == 0 ? 1 : 0;
}

}  // namespace

const wchar_t* EfTypeTextId(int kind) {
    switch (kind) {
    case kEfRound: return L"Region_typeRound";
    case kEfRectangle: return L"Region_typeRectangle";
    case kEfPolygon: return L"Region_typePloygon";
    case kEfRoute: return L"Region_typeRoute";
    default: return L"";
    }
}

std::wstring EfTypeText(int kind) {
    const wchar_t* id = EfTypeTextId(kind);
    return *id ? GetLangText(id) : std::wstring();
}

std::string EfAlarmTypeToCode(const std::wstring& alarmType) {
    // The comparison uses the texts of the current language, so the input must come from the same
    // one.
    if (alarmType == GetLangText(L"Region_EfAlarmType1")) return "0";
    if (alarmType == GetLangText(L"Region_EfAlarmType2")) return "1";
    if (alarmType == GetLangText(L"Region_EfAlarmType3")) return "2";
    return "0";
}

void SetEfAlarmTypeFlags(const std::string& code, int (&attach)[8]) {
    // Code "2" passes both tests and so sets all four flags.
    const bool first = code != "1", second = code != "0";
    attach[2] = attach[3] = first ? 1 : 0;
    attach[4] = attach[5] = second ? 1 : 0;
}

int EfAttachWord(const int (&attach)[8]) {
    int word = 0;
    // Only a flag of exactly 1 counts: flags 2 and 3 give 4 + 8 = 12.
    for (int k = 0; k < 8; ++k)
        if (attach[k] == 1) word |= 1 << k;
    return word;
}

std::int32_t TruncatedLow32(double value) {
    const double whole = std::trunc(value);
    // NaN and infinity must leave here, since casting them to an integer is undefined.
    if (!std::isfinite(whole)) return 0;
    // The low 32 bits, also of numbers beyond the 64-bit range.
    const double low = std::fmod(whole, 4294967296.0);
    // The step through int64_t keeps negative values defined: -1 becomes 4294967295 and then -1
    // again, while 3000000000 comes out as -1294967296.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(low)));
}

std::int32_t CoordTextToMicro(const std::string& text) { return TruncatedLow32(std::atof(text.c_str()) * 1000000.0); }

bool IsTimeRangeValid(const std::string& start, const std::string& end) {
    // Only equal texts are refused, so a range past midnight such as 22:00:00 to 06:00:00 passes.
    return !start.empty() && !end.empty() && start != end;
}

std::vector<std::string> SplitXYS(const std::string& text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // "1,2," gives "1", "2" and an empty piece, so a trailing comma changes the count the
        // parsers test.
        pieces.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return pieces;
        start = comma + 1;
    }
}

void SplitCircleXYS(const std::string& xys, std::string& lon, std::string& lat, std::string& radius) {
    const std::vector<std::string> p = SplitXYS(xys);
    if (p.size() != 3) return;
    lon = p[0];
    lat = p[1];
    radius = p[2];
}

void SplitRectXYS(const std::string& xys, std::string& x2, std::string& y2, std::string& x4, std::string& y4) {
    const std::vector<std::string> p = SplitXYS(xys);
    if (p.size() != 8) return;
    x2 = p[2];
    y2 = p[3];
    x4 = p[6];
    y4 = p[7];
}

void ParsePolygonXYS(const std::string& xys, std::vector<EfPoint>& points) {
    const std::vector<std::string> p = SplitXYS(xys);
    if (p.empty() || p.size() % 2) return;
    // The text has longitude first and the point latitude first, hence i + 1 before i. Negative
    // values wrap in the unsigned fields: -1 is kept as 4294967295.
    for (size_t i = 0; i < p.size(); i += 2)
        points.push_back(EfPoint{static_cast<std::uint32_t>(CoordTextToMicro(p[i + 1])),
                                 static_cast<std::uint32_t>(CoordTextToMicro(p[i]))});
}

void ParseRouteXYS(const std::string& xys, std::vector<EfRoutePoint>& points) {
    const std::vector<std::string> p = SplitXYS(xys);
    if (p.empty() || p.size() % 2) return;
    for (size_t i = 0; i < p.size(); i += 2)
        points.push_back(EfRoutePoint{CoordTextToMicro(p[i + 1]), CoordTextToMicro(p[i])});
}

// A round or rectangle text with a wrong count leaves the "0" defaults, and 0 <= 0 sets both
// flags; a polygon or route without points keeps both at 0.
void GetEfHemisphereFlags(int kind, const char* xys, int& out6, int& out7) {
    if (!xys) return;
    out6 = out7 = 0;
    const std::string text = xys;
    if (kind == kEfRound) {
        std::string lon = "0", lat = "0", radius = "0";
        SplitCircleXYS(text, lon, lat, radius);
        out6 = CoordTextToMicro(lat) <= 0 ? 1 : 0;
        out7 = CoordTextToMicro(lon) <= 0 ? 1 : 0;
    } else if (kind == kEfRectangle) {
        std::string x2 = "0", y2 = "0", x4 = "0", y4 = "0";
        SplitRectXYS(text, x2, y2, x4, y4);
        out6 = CoordTextToMicro(y2) <= 0 ? 1 : 0;
        out7 = CoordTextToMicro(x2) <= 0 ? 1 : 0;
    } else if (kind == kEfPolygon) {
        FirstPointFlags<EfPoint>(text, ParsePolygonXYS, out6, out7);
    } else if (kind == kEfRoute) {
        FirstPointFlags<EfRoutePoint>(text, ParseRouteXYS, out6, out7);
    }
}

bool IsEfShapeComplete(int kind, const std::string& xys) {
    const std::vector<std::string> p = SplitXYS(xys);
    for (const std::string& piece : p)
        if (!IsDecimalNumber(piece)) return false;
    switch (kind) {
    case kEfRound: return p.size() == 3;
    case kEfRectangle: return p.size() == 8;
    // A count of zero cannot occur: SplitXYS returns at least one piece, and an empty text has
    // already failed as an empty piece.
    case kEfPolygon:
    case kEfRoute: return p.size() % 2 == 0;
    default: return false;
    }
}

bool CheckCarsEfRoom(std::vector<CarRoomItem>& cars, CQuillet* service) {
    for (CarRoomItem& car : cars) car.HasRoom = 1;
    bool room = true;
    // Read once, so all vehicles are judged against the same shape even if the selection changes
    // meanwhile.
    const int shape = CurrentEfShape.load();
    const std::string group = UserGroupText();
    for (CarRoomItem& car : cars) {
        // An unknown vehicle is never asked for by the id "ERROR".
        if (!service || car.deviceId == kUnknownCar) continue;
        std::list<ef_info_t> efs;
        // A failed query leaves HasRoom at 1.
        if (service->GetEfByCar(efs, car.deviceId.c_str(), group.c_str()) != 0) continue;
        int count = 0;
        for (const ef_info_t& ef : efs) count += KindOf(ef) == shape ? 1 : 0;
        // The test is for room for one more fence: 1248 bound ones pass, 1249 do not.
        if (count + 1 >= kMaxEfPerKind + 1) {
            car.HasRoom = 0;
            room = false;
        }
    }
    return room;
}

std::string JoinFullCarNames(const std::vector<CarRoomItem>& cars) {
    std::string names;
    for (const CarRoomItem& car : cars) {
        // Relies on CheckCarsEfRoom having run: HasRoom starts as 1, so without it no vehicle is
        // listed.
        if (car.HasRoom) continue;
        if (!names.empty()) names += "&";
        names += CarIdToName(car.deviceId);
    }
    return names;
}

bool CheckCarEfRoom(CQuillet* service, const std::string& deviceId, std::list<ef_info_t> efs,
                    std::wstring& message) {
    int counts[10] = {};
    CountKinds(efs, counts);
    // Returns before the service is asked, and so before the second AddFullKinds could append the
    // same kinds again.
    if (!AddFullKinds(counts, message)) return false;
    if (!service || deviceId == kUnknownCar) return true;
    std::list<ef_info_t> bound;
    // Bound fences add to the counts: 3 given and 1247 bound round ones make 1250 and fail. If the
    // query fails, only the given fences count.
    if (service->GetEfByCar(bound, deviceId.c_str(), UserGroupText().c_str()) == 0) CountKinds(bound, counts);
    return AddFullKinds(counts, message);
}

std::string CarNameToId(const std::string& name) {
    const DeviceInfoRecord* d = FindDevice(win::Cp936ToWide(name), true);
    return d ? win::WideToCp936(d->deviceId) : kUnknownCar;
}

std::string CarIdToName(const std::string& id) {
    const DeviceInfoRecord* d = FindDevice(win::Cp936ToWide(id), false);
    return d ? win::WideToCp936(d->deviceName) : kUnknownCar;
}

void ResolveCarId(efcar_info_t& car) { car.BusID = CarNameToId(BusName(car)); }

void ResolveCarIds(std::list<efcar_info_t>& cars) {
    for (efcar_info_t& car : cars) ResolveCarId(car);
}

// This replaces the name that the fence commands use as device address; an unknown id turns it
// into "ERROR".
void ResolveCarNames(std::list<efcar_info_t>& cars) {
    for (efcar_info_t& car : cars) BusName(car) = CarIdToName(car.BusID);
}

bool IsEfCarChanged(const efcar_info_t& before, const efcar_info_t& after) {
    // Texts are compared as written: a RegionSpeed of "60" against "060" is a change, though both
    // read as 60.
    if (BusName(before) != BusName(after) || before.StartTime != after.StartTime || before.EndTime != after.EndTime ||
        before.RegionSpeed != after.RegionSpeed || before.TimeLen != after.TimeLen ||
        before.LawSpeed != after.LawSpeed || before.LawSpeedTime != after.LawSpeedTime ||
        before.StopAlarm != after.StopAlarm || before.StopTime != after.StopTime)
        return true;
    for (int k = 0; k < 8; ++k)
        if (Attach(before)[k] != Attach(after)[k]) return true;
    return false;
}
