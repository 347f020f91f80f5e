// Fences and their bindings: kept in memory, changed by the web methods.
#include "data/Answer.h"

#include <algorithm>
#include <cstdlib>

namespace sim {
namespace {

// An empty text gives no items, but blanks between or after separators are kept: "a&&b" gives "a",
// "", "b" and "a," gives "a", "". BindLocked relies on this, as a rule field left empty must still
// hold its place among the five.
std::vector<std::string> SplitOn(const std::string& s, char sep) {
    std::vector<std::string> out;
    if (s.empty()) return out;
    size_t start = 0;
    for (;;) {
        size_t p = s.find(sep, start);
        out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return out;
}

// Accepts a text that is a decimal number as a whole, from 1 to 2000000000, so "12x", "0" and "-3"
// fail. The upper bound keeps the cast to int in range. On failure id is left as it was, so
// callers set it to 0 first.
bool ToId(const std::string& s, int& id) {
    if (s.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0' || v <= 0 || v > 2000000000) return false;
    id = static_cast<int>(v);
    return true;
}

// "hh:mm:ss" as the service stores a binding's time of day.
std::string ServiceTime(const std::string& timeOfDay) { return "2000-1-1 " + timeOfDay; }

// The time of day of a request item "2000-1-1 08:05:00".
std::string TimeOfDay(const std::string& item) {
    // Turns "2000-1-1 08:05:00" into "08:05:00"; a text without a blank is taken as a bare time
    // already. ServiceTime puts the date back when the binding is written.
    size_t blank = item.find(' ');
    return blank == std::string::npos ? item : item.substr(blank + 1);
}

// Call it between Begin and End. BuildDate is not written here because it belongs to FenceState,
// not to Fence; the fence lists add it right after.
void WriteFence(RowWriter& w, const Fence& f) {
    w.Field("RegionID", f.id);
    w.Field("Title", f.title);
    w.Field("Remark", "");
    w.Field("Company", f.company);
    w.Field("XYS", f.xys);
    w.Field("LayerName", "");
    w.Field("RegionType", f.type);
    w.Field("UserName", f.user);
}

// Used by both binding lists, so a rule reads the same whether asked for by bus or by fence.
void WriteRule(RowWriter& w, const Binding& b) {
    w.Field("RegionAttch", b.attach);
    w.Field("RegionSpeed", b.speed);
    w.Field("StartTime", ServiceTime(b.start));
    w.Field("EndTime", ServiceTime(b.end));
    w.Field("TimeLen", b.timeLen);
}

}  // namespace

void DataService::GetFencesByCompany(const Args& a, Answer& out) {
    const std::string company = a.Get("v_company");
    std::lock_guard<std::mutex> lock(mutex_);
    RowWriter w(out.inner, "MonitorRegion");
    for (const auto& [id, st] : fences_) {
        // Company "0" selects the fences of all companies; any other value must match exactly.
        if (company != "0" && st.fence.company != company) continue;
        w.Begin();
        WriteFence(w, st.fence);
        w.Field("BuildDate", st.buildDate);
        w.End();
    }
}

void DataService::GetFencesByBus(const Args& a, Answer& out) {
    const std::string bus = a.Get("v_busId");
    std::lock_guard<std::mutex> lock(mutex_);
    RowWriter w(out.inner, "RegionData");
    for (const Binding& b : bindings_) {
        auto it = fences_.find(b.fence);
        // The row is built from the fence, so a binding whose fence is not in fences_ has nothing
        // to show and is skipped. The test must come before it is dereferenced below.
        if (b.busId != bus || it == fences_.end()) continue;
        w.Begin();
        WriteFence(w, it->second.fence);
        w.Field("BuildDate", it->second.buildDate);
        WriteRule(w, b);
        w.End();
    }
}

void DataService::GetFenceBuses(const Args& a, Answer& out) {
    int fence = 0;
    // The result is not checked: an unreadable id leaves fence at 0, a value ToId itself never
    // yields.
    ToId(a.Get("v_RegionID"), fence);
    std::lock_guard<std::mutex> lock(mutex_);
    RowWriter w(out.inner, "MonitorRegionBusList");
    for (const Binding& b : bindings_) {
        if (b.fence != fence) continue;
        w.Begin();
        w.Field("RegionID", b.fence);
        w.Field("BusID", b.busId);
        WriteRule(w, b);
        w.End();
    }
}

// Answers the new fence's id, which is positive, or a negative code for the reason of a refusal.
// The field checks need no shared state and run before the lock is taken.
void DataService::InsertRegion(const Args& a, Answer& out) {
    Fence f;
    f.title = a.Get("v_Title");
    f.company = a.Get("v_Company");
    f.xys = a.Get("v_XYS");
    f.user = a.Get("v_UserName");
    int type = 0;
    const std::string typeText = a.Get("v_RegionType");
    if (f.title.empty() || f.xys.empty() || typeText.empty()) {
        out.Number(-1);  // the service refuses a fence without name, shape or kind
        return;
    }
    type = std::atoi(typeText.c_str());
    if (type < 0 || type > 3) {
        out.Number(-2);
        return;
    }
    f.type = type;
    std::lock_guard<std::mutex> lock(mutex_);
    // The search and the insertion below stay under one lock; otherwise two connections could both
    // find the title free and both add it. The same title in another company is allowed.
    for (const auto& [id, st] : fences_) {
        if (st.fence.title == f.title && st.fence.company == f.company) {
            out.Number(-4);  // a fence of that name exists in the company
            return;
        }
    }
    // The counter only moves forward here, so the id of a deleted fence is not handed out again.
    f.id = nextFence_++;
    // The build date is the end of the generated history, not the clock: with 30 days it is
    // historyStart plus 2592000 seconds. Repeated runs of one scenario therefore give the same
    // date.
    fences_[f.id] = FenceState{f, FormatTime(scenario_.historyStart + static_cast<time_t>(scenario_.days) * 86400)};
    out.Number(f.id);
}

void DataService::DeleteRegion(const Args& a, Answer& out) {
    int id = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    // The erase is part of the test: it removes the fence and, with a count of 0, tells that there
    // was none.
    if (!ToId(a.Get("v_RegionID"), id) || fences_.erase(id) == 0) {
        out.Number(-1);
        return;
    }
    // The bindings go with their fence, under the same lock, so no other request sees a binding to
    // a fence just deleted.
    bindings_.erase(std::remove_if(bindings_.begin(), bindings_.end(), [id](const Binding& b) { return b.fence == id; }),
                    bindings_.end());
    out.Number(1);  // the number of fences deleted
}

// The caller must hold mutex_. Returns false and changes nothing if the fence or vehicle is
// unknown or the rule does not have exactly five fields.
bool DataService::BindLocked(int fence, const std::string& bus, const std::vector<std::string>& rule) {
    if (!fences_.count(fence) || !scenario_.FindVehicle(bus) || rule.size() != 5) return false;
    Binding b{fence, bus, std::atoi(rule[0].c_str()), rule[1], TimeOfDay(rule[2]), TimeOfDay(rule[3]), rule[4]};
    // A second rule for the same fence and bus replaces the first in place, so binding again does
    // not add a duplicate row to the lists.
    for (Binding& old : bindings_) {
        if (old.fence == fence && old.busId == bus) {
            old = b;
            return true;
        }
    }
    bindings_.push_back(b);
    return true;
}

// Changes the bindings of one fence for several buses. Items are parted by commas; with switch "A"
// each is the bus and its five rule fields joined by "&", with "D" the bus alone is enough.
void DataService::ExecRegionBus(const Args& a, Answer& out) {
    int fence = 0;
    const std::string sw = a.Get("v_Switch");
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ToId(a.Get("v_RegionID"), fence) || !fences_.count(fence) || (sw != "A" && sw != "D")) {
        out.Number(-1);
        return;
    }
    int done = 0;
    for (const std::string& item : SplitOn(a.Get("v_BusNo"), ',')) {
        std::vector<std::string> parts = SplitOn(item, '&');
        // An empty item, as between two commas, is skipped; parts[0] and begin() + 1 below need at
        // least one part.
        if (parts.empty()) continue;
        if (sw == "A") {
            std::vector<std::string> rule(parts.begin() + 1, parts.end());
            // The first item that cannot be bound ends the call with -1; items bound before it
            // stay bound.
            if (!BindLocked(fence, parts[0], rule)) {
                out.Number(-1);
                return;
            }
        } else {
            bindings_.erase(std::remove_if(bindings_.begin(), bindings_.end(),
                                           [&](const Binding& b) { return b.fence == fence && b.busId == parts[0]; }),
                            bindings_.end());
        }
        // Counts the items handled, so with "D" a bus that had no binding counts too.
        ++done;
    }
    out.Number(done);
}

// The counterpart of ExecRegionBus: one bus, several fences. The bus is checked once here, the
// fences item by item.
void DataService::ExecBusRegion(const Args& a, Answer& out) {
    const std::string bus = a.Get("v_BusNo");
    const std::string sw = a.Get("v_Switch");
    std::lock_guard<std::mutex> lock(mutex_);
    if (!scenario_.FindVehicle(bus) || (sw != "A" && sw != "D")) {
        out.Number(-1);
        return;
    }
    int done = 0;
    if (sw == "A") {
        for (const std::string& item : SplitOn(a.Get("v_Parameter"), ',')) {
            std::vector<std::string> parts = SplitOn(item, '&');
            int fence = 0;
            // The order of the tests matters: parts must be known to be non-empty before parts[0]
            // and begin() + 1 are used.
            if (parts.empty() || !ToId(parts[0], fence) ||
                !BindLocked(fence, bus, std::vector<std::string>(parts.begin() + 1, parts.end()))) {
                out.Number(-1);
                return;
            }
            ++done;
        }
    } else {
        // To remove, the parameter is a plain list of fence ids joined by "&", such as "3&7",
        // without commas or rules. An id that ToId refuses is skipped and not counted.
        for (const std::string& id : SplitOn(a.Get("v_Parameter"), '&')) {
            int fence = 0;
            if (!ToId(id, fence)) continue;
            bindings_.erase(std::remove_if(bindings_.begin(), bindings_.end(),
                                           [&](const Binding& b) { return b.fence == fence && b.busId == bus; }),
                            bindings_.end());
            ++done;
        }
    }
    out.Number(done);
}

}  // namespace sim
