// The public GCJ-02 forward transform (WGS-84 -> GCJ-02), applied everywhere
// without an "outside China" cut-off. The grid generator and the tests share
// it, so the grid and its check cannot drift apart.
#pragma once

namespace gps {

struct LonLat {
    double lon = 0;
    double lat = 0;
};

LonLat WgsToGcj(LonLat wgs);

}  // namespace gps
