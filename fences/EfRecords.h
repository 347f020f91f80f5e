// The fence records as the fence pages hold them, and the conversions every
// fence dialog, worker and device command builder shares: shape kinds and
// their point texts (XYS), coordinates in micro-degrees for the devices, the
// attribute word of a binding, the alarm-type codes of the grids, the limit
// of 1249 fences of one shape kind per vehicle, and the look-up between
// vehicle names and device ids in the global device list.
//
// The records are the data library's: ef_info_t (a fence) and efcar_info_t
// (a vehicle bound to a fence). The fence pages keep three of their fields
// under their own meaning; the accessors below name them so:
//   Attach(r)       the binding's attribute word, one flag per bit (RegionAttch)
//   BusName(c)      the vehicle's display name, the device address of the
//                   fence commands (efcar_info_t::DeviceID)
//   DeviceResult(c) 1 when the vehicle's device took the last fence command
//                   (efcar_info_t::StateFlag)
// All texts here are code page 936 unless a line says otherwise.
//
// Threads: any. The look-ups read the global device list, which is filled
// once after login and never changed.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "quillet/QuilletTypes.h"

class CQuillet;

// Shape kinds (RegionType, CurrentEfShape).
enum EfShapeKind { kEfRound = 0, kEfRectangle = 1, kEfPolygon = 2, kEfRoute = 3 };

// A vehicle holds at most this many fences of one shape kind.
constexpr int kMaxEfPerKind = 1249;

// What a device-list or server look-up answers for an unknown name or id.
inline constexpr const char* kUnknownCar = "ERROR";

inline int (&Attach(ef_info_t& ef))[8] { return ef.RegionAttch; }
inline const int (&Attach(const ef_info_t& ef))[8] { return ef.RegionAttch; }
inline int (&Attach(efcar_info_t& car))[8] { return car.RegionAttch; }
inline const int (&Attach(const efcar_info_t& car))[8] { return car.RegionAttch; }
inline std::string& BusName(efcar_info_t& car) { return car.DeviceID; }
inline const std::string& BusName(const efcar_info_t& car) { return car.DeviceID; }
inline int& DeviceResult(efcar_info_t& car) { return car.StateFlag; }
inline int DeviceResult(const efcar_info_t& car) { return car.StateFlag; }

// One polygon point and one route point, micro-degrees.
struct EfPoint {
    std::uint32_t latitude = 0;
    std::uint32_t longitude = 0;
};
struct EfRoutePoint {
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
};

// One vehicle of a room check.
struct CarRoomItem {
    std::string deviceId;
    std::uint8_t HasRoom = 1;
};

// The language text id of a shape kind's type text ("" for another kind).
const wchar_t* EfTypeTextId(int kind);
// The shape kind's type text in the current language ("" for another kind).
std::wstring EfTypeText(int kind);

// "Region_EfAlarmType1/2/3" texts (wide) to the codes "0", "1", "2"; "0" for any other.
std::string EfAlarmTypeToCode(const std::wstring& alarmType);
// Attribute flags 2 to 5 for an alarm-type code: "0" sets 2 and 3, "1" sets 4
// and 5, any other code all four.
void SetEfAlarmTypeFlags(const std::string& code, int (&attach)[8]);
// The attribute flags as a number, bit k from flag k (0 to 255).
int EfAttachWord(const int (&attach)[8]);

// A whole number's low 32 bits, the number truncated toward zero first (0
// for one that is not finite).
std::int32_t TruncatedLow32(double value);
// Decimal degrees text to signed micro-degrees: the text as a number (text
// that is none gives 0), times 1000000, truncated toward zero, low 32 bits.
std::int32_t CoordTextToMicro(const std::string& text);

// Both texts set and different.
bool IsTimeRangeValid(const std::string& start, const std::string& end);

// Pieces of a text cut at every ","; an empty text gives one empty piece.
std::vector<std::string> SplitXYS(const std::string& text);
// Exactly three pieces: longitude, latitude, radius; otherwise the outputs keep what they held.
void SplitCircleXYS(const std::string& xys, std::string& lon, std::string& lat, std::string& radius);
// Exactly eight pieces: pieces 3, 4, 7 and 8 (corners 2 and 4); otherwise unchanged.
void SplitRectXYS(const std::string& xys, std::string& x2, std::string& y2, std::string& x4, std::string& y4);
// A non-zero even count of pieces: one point per pair (longitude, latitude), appended.
void ParsePolygonXYS(const std::string& xys, std::vector<EfPoint>& points);
void ParseRouteXYS(const std::string& xys, std::vector<EfRoutePoint>& points);
// Flags 6 (latitude) and 7 (longitude) of the fence's reference point;
// nothing is written for a null text.
void GetEfHemisphereFlags(int kind, const char* xys, int& out6, int& out7);

// True when every piece of `xys` is a plain decimal number and their count
// is the kind's: 3 round, 8 rectangle, a non-zero even count for a polygon
// or route. A fence that fails this is refused before anything is sent.
bool IsEfShapeComplete(int kind, const std::string& xys);

// Every vehicle gets HasRoom; false when one already holds 1249 fences of
// the current shape kind. A vehicle whose id is unknown is not asked for.
bool CheckCarsEfRoom(std::vector<CarRoomItem>& cars, CQuillet* service);
// The names of the vehicles without room, joined by "&".
std::string JoinFullCarNames(const std::vector<CarRoomItem>& cars);
// The fences (copies) plus the vehicle's bound ones against the limit per
// kind; `message` (wide) grows by type text + "Region_SizeFull" + "," per full kind.
bool CheckCarEfRoom(CQuillet* service, const std::string& deviceId, std::list<ef_info_t> efs,
                    std::wstring& message);

// Name <-> id through the global device list (first match); "ERROR" when none.
std::string CarNameToId(const std::string& name);
std::string CarIdToName(const std::string& id);
void ResolveCarId(efcar_info_t& car);
void ResolveCarIds(std::list<efcar_info_t>& cars);
void ResolveCarNames(std::list<efcar_info_t>& cars);

// False exactly when the rules of two bindings are the same (BusID and the
// device result are not compared).
bool IsEfCarChanged(const efcar_info_t& before, const efcar_info_t& after);
