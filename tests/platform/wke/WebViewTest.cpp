/*
 * Checks script bindings, the fake view factory, and the mapping of page paths to addresses and of
 * addresses to files. Bindings and the program folder are global state, so the tests that change
 * them reset them at the end.
 */
#include <gtest/gtest.h>

#include "wke/FakeWebView.h"
#include "win/CodePage.h"
#include "win/Path.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(WkeBindings, ProgramWideAndReplacedByName) {
    wke::UnbindAll();
    std::vector<std::wstring> got;
    wke::BindFunction("clickCar", 1, [&](const std::vector<std::wstring>& a) { got = a; });
    EXPECT_TRUE(wke::CallBound("clickCar", {L"Bus-101"}));
    EXPECT_EQ(got, std::vector<std::wstring>{L"Bus-101"});
    int second = 0;
    wke::BindFunction("clickCar", 1, [&](const std::vector<std::wstring>&) { ++second; });
    wke::CallBound("clickCar", {L"x"});
    EXPECT_EQ(second, 1);
    // The second binding replaced the first: had both run, `got` would now hold "x".
    EXPECT_EQ(got, std::vector<std::wstring>{L"Bus-101"});
    EXPECT_FALSE(wke::CallBound("nothing", {}));
    // The callbacks capture locals by reference, so they must be unbound before those go out of
    // scope.
    wke::UnbindAll();
}

TEST(WkeFake, FactoryMakesFakesThatRecordScriptsAndLoads) {
    // Declared before the views so that it outlives them; a destroyed view drops out of
    // `fakes.views`.
    wke::FakeViews fakes;
    auto first = wke::CreateWebView();
    auto second = wke::CreateWebView(first.get());
    ASSERT_EQ(fakes.views.size(), 2u);
    EXPECT_EQ(fakes.views[1]->related, first.get());
    first->LoadUrl(L"map\\getgeo.html");
    first->RunJs(L"a()");
    fakes.views[0]->answers[L"b()"] = L"42";
    EXPECT_EQ(first->EvalJs(L"b()"), L"42");
    EXPECT_EQ(fakes.views[0]->loads, std::vector<std::wstring>{L"map\\getgeo.html"});
    // EvalJs is recorded like RunJs, in call order.
    EXPECT_EQ(fakes.views[0]->scripts, (std::vector<std::wstring>{L"a()", L"b()"}));
    second.reset();
    EXPECT_EQ(fakes.views.size(), 1u);
}

// Pages of the map folder get map-page addresses, other relative paths file
// addresses in the program folder.
TEST(WkeUrl, RelativePathsLieInTheProgramFolder) {
    win::SetProgramFolder(L"/opt/nor vane/");
    EXPECT_EQ(wke::ResolveUrl(L"map\\amapMap.html"), "norvane-map:///amapMap.html");
    // The query passes through unchanged: %2F is neither decoded nor escaped a second time.
    EXPECT_EQ(wke::ResolveUrl(L"map\\getgeo.html?geocoder=a%2Fb"), "norvane-map:///getgeo.html?geocoder=a%2Fb");
    EXPECT_EQ(wke::ResolveUrl(L"map\\images\\a b.png"), "norvane-map:///images/a%20b.png");
    // Only the whole folder name counts: "mapx" merely begins with "map", so it gets a file
    // address.
    EXPECT_EQ(wke::ResolveUrl(L"mapx\\page.html"), "file:///opt/nor%20vane/mapx/page.html");
    EXPECT_EQ(wke::ResolveUrl(L"http://127.0.0.1:1/x?a=b"), "http://127.0.0.1:1/x?a=b");
    win::SetProgramFolder(L"");
}

// A map-page address names a file of the map folder, and nothing outside it:
// not through "..", not through a link.
TEST(WkeUrl, MapPageAddressesNameFilesOfTheMapFolderOnly) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("wke-map-" + std::to_string(::getpid()));
    fs::create_directories(dir / "map/images");
    std::ofstream(dir / "map/page.html") << "<p>";
    std::ofstream(dir / "map/images/a b.png") << "png";
    std::ofstream(dir / "secret.txt") << "secret";
    fs::create_symlink(dir / "secret.txt", dir / "map/link.txt");
    win::SetProgramFolder(win::Utf8ToWide(dir.string() + "/"));
    // Results come back with links resolved, and the temporary folder may itself lie behind one.
    const std::string real = fs::canonical(dir).string();
    EXPECT_EQ(wke::MapPageFile("/page.html"), real + "/map/page.html");
    EXPECT_EQ(wke::MapPageFile("/images/a%20b.png"), real + "/map/images/a b.png");
    // Escapes are decoded before the check, so %2e%2e counts as "..". Folders, missing files, an
    // encoded NUL and a malformed escape also give an empty answer.
    for (const char* outside : {"/../secret.txt", "/%2e%2e/secret.txt", "/link.txt", "/images", "/", "/nothing",
                                "/page.html%00.png", "/%zz"})
        EXPECT_EQ(wke::MapPageFile(outside), "") << outside;
    win::SetProgramFolder(L"");
    fs::remove_all(dir);
}

}  // namespace
