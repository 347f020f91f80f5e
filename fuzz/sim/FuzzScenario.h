// A small scenario for the simulator's fuzz targets: two groups, three
// vehicles (D2 a boat), two days of history, fences with bindings, so every
// service has something to answer from without slowing each run down.
#pragma once

namespace fuzzsim {

inline constexpr const char* kScenario = R"(
[scenario]
seed = 7
start = 2026-11-01
days = 2
gps_interval = 600
[services]
data = 8089
[groups]
1 = Fleet | 0
2 = Harbour | 1
[users]
admin = secret1 | 1
harbour = ferry88 | 2
[routes]
1 = 121.4737,31.2304 121.4800,31.2350 121.4905,31.2392
2 = 121.5000,31.2400 121.5100,31.2500
[vehicles]
D1 = BUS-1 | 1 | 4 | NV-M4 | 2.1.0 | bus | 1 | 1
D2 = BOAT-2 | 2 | 6 | NV-S6 | 1.4.0 | boat | 2 | 2
D3 = BUS-3 | 1 | 8 | NV-M8 | 3.0.2 | bus | 1 | 1
[firmware]
NV-M4_2.1.1.bin = NV-M4 | 2.1.1 | 7340032
[fences]
1 = Square | 0 | 121.4737,31.2304,500 | 1 | admin
2 = Pier | 2 | 121.5000,31.2400,121.5100,31.2450,121.5050,31.2350 | 2 | harbour
[bindings]
1 = D1 | 5 | 60 | 08:00:00 | 18:30:00 | 10
2 = D2 | 255 | 20 | 06:00:00 | 22:00:00 | 15
[device]
traffic = 0
)";

}  // namespace fuzzsim
