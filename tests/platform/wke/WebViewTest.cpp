#include <gtest/gtest.h>

#include "wke/FakeWebView.h"
#include "win/Path.h"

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
    EXPECT_EQ(got, std::vector<std::wstring>{L"Bus-101"});
    EXPECT_FALSE(wke::CallBound("nothing", {}));
    wke::UnbindAll();
}

TEST(WkeFake, FactoryMakesFakesThatRecordScriptsAndLoads) {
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
    EXPECT_EQ(fakes.views[0]->scripts, (std::vector<std::wstring>{L"a()", L"b()"}));
    second.reset();
    EXPECT_EQ(fakes.views.size(), 1u);
}

TEST(WkeUrl, RelativePathsLieInTheProgramFolder) {
    win::SetProgramFolder(L"/opt/nor vane/");
    EXPECT_EQ(wke::ResolveUrl(L"map\\amapMap.html"), "file:///opt/nor%20vane/map/amapMap.html");
    EXPECT_EQ(wke::ResolveUrl(L"map\\getgeo.html?geocoder=a%2Fb"), "file:///opt/nor%20vane/map/getgeo.html?geocoder=a%2Fb");
    EXPECT_EQ(wke::ResolveUrl(L"http://127.0.0.1:1/x?a=b"), "http://127.0.0.1:1/x?a=b");
    win::SetProgramFolder(L"");
}

}  // namespace
