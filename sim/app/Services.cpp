// Every service of the simulated platform, one line each. A new service adds
// its line here and its library to sim/app/CMakeLists.txt.
#include "app/Services.h"

#include "data/DataService.h"
#include "flow/FlowService.h"
#include "device/DeviceService.h"
#include "geo/GeoService.h"
#include "tiles/TileService.h"
#include "upload/UploadService.h"

namespace sim {

const std::vector<ServiceEntry>& Services() {
    static const std::vector<ServiceEntry> services = {
        {"data", 8089, &MakeDataService},
        {"flow", 10102, &MakeFlowService},
        {"device", 6601, &MakeDeviceService},
        {"geo", 10104, &MakeGeoService},
        {"upload", 10103, &MakeUploadService},
        {"tiles", 10105, &MakeTileService},
    };
    return services;
}

}  // namespace sim
