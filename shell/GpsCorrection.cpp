#include "shell/GpsCorrection.h"

#include "win/DebugOutput.h"
#include "win/Path.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace {

constexpr int kColumns = 660;  // longitude 72.0 .. 137.9
constexpr int kRows = 450;     // latitude 10.0 .. 54.9
constexpr double kLonOrigin = 72.0;
constexpr double kLatOrigin = 10.0;
constexpr double kScale = 10.0;  // grid points per degree
constexpr double kStep = 0.1;

std::shared_mutex g_gridMutex;
std::vector<double> g_lon(kColumns* kRows, 0.0);
std::vector<double> g_lat(kColumns* kRows, 0.0);

// Next decimal integer of the text (optional sign); false at the end, at
// anything else, or beyond 32 bits. Parsed by hand: strtol would measure the
// rest of a 4 MB text at every call under some checkers.
bool NextInt(const char*& p, const char* end, long& value) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
    const char* q = p;
    bool negative = q < end && *q == '-';
    if (q < end && (*q == '-' || *q == '+')) ++q;
    if (q == end || *q < '0' || *q > '9') return false;
    long long v = 0;
    while (q < end && *q >= '0' && *q <= '9') {
        v = v * 10 + (*q++ - '0');
        if (v > 2147483647LL) return false;
    }
    p = q;
    value = static_cast<long>(negative ? -v : v);
    return true;
}

}  // namespace

bool LoadGpsCorrectionTable() {
    std::string path = win::MapPath(win::ProgramFolder() + L"GPS\\table.txt");
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string text;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof(buf), f)) > 0;) text.append(buf, n);
    std::fclose(f);

    std::vector<double> lon(kColumns * kRows), lat(kColumns * kRows);
    const char* p = text.data();
    const char* end = p + text.size();
    long x = 0, y = 0;
    bool reading = true;
    for (size_t i = 0; i < lon.size(); ++i) {
        // As a scanf loop would: once a pair cannot be read, the last pair
        // read stands for every remaining grid point.
        long nx = x, ny = y;
        if (reading && NextInt(p, end, nx) && NextInt(p, end, ny)) {
            x = nx;
            y = ny;
        } else {
            reading = false;
        }
        lon[i] = static_cast<double>(x) / 100000.0;
        lat[i] = static_cast<double>(y) / 100000.0;
    }
    std::unique_lock<std::shared_mutex> g(g_gridMutex);
    g_lon.swap(lon);
    g_lat.swap(lat);
    return true;
}

int Mars2Wgs(double& lonOut, double lon, double lat, double& latOut) {
    const double x0 = lon, y0 = lat;
    double x = x0, y = y0;
    std::shared_lock<std::shared_mutex> g(g_gridMutex);
    for (int round = 0; round < 10; ++round) {
        if (!(x >= kLonOrigin && x <= 137.9 && y >= kLatOrigin && y <= 54.9)) {
            lonOut = x0;
            latOut = y0;
            win::OutputDebugStringA("KvCLIENT--Mars2Wgs return -2");
            return -2;
        }
        int i = static_cast<int>((x - kLonOrigin) * kScale);
        int j = static_cast<int>((y - kLatOrigin) * kScale);
        // On the last column or row there is no cell beyond: its far corners
        // are the edge points themselves (u or v is 0 there).
        const int i1 = i + 1 < kColumns ? i + 1 : i;
        const int j1 = j + 1 < kRows ? j + 1 : j;
        double u = (x - kLonOrigin - i * kStep) * kScale;
        double v = (y - kLatOrigin - kStep * j) * kScale;
        auto at = [](const std::vector<double>& grid, int ci, int cj) { return grid[cj * kColumns + ci]; };
        auto bilinear = [&](const std::vector<double>& grid) {
            return at(grid, i, j) * (1 - u) * (1 - v) + at(grid, i1, j) * u * (1 - v) +
                   at(grid, i, j1) * (1 - u) * v + at(grid, i1, j1) * u * v;
        };
        double gx = bilinear(g_lon);
        double gy = bilinear(g_lat);
        x = ((gx - x) + (x + x0)) * 0.5;
        y = ((gy - y) + (y + y0)) * 0.5;
    }
    lonOut = x;
    latOut = y;
    return 0;
}
