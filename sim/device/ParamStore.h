// The parameter blocks of one device: what GetDeviceParam reads and
// SetDeviceParam writes, the IO alarm document and the fence commands.
//
// Blocks of key:value items answer their items in the device's order, each
// followed by one blank; a write names items by key and changes just those, so
// the next read returns what was written. "CMD:" queries answer lists and
// per-channel blocks.
//
// Thread-safety: none; the simulator holds its lock around every call.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "DeviceScenario.h"
#include "FenceStore.h"

namespace sim::device {

enum ParamResult { kParamOk = 0, kParamRefused = 1, kParamUnknown = 2, kParamMalformed = 3 };

class ParamStore {
public:
    explicit ParamStore(const Vehicle& v);

    // The answer to a block key or "CMD:" query; empty for an unknown one.
    std::string Read(const std::string& query) const;
    ParamResult Write(const std::string& key, const std::string& text);

    std::string IoAlarmDocument() const;
    ParamResult WriteIoAlarm(const std::string& text);

    // Fences the device holds, by fence id: the item text of the last add or modify.
    const std::map<int, std::string>& Fences() const { return fences_.Fences(); }

private:
    using Items = std::vector<std::pair<std::string, std::string>>;
    static std::string Render(const Items& items);
    ParamResult Merge(Items& items, const std::string& text, const std::map<std::string, std::string>& alias);
    std::string Command(const std::string& query) const;

    int channels_;
    std::map<std::string, Items> blocks_;     // keyed blocks; per channel as "KEY#n"
    std::map<std::string, std::string> raw_;  // blocks kept as the text written
    std::vector<std::map<std::string, std::string>> ioInputs_;  // attribute -> value per input
    FenceStore fences_;
};

}  // namespace sim::device
