// The services norvane-sim starts, in order.
#pragma once

#include "core/Service.h"

#include <vector>

namespace sim {
const std::vector<ServiceEntry>& Services();
}
