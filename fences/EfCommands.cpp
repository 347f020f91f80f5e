/*
 * Turns fence records into "EF:" texts and writes them to the vehicles' devices, noting what was
 * accepted. The text functions do the formatting; the Build functions hand their texts to Sent,
 * which reduces the device's answer to yes or no. Commands for one fence store that answer in each
 * binding, while list commands gather it per shape kind in EfKindResults, which
 * FormatEfCarFailures turns into a message. List texts come with a parallel vector of kinds, so a
 * refusal at index i is charged to the right shape.
 */
#include "fences/EfCommands.h"

#include <cstdio>
#include <cstdlib>

#include "shell/SystemDep.h"
#include "shell/control/Dravlink.h"
#include "win/CodePage.h"
#include "win/Format.h"

namespace {

struct DayTime {
    int h = 0, m = 0, s = 0;
};

// "%d:%d:%d"; the parts it reads replace the zeros.
DayTime ReadDayTime(const std::string& text) {
    // Parts that sscanf does not reach stay zero: "8:5" gives 8, 5, 0, which RuleFields writes as
    // 08:05:00.
    DayTime t;
    if (!text.empty()) std::sscanf(text.c_str(), "%d:%d:%d", &t.h, &t.m, &t.s);
    return t;
}

// The binding fields shared by the single-fence text and the list items:
// attribute word, speed, daily start and end, duration.
template <class Binding>
std::string RuleFields(const Binding& b) {
    const DayTime start = ReadDayTime(b.StartTime), end = ReadDayTime(b.EndTime);
    return win::Format("%d&%d&2001-1-1^%02d:%02d:%02d&2001-1-1^%02d:%02d:%02d&%d", EfAttachWord(Attach(b)),
                       std::atoi(b.RegionSpeed.c_str()), start.h, start.m, start.s, end.h, end.m, end.s,
                       std::atoi(b.TimeLen.c_str()));
}

// The coordinates of a round (3 numbers) or rectangle (8 numbers) fence;
// zeros when the point text has the wrong count.
std::string Coordinates(int kind, const std::string& xys) {
    if (kind == kEfRound) {
        // SplitCircleXYS leaves these alone on a wrong count, so the zeros must be set first.
        std::string lon = "0", lat = "0", radius = "0";
        SplitCircleXYS(xys, lon, lat, radius);
        return win::Format("%d,%d,%d", CoordTextToMicro(lon), CoordTextToMicro(lat),
                           TruncatedLow32(std::atof(radius.c_str())));
    }
    std::string x2 = "0", y2 = "0", x4 = "0", y4 = "0";
    SplitRectXYS(xys, x2, y2, x4, y4);
    // Only corners 2 and 4 carry values: "1,2,3,4,5,6,7,8" becomes
    // 0,0,3000000,4000000,0,0,7000000,8000000.
    return win::Format("0,0,%d,%d,0,0,%d,%d", CoordTextToMicro(x2), CoordTextToMicro(y2), CoordTextToMicro(x4),
                       CoordTextToMicro(y4));
}

// A null control counts as a refusal.
bool Sent(CDravlink* control, const std::string& busName, const wchar_t* key, const std::wstring& text) {
    return control && control->SetDeviceParam(win::Cp936ToWide(busName), key, text) == 0;
}

void SendToEach(std::list<efcar_info_t>& cars, CDravlink* control, int kind, const ef_info_t& ef, const wchar_t* key) {
    // Results are cleared before the kind check, so a polygon or route leaves 0 and not the
    // outcome of an earlier command.
    for (efcar_info_t& car : cars) DeviceResult(car) = 0;
    if (kind != kEfRound && kind != kEfRectangle) return;
    // The text is built anew per vehicle because the rules come from its binding; the fence gives
    // only the id and the points.
    for (efcar_info_t& car : cars) DeviceResult(car) = Sent(control, BusName(car), key, EfFenceText(kind, ef, car));
}

EfKindResults SendList(CDravlink* control, const efcar_info_t& car, const std::list<ef_info_t>& efs,
                       const wchar_t* key) {
    EfKindResults results;
    std::vector<int> kinds;
    const std::vector<std::wstring> texts = EfListTexts(efs, kinds);
    // A refusal does not stop the remaining groups, and a kind once set to 0 stays 0.
    for (size_t i = 0; i < texts.size(); ++i)
        if (!Sent(control, BusName(car), key, texts[i])) results.ok[kinds[i]] = 0;
    return results;
}

// Texts of "EF:" + items (the last "$" cut), at most 255 items each.
void GroupTexts(const std::vector<std::string>& items, std::vector<std::string>& texts) {
    for (size_t first = 0; first < items.size(); first += kEfListGroupMax) {
        std::string text = "EF:";
        for (size_t i = first; i < items.size() && i < first + kEfListGroupMax; ++i) text += items[i];
        // Each item ends in "$" and a group has at least one item, so this cuts a separator and
        // never the colon.
        text.pop_back();
        texts.push_back(text);
    }
}

}  // namespace

std::wstring EfFenceText(int kind, const ef_info_t& ef, const efcar_info_t& car) {
    const std::string text = "EF:" + std::to_string(kind) + "&" + ef.RegionID + "&" + RuleFields(car) + "&" +
                             Coordinates(kind, ef.XYS);
    return win::Cp936ToWide(text);
}

std::wstring EfDeleteText(const std::string& regionId) {
    return win::Cp936ToWide(win::Format("EF:0&%d", std::atoi(regionId.c_str())));
}

std::string EfListItem(int kind, const ef_info_t& ef) {
    return win::Format("%d&%d&", kind, std::atoi(ef.RegionID.c_str())) + RuleFields(ef) + "&" +
           Coordinates(kind, ef.XYS) + "$";
}

std::vector<std::wstring> EfListTexts(const std::list<ef_info_t>& efs, std::vector<int>& kinds) {
    std::vector<std::string> items[2];
    for (const ef_info_t& ef : efs) {
        const int kind = std::atoi(ef.RegionType.c_str());
        if (kind == kEfRound || kind == kEfRectangle) items[kind].push_back(EfListItem(kind, ef));
    }
    std::vector<std::wstring> out;
    // For example, 300 round and 2 rectangular fences give three texts of 255, 45 and 2 items,
    // with kinds 0, 0, 1.
    for (int kind : {kEfRound, kEfRectangle}) {
        std::vector<std::string> texts;
        GroupTexts(items[kind], texts);
        for (const std::string& t : texts) {
            out.push_back(win::Cp936ToWide(t));
            kinds.push_back(kind);
        }
    }
    return out;
}

std::vector<std::wstring> EfDeleteListTexts(const std::list<ef_info_t>& efs, std::vector<int>& hadKind) {
    std::vector<std::string> items[2];
    for (const ef_info_t& ef : efs) {
        const int kind = std::atoi(ef.RegionType.c_str());
        if (kind == kEfRound || kind == kEfRectangle)
            items[kind].push_back(win::Format("%d&%d$", kind, std::atoi(ef.RegionID.c_str())));
    }
    std::vector<std::wstring> out;
    size_t next[2] = {0, 0};
    // Runs at least once, so an empty list still yields "EF:" with a zero mask. With 300 round and
    // 10 rectangular fences the first text holds 255 and 10 (mask 3), the second the other 45
    // round ones (mask 1).
    do {
        std::string parts[2];
        int had = 0;
        for (int kind : {kEfRound, kEfRectangle}) {
            for (size_t n = 0; n < kEfListGroupMax && next[kind] < items[kind].size(); ++n)
                parts[kind] += items[kind][next[kind]++];
            // Skipping here leaves the mask bit clear and keeps pop_back off an empty string.
            if (parts[kind].empty()) continue;
            parts[kind].pop_back();
            had |= 1 << kind;
        }
        std::string text = "EF:" + parts[0];
        if (!parts[1].empty()) text += (parts[0].empty() ? "" : "$") + parts[1];
        out.push_back(win::Cp936ToWide(text));
        hadKind.push_back(had);
    } while (next[0] < items[0].size() || next[1] < items[1].size());
    return out;
}

void BuildEfAddCommand(std::list<efcar_info_t>& cars, CDravlink* control, int kind, ef_info_t ef) {
    SendToEach(cars, control, kind, ef, kEfAddKey);
}

void BuildEfModifyCommand(std::list<efcar_info_t>& cars, CDravlink* control, int kind, ef_info_t ef) {
    // Other kinds take the add path, which clears the results and sends nothing for them.
    if (kind != kEfRound && kind != kEfRectangle) return BuildEfAddCommand(cars, control, kind, std::move(ef));
    SendToEach(cars, control, kind, ef, kEfModifyKey);
}

void BuildEfDelCommand(std::list<efcar_info_t>& cars, int kind, CDravlink* control, std::string regionId) {
    for (efcar_info_t& car : cars) DeviceResult(car) = 0;
    if (kind < kEfRound || kind > kEfRoute) return;
    // The text depends on the fence id alone, so one serves every vehicle.
    const std::wstring text = EfDeleteText(regionId);
    for (efcar_info_t& car : cars) DeviceResult(car) = Sent(control, BusName(car), kEfDeleteKey, text);
}

EfKindResults BuildEfAddListCommand(CDravlink* control, efcar_info_t car, std::list<ef_info_t> efs) {
    return SendList(control, car, efs, kEfAddKey);
}

EfKindResults BuildEfModifyListCommand(CDravlink* control, efcar_info_t car, std::list<ef_info_t> efs) {
    return SendList(control, car, efs, kEfModifyKey);
}

EfKindResults BuildEfDelListCommand(CDravlink* control, efcar_info_t car, std::list<ef_info_t> efs) {
    EfKindResults results;
    std::vector<int> hadKind;
    const std::vector<std::wstring> texts = EfDeleteListTexts(efs, hadKind);
    for (size_t i = 0; i < texts.size(); ++i) {
        if (Sent(control, BusName(car), kEfDeleteKey, texts[i])) continue;
        // One answer covers the whole text, so a refusal counts against both kinds when it carried
        // both; a bare "EF:" marks none.
        for (int kind : {kEfRound, kEfRectangle})
            if (hadKind[i] & (1 << kind)) results.ok[kind] = 0;
    }
    return results;
}

std::wstring& FormatEfCarFailures(int operation, const EfKindResults& results, std::wstring& out) {
    out.clear();
    static const wchar_t* const kFailure[] = {L"Region_MsgAddEfCarFailed", L"Region_MsgDelEfCarFailed",
                                              L"Region_MsgModEfCarFailed"};
    // This also keeps the index into kFailure in range; that table follows the order of
    // EfListOperation.
    if (operation < kEfListAdd || operation > kEfListModify) return out;
    const std::wstring failure = GetLangText(kFailure[operation]);
    for (int kind = kEfRound; kind <= kEfRoute; ++kind)
        if (results.ok[kind] == 0) out += EfTypeText(kind) + failure + L",";
    if (!out.empty()) out.pop_back();
    return out;
}
