// Vehicle snapshots of the simulator: small JPEG pictures made from a number,
// and the base64 text the data service sends them as.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

std::vector<unsigned char> MakePicture(uint64_t seed, int width = 64, int height = 48);
std::string Base64(const std::vector<unsigned char>& bytes);

}  // namespace sim
