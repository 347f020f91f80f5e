// The alarm search page in the main window against the simulated platform:
// two ticked vehicles, the query the data service receives, the cell texts,
// the counts label, the chart's pie and the exports.
#include "SearchPagesFixture.h"

#include "search/SearchChart.h"
#include "tests/platform/office/XlrdDump.h"
#include "win/CodePage.h"

namespace {

class AlarmSearchTest : public SearchPagesTest {
protected:
    // Scripted alarms of Bus-101 and then 沪A-1002 (name order).
    void ScriptTwoVehicles() {
        // The BusID in the rows is a fixed "x", yet the list is expected to show Bus-101 and
        // 沪A-1002. The vehicle's name therefore comes from the ticked vehicle and not from the
        // answer.
        auto alarm = [](const char* type, const char* id, const char* time, const char* state) {
            return Row("AlarmInfo", {{"autoid", "1"}, {"BusID", "x"}, {"ALARMTYPENAME", type}, {"id", id},
                                     {"Timestamp", time}, {"StateID", state}});
        };
        // The answers are used up in the order of the requests: a count and then its rows, vehicle
        // by vehicle. Each count equals the rows that follow, 2 and 3, which makes the 5 that
        // Search() waits for.
        Answer("2");
        Answer(alarm("6", "5", "1577836800", "1") + alarm("14", "5", "0", "2"));
        Answer("3");
        Answer(alarm("17", "0", "1577840400", "1") + alarm("0", "1", "1577844000", "") + alarm("6", "128", "1577847600", "1"));
    }
    void Search() {
        ASSERT_TRUE(dui::test::Click(pm(), L"SearchAlarm_btn_search"));
        ASSERT_TRUE(WaitFor([&] { return List(L"Search_Alarm_List")->GetCount() == 5; }));
        // The condition is never true, so this pumps messages for the whole 50 ms and lets work
        // still pending after the fifth row finish.
        dui::test::PumpUntil([] { return false; }, 50);
    }
};

TEST_F(AlarmSearchTest, TwoVehiclesGiveTheirAlarmsTextsCountsAndChart) {
    // With more than one vehicle ticked, the page shows a general text in place of a vehicle's
    // name.
    Tick(L"Bus-101");
    Tick(L"沪A-1002");
    EXPECT_EQ(Text(L"SearchAlarm_text_showCarNo"), GetLangText(L"SearchLog_MultiDevice"));
    SetPicker(L"SearchAlarm_dpt_startTime", 2020, 1, 1, 0, 0, 0);
    SetPicker(L"SearchAlarm_dpt_endTime", 2020, 1, 2, 0, 0, 0);
    ScriptTwoVehicles();
    Search();

    // The queries: seconds of the pickers taken as UTC, every type of the first item.
    std::vector<sim::SeenRequest> seen = data_->Seen();
    // Two requests for each of the two vehicles. The size is asserted first because the lines
    // below index into the list.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].method, "GetAlarmDataCount");
    const std::vector<std::pair<std::string, std::string>> count0 = {
        {"v_BusNo", "10001"}, {"v_AlarmID", "0,1,2,3,4,5,6,9,10,11,13,14,15,16,19,20,22"},
        {"v_DBTimeStart", "1577836800"}, {"v_DBTimeEnd", "1577923200"}};
    EXPECT_EQ(seen[0].params, count0);
    EXPECT_EQ(seen[1].method, "GetAlarmData");
    // The third request is the second vehicle's count, which shows that the vehicles are asked one
    // after the other.
    EXPECT_EQ(seen[2].params[0].second, "10002");

    // The bracketed numbers are the set bits of the id, counted from one: 5 has bits 0 and 2 and
    // gives [01] [03], 128 has bit 7 and gives [08]. The fence row has id 5 too but shows no
    // numbers. Type 17 has no name to show, so only its state remains. An empty state reads as
    // ended, like 2.
    const wchar_t* const expected[5][3] = {
        {L"Bus-101", L"2020-01-01 00:00:00 ", L"Video blocked ; raised[01] [03] "},
        {L"Bus-101", L"1970-01-01 00:00:00 ", L"Fence crossing ; ended"},
        {L"沪A-1002", L"2020-01-01 01:00:00 ", L"raised"},
        {L"沪A-1002", L"2020-01-01 02:00:00 ", L"Video loss ; ended[01] "},
        {L"沪A-1002", L"2020-01-01 03:00:00 ", L"Video blocked ; raised[08] "},
    };
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(Cell(L"Search_Alarm_List", r, c), expected[r][c]) << r << "," << c;
    // Raised are the three rows with state 1. The row with state 2 and the one with an empty state
    // count as ended.
    EXPECT_EQ(Text(L"SearchAlarm_text_rowCount"), L"Raised:3  Ended:2");
    EXPECT_EQ(Text(L"SearchAlarm_total_page"), L"Pages:1, current:1.");
    EXPECT_TRUE(dui::test::Find(pm(), L"SearchAlarm_btn_Chart")->IsEnabled());

    // The pie: raised alarms of the searched types, in the ids' text order.
    std::vector<std::pair<std::wstring, double>> slices;
    // Set up before the click, so that it is waiting when the chart window appears. The points are
    // copied out because the callback closes the window, and the slices are compared only
    // afterwards.
    WhenWindow chart(L"SearchChart", [&](HWND h) {
        auto* window = WindowObject<CSearchChart>(h);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->GetChart(), nullptr);
        ASSERT_EQ(window->GetChart()->GetSeriesCount(), 1);
        const chart::ChartSeries* s = window->GetChart()->GetSeries(0);
        EXPECT_EQ(s->kind, chart::SeriesKind::Pie);
        EXPECT_EQ(s->rotation, 20);
        EXPECT_TRUE(window->GetChart()->IsLegendVisible());
        for (const auto& p : s->points) slices.emplace_back(p.label, p.y);
        dui::test::Click(window->m_PaintManager, L"SearchChart_bt_Close");
    });
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchAlarm_btn_Chart"));
    ASSERT_TRUE(chart.Done());
    // The two raised "Video blocked" rows, one of each vehicle, make the single slice. The third
    // raised alarm has type 17, which is not among the types asked for, and ended alarms are left
    // out.
    EXPECT_EQ(slices, (std::vector<std::pair<std::wstring, double>>{{L"Video blocked", 2}}));

    // CSV: code page 936, the row number first, no quotes where none are needed.
    const std::string csv = (folder / "alarms.csv").string();
    // The dialog's answer must be in place before the export button is clicked. The ending of the
    // name chooses the format: .csv here, .xls in the next test.
    dui::test::ScriptDialogAnswer(win::Utf8ToWide(csv));
    {
        // Created before the click so that the box the export shows is caught. The inner block
        // ends its life before the test goes on.
        NextMessage done;
        ASSERT_TRUE(dui::test::Click(pm(), L"SearchAlarm_btn_outData"));
        ASSERT_TRUE(WaitFor([&] { return done.Shown(); }));
        EXPECT_EQ(done.Text(), GetLangText(L"SearchAlarm_T_OutDataSuccess"));
    }
    EXPECT_EQ(dui::test::LastFileDialog().filter, L"csv File (*.csv)|*.csv|txt File (*.txt)|*.txt|xls File (*.xls)|*.xls|");
    // The cells go out exactly as the list shows them, trailing blanks included. The whole file is
    // compared as bytes, so the encoding and the CR LF line ends are checked too.
    EXPECT_EQ(ReadFileBytes(csv), win::Utf8ToCp936("No.,Vehicle,Alarm time,Alarm\r\n"
                                                   "1,Bus-101,2020-01-01 00:00:00 ,Video blocked ; raised[01] [03] \r\n"
                                                   "2,Bus-101,1970-01-01 00:00:00 ,Fence crossing ; ended\r\n"
                                                   "3,沪A-1002,2020-01-01 01:00:00 ,raised\r\n"
                                                   "4,沪A-1002,2020-01-01 02:00:00 ,Video loss ; ended[01] \r\n"
                                                   "5,沪A-1002,2020-01-01 03:00:00 ,Video blocked ; raised[08] \r\n"));
}

TEST_F(AlarmSearchTest, SortsByHeaderAndExportsAWorkbookThatAnotherReaderOpens) {
    Tick(L"Bus-101");
    Tick(L"沪A-1002");
    // The pickers are left alone here, as the scripted answers do not depend on the range.
    ScriptTwoVehicles();
    Search();
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchAlarm_HeaderItem_AlarmTime"));
    ASSERT_TRUE(WaitFor([&] { return List(L"Search_Alarm_List")->GetCount() == 5; }));
    // The second click on the same header gives the descending order checked below. The list holds
    // five rows before and after sorting, so the wait for five cannot tell that the sort is done.
    // The pumping after it gives it time.
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchAlarm_HeaderItem_AlarmTime"));
    ASSERT_TRUE(WaitFor([&] { return List(L"Search_Alarm_List")->GetCount() == 5; }));
    dui::test::PumpUntil([] { return false; }, 50);
    EXPECT_EQ(Cell(L"Search_Alarm_List", 0, 1), L"2020-01-01 03:00:00 ");  // descending
    EXPECT_EQ(Cell(L"Search_Alarm_List", 4, 1), L"1970-01-01 00:00:00 ");

    const std::string xls = (folder / "alarms.xls").string();
    dui::test::ScriptDialogAnswer(win::Utf8ToWide(xls));
    NextMessage done;
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchAlarm_btn_outData"));
    ASSERT_TRUE(WaitFor([&] { return done.Shown(); }));
    const testing_xlrd::XBook book = testing_xlrd::ReadWithXlrd(xls);
    ASSERT_TRUE(book.ok) << book.error;
    ASSERT_EQ(book.sheets.size(), 1u);
    EXPECT_EQ(book.sheets[0].name, "AlarmInfoLog");
    // Row 0 holds the headings and column 0 the row number, so a cell of the list is found one row
    // down and one column to the right. A missing cell makes at() throw instead of reading as
    // empty.
    auto cell = [&](int r, int c) { return book.sheets[0].cells.at({r, c}).value; };
    EXPECT_EQ(cell(0, 0), "No.");
    EXPECT_EQ(cell(1, 2), "2020-01-01 03:00:00 ");  // the export follows the sort
    EXPECT_EQ(cell(5, 1), "Bus-101");
    // In descending order the third row is the 01:00 alarm of 沪A-1002, and the 1970 alarm of
    // Bus-101 is last.
    EXPECT_EQ(cell(3, 1), "沪A-1002");
}

TEST_F(AlarmSearchTest, FailuresAreToldAndNotShownAsNoData) {
    // No vehicle: the message, and nothing asked.
    {
        // Each message is awaited in a block of its own, so one watcher is gone before the next is
        // made.
        NextMessage box;
        ASSERT_TRUE(dui::test::Click(pm(), L"SearchAlarm_btn_search"));
        ASSERT_TRUE(WaitFor([&] { return box.Shown(); }));
        EXPECT_EQ(box.Text(), GetLangText(L"SearchAlarm_BtSelectEquipment"));
    }
    EXPECT_TRUE(data_->Seen().empty());

    // A count that fails is a failure, not "no data".
    Tick(L"Bus-101");
    // The fault meets the first request of the search, which is the count, so no rows are asked
    // for.
    data_->Script({sim::Fault::Http500, {}});
    {
        NextMessage box;
        ASSERT_TRUE(dui::test::Click(pm(), L"SearchAlarm_btn_search"));
        ASSERT_TRUE(WaitFor([&] { return box.Shown(); }));
        EXPECT_EQ(box.Text(), GetLangText(L"SearchAlarm_MessageConnectWrapper"));
    }
    // The next click only works once the button is enabled again, so the test waits for the search
    // to end.
    ASSERT_TRUE(WaitFor([&] { return dui::test::Find(pm(), L"SearchAlarm_btn_search")->IsEnabled(); }));

    // A search that finds nothing says so; the chart stays off.
    Answer("0");
    {
        NextMessage box;
        ASSERT_TRUE(dui::test::Click(pm(), L"SearchAlarm_btn_search"));
        ASSERT_TRUE(WaitFor([&] { return box.Shown(); }));
        EXPECT_EQ(box.Text(), GetLangText(L"SearchAlarm_Search_NoData"));
    }
    ASSERT_TRUE(WaitFor([&] { return dui::test::Find(pm(), L"SearchAlarm_btn_outData")->IsEnabled(); }));
    EXPECT_FALSE(dui::test::Find(pm(), L"SearchAlarm_btn_Chart")->IsEnabled());
    {
        // Exporting an empty list gives a message too, and not the one the empty search gave.
        NextMessage box;
        ASSERT_TRUE(dui::test::Click(pm(), L"SearchAlarm_btn_outData"));
        ASSERT_TRUE(WaitFor([&] { return box.Shown(); }));
        EXPECT_EQ(box.Text(), GetLangText(L"SearchAlarm_NoData"));
    }

    // The service down: the connection box over the main window; Cancel.
    data_->Stop();
    // The service is stopped last, as no later search could be answered. The callback must be
    // waiting before the click, since it is what presses Cancel in the box.
    WhenWindow cancel(L"UIMessageDialog", [](HWND h) {
        auto* box = WindowObject<kvui::CMessageDialog>(h);
        if (box) dui::test::Click(box->m_pm, L"MessageBox_Cancel");
    });
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchAlarm_btn_search"));
    ASSERT_TRUE(WaitFor([&] { return cancel.Done(); }));
}

TEST_F(AlarmSearchTest, AlarmsOfTheSimulatedHistory) {
    // Nothing is scripted, so the service answers from its own scenario. The number of alarms is
    // not fixed here, which is why the test waits for any row instead of using Search().
    Tick(L"Bus-101");
    SetPicker(L"SearchAlarm_dpt_startTime", 2026, 11, 18, 0, 0, 0);
    SetPicker(L"SearchAlarm_dpt_endTime", 2026, 11, 25, 23, 59, 59);
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchAlarm_btn_search"));
    ASSERT_TRUE(WaitFor([&] { return List(L"Search_Alarm_List")->GetCount() > 0; }));
    dui::test::PumpUntil([] { return false; }, 100);
    EXPECT_EQ(Cell(L"Search_Alarm_List", 0, 0), L"Bus-101");
    // rfind with position 0 is a test for a prefix: the first alarm must lie in November 2026, as
    // the searched range does.
    EXPECT_EQ(Cell(L"Search_Alarm_List", 0, 1).rfind(L"2026-11-", 0), 0u);
}

}  // namespace

namespace {

// A date typed in a date box counts once the box is left (here by a click on
// Search, without Return); one that is no date is refused with a box and the
// search runs on the time the box kept.
TEST_F(AlarmSearchTest, TypedDatesCountWhenTheBoxIsLeftAndInvalidOnesAreRefused) {
    Tick(L"Bus-101");
    SetPicker(L"SearchAlarm_dpt_startTime", 2020, 1, 1, 0, 0, 0);
    SetPicker(L"SearchAlarm_dpt_endTime", 2020, 1, 3, 0, 0, 0);
    // The click puts the cursor in the box and the text is typed without Return. An ASSERT inside
    // the lambda leaves only the lambda, so the test itself goes on and the later checks decide.
    auto typeInto = [&](const wchar_t* box, const std::wstring& text) {
        ASSERT_TRUE(dui::test::Click(pm(), box));
        ASSERT_TRUE(dui::test::Type(pm(), text));
    };
    // Runs a search that finds nothing and returns the start time the service was sent, the third
    // parameter of the count request. It waits for the message and for the button, so it can be
    // called again at once. It uses EXPECT because a function that returns a value cannot use
    // ASSERT.
    auto searchedFrom = [&] {
        Answer("0");
        NextMessage none;  // "no data"
        EXPECT_TRUE(dui::test::Click(pm(), L"SearchAlarm_btn_search"));
        EXPECT_TRUE(WaitFor([&] { return none.Shown(); }));
        EXPECT_TRUE(WaitFor([&] { return dui::test::Find(pm(), L"SearchAlarm_btn_search")->IsEnabled(); }));
        const std::vector<sim::SeenRequest> seen = data_->Seen();
        return seen.empty() ? std::string() : seen.back().params[2].second;
    };

    typeInto(L"SearchAlarm_dpt_startTime", L"2020-01-02 00:00:00");
    // One day after the picker's first value: 1577836800 + 86400 = 1577923200. The click on Search
    // is what leaves the box and makes the typed date count.
    EXPECT_EQ(searchedFrom(), "1577923200");
    EXPECT_EQ(Text(L"SearchAlarm_dpt_startTime"), L"2020-01-02 00:00:00");

    // One text has the form of a date but month 13 and day 45, the other has no such form. Both
    // must be refused.
    for (const wchar_t* wrong : {L"2020-13-45 00:00:00", L"yesterday"}) {
        typeInto(L"SearchAlarm_dpt_startTime", wrong);
        NextMessage refused;
        // The box is left by a click on the other date box, so the refusal is seen without a
        // search running.
        ASSERT_TRUE(dui::test::Click(pm(), L"SearchAlarm_dpt_endTime"));
        ASSERT_TRUE(WaitFor([&] { return refused.Shown(); }));
        EXPECT_NE(refused.Text().find(wrong), std::wstring::npos) << win::WideToUtf8(refused.Text());
        // The box returns to the last date it accepted, 2 January, and not to the one the picker
        // was first set to. The search after it still sends that time.
        EXPECT_EQ(Text(L"SearchAlarm_dpt_startTime"), L"2020-01-02 00:00:00");
        EXPECT_EQ(searchedFrom(), "1577923200");
    }
}

}  // namespace
