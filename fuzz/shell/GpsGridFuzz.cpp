// The coordinate correction grid "GPS\table.txt" is a file beside the
// program that may be damaged: any text must load, and the correction of
// points inside, on the edges of and outside the grid must stay in bounds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/GpsCorrection.h"
#include "tests/support/TestProcess.h"
#include "win/CodePage.h"
#include "win/Path.h"

namespace {

// The program folder of the run, removed when it ends.
const std::string& TablePath() {
    static const testsupport::TempDir dir;
    static const std::string path = [] {
        std::filesystem::create_directory(dir / "GPS");
        win::SetProgramFolder(win::Utf8ToWide(dir.path()) + L"/");
        return dir / "GPS/table.txt";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(TablePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    if (!LoadGpsCorrectionTable()) std::abort();
    const double points[][2] = {{121.4737, 31.2304}, {72.0, 10.0}, {137.9, 54.9}, {137.85, 54.85},
                                {72.05, 54.89}, {100.0, 9.99}, {-1.0, 91.0}, {NAN, 30.0}};
    for (const auto& p : points) {
        double lon = 0, lat = 0;
        (void)Mars2Wgs(lon, p[0], p[1], lat);
    }
    return 0;
}
