// The statistics pages in the main window against the simulated platform:
// the mileage page against the data service (its history and scripted
// answers), the data-flow page against the flow service through the
// program's own flow link (stale and malformed replies, a silent service),
// and the offline page's choice of a vehicle.
#include "SearchPagesFixture.h"

#include "search/SearchChart.h"
#include "search/StatisticsFlow.h"
#include "search/StatisticsMileage.h"
#include "search/StatisticsVehicleOffline.h"
#include "sim/flow/FlowService.h"
#include "tests/platform/office/XlrdDump.h"
#include "win/CodePage.h"

namespace {

class StatisticsPagesTest : public SearchPagesTest {
protected:
    void SetUp() override {
        // The flow link starts with the main window and reads its port then.
        std::string error;
        sim::Scenario scenario;
        ASSERT_TRUE(sim::LoadScenario(std::string(NORVANE_SIM_SCENARIOS) + "/default.ini", scenario, error)) << error;
        flowService_ = sim::MakeFlowService(scenario);
        ASSERT_TRUE(flowService_->Start(sim::ServiceOptions{}));
        setenv("NORVANE_FLOW_PORT", std::to_string(flowService_->Port()).c_str(), 1);
        SearchPagesTest::SetUp();
        ASSERT_TRUE(dui::test::Click(pm(), L"Preview_BtStatistics"));
        dui::test::PumpPending();
    }
    void TearDown() override {
        SearchPagesTest::TearDown();
        flowService_->Stop();
        TestMainFrm::flowSequenceShift = 0;
    }

    sim::FlowService& Flow() { return static_cast<sim::FlowService&>(*flowService_); }
    CStatisticsMileage* Mileage() { return main->GetSearch()->GetStatisticsDlg()->GetMileagePage(); }
    CStatisticsFlow* FlowPage() { return main->GetSearch()->GetStatisticsDlg()->GetFlowPage(); }
    bool Enabled(const wchar_t* name) { return dui::test::Find(pm(), name)->IsEnabled(); }
    bool Visible(const wchar_t* name) { return dui::test::Find(pm(), name)->IsVisible(); }

    // Clicks a row of the main device tree, as the operator does.
    void ClickRow(dui::TreeListNode* node) {
        dui::CTreeListUI* tree = main->GetMainTree();
        // From the top down: a row is made when its branch first opens.
        std::vector<dui::TreeListNode*> up;
        for (dui::TreeListNode* p = node->parent; p; p = p->parent) up.insert(up.begin(), p);
        for (dui::TreeListNode* p : up)
            if (p->row && !p->expanded) tree->ExpandNode(p, true);
        tree->EnsureVisible(tree->GetItemIndex(node->row));
        dui::test::PumpPending();
        const RECT rc = node->row->GetPos();
        ASSERT_TRUE(dui::test::ClickAt(main->GetHWND(), POINT{rc.right - 20, (rc.top + rc.bottom) / 2}));
        dui::test::PumpPending();
    }
    void ClickVehicle(const wchar_t* name) {
        TreeItemData* v = Vehicle(main->MainVehicles(), name);
        ASSERT_NE(v, nullptr);
        ClickRow(v->deviceNode);
    }
    void SelectPeriod(int index) {
        auto* combo = static_cast<dui::CComboUI*>(
            dui::test::Find(pm(), L"StatisticsMileage_cmb_type")->GetInterface(L"Combo"));
        ASSERT_TRUE(combo->SelectItem(index));
    }
    // Clicks search and waits for the end of the run.
    void SearchMileage(size_t rows) {
        ASSERT_TRUE(WaitFor([&] { return Enabled(L"StatisticsMileage_btn_search"); }));
        ASSERT_TRUE(dui::test::Click(pm(), L"StatisticsMileage_btn_search"));
        ASSERT_TRUE(WaitFor([&] { return !Mileage()->m_busy.load() && List(L"StatisticsMileage_List")->GetCount() == static_cast<int>(rows); }))
            << List(L"StatisticsMileage_List")->GetCount();
    }
    // Exports through the save dialog; answers the message shown.
    std::wstring Export(const wchar_t* button, const std::string& path) {
        // The run before ends (its buttons come back) after its message.
        if (!WaitFor([&] { return dui::test::Find(pm(), button)->IsEnabled(); })) return L"<disabled>";
        dui::test::ScriptDialogAnswer(win::Utf8ToWide(path));
        NextMessage done;
        if (!dui::test::Click(pm(), button)) return L"<no button>";
        if (!WaitFor([&] { return done.Shown(); })) return L"<no message>";
        return done.Text();
    }
    static std::string Distance(const char* start, const char* end, const char* km) {
        return Row("DistinceByTime", {{"busId", "10001"}, {"startTime", start}, {"endTime", end}, {"km", km}});
    }

    std::unique_ptr<sim::Service> flowService_;
};

TEST_F(StatisticsPagesTest, MileageOfTheSimulatedFleetByDayAndByMonth) {
    // Nothing selected: the search is refused and nothing asked.
    {
        NextMessage box;
        ASSERT_TRUE(dui::test::Click(pm(), L"StatisticsMileage_btn_search"));
        ASSERT_TRUE(WaitFor([&] { return box.Shown(); }));
        EXPECT_EQ(box.Text(), GetLangText(L"StatisticsMileage_BtSelectEquipment"));
    }
    {
        NextMessage box;
        ASSERT_TRUE(dui::test::Click(pm(), L"StatisticsMileage_btn_outData"));
        ASSERT_TRUE(WaitFor([&] { return box.Shown(); }));
        EXPECT_EQ(box.Text(), GetLangText(L"StatisticsMileage_NoData"));
    }
    EXPECT_TRUE(data_->Seen().empty());

    // A day of the history: the hours in which the bus ran (06:00 to 22:00).
    ClickVehicle(L"Bus-101");
    EXPECT_EQ(Text(L"StatisticsMileage_text_showCarNo"), L"Bus-101");
    SetPicker(L"StatisticsMileage_dpt_date", 2026, 12, 1, 0, 0, 0);
    SearchMileage(16);
    EXPECT_EQ(Text(L"StatisticsMileage_text_rowCount"), L"Records:16");
    std::vector<sim::SeenRequest> seen = data_->Seen();
    ASSERT_EQ(seen.size(), 2u);
    const std::vector<std::pair<std::string, std::string>> dayCount = {
        {"v_BusNo", "10001"}, {"v_DBTimeStart", "2026-12-01 00:00:00"}, {"v_DBTimeEnd", "2026-12-01 23:59:59"},
        {"v_Switch", "0"}};
    EXPECT_EQ(seen[0].params, dayCount);
    EXPECT_EQ(seen[1].method, "GetDistinceByTime");
    EXPECT_EQ(seen[1].params.back(), (std::pair<std::string, std::string>{"v_Timezone", "0"}));
    EXPECT_EQ(Cell(L"StatisticsMileage_List", 0, 0), L"Bus-101");
    EXPECT_EQ(Cell(L"StatisticsMileage_List", 0, 1), L"2026-12-01 06:00:00");
    EXPECT_NE(Cell(L"StatisticsMileage_List", 0, 3).find(L" km"), std::wstring::npos);
    EXPECT_FALSE(Visible(L"StatisticsMileage_btn_createChart"));  // day mode: no chart
    EXPECT_TRUE(Enabled(L"StatisticsMileage_btn_search"));
    EXPECT_FALSE(Visible(L"StatisticsMileage_btn_WaitFor"));

    // The day's workbook holds every row (not only the first).
    const std::string xls = (folder / "day.xls").string();
    EXPECT_EQ(Export(L"StatisticsMileage_btn_outData", xls), GetLangText(L"StatisticsMileage_T_OutDataSuccess"));
    const testing_xlrd::XBook book = testing_xlrd::ReadWithXlrd(xls);
    ASSERT_TRUE(book.ok) << book.error;
    EXPECT_EQ(book.sheets.at(0).name, "MileageLog");
    const auto& cells = book.sheets.at(0).cells;
    EXPECT_EQ(cells.at({0, 0}).value, "No.");
    EXPECT_EQ(cells.at({16, 0}).value, "16");
    EXPECT_EQ(cells.at({16, 2}).value, "2026-12-01 21:00:00");
    EXPECT_EQ(cells.count({17, 0}), 0u);

    // A month of the history: one row per day from its first day on; the chart
    // draws them over the days of the month.
    SelectPeriod(1);
    SearchMileage(16);
    EXPECT_EQ(Cell(L"StatisticsMileage_List", 15, 1), L"2026-12-16 00:00:00");
    EXPECT_TRUE(Visible(L"StatisticsMileage_btn_createChart"));
    EXPECT_TRUE(Enabled(L"StatisticsMileage_btn_createChart"));
    size_t bars = 0;
    double xMax = 0;
    WhenWindow chart(L"MileageWnd", [&](HWND h) {
        auto* window = WindowObject<CMileageWnd>(h);
        ASSERT_NE(window, nullptr);
        bars = window->GetChart()->GetSeries(0)->points.size();
        xMax = window->GetChart()->GetDiagram()->axisX.maxValue;
        dui::test::Click(window->m_PaintManager, L"MileageWnd_btn_close");
    });
    ASSERT_TRUE(dui::test::Click(pm(), L"StatisticsMileage_btn_createChart"));
    ASSERT_TRUE(chart.Done());
    EXPECT_EQ(bars, 16u);
    EXPECT_EQ(xMax, 31);
}

TEST_F(StatisticsPagesTest, MileageOfAMonthInKilometresAndMilesWithChartAndExport) {
    ClickVehicle(L"Bus-101");
    SetPicker(L"StatisticsMileage_dpt_date", 2024, 2, 10, 0, 0, 0);
    SelectPeriod(1);
    auto script = [&] {
        Answer("3");  // three counted, two sent: two listed, the count shown
        Answer(Distance("2024-02-01 00:00:00", "2024-02-01 23:59:59", "0") +
               Distance("2024-02-10 00:00:00", "2024-02-10 23:59:59", "16.09344"));
    };
    script();
    SearchMileage(2);
    std::vector<sim::SeenRequest> seen = data_->Seen();
    ASSERT_EQ(seen.size(), 2u);
    const std::vector<std::pair<std::string, std::string>> monthCount = {
        {"v_BusNo", "10001"}, {"v_DBTimeStart", "2024-02-01 00:00:00"}, {"v_DBTimeEnd", "2024-02-29 23:59:59"},
        {"v_Switch", "1"}};
    EXPECT_EQ(seen[0].params, monthCount);
    EXPECT_EQ(Text(L"StatisticsMileage_text_rowCount"), L"Records:3");
    EXPECT_EQ(Cell(L"StatisticsMileage_List", 0, 0), L"Bus-101");  // the display name, not the id sent
    EXPECT_EQ(Cell(L"StatisticsMileage_List", 0, 3), L"0 km");
    EXPECT_EQ(Cell(L"StatisticsMileage_List", 1, 2), L"2024-02-10 23:59:59");
    EXPECT_EQ(Cell(L"StatisticsMileage_List", 1, 3), L"16.1 km");

    program::SpeedInMiles = true;
    script();
    SearchMileage(2);
    EXPECT_EQ(Cell(L"StatisticsMileage_List", 0, 3), L"0 mile");
    EXPECT_EQ(Cell(L"StatisticsMileage_List", 1, 3), L"10.000 miles");

    // The bars: days of February 2024, the distance's integer part, the top
    // a tenth and one above the highest.
    std::vector<std::pair<double, double>> points;
    double xMax = 0, yMax = 0;
    std::wstring xTitle, yTitle;
    WhenWindow chart(L"MileageWnd", [&](HWND h) {
        auto* window = WindowObject<CMileageWnd>(h);
        ASSERT_NE(window, nullptr);
        for (const auto& p : window->GetChart()->GetSeries(0)->points) points.emplace_back(p.x, p.y);
        const chart::ChartDiagram* d = window->GetChart()->GetDiagram();
        xMax = d->axisX.maxValue;
        yMax = d->axisY.maxValue;
        xTitle = d->axisX.title;
        yTitle = d->axisY.title;
        dui::test::Click(window->m_PaintManager, L"MileageWnd_btn_close");
    });
    ASSERT_TRUE(dui::test::Click(pm(), L"StatisticsMileage_btn_createChart"));
    ASSERT_TRUE(chart.Done());
    EXPECT_EQ(points, (std::vector<std::pair<double, double>>{{1, 0}, {10, 10}}));
    EXPECT_EQ(xMax, 29);
    EXPECT_EQ(yMax, 12);
    EXPECT_EQ(xTitle, GetLangText(L"History_ChartDay"));
    EXPECT_EQ(yTitle, GetLangText(L"StatisticsMileage_mile"));

    const std::string csv = (folder / "month.csv").string();
    EXPECT_EQ(Export(L"StatisticsMileage_btn_outData", csv), GetLangText(L"StatisticsMileage_T_OutDataSuccess"));
    EXPECT_EQ(ReadFileBytes(csv), "No.,Vehicle,Start time,End time,Mileage\r\n"
                                  "1,Bus-101,2024-02-01 00:00:00,2024-02-01 23:59:59,0 mile\r\n"
                                  "2,Bus-101,2024-02-10 00:00:00,2024-02-10 23:59:59,10.000 miles\r\n");
    // A folder that cannot be written: the failure is told.
    EXPECT_EQ(Export(L"StatisticsMileage_btn_outData", (folder / "no/such/month.csv").string()),
              GetLangText(L"StatisticsMileage_T_OutDataFailed"));

    // A count of none: told, and the list stays empty.
    Answer("0");
    NextMessage none;
    SearchMileage(0);
    ASSERT_TRUE(WaitFor([&] { return none.Shown(); }));
    EXPECT_EQ(none.Text(), GetLangText(L"StatisticsMileage_Search_NoData"));
}

// The operator's flow query as the program's 65,537th: the link's sequence
// passes 16 bits on the way to the page and back.
TEST_F(StatisticsPagesTest, FlowOfAMonthThroughTheFlowLinkIgnoringStaleReplies) {
    TestMainFrm::flowSequenceShift = 65536;
    Flow().SetStaleFirst(true);
    ASSERT_TRUE(dui::test::Click(pm(), L"Statistics_Flow"));
    EXPECT_FALSE(Enabled(L"StatisticsFlow_btn_outData"));
    EXPECT_FALSE(Enabled(L"StatisticsFlow_btn_createChart"));
    EXPECT_FALSE(Visible(L"StatisticsFlow_cmb_type"));
    ClickVehicle(L"Bus-101");
    EXPECT_EQ(Text(L"StatisticsFlow_text_showCarNo"), L"Bus-101");
    SetPicker(L"StatisticsFlow_dpt_date", 2024, 2, 10, 0, 0, 0);
    ASSERT_TRUE(dui::test::Click(pm(), L"StatisticsFlow_btn_search"));
    ASSERT_TRUE(WaitFor([&] { return FlowPage()->MonthRows().size() == 29 && List(L"StatisticsFlow_List")->GetCount() == 1; }, 20000))
        << FlowPage()->MonthRows().size();
    ASSERT_TRUE(WaitFor([&] { return Enabled(L"StatisticsFlow_btn_createChart"); }));
    EXPECT_TRUE(Enabled(L"StatisticsFlow_btn_outData"));
    EXPECT_EQ(FlowPage()->LastSequence() & 0xFFFF, FlowPage()->LastSequence());

    int month = 0;
    for (const auto& [date, row] : FlowPage()->MonthRows()) {
        EXPECT_EQ(row.dayValue, sim::FlowService::DayValue("10001", date));  // never the stale "999999"
        month += std::stoi(row.dayValue);
        EXPECT_EQ(row.monthValue, std::to_string(month));
        EXPECT_EQ(row.vehicle, "Bus-101");
    }
    const std::string tenth = sim::FlowService::DayValue("10001", "2024-02-10");
    EXPECT_EQ(Cell(L"StatisticsFlow_List", 0, 0), L"Bus-101");
    EXPECT_EQ(Cell(L"StatisticsFlow_List", 0, 1), L"2024-02-10");
    EXPECT_EQ(Cell(L"StatisticsFlow_List", 0, 2), win::Utf8ToWide(tenth));

    // The chart: every day of the month over 0..31, the tallest bar clear of
    // the top.
    std::vector<std::pair<double, double>> points;
    double xMax = 0, yMax = 0;
    WhenWindow chart(L"MileageWnd", [&](HWND h) {
        auto* window = WindowObject<CFlowWnd>(h);
        ASSERT_NE(window, nullptr);
        for (const auto& p : window->GetChart()->GetSeries(0)->points) points.emplace_back(p.x, p.y);
        xMax = window->GetChart()->GetDiagram()->axisX.maxValue;
        yMax = window->GetChart()->GetDiagram()->axisY.maxValue;
        dui::test::Click(window->m_PaintManager, L"MileageWnd_btn_close");
    });
    ASSERT_TRUE(dui::test::Click(pm(), L"StatisticsFlow_btn_createChart"));
    ASSERT_TRUE(chart.Done());
    ASSERT_EQ(points.size(), 29u);
    EXPECT_EQ(points[9], std::make_pair(10.0, std::stod(tenth)));
    EXPECT_EQ(xMax, 31);
    double tallest = 0;
    for (const auto& p : points) tallest = std::max(tallest, p.second);
    EXPECT_EQ(yMax, tallest + tallest / 10 + 1);

    // The exports hold the whole month; the workbook names the vehicle column
    // as the mileage page does, the text file as the flow page does.
    const std::string csv = (folder / "flow.csv").string();
    EXPECT_EQ(Export(L"StatisticsFlow_btn_outData", csv), GetLangText(L"StatisticsMileage_T_OutDataSuccess"));
    const std::string text = ReadFileBytes(csv);
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "Vehicle name,Date,Day (MB),Month (MB)");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 30);
    EXPECT_NE(text.find("\r\nBus-101,2024-02-10," + tenth + ","), std::string::npos);
    const std::string xls = (folder / "flow.xls").string();
    EXPECT_EQ(Export(L"StatisticsFlow_btn_outData", xls), GetLangText(L"StatisticsMileage_T_OutDataSuccess"));
    const testing_xlrd::XBook book = testing_xlrd::ReadWithXlrd(xls);
    ASSERT_TRUE(book.ok) << book.error;
    EXPECT_EQ(book.sheets.at(0).name, "Flow");
    EXPECT_EQ(book.sheets.at(0).cells.at({0, 0}).value, "Vehicle");
    EXPECT_EQ(book.sheets.at(0).cells.at({29, 1}).value, "2024-02-29");

    // A search of a group row is refused; the month stays.
    ClickRow(main->GetMainTree()->GetRoot()->children.at(0));
    NextMessage box;
    ASSERT_TRUE(dui::test::Click(pm(), L"StatisticsFlow_btn_search"));
    ASSERT_TRUE(WaitFor([&] { return box.Shown(); }));
    EXPECT_EQ(box.Text(), GetLangText(L"StatisticsMileage_BtSelectEquipment"));
    EXPECT_EQ(FlowPage()->MonthRows().size(), 29u);
}

// The month in progress: the platform answers every day of it, the chart
// draws the days up to today only.
TEST_F(StatisticsPagesTest, FlowChartOfTheCurrentMonthEndsToday) {
    SYSTEMTIME now{};
    win::GetLocalTime(&now);
    ASSERT_TRUE(dui::test::Click(pm(), L"Statistics_Flow"));
    ClickVehicle(L"Bus-101");
    SetPicker(L"StatisticsFlow_dpt_date", now.wYear, now.wMonth, now.wDay, 0, 0, 0);
    ASSERT_TRUE(dui::test::Click(pm(), L"StatisticsFlow_btn_search"));
    ASSERT_TRUE(WaitFor([&] { return Enabled(L"StatisticsFlow_btn_createChart"); }, 20000));
    ASSERT_TRUE(WaitFor([&] { return FlowPage()->MonthRows().size() >= now.wDay; }, 20000));
    double lastDay = 0;
    size_t bars = 0;
    std::wstring title;
    WhenWindow chart(L"MileageWnd", [&](HWND h) {
        auto* window = WindowObject<CFlowWnd>(h);
        ASSERT_NE(window, nullptr);
        bars = window->GetChart()->GetSeries(0)->points.size();
        title = window->m_PaintManager.FindControl(L"MileageWnd_Title")->GetText();
        for (const auto& p : window->GetChart()->GetSeries(0)->points) lastDay = std::max(lastDay, p.x);
        dui::test::Click(window->m_PaintManager, L"MileageWnd_btn_close");
    });
    ASSERT_TRUE(dui::test::Click(pm(), L"StatisticsFlow_btn_createChart"));
    ASSERT_TRUE(chart.Done());
    EXPECT_EQ(bars, static_cast<size_t>(now.wDay));
    EXPECT_EQ(lastDay, now.wDay);
    EXPECT_EQ(title, GetLangText(L"StatisticsMileage_text_curve")) << "the caption band is empty";
}

TEST_F(StatisticsPagesTest, FlowServiceThatStallsOrSendsBrokenRepliesLeavesThePageWorking) {
    ASSERT_TRUE(dui::test::Click(pm(), L"Statistics_Flow"));
    ClickVehicle(L"Bus-101");
    SetPicker(L"StatisticsFlow_dpt_date", 2024, 2, 10, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return Flow().Snapshot().acceptedLogins >= 1; }, 10000));

    // Silence: the page waits, empty, and the window goes on.
    Flow().SetSilent(true);
    ASSERT_TRUE(dui::test::Click(pm(), L"StatisticsFlow_btn_search"));
    ASSERT_TRUE(WaitFor([&] { return Flow().Snapshot().queries >= 1; }));
    dui::test::PumpUntil([] { return false; }, 300);
    EXPECT_TRUE(FlowPage()->MonthRows().empty());
    EXPECT_FALSE(Enabled(L"StatisticsFlow_btn_outData"));
    {
        NextMessage failed;  // an empty month exports nothing
        dui::test::ScriptDialogAnswer(win::Utf8ToWide((folder / "empty.csv").string()));
        FlowPage()->ExportRows();
        ASSERT_TRUE(WaitFor([&] { return failed.Shown(); }));
        EXPECT_EQ(failed.Text(), GetLangText(L"StatisticsMileage_T_OutDataFailed"));
    }

    // A reply cut inside its second record: the whole record is taken, the
    // rest ignored; the picked day never came.
    Flow().SetSilent(false);
    Flow().SetNextReplyBodySize(100);
    ASSERT_TRUE(dui::test::Click(pm(), L"StatisticsFlow_btn_search"));
    ASSERT_TRUE(WaitFor([&] { return FlowPage()->MonthRows().size() == 1; }));
    EXPECT_EQ(FlowPage()->MonthRows().begin()->first, "2024-02-01");
    EXPECT_EQ(List(L"StatisticsFlow_List")->GetCount(), 0);
    ASSERT_TRUE(WaitFor([&] { return Enabled(L"StatisticsFlow_btn_createChart"); }));

    // The next search gets the whole month again over the same link.
    ASSERT_TRUE(dui::test::Click(pm(), L"StatisticsFlow_btn_search"));
    ASSERT_TRUE(WaitFor([&] { return FlowPage()->MonthRows().size() == 29 && List(L"StatisticsFlow_List")->GetCount() == 1; }));

    // A device id longer than the query's field is refused, never sent cut.
    Vehicle(main->MainVehicles(), L"Bus-101")->deviceNode->key = std::wstring(32, L'7').c_str();
    const int queries = Flow().Snapshot().queries;
    NextMessage refused;
    ASSERT_TRUE(dui::test::Click(pm(), L"StatisticsFlow_btn_search"));
    ASSERT_TRUE(WaitFor([&] { return refused.Shown(); }));
    EXPECT_EQ(refused.Text(), GetLangText(L"StatisticsFlow_IdTooLong"));
    dui::test::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(Flow().Snapshot().queries, queries);
    EXPECT_EQ(FlowPage()->MonthRows().size(), 29u);
}

TEST_F(StatisticsPagesTest, OfflinePageTakesAVehicleAndAsksNothing) {
    CStatisticsVehicleOffline* page = main->GetSearch()->GetStatisticsDlg()->GetOfflinePage();
    // Its tab button is hidden; the shell still switches to it.
    EXPECT_FALSE(Visible(L"Statistics_Offline"));
    dui::TNotifyUI select{};
    select.sType = DUI_MSGTYPE_SELECTCHANGED;
    select.pSender = dui::test::Find(pm(), L"Statistics_Offline");
    main->Notify(select);
    dui::test::PumpPending();
    ASSERT_TRUE(page->GetRoot()->IsVisible());
    EXPECT_EQ(Text(L"StatisticsVehicleOffline_text_carNo"), GetLangText(L"StatisticsFlow_text_carNo"));
    auto* combo = static_cast<dui::CComboUI*>(
        dui::test::Find(pm(), L"StatisticsVehicleOffline_cmb_date")->GetInterface(L"Combo"));
    ASSERT_EQ(combo->GetCount(), 6);
    EXPECT_EQ(combo->GetItemAt(5)->GetName(), L"Offline_cmb_5");
    EXPECT_EQ(combo->GetItemAt(3)->GetText(), GetLangText(L"StatisticsVehicleOffline_oneWeek"));
    EXPECT_EQ(combo->GetCurSel(), 0);

    ClickVehicle(L"Bus-101");
    EXPECT_EQ(page->SelectedId(), L"10001");
    EXPECT_EQ(Text(L"StatisticsVehicleOffline_text_showCarNo"), L"Bus-101");
    ClickRow(main->GetMainTree()->GetRoot()->children.at(0));  // a group: nothing changes
    EXPECT_EQ(page->SelectedId(), L"10001");
    ClickVehicle(L"沪A-1002");
    EXPECT_EQ(Text(L"StatisticsVehicleOffline_text_showCarNo"), L"沪A-1002");

    const std::wstring count = Text(L"StatisticsVehicleOffline_text_rowCount");
    for (const wchar_t* button : {L"StatisticsVehicleOffline_btn_search", L"StatisticsVehicleOffline_btn_outData",
                                  L"StatisticsVehicleOffline_btn_createChart"})
        ASSERT_TRUE(dui::test::Click(pm(), button));
    dui::test::PumpUntil([] { return false; }, 200);
    EXPECT_FALSE(FindOwnWindow(L"UIMessageDialog"));
    EXPECT_EQ(List(L"StatisticsVehicleOffline_List")->GetCount(), 0);
    EXPECT_EQ(Text(L"StatisticsVehicleOffline_text_rowCount"), count);
    EXPECT_TRUE(data_->Seen().empty());
}

}  // namespace
