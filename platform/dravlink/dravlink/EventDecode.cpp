/*
 * Turns an event frame from the platform into the typed arguments of the matching control event.
 * DecodeEvent checks the frame's kind, looks its code up as an event id, and lets the types
 * declared for that event steer the conversion field by field. An event id without a row in the
 * type table, such as ServerState, is refused.
 */
#include "dravlink/EventDecode.h"

#include <map>
#include <vector>

#include "dravlink/DispatchTable.h"
#include "win/CodePage.h"

namespace dravlink {

// Events whose arguments come from the wire as they are declared.
static bool ConvertArgs(const proto::Frame& f, const std::vector<VT>& types, Args& out) {
    // Cleared before the check, so a frame with too few fields leaves the caller's args empty.
    // Fields beyond the declared ones are ignored.
    out.clear();
    if (f.fields.size() < types.size()) return false;
    for (std::size_t i = 0; i < types.size(); ++i) {
        switch (types[i]) {
        case VT::Text: out.push_back(Value::Text(win::Utf8ToWide(f.Text(i)))); break;
        // Keeps the low 16 bits: 70000 would come out as 4464.
        case VT::I2: out.push_back(Value::Short(static_cast<std::int16_t>(f.Int(i)))); break;
        default: out.push_back(Value::Long(f.Int(i))); break;
        }
    }
    return true;
}

// Argument types of the events the platform sends, in declaration order.
static const std::vector<VT>* EventArgTypes(int id) {
    // Built once, on the first call, and never changed afterwards, so the pointers returned into
    // it stay valid.
    static const std::map<int, std::vector<VT>> kTypes = {
        {ev::RemoteUpdate, {VT::Text, VT::I2, VT::I4, VT::I4, VT::I4}},
        {ev::DeviceInfo, {VT::Text}},
        {ev::DeviceStatus, {VT::Text}},
        {ev::Gps, {VT::Text}},
        {ev::AlarmText2, {VT::Text}},
        {ev::AlarmText, {VT::Text}},
        {ev::FormatResult, {VT::I2, VT::I4, VT::I4}},
        {ev::UploadProgress, {VT::I4, VT::I4}},
        {ev::UpgradeState, {VT::Text, VT::I2, VT::I4, VT::I4}},
        {ev::UploadError, {VT::I2}},
        {ev::EventDownloadProgress, {VT::Text, VT::I4, VT::I4, VT::I4, VT::I4, VT::I4, VT::I4}},
        {ev::ZoneAlarm, {VT::Text, VT::Text}},
    };
    auto it = kTypes.find(id);
    return it == kTypes.end() ? nullptr : &it->second;
}

bool DecodeEvent(const proto::Frame& frame, Args& args) {
    // A frame of another kind, or one with an unlisted code, leaves args untouched.
    if (frame.kind != proto::Kind::Event) return false;
    const std::vector<VT>* types = EventArgTypes(static_cast<int>(frame.code));
    return types && ConvertArgs(frame, *types, args);
}

}  // namespace dravlink
