// Writes the coordinate-correction grid "GPS/table.txt": for each grid point
// p (72.0 E + 0.1 i, 10.0 N + 0.1 j; rows j = 0..449, columns i = 0..659) the
// pair 2p - GCJ(p) in units of 0.00001 degree. The program's correction
// iterates x <- (G(x) + x0) / 2, whose fixed point satisfies G(x) = 2x - x0;
// with G(p) = 2p - GCJ(p) that is GCJ(x) = x0, the WGS-84 point.
#include "resources/GPS/Gcj02.h"

#include <cmath>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    for (int j = 0; j < 450; ++j) {
        for (int i = 0; i < 660; ++i) {
            gps::LonLat p{72.0 + 0.1 * i, 10.0 + 0.1 * j};
            gps::LonLat g = gps::WgsToGcj(p);
            long lon = std::lround((2 * p.lon - g.lon) * 100000.0);
            long lat = std::lround((2 * p.lat - g.lat) * 100000.0);
            std::fprintf(out, "%ld %ld\n", lon, lat);
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
