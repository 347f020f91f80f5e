// The fences a simulated device holds: what the client writes with the fence
// keys "CAREFADDBYCAR", "CAREFMODIFYBYCAR" and "CAREFDELBYCAR". A text is
// "EF:" and items separated by "$"; an add or modify item is
//   kind&id&attribute&speed&2001-1-1^hh:mm:ss&2001-1-1^hh:mm:ss&duration&coordinates
// with kind 0 (round: longitude, latitude, radius) or 1 (rectangle: eight
// numbers), coordinates in micro-degrees; a delete item is kind&id. One text
// carries one fence for one vehicle or a list of them; a list holds at most
// 255 items. The device keeps the last item written for each fence id and
// refuses a text it cannot read whole (nothing of it is kept then).
//
// Thread-safety: none; the simulator holds its lock around every call.
#pragma once

#include <map>
#include <string>

namespace sim::device {

class FenceStore {
public:
    // True when the text was taken.
    bool Write(const std::string& key, const std::string& text);
    // Fence id -> the item text of its last add or modify.
    const std::map<int, std::string>& Fences() const { return fences_; }

    static bool IsFenceKey(const std::string& key);

private:
    std::map<int, std::string> fences_;
};

}  // namespace sim::device
