// The fence page in Norvane's main window against the simulated platform:
// the map's coordinate switch and drawing tools, stored fences drawn only as
// checked numbers, the add workflow of a drawn fence (the server holds the
// fence and its bindings, the devices their fence commands), a refusing
// device and an unknown vehicle named in the notice, the refusals before
// anything is sent, the typed-in fence dialog, and a quit while an add runs.
#include "FencePageFixture.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "fences/RegionAdd_define_Dlg.h"
#include "gridctrl/XListCtrl.h"
#include "win/CodePage.h"

namespace {

// The match is on the whole script text, arguments and quotes included: "SetConvertCoorFlag(0)" is
// found, while a call with another argument counts as absent.
bool Has(const std::vector<std::wstring>& scripts, const std::wstring& script) {
    return std::find(scripts.begin(), scripts.end(), script) != scripts.end();
}

// The page's own scripts, without the control's language switch.
std::vector<std::wstring> PageScripts(const wke::FakeWebView* view) {
    std::vector<std::wstring> out;
    // rfind with position 0 tests just the start of the string, so a script is dropped only when
    // it begins with the language call. Callers can then compare the complete list, or its last
    // entry, without minding when the control switched the language.
    for (const std::wstring& s : view->scripts)
        if (s.rfind(L"setMapLanguage(", 0) != 0) out.push_back(s);
    return out;
}

// Opens the new-fence menu under its button and picks an item.
void PickFromMenu(dui::CPaintManagerUI& pm, const wchar_t* item) {
    // A failed ASSERT in here returns from this helper alone: the test is marked failed, but its
    // caller carries on with the next statement.
    ASSERT_TRUE(dui::test::Click(pm, L"region_newef"));
    HWND h = nullptr;
    // The predicate stores the handle while it tests it, so h is set as soon as the wait succeeds.
    // The menu has to be found anew for each pick.
    ASSERT_TRUE(dui::test::PumpUntil([&] { return (h = FindOwnWindowOf<RegionMenuWnd>(L"MenuWnd")) != nullptr; }));
    auto* menu = WindowObject<RegionMenuWnd>(h);
    dui::test::PumpPending();
    // The English labels depend on the fixture's SetLangIndex(2).
    EXPECT_EQ(std::wstring(menu->m_pm.FindControl(L"regionadd_label_round")->GetText()), L"Round");
    EXPECT_EQ(std::wstring(menu->m_pm.FindControl(L"regionadd_label_rectangle")->GetText()), L"Rectangle");
    ASSERT_TRUE(dui::test::Click(menu->m_pm, item));
    dui::test::PumpPending();
}

// Waits in the open drawn-fence dialog until its grid holds the fleet.
gridctrl::CXListCtrl* FilledGrid(RegionAddDlg* dlg) {
    // Gives nullptr both when the dialog has no grid and when ten seconds pass without a complete
    // one, so callers check the result before they look up a row.
    gridctrl::CXListCtrl* grid = dlg->GetGrid();
    if (!grid) return nullptr;
    // Both conditions have to hold: the fill has ended and there is one row per entry of
    // DeviceList. A fill that ends with too few rows runs into the timeout and does not hand out a
    // partial grid.
    const bool filled = dui::test::PumpUntil(
        [&] { return !dlg->IsFilling() && grid->GetItemCount() == static_cast<int>(DeviceList.size()); }, 10000);
    return filled ? grid : nullptr;
}

// Hands back the search and not a handle, because the dialog does not exist yet when WhenWindow is
// set up. Several dialogs share the title "RegionManage"; the template argument is what tells them
// apart.
std::function<HWND()> AddDialog() {
    return [] { return FindOwnWindowOf<RegionAddDlg>(L"RegionManage"); };
}

}  // namespace

TEST_F(FencePageTest, MapGetsItsSwitchOnceDrawsFromTheMenuAndShowsOnlyCheckedNumbers) {
    wke::FakeWebView* view = MapView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Page()->MapLoadCount(), 1);
    EXPECT_FALSE(dui::test::Find(pm(), L"region_distance")->IsVisible());
    EXPECT_EQ(std::wstring(dui::test::Find(pm(), L"region_newef")->GetText()), L"New fence");
    EXPECT_EQ(UserGroupText(), "1");  // the logged-in user's group

    // The page reports ready and queues nothing: the switch arrives all the same.
    view->completed = true;
    ASSERT_TRUE(wke::CallBound("notifyinited", {L"map"}));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return Has(view->scripts, L"SetConvertCoorFlag(0)"); }));
    // Leaving the page and coming back must not load the map again. Of the two loads counted
    // below, one is the first showing and the other the click on refresh.
    ASSERT_TRUE(dui::test::Click(pm(), L"Preview_BtPreview"));
    ASSERT_TRUE(dui::test::Click(pm(), L"Preview_BtRegion"));
    ASSERT_TRUE(dui::test::Click(pm(), L"region_refresh"));
    view->completed = true;
    // The predicate is never true, so messages are pumped for the full 200 ms. That gives an
    // unwanted second switch or load time to turn up before the counts are taken.
    dui::test::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(view->loads.size(), 2u);  // the refresh only
    EXPECT_EQ(std::count(view->scripts.begin(), view->scripts.end(), L"SetConvertCoorFlag(0)"), 1);

    // The rectangle comes first, so the 0 expected after the circle cannot be a value left from
    // before: the shape has to go to 1 and back.
    PickFromMenu(pm(), L"regionadd_rectangle");
    EXPECT_EQ(PageScripts(view).back(), L"drawRectangle()");
    EXPECT_EQ(CurrentEfShape.load(), 1);
    PickFromMenu(pm(), L"regionadd_round");
    EXPECT_EQ(PageScripts(view).back(), L"drawCircle()");
    EXPECT_EQ(CurrentEfShape.load(), 0);

    view->scripts.clear();
    // Kind 0 takes longitude, latitude and radius, kind 1 a list of corners, here with negative
    // numbers. Each drawing is preceded by deleteAllOverlays(), so the second fence replaces the
    // first.
    Page()->ShowRegion(0, "121.4737,31.2304,500");
    Page()->ShowRegion(1, "-58.4,-34.6,-58.3,-34.6,-58.3,-34.7,-58.4,-34.7");
    EXPECT_EQ(PageScripts(view), (std::vector<std::wstring>{L"deleteAllOverlays()", L"showCircle(\"121.4737,31.2304,500\")",
                                                        L"deleteAllOverlays()",
                                                        L"FillRegion(\"-58.4,-34.6,-58.3,-34.6,-58.3,-34.7,-58.4,-34.7\")"}));
    view->scripts.clear();
    // For a circle these are, in turn, text whose quote and bracket would end the script's string
    // argument, one number too few, too many numbers, and nothing. None may produce a script, not
    // even deleteAllOverlays(), or the map would lose the fence it shows.
    for (const char* bad : {"1,2\");alert(document.cookie);(\"", "121.47,31.23", "1,2,3,4,5,6,7", ""})
        Page()->ShowRegion(0, bad);
    Page()->ShowRegion(2, "121.1,31.1,121.2,31.2,121.3,31.1");
    Page()->ShowRegion(3, "121.1,31.1,121.2,31.2");
    EXPECT_TRUE(PageScripts(view).empty()) << "the map keeps what it shows";
}

TEST_F(FencePageTest, DrawnFenceWithTwoVehiclesIsStoredAndSentToBothDevices) {
    PickFromMenu(pm(), L"regionadd_round");
    // A failed ASSERT inside the callback leaves just the callback. This flag is set right before
    // the final click, so the check after the dialog proves that the callback came that far.
    bool checked = false;
    // The callback has to be in place before CallBound below: that call opens the dialog and comes
    // back only after it has closed, so whatever operates the dialog runs from here meanwhile.
    WhenWindow when(AddDialog(), [&](HWND h) {
        auto* dlg = WindowObject<RegionAddDlg>(h);
        gridctrl::CXListCtrl* grid = FilledGrid(dlg);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->GetColumnCount(), 10);
        EXPECT_EQ(grid->GetHeaderImage(0), 1);
        ASSERT_NE(grid->GetHeaderImageList(), nullptr);
        EXPECT_EQ(grid->GetHeaderImageList()->GetImageCount(), 3);
        dui::CPaintManagerUI& dpm = dlg->m_PaintManager;
        ASSERT_TRUE(dui::test::Click(dpm, L"regioadd_efname"));
        ASSERT_TRUE(dui::test::Type(dpm, L"Depot South"));
        const int bus101 = RowOf(grid, L"Bus-101"), bus105 = RowOf(grid, L"Bus-105");
        ASSERT_GE(bus101, 0);
        ASSERT_GE(bus105, 0);
        EXPECT_EQ(grid->GetItemText(bus101, 2), L"00:00:00");
        EXPECT_EQ(grid->GetItemText(bus101, 3), L"23:59:59");
        EXPECT_EQ(grid->GetItemText(bus101, 1), GetLangText(L"Region_EfAlarmType1"));
        // Ten pixels from the cell's left edge is where the check box lies; a click in the middle
        // would miss it.
        ASSERT_TRUE(ClickCell(grid, bus101, 0, 10));
        ASSERT_TRUE(ClickCell(grid, bus105, 0, 10));
        // Bus-101's top speed typed into its cell; Bus-105 alarms on entering
        // and leaving from the drop-down, from 06:30 on.
        ASSERT_TRUE(ClickCell(grid, bus101, 4));
        // The backspace removes the one-digit default, 60 replaces it and the newline ends the
        // edit. Bus-105 keeps that default, which is why its device command below carries a speed
        // of 1.
        ASSERT_TRUE(dui::test::Type(dpm, L"\b60\n"));
        ASSERT_TRUE(ClickCell(grid, bus105, 1));
        RECT item{};
        // Drop-down entries count from 0, so index 2 is the third entry, the text of
        // Region_EfAlarmType3 checked below.
        ASSERT_TRUE(grid->GetDropItemRect(2, item));
        ASSERT_TRUE(dui::test::ClickAt(grid->GetSafeHwnd(), POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2}));
        ASSERT_TRUE(ClickCell(grid, bus105, 2));
        // Eight backspaces clear the eight characters of 00:00:00. The entry is typed without its
        // leading zeros on purpose: the cell must turn 6:30:0 into 06:30:00, the form that the
        // server and the device receive.
        ASSERT_TRUE(dui::test::Type(dpm, L"\b\b\b\b\b\b\b\b6:30:0\n"));
        EXPECT_EQ(grid->GetItemCheckedState(bus101, 0), 1);
        EXPECT_EQ(grid->GetItemText(bus101, 4), L"60");
        EXPECT_EQ(grid->GetItemText(bus105, 1), GetLangText(L"Region_EfAlarmType3"));
        EXPECT_EQ(grid->GetItemText(bus105, 2), L"06:30:00");
        checked = true;
        ASSERT_TRUE(dui::test::Click(dpm, L"regioadd_add"));
    });
    // The map reports a drawn circle; the dialog runs until the add closes it.
    ASSERT_TRUE(wke::CallBound("InsertRegionData2", {L"121.4737,31.2304,500"}));
    ASSERT_TRUE(when.Done());
    ASSERT_TRUE(checked);
    EXPECT_EQ(Page()->GetAddDialog(), nullptr);
    EXPECT_EQ(NoticeText(), GetLangText(L"Region_MsgAddEfCarSucc"));

    ef_info_t ef;
    std::list<efcar_info_t> cars;
    ASSERT_TRUE(ServerFence("Depot South", ef, cars));
    EXPECT_EQ(ef.XYS, "121.4737,31.2304,500");
    EXPECT_EQ(ef.RegionType, "0");
    EXPECT_EQ(ef.Company, "1");
    EXPECT_EQ(ef.UserName, "admin");
    ASSERT_EQ(cars.size(), 2u);
    EXPECT_EQ(cars.front().BusID, "10001");
    EXPECT_EQ(cars.front().RegionSpeed, "60");
    // The word worked out from the server's binding must be the one sent to the vehicle: 15 here
    // and 63 for Bus-105 come back as the third field of the device commands below.
    EXPECT_EQ(EfAttachWord(Attach(cars.front())), 15);
    EXPECT_EQ(cars.back().BusID, "10005");
    EXPECT_EQ(cars.back().StartTime, "06:30:00");
    EXPECT_EQ(EfAttachWord(Attach(cars.back())), 63);

    const int id = std::atoi(ef.RegionID.c_str());
    // Degrees go to the device as whole millionths: 121.4737 becomes 121473700 and 31.2304 becomes
    // 31230400. The radius of 500 is sent unscaled.
    const std::string at = "&2001-1-1^", coords = "&10&121473700,31230400,500";
    // Devices file a fence under the server's RegionID as a number, and at() throws if the fence
    // never arrived. For Bus-101 the command reads
    // 0&id&15&60&2001-1-1^00:00:00&2001-1-1^23:59:59&10& followed by the coordinates.
    EXPECT_EQ(sim.Fences("10001").at(id),
              "0&" + ef.RegionID + "&15&60" + at + "00:00:00" + at + "23:59:59" + coords);
    EXPECT_EQ(sim.Fences("10005").at(id), "0&" + ef.RegionID + "&63&1" + at + "06:30:00" + at + "23:59:59" + coords);
    EXPECT_TRUE(sim.Fences("10002").empty());
}

class FencePageRefusalTest : public FencePageTest {
protected:
    // Starts from the base fleet and changes a single device, so the grid shows the usual vehicles
    // and Bus-101 still accepts its fence beside the one that refuses.
    sim::device::Scenario Fleet() override {
        sim::device::Scenario fleet = FencePageTest::Fleet();
        fleet.faults.refuseParam.emplace("10005", "CAREFADDBYCAR");  // Bus-105 refuses new fences
        return fleet;
    }
};

TEST_F(FencePageRefusalTest, RefusedAndUnknownVehiclesAreNamedAndTheServerKeepsTheFence) {
    PickFromMenu(pm(), L"regionadd_rectangle");
    WhenWindow when(AddDialog(), [&](HWND h) {
        auto* dlg = WindowObject<RegionAddDlg>(h);
        gridctrl::CXListCtrl* grid = FilledGrid(dlg);
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regioadd_efname"));
        ASSERT_TRUE(dui::test::Type(dlg->m_PaintManager, L"South Pier"));
        // A row whose vehicle no device answers to (its name changed meanwhile).
        const int ghost = RowOf(grid, L"Bus-109");
        grid->SetItemText(ghost, 0, L"Ghost");
        // Rows are looked up by the text they show, so "Ghost" is found only because the cell was
        // renamed first.
        for (const wchar_t* name : {L"Bus-101", L"Bus-105", L"Ghost"}) ASSERT_TRUE(ClickCell(grid, RowOf(grid, name), 0, 10));
        // Cleared after the grid is filled and right before the add, so the search for "ERROR"
        // further down sees the add's own requests. That search also runs before ServerFence sends
        // new ones.
        data_->ClearSeen();
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regioadd_add"));
        const std::wstring failure = GetLangText(L"Region_MsgAddEfCarFailed");
        // The vehicle names stand in front of the failure text, so the wait looks for that text
        // anywhere. The exact comparison then checks that the refusing and the unknown vehicle
        // share one notice, joined by "&".
        ASSERT_TRUE(dui::test::PumpUntil([&] { return NoticeText().find(failure) != std::wstring::npos; }, 15000));
        EXPECT_EQ(NoticeText(), L"Bus-105&Ghost" + failure);
        EXPECT_TRUE(win::IsWindowVisible(h)) << "the dialog stays open";
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regioadd_closebtn"));
    });
    ASSERT_TRUE(wke::CallBound("InsertRegionData2", {L"121.5,31.25,121.51,31.25,121.51,31.24,121.5,31.24"}));
    ASSERT_TRUE(when.Done());
    for (const sim::SeenRequest& r : data_->Seen())
        for (const auto& [name, value] : r.params)
            EXPECT_EQ(value.find("ERROR"), std::string::npos) << r.method << " " << name << " carried an unknown vehicle";

    ef_info_t ef;
    std::list<efcar_info_t> cars;
    ASSERT_TRUE(ServerFence("South Pier", ef, cars));
    EXPECT_EQ(ef.RegionType, "1");
    ASSERT_EQ(cars.size(), 2u);  // both known vehicles stay bound: nothing is undone
    // A result of 0 from rfind at position 0 means "starts with". The leading 1 is the rectangle's
    // kind, where the circle's command began with 0.
    EXPECT_EQ(sim.Fences("10001").at(std::atoi(ef.RegionID.c_str())).rfind("1&" + ef.RegionID + "&", 0), 0u);
    EXPECT_TRUE(sim.Fences("10005").empty());
}

TEST_F(FencePageTest, IncompleteCoordinatesEmptyNamesAndBadTimesAreRefusedBeforeAnythingIsStored) {
    // A fence of the company whose name the dialog will try again.
    ef_info_t taken;
    taken.Title = "Harbour";
    taken.XYS = "121.4,31.2,100";
    taken.RegionType = "0";
    taken.Company = "1";
    taken.UserName = "admin";
    std::string takenId;
    // Stored directly through the service, under the company "1" of the logged-in user, so that
    // the name clashes later. The list is read afterwards, so "Harbour" counts both before and
    // after.
    ASSERT_EQ(server_.AddEf(taken, takenId), 0);
    std::list<ef_info_t> before;
    server_.GetEf(before, "0");
    // The map reports a circle of two numbers: refused before the server is asked.
    WhenWindow incomplete(AddDialog(), [&](HWND h) {
        auto* dlg = WindowObject<RegionAddDlg>(h);
        gridctrl::CXListCtrl* grid = FilledGrid(dlg);
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regioadd_efname"));
        ASSERT_TRUE(dui::test::Type(dlg->m_PaintManager, L"Half circle"));
        ASSERT_TRUE(ClickCell(grid, RowOf(grid, L"Bus-101"), 0, 10));
        data_->ClearSeen();
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regioadd_add"));
        // The add runs on after the click, so its end is awaited before the notice is read. The
        // empty request list then shows that two numbers for a circle were refused locally.
        ASSERT_TRUE(dui::test::PumpUntil([&] { return !dlg->IsAdding(); }, 10000));
        EXPECT_EQ(NoticeText(), GetLangText(L"RegionDashShip_formatnotfull"));
        EXPECT_TRUE(data_->Seen().empty());
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regioadd_closebtn"));
    });
    ASSERT_TRUE(wke::CallBound("InsertRegionData2", {L"121.4737,31.2304"}));
    ASSERT_TRUE(incomplete.Done());

    WhenWindow refusals(AddDialog(), [&](HWND h) {
        auto* dlg = WindowObject<RegionAddDlg>(h);
        gridctrl::CXListCtrl* grid = FilledGrid(dlg);
        ASSERT_NE(grid, nullptr);
        dui::CPaintManagerUI& dpm = dlg->m_PaintManager;
        // Runs one attempt to its end and compares its notice. The same dialog serves for all
        // attempts, which also shows that it can still be used after a refusal.
        auto add = [&](const wchar_t* expected) {
            ASSERT_TRUE(dui::test::Click(dpm, L"regioadd_add"));
            ASSERT_TRUE(dui::test::PumpUntil([&] { return !dlg->IsAdding(); }, 10000));
            EXPECT_EQ(NoticeText(), GetLangText(expected));
        };
        const int bus101 = RowOf(grid, L"Bus-101");
        // The vehicle is ticked before the first attempt, so the empty name is the only thing left
        // to refuse.
        ASSERT_TRUE(ClickCell(grid, bus101, 0, 10));
        add(L"Region_RegionNameNull");
        ASSERT_TRUE(dui::test::Click(dpm, L"regioadd_efname"));
        ASSERT_TRUE(dui::test::Type(dpm, L"Night depot"));
        grid->SetItemText(bus101, 3, L"00:00:00");  // start equal to end
        add(L"Region_TimeError");
        grid->SetItemText(bus101, 2, L"");
        add(L"Region_TimeError");
        // The service's refusal of a name the company uses (-4) in its own words.
        grid->SetItemText(bus101, 2, L"00:00:00");
        grid->SetItemText(bus101, 3, L"23:59:59");
        // SetText replaces the whole name, whereas typing would add to "Night depot". The times
        // were made valid again just before, so the request gets as far as the service and its
        // answer about the name.
        dpm.FindControl(L"regioadd_efname")->SetText(L"Harbour");
        add(L"Region_EfNameSame");
        EXPECT_TRUE(win::IsWindowVisible(h)) << "the dialog stays open";
        ASSERT_TRUE(dui::test::Click(dpm, L"regioadd_closebtn"));
    });
    ASSERT_TRUE(wke::CallBound("InsertRegionData2", {L"121.4737,31.2304,800"}));
    ASSERT_TRUE(refusals.Done());
    std::list<ef_info_t> after;
    server_.GetEf(after, "0");
    EXPECT_EQ(after.size(), before.size());
}

TEST_F(FencePageTest, TypedInRectangleIsShownOnTheMapAndStored) {
    wke::FakeWebView* view = MapView();
    ASSERT_NE(view, nullptr);
    view->completed = true;
    // Set to the circle's value on purpose: showing the rectangle must leave it at 0, and adding
    // it must turn it to 1.
    CurrentEfShape = 0;
    std::wstring incomplete, outcome;
    WhenWindow when([] { return FindOwnWindowOf<RegionAdd_define_Dlg>(L"RegionManage"); }, [&](HWND h) {
        auto* dlg = WindowObject<RegionAdd_define_Dlg>(h);
        dui::CPaintManagerUI& dpm = dlg->m_PaintManager;
        EXPECT_TRUE(dui::test::Find(dpm, L"regionadd_round")->IsVisible());
        ASSERT_TRUE(dui::test::Click(dpm, L"regioadd_type_rect"));
        EXPECT_FALSE(dui::test::Find(dpm, L"regionadd_round")->IsVisible());
        auto type = [&](const wchar_t* edit, const std::wstring& text) {
            ASSERT_TRUE(dui::test::Click(dpm, edit));
            ASSERT_TRUE(dui::test::Type(dpm, text));
        };
        type(L"regionadd_rect_jindu_ltedit", L"116.1");
        type(L"regionadd_rect_weidu_ltedit", L"40.2");
        type(L"regionadd_rect_jindu_rb_edit", L"116.5");
        {
            // A corner still empty: only the box.
            NextMessage box;
            ASSERT_TRUE(dui::test::Click(dpm, L"regioadd_show"));
            ASSERT_TRUE(dui::test::PumpUntil([&] { return box.Shown(); }));
            // The text is copied out because the box object ends with this block, and the
            // comparison comes after the dialog has closed.
            incomplete = box.Text();
        }
        // Letters or an exponent are refused with the same box, not stored
        // as typed: the coordinates go to devices as numbers.
        for (const wchar_t* bad : {L"39.8N", L"3.98e1"}) {
            // 3.98e1 is the same value as the 39.8 accepted later, so it is the way of writing
            // that is refused, not the number.
            dui::test::Find(dpm, L"regionadd_rect_weidu_rb_edit")->SetText(bad);
            NextMessage box;
            ASSERT_TRUE(dui::test::Click(dpm, L"regioadd_add"));
            ASSERT_TRUE(dui::test::PumpUntil([&] { return box.Shown(); }));
            EXPECT_EQ(box.Text(), GetLangText(L"RegionDashShip_formatnotfull")) << win::WideToUtf8(bad);
        }
        dui::test::Find(dpm, L"regionadd_rect_weidu_rb_edit")->SetText(L"");
        type(L"regionadd_rect_weidu_rb_edit", L"39.8");
        ASSERT_TRUE(dui::test::Click(dpm, L"regioadd_show"));
        EXPECT_EQ(CurrentEfShape.load(), 0) << "showing changes no shape kind";
        type(L"regioadd_efname", L"Beijing block");
        NextMessage added;
        ASSERT_TRUE(dui::test::Click(dpm, L"regioadd_add"));
        ASSERT_TRUE(dui::test::PumpUntil([&] { return added.Shown(); }, 15000));
        outcome = added.Text();
        EXPECT_EQ(CurrentEfShape.load(), 1);
        ASSERT_TRUE(dui::test::Click(dpm, L"regioadd_closebtn"));
    });
    ASSERT_TRUE(dui::test::Click(pm(), L"region_newef_defined"));
    ASSERT_TRUE(when.Done());
    EXPECT_EQ(incomplete, GetLangText(L"RegionDashShip_formatnotfull"));
    EXPECT_EQ(outcome, GetLangText(L"Region_MsgAddEfSucc"));
    // The two typed corners become four: left top 116.1,40.2, right top 116.5,40.2, right bottom
    // 116.5,39.8 and left bottom 116.1,39.8. The server must hold the same string that the map was
    // given.
    EXPECT_TRUE(Has(view->scripts, L"FillRegion(\"116.1,40.2,116.5,40.2,116.5,39.8,116.1,39.8\")"));
    EXPECT_EQ(Page()->GetTypedDialog(), nullptr);

    ef_info_t ef;
    std::list<efcar_info_t> cars;
    ASSERT_TRUE(ServerFence("Beijing block", ef, cars));
    EXPECT_EQ(ef.XYS, "116.1,40.2,116.5,40.2,116.5,39.8,116.1,39.8");
    EXPECT_EQ(ef.RegionType, "1");
    EXPECT_TRUE(cars.empty());
}

TEST_F(FencePageTest, QuitDuringAnAddLetsTheAddEndBeforeTheDialogGoes) {
    PickFromMenu(pm(), L"regionadd_round");
    HWND dialog = nullptr;
    // Declared outside the callback because the thread outlives it: it is still waiting for the
    // dialog to go when the callback returns.
    std::thread answer;
    WhenWindow when(AddDialog(), [&](HWND h) {
        dialog = h;
        auto* dlg = WindowObject<RegionAddDlg>(h);
        gridctrl::CXListCtrl* grid = FilledGrid(dlg);
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regioadd_efname"));
        ASSERT_TRUE(dui::test::Type(dlg->m_PaintManager, L"Last stop"));
        for (int row = 0; row < 6; ++row) ASSERT_TRUE(ClickCell(grid, row, 0, 10));
        // The service holds the fence's insertion: the add is under way when
        // the program quits.
        data_->ClearSeen();
        // The stall has to be scripted before the click, or the insertion could be answered at
        // once and no add would be running at the quit.
        data_->Script({sim::Fault::Stall, ""}, "InsertRegion");
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regioadd_add"));
        ASSERT_TRUE(dui::test::PumpUntil([&] {
            for (const sim::SeenRequest& r : data_->Seen())
                if (r.method == "InsertRegion") return true;
            return false;
        }, 10000));
        // The service answers once the dialog is gone, or after a while if it stays.
        answer = std::thread([this, h] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
            // Two ways out: the window is gone, or four seconds have passed. A dialog that rightly
            // waits for its add stays until the deadline, when stopping the service ends the held
            // call; without the deadline both would wait for each other.
            while (win::IsWindow(h) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            data_->Stop();
        });
        win::PostQuitMessage(0);
    });
    ASSERT_TRUE(wke::CallBound("InsertRegionData2", {L"121.4737,31.2304,500"}));
    // Joined before the next ASSERT, which may leave the test: destroying a thread that is still
    // joinable ends the whole program. It is not joinable if the callback stopped before starting
    // it.
    if (answer.joinable()) answer.join();
    ASSERT_TRUE(when.Done());
    // The add ended before its dialog went, and the quit is left to the outer loop.
    EXPECT_EQ(Page()->GetAddDialog(), nullptr);
    EXPECT_FALSE(win::IsWindow(dialog));
    MSG msg{};
    // The dialog's own loop must pass the quit on and not swallow it. PM_REMOVE also takes it out
    // of the queue, so the pumping in TearDown does not meet it.
    EXPECT_TRUE(win::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// The service's answers to an added fence, each in its own words; the call
// failing is a connection failure.
TEST(AddEfOutcome, EveryAnswerOfTheServiceIsToldInItsOwnWords) {
    // The first argument is the result of the call, the second the id text the service gave back.
    // With a result of 0 that text is the new fence's id.
    EXPECT_STREQ(AddEfOutcomeId(0, "17"), L"Region_MsgAddEfSucc");
    EXPECT_STREQ(AddEfOutcomeId(-2, ""), L"Region_MessageConnectWrapper");
    EXPECT_STREQ(AddEfOutcomeId(-1, "-1"), L"Region_EfIncomplete");
    // With a result of -3 the text decides, and an unlisted one such as "-9" gives the general
    // failure. The same number differs by place: -2 as the result is a lost connection, "-2" as
    // the text an unknown kind.
    EXPECT_STREQ(AddEfOutcomeId(-3, "-2"), L"Region_EfKindUnknown");
    EXPECT_STREQ(AddEfOutcomeId(-3, "-4"), L"Region_EfNameSame");
    EXPECT_STREQ(AddEfOutcomeId(-3, "-9"), L"Region_MsgAddEfFailed");
}

// The notice goes with the fence page: another page hides it, a notice of a
// worker meanwhile waits, and a standing notice comes back with the page.
TEST_F(FencePageTest, TheNoticeGoesWithItsPage) {
    CUIProcessThread* notice = FenceNoticeThread.load();
    ASSERT_NE(notice, nullptr);
    const HWND window = notice->Window()->GetHWND();
    FenceNotice(GetLangText(L"Region_MsgCurrAddEfcar"), false, true);
    // The first notice stays up, with its text, once the window has laid itself out.
    ASSERT_TRUE(dui::test::PumpUntil([&] {
        // The control may not exist until the window has laid itself out, so a null result just
        // means the wait goes on.
        dui::CControlUI* text = notice->Window()->m_PaintManager.FindControl(L"uiprocess_text");
        return text && std::wstring(text->GetText()) == GetLangText(L"Region_MsgCurrAddEfcar");
    }));
    EXPECT_TRUE(win::IsWindowVisible(window));
    ASSERT_TRUE(dui::test::Click(pm(), L"Preview_BtVideodown"));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !win::IsWindowVisible(window); }));
    // Given from another thread, as a worker would do it. Joining first makes sure the notice was
    // handed over before the wait below begins.
    std::thread worker([] { FenceNotice(GetLangText(L"Region_MsgAddEfSucc"), false, true); });
    worker.join();
    // Nothing signals that a window stays hidden, so the test pumps for a fixed 300 ms and then
    // looks.
    dui::test::PumpUntil([] { return false; }, 300);
    EXPECT_FALSE(win::IsWindowVisible(window)) << "a notice shows over another page";
    ASSERT_TRUE(dui::test::Click(pm(), L"Preview_BtRegion"));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return win::IsWindowVisible(window); }));
    // The text is that of the worker's notice and not the first one: what comes back with the page
    // is the latest notice, even though it was given while the page was away.
    EXPECT_EQ(NoticeText(), GetLangText(L"Region_MsgAddEfSucc"));
    HideFenceNotice();
}
