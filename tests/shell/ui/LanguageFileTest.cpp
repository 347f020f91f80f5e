// The three language sections of the language file carry the same keys.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

// Collects the text before the first equals sign of each line under its Lang section, then
// compares the sets, so a key that one language lacks or has in excess fails the test.
TEST(LanguageFileTest, LanguagesHaveTheSameKeys) {
    std::ifstream in(NORVANE_SOURCE_DIR "/resources/Language/SvrLanguage.ini");
    ASSERT_TRUE(in);
    std::map<std::string, std::set<std::string>> keys;
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 2 && line.front() == '[') {
            section = line.substr(1, line.find(']') - 1);
        } else if (auto eq = line.find('='); eq != std::string::npos && section.rfind("Lang", 0) == 0 &&
                                              section.size() == 5) {
            // A set would silently swallow a repeated key; insert reports it by returning false.
            EXPECT_TRUE(keys[section].insert(line.substr(0, eq)).second) << "twice: " << line;
        }
    }
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys["Lang0"], keys["Lang2"]);
    EXPECT_EQ(keys["Lang1"], keys["Lang2"]);
    EXPECT_TRUE(keys["Lang2"].count("SearchFilter_btn_ok"));
}

}  // namespace
