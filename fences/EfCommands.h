// The device side of round and rectangular fences: "EF:" texts written to a
// vehicle's device with CDravlink::SetDeviceParam under the keys below.
// One fence for many vehicles (add, modify, delete; each vehicle's outcome
// in its binding's DeviceResult) and many fences for one vehicle (list
// commands; the outcome per shape kind). Polygons and routes have no device
// form. The builders only tell 0 (accepted) from any other answer, keep no
// state and never touch the server's records.
//
// The text builders (Ef...Text) are pure; the Build... functions send.
//
// Threads: the calling fence worker's; the control serialises its calls.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "fences/EfRecords.h"

class CDravlink;

inline constexpr const wchar_t* kEfAddKey = L"CAREFADDBYCAR";
inline constexpr const wchar_t* kEfModifyKey = L"CAREFMODIFYBYCAR";
inline constexpr const wchar_t* kEfDeleteKey = L"CAREFDELBYCAR";

// A list command's group holds at most this many fences (an 8-bit count on
// the device); longer groups go in further commands of the same form.
constexpr std::size_t kEfListGroupMax = 255;

// Acceptance per shape kind (0 round, 1 rectangle, 2 polygon, 3 route): 1 no
// failure, 0 a command that carried fences of that kind was refused.
struct EfKindResults {
    std::uint8_t ok[4] = {1, 1, 1, 1};
};

// Operations of FormatEfCarFailures.
enum EfListOperation { kEfListAdd = 0, kEfListDelete = 1, kEfListModify = 2 };

// The single-fence text of one vehicle's binding (kind 0 or 1), e.g.
// EF:0&17&15&60&2001-1-1^08:05:00&2001-1-1^23:59:59&10&113500000,22250000,500.
std::wstring EfFenceText(int kind, const ef_info_t& ef, const efcar_info_t& car);
// The delete text: "EF:0&" + the fence id's leading integer.
std::wstring EfDeleteText(const std::string& regionId);
// One list item of a fence with its rules (kind 0 or 1), ending in "$".
std::string EfListItem(int kind, const ef_info_t& ef);
// The add (or modify) list texts: the round group's, then the rectangle
// group's, each "EF:" + items without the last "$"; groups longer than 255
// fences take further texts. `kinds` receives each text's shape kind.
std::vector<std::wstring> EfListTexts(const std::list<ef_info_t>& efs, std::vector<int>& kinds);
// The delete list texts: "EF:" + round items + "$" + rectangle items (the
// middle "$" only when both have items); "EF:" alone for neither. `hadKind`
// receives, per text, which kinds it carries (bit per kind).
std::vector<std::wstring> EfDeleteListTexts(const std::list<ef_info_t>& efs, std::vector<int>& hadKind);

void BuildEfAddCommand(std::list<efcar_info_t>& cars, CDravlink* control, int kind, ef_info_t ef);
void BuildEfModifyCommand(std::list<efcar_info_t>& cars, CDravlink* control, int kind, ef_info_t ef);
void BuildEfDelCommand(std::list<efcar_info_t>& cars, int kind, CDravlink* control, std::string regionId);

EfKindResults BuildEfAddListCommand(CDravlink* control, efcar_info_t car, std::list<ef_info_t> efs);
EfKindResults BuildEfModifyListCommand(CDravlink* control, efcar_info_t car, std::list<ef_info_t> efs);
EfKindResults BuildEfDelListCommand(CDravlink* control, efcar_info_t car, std::list<ef_info_t> efs);

// Per failed kind: type text + the operation's failure text + ",", the last
// "," cut; empty when none failed or the operation is unknown.
std::wstring& FormatEfCarFailures(int operation, const EfKindResults& results, std::wstring& out);
