// Every image the program's skins name is one that skinart draws, at 100%
// and 200%, so no control of the windows falls back to a plain colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// Image names in a layout: file='x.png' inside image attributes, and bare
// values such as bkimage="x.png"; skin paths use backslashes.
std::set<std::string> ImagesNamedIn(const std::string& xml) {
    std::set<std::string> names;
    for (const auto& [open, close] : {std::pair{"file='", '\''}, std::pair{"image=\"", '"'}}) {
        for (size_t p = xml.find(open); p != std::string::npos; p = xml.find(open, p + 1)) {
            const size_t from = p + std::char_traits<char>::length(open);
            std::string name = xml.substr(from, xml.find(close, from) - from);
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) continue;
            if (name.find('=') != std::string::npos) continue;
            std::replace(name.begin(), name.end(), '\\', '/');
            names.insert(name);
        }
    }
    return names;
}

TEST(SkinImagesTest, EveryImageTheSkinsNameIsDrawnAtBothScales) {
    namespace fs = std::filesystem;
    int named = 0;
    for (const auto& entry : fs::directory_iterator(SKIN_SOURCE_DIR)) {
        if (entry.path().extension() != ".xml") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        for (const std::string& name : ImagesNamedIn(text.str())) {
            SCOPED_TRACE(entry.path().filename().string() + ": " + name);
            ++named;
            const std::string stem = name.substr(0, name.size() - 4);
            EXPECT_TRUE(fs::exists(std::string(ART_DIR) + name));
            EXPECT_TRUE(fs::exists(std::string(ART_DIR) + stem + "@2x.png"));
        }
    }
    EXPECT_GT(named, 30) << "the skins name too few images: the patterns no longer match them";
}

}  // namespace
