// The fence management dialog in Norvane's main window against the simulated
// platform: opened from the fence page, its grids filled from the device list
// and the server; saves by fence and by vehicle end with the server's
// bindings and the devices' fences; deletes of three fences where the server
// refuses the second; a bound vehicle the device list lacks is left alone;
// choices and refreshes in quick succession; the system close of the dialog
// and of the zone alarm window.
#include "FencePageFixture.h"

#include <cwchar>

#include "fences/RegionDashAlarmDlg.h"
#include "fences/RegionManageDlg.h"
#include "gridctrl/XListCtrl.h"
#include "shell/DeviceRecords.h"
#include "win/CodePage.h"

namespace {

// The same group is used to store, bind and read back fences, so the tests see what the dialog
// works on.
constexpr const char* kGroup = "1";

// Scrolls the row into view and handles pending messages before it asks for the cell's place,
// since a rectangle taken earlier would be out of date after the scroll. A dx of 0 or more counts
// from the cell's left edge; a negative one means the middle. Returns false if the cell has no
// rectangle or the click fails.
bool CellAction(gridctrl::CXListCtrl* grid, int row, int column, int dx, bool twice) {
    grid->EnsureVisible(row);
    dui::test::PumpPending();
    RECT rc{};
    if (!grid->GetCellRect(row, column, rc)) return false;
    const POINT pt{dx >= 0 ? rc.left + dx : (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    return twice ? dui::test::DoubleClickAt(grid->GetSafeHwnd(), pt) : dui::test::ClickAt(grid->GetSafeHwnd(), pt);
}

// Clicks (or double clicks) queued as input one after the other before any
// of them is handled, as a quick operator's are.
void QueueClicks(HWND hwnd, const std::vector<POINT>& points, bool twice) {
    for (POINT pt : points) {
        // The points are in the window's client area while input is injected in screen
        // coordinates. pt is a copy, so the caller's list is not changed.
        win::ClientToScreen(hwnd, &pt);
        win::InjectMouse(win::MouseAction::kMove, win::MouseButton::kNone, pt);
        win::InjectMouse(win::MouseAction::kDown, win::MouseButton::kLeft, pt);
        win::InjectMouse(win::MouseAction::kUp, win::MouseButton::kLeft, pt);
        // A double click is queued as move, down, up, double click, up. Two points with twice set
        // thus put ten events in the queue before the window sees the first.
        if (!twice) continue;
        win::InjectMouse(win::MouseAction::kDoubleClick, win::MouseButton::kLeft, pt);
        win::InjectMouse(win::MouseAction::kUp, win::MouseButton::kLeft, pt);
    }
}

// Unlike CellAction this does not scroll, because the points for several clicks are taken before
// the first one is handled. The caller has to bring the rows into view beforehand.
POINT CellPoint(gridctrl::CXListCtrl* grid, int row) {
    RECT rc{};
    grid->GetCellRect(row, 0, rc);
    return POINT{rc.left + 10, (rc.top + rc.bottom) / 2};
}

// Compares the whole text and returns the first matching row, or -1. Grid texts are wide while ids
// and names in the records are code page 936 bytes, hence the conversions at the calls. In the
// fence grids column 0 holds the title and column 1 the id.
int RowWith(gridctrl::CXListCtrl* grid, int column, const std::wstring& text) {
    for (int row = 0; row < grid->GetItemCount(); ++row)
        if (grid->GetItemText(row, column) == text) return row;
    return -1;
}

}  // namespace

// The helpers prepare and read the server directly and drive the dialog by mouse and keyboard as
// an operator would. A test can then compare what the dialog shows, what the server has stored and
// what the devices were sent.
class FenceManageTest : public FencePageTest {
protected:
    // A fence stored on the server and bound there to `buses` with the default rule.
    std::string ServerFence(const std::string& title, const std::string& type, const std::string& xys,
                            const std::vector<std::string>& buses) {
        // The server assigns the id, and the helper returns it. Only the server is written here:
        // the helper sends no device command, so the vehicles named in buses are bound without
        // their devices having been given the fence.
        ef_info_t ef;
        ef.Title = title;
        ef.RegionType = type;
        ef.XYS = xys;
        ef.Company = kGroup;
        ef.UserName = "admin";
        std::string id;
        EXPECT_EQ(server_.AddEf(ef, id), 0);
        std::list<efcar_info_t> cars;
        for (const std::string& bus : buses) {
            efcar_info_t car;
            car.BusID = bus;
            car.StartTime = "00:00:00";
            car.EndTime = "23:59:59";
            car.RegionSpeed = "1";
            car.TimeLen = "10";
            // Flags 0 to 3 on is the pattern of alarm type "0", which the vehicle grid shows as
            // the first alarm type text.
            for (int k = 0; k < 4; ++k) Attach(car)[k] = 1;
            cars.push_back(car);
        }
        // With no vehicles the binding call is left out, which gives a stored but unbound fence,
        // as for "Yard B".
        if (!cars.empty()) {
            EXPECT_EQ(server_.ModifyEfCar(id.c_str(), cars, kGroup, 1), 0);
        }
        return id;
    }
    // Asks the server again instead of reading the dialog's lists, so a save that only changed the
    // display would be noticed.
    std::list<efcar_info_t> Bound(const std::string& id) {
        std::list<efcar_info_t> cars;
        server_.GetEfCar(id.c_str(), cars, kGroup);
        return cars;
    }
    // Compares ids and not names, because a name can be missing or shared between vehicles.
    static bool Has(const std::list<efcar_info_t>& cars, const std::string& bus) {
        for (const efcar_info_t& c : cars)
            if (c.BusID == bus) return true;
        return false;
    }
    // Opens the dialog from the page and runs `act` once its lists and first load are done.
    void InDialog(const std::function<void(RegionManageDlg*)>& act) {
        // Set only after act has been called. An ASSERT that fails in the callback leaves just the
        // callback, so without this flag a dialog that never got ready could pass for a finished
        // test.
        bool ran = false;
        // The watcher is in place before the click below that opens the dialog, so the window
        // cannot come up unnoticed.
        WhenWindow when([] { return FindOwnWindowOf<RegionManageDlg>(L"RegionManage"); }, [&](HWND h) {
            auto* dlg = WindowObject<RegionManageDlg>(h);
            ASSERT_NE(dlg, nullptr);
            // Both conditions are needed: the lists must be filled and the first load finished,
            // otherwise act could look for rows that are not there yet. The limit is 30 seconds.
            ASSERT_TRUE(dui::test::PumpUntil([&] { return dlg->ListsReady() && !dlg->IsWorking(); }, 30000));
            act(dlg);
            ran = true;
            ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regionmanage_btnclose"));
        });
        ASSERT_TRUE(dui::test::Click(pm(), L"region_manageef"));
        ASSERT_TRUE(when.Done());
        EXPECT_TRUE(ran);
    }
    // Messages go on being handled during the wait, so the dialog can take in the results of its
    // work. Call it after each action that loads or saves, before the grids or the notice are
    // read.
    static void WaitIdle(RegionManageDlg* dlg) {
        ASSERT_TRUE(dui::test::PumpUntil([&] { return !dlg->IsWorking(); }, 30000));
    }
    // Chooses the fence `id` on the fence page.
    void ChooseFence(RegionManageDlg* dlg, const std::string& id) {
        // The fence page has to be in front before its grid can be clicked.
        ASSERT_TRUE(dui::test::Select(dlg->m_PaintManager, L"regionmanage_efmanage"));
        gridctrl::CXListCtrl* fences = dlg->GetGrid(RegionManageDlg::kEfEf);
        const int row = RowWith(fences, 1, win::Cp936ToWide(id));
        ASSERT_GE(row, 0);
        // The double click lands 80 pixels in, on the title. At 10 pixels, where the tests tick
        // rows, it would hit the check box.
        ASSERT_TRUE(CellAction(fences, row, 0, 80, true));
        // Choosing a fence loads its bindings; the vehicle rows show them only once that work is
        // done.
        WaitIdle(dlg);
        ASSERT_EQ(dlg->SelectedFenceId(), id);
    }
};

TEST_F(FenceManageTest, SavingByFenceUnbindsRebindsAndBindsOnServerAndDevices) {
    // Three bindings for three outcomes: Bus-101 stays with a changed rule, Bus-105 is unbound,
    // and 10007 has no row in the grid because its device id is changed before the dialog opens.
    const std::string id = ServerFence("North Gate", "0", "121.4737,31.2304,500", {"10001", "10005", "10007"});
    // Bus-107's device left the list since: its binding shows as "ERROR".
    for (DeviceInfoRecord& d : DeviceList)
        if (std::wstring(d.deviceId) == L"10007") std::wcscpy(d.deviceId, L"19999");
    // Forgets the requests made while the fence was stored, so the search for "ERROR" at the end
    // covers the dialog's own traffic.
    data_->ClearSeen();
    InDialog([&](RegionManageDlg* dlg) {
        gridctrl::CXListCtrl* cars = dlg->GetGrid(RegionManageDlg::kEfCar);
        ASSERT_EQ(cars->GetItemCount(), static_cast<int>(DeviceList.size()));
        EXPECT_EQ(dlg->GetGrid(RegionManageDlg::kEfEf)->GetItemText(0, 2), EfTypeText(kEfRound));
        ChooseFence(dlg, id);
        EXPECT_EQ(NoticeText(), GetLangText(L"Region_MsgGetEfCarInfo"));
        // The rows are looked up by name once and then reused. Bus-102 is only a variable name:
        // the text of 10002 comes from the device list.
        const int bus101 = RowWith(cars, 0, L"Bus-101"), bus102 = RowWith(cars, 0, win::Cp936ToWide(CarIdToName("10002"))),
                  bus105 = RowWith(cars, 0, L"Bus-105");
        ASSERT_GE(bus102, 0);
        // Bus-101 and Bus-105 are ticked because the server has them bound; 10002 is not. These
        // ticks are the starting point from which the save works out what to add and what to
        // remove.
        EXPECT_EQ(cars->GetItemCheckedState(bus101, 0), 1);
        EXPECT_EQ(cars->GetItemCheckedState(bus105, 0), 1);
        EXPECT_EQ(cars->GetItemCheckedState(bus102, 0), 0);
        EXPECT_EQ(cars->GetItemText(bus101, 1), GetLangText(L"Region_EfAlarmType1"));
        // Untick Bus-105, tick Bus-102, raise Bus-101's top speed.
        ASSERT_TRUE(CellAction(cars, bus105, 0, 10, false));
        ASSERT_TRUE(CellAction(cars, bus102, 0, 10, false));
        // A click in the middle of the speed cell opens it for typing. The backspace removes the
        // "1" that ServerFence stored, "60" is typed, and the line end takes the value over into
        // the cell.
        ASSERT_TRUE(CellAction(cars, bus101, 4, -1, false));
        ASSERT_TRUE(dui::test::Type(dlg->m_PaintManager, L"\b60\n"));
        EXPECT_EQ(cars->GetItemText(bus101, 4), L"60");
        // One save has to do three things: unbind Bus-105, bind 10002 and send the changed rule
        // for Bus-101.
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regionmanage_efmanage_efsave"));
        WaitIdle(dlg);
        EXPECT_EQ(NoticeText(), GetLangText(L"Region_MsgModEfCarSucc"));
    });

    const std::list<efcar_info_t> bound = Bound(id);
    EXPECT_TRUE(Has(bound, "10001"));
    EXPECT_TRUE(Has(bound, "10002"));
    EXPECT_FALSE(Has(bound, "10005"));
    EXPECT_TRUE(Has(bound, "10007")) << "a vehicle missing from the device list stays bound";
    for (const efcar_info_t& c : bound) {
        if (c.BusID == "10001") {
            EXPECT_EQ(c.RegionSpeed, "60");
        }
    }
    // The simulated devices keep their fences under numbers, whereas the server's ids are texts.
    const int n = std::atoi(id.c_str());
    // Searches for the speed with its separators, so that a 60 inside a coordinate or a time does
    // not count.
    EXPECT_NE(sim.Fences("10001").at(n).find("&60&"), std::string::npos);
    EXPECT_EQ(sim.Fences("10002").count(n), 1u);
    // Looks for the delete command itself. The device was never given this fence by the helper, so
    // its absence from the device's list would prove nothing.
    bool deleted105 = false;
    for (const auto& [key, text] : sim.ParamWrites("10005")) deleted105 = deleted105 || key == "CAREFDELBYCAR";
    EXPECT_TRUE(deleted105);
    // "ERROR" is the mark for a vehicle that could not be resolved. Sent as an id it would reach
    // the server as if it were a real vehicle, so no request value may contain it.
    for (const sim::SeenRequest& r : data_->Seen())
        for (const auto& [name, value] : r.params)
            EXPECT_EQ(value.find("ERROR"), std::string::npos) << r.method << " " << name;
}

TEST_F(FenceManageTest, SavingByVehicleBindsAndUnbindsTheTickedFences) {
    // A starts bound to 10002 and B unbound, so swapping the two ticks makes a single save do one
    // unbind and one bind.
    const std::string a = ServerFence("Yard A", "0", "121.4737,31.2304,500", {"10002"});
    const std::string b = ServerFence("Yard B", "1", "121.5,31.25,121.51,31.25,121.51,31.24,121.5,31.24", {});
    InDialog([&](RegionManageDlg* dlg) {
        gridctrl::CXListCtrl* vehicles = dlg->GetGrid(RegionManageDlg::kCarCar);
        gridctrl::CXListCtrl* fences = dlg->GetGrid(RegionManageDlg::kCarEf);
        const int bus102 = RowWith(vehicles, 0, win::Cp936ToWide(CarIdToName("10002")));
        ASSERT_GE(bus102, 0);
        // A double click on a vehicle row chooses that vehicle and loads its fences; the ticks
        // read below are valid only after the wait.
        ASSERT_TRUE(CellAction(vehicles, bus102, 0, 10, true));
        WaitIdle(dlg);
        ASSERT_EQ(dlg->SelectedCarId(), "10002");
        const int rowA = RowWith(fences, 1, win::Cp936ToWide(a)), rowB = RowWith(fences, 1, win::Cp936ToWide(b));
        ASSERT_GE(rowB, 0);
        EXPECT_EQ(fences->GetItemCheckedState(rowA, 0), 1);
        EXPECT_EQ(fences->GetItemCheckedState(rowB, 0), 0);
        ASSERT_TRUE(CellAction(fences, rowA, 0, 10, false));
        ASSERT_TRUE(CellAction(fences, rowB, 0, 10, false));
        // Prepared before the save click so that it is there when the question appears. The text
        // is checked afterwards, to be sure that it was the save question and not some other
        // message.
        NextMessage confirm;
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regionmanage_carmanage_efsave"));
        WaitIdle(dlg);
        EXPECT_TRUE(confirm.Shown());
        EXPECT_EQ(confirm.Text(), GetLangText(L"Region_MsgRealModifyCarEf"));
        EXPECT_EQ(NoticeText(), GetLangText(L"Region_MsgAddEfCarSucc"));
        // The dialog's own list must follow the save as well: A gone and B present exactly once.
        // The server and the device are checked separately after the dialog is closed.
        std::vector<std::string> held;
        for (const ef_info_t& ef : dlg->CarBoundFences()) held.push_back(ef.RegionID);
        EXPECT_EQ(std::count(held.begin(), held.end(), a), 0);
        EXPECT_EQ(std::count(held.begin(), held.end(), b), 1);
    });
    EXPECT_FALSE(Has(Bound(a), "10002"));
    EXPECT_TRUE(Has(Bound(b), "10002"));
    const std::map<int, std::string> held = sim.Fences("10002");
    EXPECT_EQ(held.count(std::atoi(b.c_str())), 1u);
    EXPECT_EQ(held.count(std::atoi(a.c_str())), 0u);
}

TEST_F(FenceManageTest, DeletingThreeFencesStopsAtTheOneTheServerRefuses) {
    // Each fence has a vehicle of its own, so a command seen at a device can be traced to one
    // fence.
    const std::string ids[3] = {ServerFence("Del One", "0", "121.4,31.2,300", {"10001"}),
                                ServerFence("Del Two", "0", "121.41,31.21,300", {"10002"}),
                                ServerFence("Del Three", "0", "121.42,31.22,300", {"10003"})};
    InDialog([&](RegionManageDlg* dlg) {
        ASSERT_TRUE(dui::test::Select(dlg->m_PaintManager, L"regionmanage_efmanage"));
        gridctrl::CXListCtrl* fences = dlg->GetGrid(RegionManageDlg::kEfEf);
        for (const std::string& id : ids) ASSERT_TRUE(CellAction(fences, RowWith(fences, 1, win::Cp936ToWide(id)), 0, 10, false));
        // The server deletes the first and refuses the second.
        data_->Script({sim::Fault::Pass, ""}, "DeleteRegion");
        // The second scripted answer carries the result -1, a refusal inside a well-formed reply.
        // Both scripts apply to DeleteRegion only, so the dialog's other requests cannot use them
        // up. None is queued for a third delete: if the dialog went on after the refusal, the
        // server would really delete the third fence and the checks below would fail.
        data_->Script({sim::Fault::Document,
                       "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                       "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                       "<DeleteRegionResponse xmlns=\"http://tempuri.org/\"><DeleteRegionResult>-1"
                       "</DeleteRegionResult></DeleteRegionResponse></soap:Body></soap:Envelope>"},
                      "DeleteRegion");
        NextMessage confirm;
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regionmanage_efmanage_efdel"));
        WaitIdle(dlg);
        EXPECT_EQ(confirm.Text(), GetLangText(L"Region_MsgDelRealDelREgion"));
        EXPECT_EQ(NoticeText(), GetLangText(L"Region_MsgDelEfFailed"));
        // What was deleted before the refusal stays deleted: the first row goes, the refused one
        // and the one never tried remain.
        EXPECT_EQ(RowWith(fences, 1, win::Cp936ToWide(ids[0])), -1);
        EXPECT_GE(RowWith(fences, 1, win::Cp936ToWide(ids[1])), 0);
        EXPECT_GE(RowWith(fences, 1, win::Cp936ToWide(ids[2])), 0);
        // The vehicle page has its own grid and its own list of the same fences. Both must lose
        // the deleted one, or it could still be ticked and bound there.
        EXPECT_EQ(RowWith(dlg->GetGrid(RegionManageDlg::kCarEf), 1, win::Cp936ToWide(ids[0])), -1);
        for (const ef_info_t& ef : dlg->CarPageFences()) EXPECT_NE(ef.RegionID, ids[0]);
    });
    // The server's list is the final word: the notice and the grids could agree with each other
    // and still be wrong.
    std::list<ef_info_t> left;
    server_.GetEf(left, kGroup);
    std::vector<std::string> leftIds;
    for (const ef_info_t& ef : left) leftIds.push_back(ef.RegionID);
    EXPECT_EQ(std::count(leftIds.begin(), leftIds.end(), ids[0]), 0);
    EXPECT_EQ(std::count(leftIds.begin(), leftIds.end(), ids[1]), 1);
    EXPECT_EQ(std::count(leftIds.begin(), leftIds.end(), ids[2]), 1);
    EXPECT_TRUE(Has(Bound(ids[2]), "10003")) << "the third fence is untouched";
    bool deleted = false;
    // The third fence's vehicle must not have been sent a delete, or the device would drop a fence
    // that the server still has.
    for (const auto& [key, text] : sim.ParamWrites("10003")) deleted = deleted || key == "CAREFDELBYCAR";
    EXPECT_FALSE(deleted);
}

TEST_F(FenceManageTest, PageButtonsWaitForTheListsAndANothingTickedDeleteSaysSo) {
    // Ticked and chosen are separate states: the delete works on ticked rows, the save on the one
    // fence chosen by double click. The two checks here cover the lack of each.
    InDialog([&](RegionManageDlg* dlg) {
        ASSERT_TRUE(dui::test::Select(dlg->m_PaintManager, L"regionmanage_efmanage"));
        NextMessage confirm;
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regionmanage_efmanage_efdel"));
        WaitIdle(dlg);
        EXPECT_EQ(NoticeText(), GetLangText(L"Region_RegionListNull"));
        // A save with no fence chosen.
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regionmanage_efmanage_efsave"));
        WaitIdle(dlg);
        EXPECT_EQ(NoticeText(), GetLangText(L"Region_MsgGetCarNotiy"));
    });
    // Reopened: the same dialog, without a new load.
    RegionManageDlg* first = Page()->GetManageDialog();
    // InDialog closes the window with its button each time. The same pointer at the second opening
    // shows that closing hides the dialog and keeps the object, with its lists.
    InDialog([&](RegionManageDlg* dlg) { EXPECT_EQ(dlg, first); });
}

TEST_F(FenceManageTest, ARefusedBindingIsToldAsAFailureAndHostileTitlesStayText) {
    // A title with markup, quotes and script text. The grid has to show it character for
    // character, neither cut short nor changed.
    const std::string title = "<img src=x onerror=alert(1)>\"');deleteAllOverlays();//";
    const std::string id = ServerFence(title, "0", "121.4737,31.2304,500", {"10001"});
    InDialog([&](RegionManageDlg* dlg) {
        gridctrl::CXListCtrl* fences = dlg->GetGrid(RegionManageDlg::kEfEf);
        const int row = RowWith(fences, 1, win::Cp936ToWide(id));
        ASSERT_GE(row, 0);
        EXPECT_EQ(fences->GetItemText(row, 0), win::Cp936ToWide(title));
        ChooseFence(dlg, id);
        gridctrl::CXListCtrl* cars = dlg->GetGrid(RegionManageDlg::kEfCar);
        const int bus105 = RowWith(cars, 0, L"Bus-105");
        ASSERT_TRUE(CellAction(cars, bus105, 0, 10, false));
        // The fault is limited to ExecRegionBus, so the binding is refused while the dialog's
        // other requests are answered normally.
        data_->Script({sim::Fault::SoapFault, ""}, "ExecRegionBus");
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"regionmanage_efmanage_efsave"));
        WaitIdle(dlg);
        EXPECT_EQ(NoticeText(), GetLangText(L"Region_MsgAddEfCarFailed")) << "no saved notice after a refusal";
        // The refused vehicle must not enter the dialog's list of bound vehicles. Otherwise the
        // next save would take Bus-105 as already bound.
        ASSERT_EQ(dlg->FenceBoundCars().size(), 1u);
        EXPECT_EQ(dlg->FenceBoundCars().front().BusID, "10001");
    });
    EXPECT_FALSE(Has(Bound(id), "10005"));
    // The server comes first: a device gets a fence only after the binding has been stored, so a
    // refusal there must leave the device untouched.
    EXPECT_EQ(sim.Fences("10005").count(std::atoi(id.c_str())), 0u) << "nothing is sent to a device the server refused";
}

TEST_F(FenceManageTest, ChoicesAndRefreshesInQuickSuccessionShowTheLastOnesRows) {
    // The two fences differ in their vehicle, so the ticks alone tell whose answer is on display.
    const std::string a = ServerFence("Choice A", "0", "121.4,31.2,300", {"10001"});
    const std::string b = ServerFence("Choice B", "0", "121.41,31.21,300", {"10005"});
    InDialog([&](RegionManageDlg* dlg) {
        gridctrl::CXListCtrl* vehicles = dlg->GetGrid(RegionManageDlg::kCarCar);
        gridctrl::CXListCtrl* fences = dlg->GetGrid(RegionManageDlg::kCarEf);
        // Two vehicles chosen one right after the other: the window answers
        // the second while the first loads, and the second one's fences show.
        const int bus101 = RowWith(vehicles, 0, L"Bus-101"), bus105 = RowWith(vehicles, 0, L"Bus-105");
        // Both rows are scrolled into view before their points are taken, because CellPoint does
        // not scroll, and a scroll between the two would shift the first point.
        vehicles->EnsureVisible(bus105);
        vehicles->EnsureVisible(bus101);
        dui::test::PumpPending();
        QueueClicks(vehicles->GetSafeHwnd(), {CellPoint(vehicles, bus101), CellPoint(vehicles, bus105)}, true);
        // Lets the dialog handle the queued clicks before the wait. With the clicks still in the
        // queue the dialog would not be working yet, and WaitIdle could return at once.
        dui::test::PumpPending();
        WaitIdle(dlg);
        EXPECT_EQ(dlg->SelectedCarId(), "10005");
        EXPECT_EQ(fences->GetItemCheckedState(RowWith(fences, 1, win::Cp936ToWide(b)), 0), 1);
        // The first vehicle's fence must not be ticked: its answer, even if it arrives late, may
        // not overwrite or add to the rows of the vehicle chosen last.
        EXPECT_EQ(fences->GetItemCheckedState(RowWith(fences, 1, win::Cp936ToWide(a)), 0), 0);
        EXPECT_EQ(NoticeText(), GetLangText(L"Region_MsgGetCarEfInfo"));

        // Two refreshes: a fence stored meanwhile shows, every fence once.
        const std::string c = ServerFence("Choice C", "1", "121.5,31.25,121.51,31.25,121.51,31.24,121.5,31.24", {});
        // The button's place is given within the dialog's client area, which is what QueueClicks
        // expects together with the dialog's window handle.
        const RECT button = dui::test::Find(dlg->m_PaintManager, L"regionmanage_carmanage_efrefresh")->GetPos();
        const POINT centre{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
        QueueClicks(dlg->GetHWND(), {centre, centre}, false);
        dui::test::PumpPending();
        WaitIdle(dlg);
        std::list<ef_info_t> stored;
        ASSERT_EQ(server_.GetEf(stored, kGroup), 0);
        // The row count is compared with the server's list because two overlapping refreshes that
        // both added their rows would show each fence twice. The dialog's own list is held to the
        // same count.
        EXPECT_EQ(fences->GetItemCount(), static_cast<int>(stored.size()));
        EXPECT_GE(RowWith(fences, 1, win::Cp936ToWide(c)), 0);
        EXPECT_EQ(dlg->CarPageFences().size(), stored.size());
    });
}

TEST_F(FenceManageTest, SystemCloseHidesTheManageAndZoneWindowsForTheNextOpening) {
    // The window is closed twice because the second round is the real test: it can be opened again
    // only if the first system close left it usable.
    auto closeTwice = [&](const wchar_t* button, std::function<HWND()> find) {
        for (int opening = 0; opening < 2; ++opening) {
            WhenWindow when(find, [&](HWND h) {
                // Alt+F4 goes to the window that has the focus, so the dialog is made active
                // first.
                win::SetActiveWindow(h);
                win::SetFocus(h);
                // If no control has taken the focus, the active window stands in. The next check
                // makes sure that the root window of either is the dialog, so the keys cannot
                // close the main window instead.
                HWND focus = win::GetFocus() ? win::GetFocus() : win::GetActiveWindow();
                ASSERT_EQ(win::GetAncestor(focus, GA_ROOT), h);
                ASSERT_TRUE(dui::test::PressAltKey(WindowObject<dui::WindowImplBase>(h)->m_PaintManager, VK_F4));
            });
            ASSERT_TRUE(dui::test::Click(pm(), button));
            EXPECT_TRUE(when.Done()) << "opening " << opening;
        }
    };
    closeTwice(L"region_manageef", [] { return FindOwnWindowOf<RegionManageDlg>(L"RegionManage"); });
    // After two closes both the object and its window still exist: the system close hides the
    // dialog, just as its own button does.
    ASSERT_NE(Page()->GetManageDialog(), nullptr);
    EXPECT_TRUE(win::IsWindow(Page()->GetManageDialog()->GetHWND()));
    // Both dialogs use the window class name "RegionManage", so the type given to FindOwnWindowOf
    // is what tells the zone alarm window from the hidden management dialog.
    closeTwice(L"region_log", [] { return FindOwnWindowOf<RegionDashAlarmDlg>(L"RegionManage"); });
    ASSERT_NE(ZoneAlarmWindow.load(), nullptr);
    EXPECT_TRUE(win::IsWindow(ZoneAlarmWindow.load()->GetHWND()));
}
