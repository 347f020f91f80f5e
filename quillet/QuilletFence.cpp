// Fence records on the server and the bindings between fences and vehicles.
// Failures of the call itself answer -2 here, not -1.
#include "quillet/Quillet.h"

#include "quillet/QuilletCall.h"

using namespace quillet;

// Sets no shared reply, so each fence call parses into its own Call, and call.result is valid only
// while that Call lives.
#define LINK Link{m_namespace, m_connector.get()}

namespace {

constexpr size_t kBindBatch = 30;
constexpr size_t kUnbindBatch = 200;

// Runs `one` on consecutive slices of `items`; -1 when any slice failed, and
// the later slices are sent all the same.
template <class Item, class One>
int InBatches(const std::list<Item>& items, int sw, One&& one) {
    // With sw 1, 70 items go out as slices of 30, 30 and 10; with any other sw they fit in one
    // slice. An empty list sends nothing and counts as success.
    if (items.empty()) return 0;
    const size_t size = sw == 1 ? kBindBatch : kUnbindBatch;
    int result = 0;
    auto it = items.begin();
    while (it != items.end()) {
        std::list<Item> batch;
        for (size_t n = 0; n < size && it != items.end(); ++n, ++it) batch.push_back(*it);
        // A failed slice's -2 becomes -1 here, and a later success doesn't reset it, so -1 can
        // mean that part of the items was applied.
        if (one(batch) < 0) result = -1;
    }
    return result;
}

// Folds the server's number into success or failure: 12 and 0 give 0, -4 gives -1. Call it only
// after Run succeeded, which ensures a result element.
int SignOfAnswer(const Call& call) { return AtoiText(ResultText(call.result)) >= 0 ? 0 : -1; }

}  // namespace

int CQuillet::GetEf(std::list<ef_info_t>& efs, const char* company) {
    return Guarded(-2, [&] {
        Call call;
        // The request names no page size, so the default limit kMaxRows applies.
        const RowLimit rows{"MonitorRegion"};
        // A null company is sent as "0", unlike the other null texts, which Arg turns into empty
        // ones.
        if (!Run(LINK, "Map_GetMonitorRegionByCompany", {{"v_company", company ? Arg(company) : "0"}}, call, &rows))
            return -2;
        return ReadFenceRows(call.result, "MonitorRegion", FenceFields::Plain, efs) ? 0 : -3;
    });
}

int CQuillet::GetEfByCar(std::list<ef_info_t>& efs, const char* busId, const char* userGroup) {
    return Guarded(-2, [&] {
        Call call;
        const RowLimit rows{"RegionData"};
        if (!Run(LINK, "GetRegionByBusId", {{"v_busId", Arg(busId)}, {"v_UserGroup", Arg(userGroup)}}, call, &rows))
            return -2;
        // Same row reader as GetEf, but WithBinding selects the fence fields together with the
        // vehicle's binding rules.
        return ReadFenceRows(call.result, "RegionData", FenceFields::WithBinding, efs) ? 0 : -3;
    });
}

int CQuillet::GetEfCar(const char* regionId, std::list<efcar_info_t>& cars, const char* userGroup) {
    return Guarded(-2, [&] {
        Call call;
        const RowLimit rows{"MonitorRegionBusList"};
        if (!Run(LINK, "Map_GetMonitorRegionBusList",
                 {{"v_RegionID", Arg(regionId)}, {"v_UserGroup", Arg(userGroup)}}, call, &rows))
            return -2;
        return ReadFenceCarRows(call.result, cars) ? 0 : -3;
    });
}

int CQuillet::AddEf(ef_info_t ef, std::string& newId) {
    return Guarded(-2, [&] {
        Call call;
        // Remark and layer name always go empty: the service keeps its own.
        if (!Run(LINK, "InsertRegion",
                 {{"v_Title", Arg(ef.Title)}, {"v_Remark", ""}, {"v_Company", Arg(ef.Company)},
                  {"v_XYS", Arg(ef.XYS)}, {"v_LayerName", ""}, {"v_RegionType", Arg(ef.RegionType)},
                  {"v_UserName", Arg(ef.UserName)}},
                 call))
            return -2;
        // Set before the sign is checked, so after a refusal newId holds the server's refusal
        // text; a failed call leaves it untouched.
        newId = ResultText(call.result);
        int id = AtoiText(newId);
        // An answer of -1 is passed on as it is, while other negatives, such as -5, become -3.
        if (id == -1) return -1;
        return id < 0 ? -3 : 0;
    });
}

int CQuillet::DelEf(const char* regionId) {
    return Guarded(-2, [&] {
        Call call;
        if (!Run(LINK, "DeleteRegion", {{"v_RegionID", Arg(regionId)}}, call)) return -2;
        // The server's number goes back unchanged, not folded to 0 or -1 as in the binding calls.
        return AtoiText(ResultText(call.result));
    });
}

int CQuillet::ModifyEfCar(const char* regionId, std::list<efcar_info_t>& cars, const char* userGroup, int sw) {
    return Guarded(-1, [&] {
        // Each batch is a copied slice, so the caller's list stays as it was.
        return InBatches(cars, sw, [&](std::list<efcar_info_t>& batch) {
            return __ModifyEfCar(regionId, batch, userGroup, sw);
        });
    });
}

int CQuillet::ModifyCarEf(efcar_info_t car, std::list<ef_info_t> efs, const char* userGroup, int sw) {
    return Guarded(-1, [&] {
        // The vehicle is repeated with every slice of fences, since each slice is a complete
        // request of its own.
        return InBatches(efs, sw, [&](std::list<ef_info_t>& batch) {
            return __ModifyCarEf(car, batch, userGroup, sw);
        });
    });
}

int CQuillet::__ModifyEfCar(const char* regionId, std::list<efcar_info_t>& cars, const char* userGroup, int sw) {
    if (cars.empty()) return 0;
    return Guarded(-2, [&] {
        Call call;
        if (!Run(LINK, "ExecRegionBus",
                 {{"v_RegionID", Arg(regionId)}, {"v_Switch", sw == 1 ? "A" : "D"},
                  {"v_UserGroup", Arg(userGroup)}, {"v_BusNo", Arg(CarBindingList(cars, sw == 1))}},
                 call))
            return -2;
        return SignOfAnswer(call);
    });
}

int CQuillet::__ModifyCarEf(efcar_info_t car, std::list<ef_info_t> efs, const char* userGroup, int sw) {
    // Without a BusID nothing is sent and the batch counts as success, so ModifyCarEf then answers
    // 0 however many fences it was given.
    if (car.BusID.empty()) return 0;
    return Guarded(-2, [&] {
        Call call;
        if (!Run(LINK, "ExecBusRegion",
                 {{"v_Parameter", Arg(FenceBindingList(efs, sw == 1))}, {"v_Switch", sw == 1 ? "A" : "D"},
                  {"v_BusNo", Arg(car.BusID)}, {"v_UserGroup", Arg(userGroup)}},
                 call))
            return -2;
        return SignOfAnswer(call);
    });
}
