// The IO search page in the main window against the simulated data service:
// two vehicles, the row texts, a state outside the table, sorting, the
// export in query order.
#include "SearchPagesFixture.h"

#include "search/SearchIO.h"
#include "win/CodePage.h"

namespace {

// Drives the IO page through its real controls. Scripted answers are queued before the search, and
// a test that queues none gets the data service's own history.
class IOSearchTest : public SearchPagesTest {
protected:
    void SetUp() override {
        // Comes first because it creates the main window, logs in and opens the search pages; the
        // tab layout cannot be found before that.
        SearchPagesTest::SetUp();
        // The page's tab button is hidden: the page is shown by its layout.
        auto* tabs = static_cast<dui::CTabLayoutUI*>(dui::test::Find(pm(), L"Search_TabLayout"));
        tabs->SelectItem(4);
        dui::test::PumpPending();
    }
    CSearchIO* IO() { return main->GetSearch()->GetSearchDlg()->GetIOPage(); }
    static std::string IoRecord(const char* time, const char* type, const char* state) {
        return Row("IOData", {{"time", time}, {"type", type}, {"state", state}});
    }
    // The row count alone is not proof that the search has ended, so the button must be enabled
    // again too. A failed ASSERT in here leaves this helper, not the calling test.
    void Search(int rows) {
        ASSERT_TRUE(dui::test::Click(pm(), L"SearchIO_btn_search"));
        ASSERT_TRUE(WaitFor([&] {
            return List(L"Search_IO_List")->GetCount() == rows && dui::test::Find(pm(), L"SearchIO_btn_search")->IsEnabled();
        }));
        // The condition never holds, so this simply handles messages for 50 ms and lets late ones
        // settle before cells are read.
        dui::test::PumpUntil([] { return false; }, 50);
    }
};

TEST_F(IOSearchTest, TwoVehiclesTheirRowsSortingAndTheExport) {
    Tick(L"Bus-101");
    Tick(L"沪A-1002");
    // Each vehicle takes two answers, first its row count and then its rows, in the order the
    // vehicles are queried. Swapping or dropping one would shift all later answers.
    Answer("3");
    Answer(IoRecord("0", "3", "1") + IoRecord("1700000000", "10", "0") + IoRecord("1700000001", "2", "7"));
    Answer("2");
    Answer(IoRecord("1600000000", "1", "1") + IoRecord("junk", "4", "0"));
    Search(5);
    // Time and IO texts end in a space, which the cells really contain. A time that is no number,
    // "junk", reads as 0 and shows the start of 1970.
    const std::wstring expected[5][4] = {
        {L"Bus-101", L"1970-01-01 00:00:00 ", L"IO-3 ", L"On"},
        {L"Bus-101", L"2023-11-14 22:13:20 ", L"IO-10 ", L"Off"},
        {L"Bus-101", L"2023-11-14 22:13:21 ", L"IO-2 ", L"7"},  // no text for 7: its number
        {L"沪A-1002", L"2020-09-13 12:26:40 ", L"IO-1 ", L"On"},
        {L"沪A-1002", L"1970-01-01 00:00:00 ", L"IO-4 ", L"Off"},
    };
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(Cell(L"Search_IO_List", r, c), expected[r][c]) << r << "," << c;
    EXPECT_EQ(Text(L"SearchIO_text_rowCount"), L"Rows:2");  // the last vehicle's count

    // The IO column ascending: "IO-10 " before "IO-2 ".
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchIO_HeaderItem_IOInfo"));
    ASSERT_TRUE(WaitFor([&] { return List(L"Search_IO_List")->GetCount() == 5; }));
    dui::test::PumpUntil([] { return false; }, 50);
    // The trailing space matters to the text order: "IO-1 " precedes "IO-10 " because a space
    // sorts before "0". This row belongs to the second vehicle, so the sort mixes the vehicles.
    EXPECT_EQ(Cell(L"Search_IO_List", 0, 2), L"IO-1 ");
    EXPECT_EQ(Cell(L"Search_IO_List", 1, 2), L"IO-10 ");
    EXPECT_EQ(Cell(L"Search_IO_List", 2, 2), L"IO-2 ");

    // The export keeps the query order and the service's texts.
    const std::string csv = (folder / "io.CSV").string();
    // The answer has to be waiting before the click, since the export button opens the file
    // dialog.
    dui::test::ScriptDialogAnswer(win::Utf8ToWide(csv));
    NextMessage done;
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchIO_btn_outData"));
    ASSERT_TRUE(WaitFor([&] { return done.Shown(); }));
    // The list is still sorted by IO at this point, yet the file is not. It holds the vehicle's
    // number instead of its name, the raw seconds and states, and "junk" as received. Unlike a
    // track file, it ends with a line break.
    EXPECT_EQ(ReadFileBytes(csv), win::Utf8ToCp936("No.,Vehicle,Time,IO,State\r\n"
                                                   "1,10001,0,3,1\r\n"
                                                   "2,10001,1700000000,10,0\r\n"
                                                   "3,10001,1700000001,2,7\r\n"
                                                   "4,10002,1600000000,1,1\r\n"
                                                   "5,10002,junk,4,0\r\n"));
}

// An export whose file is slow to write leaves the list alone; a path that
// contains ".xls" anywhere is a workbook.
TEST_F(IOSearchTest, ExportWritesFromACopyAndAnXlsInThePathMakesAWorkbook) {
    Tick(L"Bus-101");
    Answer("2");
    Answer(IoRecord("1700000000", "10", "0") + IoRecord("1700000001", "2", "1"));
    Search(2);
    // While the file's rename is held up, the helper tries the page's lock from the test's thread
    // and reads a cell. Writing under that lock would freeze the list for as long as the disk
    // takes.
    ExpectListFreeWhileExportStalls(L"SearchIO_btn_outData", IO()->PageLock,
                                    [&] { EXPECT_EQ(Cell(L"Search_IO_List", 1, 2), L"IO-2 "); });

    // The name ends in .txt, so the workbook format can come only from the ".xls" in the middle.
    const std::string book = (folder / "report.xls.txt").string();
    dui::test::ScriptDialogAnswer(win::Utf8ToWide(book));
    NextMessage done;
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchIO_btn_outData"));
    ASSERT_TRUE(WaitFor([&] { return done.Shown(); }));
    EXPECT_EQ(done.Text(), GetLangText(L"SearchIO_T_OutDataSuccess"));
    EXPECT_EQ(ReadFileBytes(book).substr(0, 4), std::string("\xD0\xCF\x11\xE0"));  // a compound file
}

TEST_F(IOSearchTest, RecordsOfTheSimulatedHistory) {
    Tick(L"Bus-101");
    // The range is set explicitly so that it covers days of the simulated history, whatever the
    // pickers start with.
    SetPicker(L"SearchIO_dpt_startTime", 2026, 11, 18, 0, 0, 0);
    SetPicker(L"SearchIO_dpt_endTime", 2026, 11, 25, 23, 59, 59);
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchIO_btn_search"));
    ASSERT_TRUE(WaitFor([&] {
        return List(L"Search_IO_List")->GetCount() > 0 && dui::test::Find(pm(), L"SearchIO_btn_search")->IsEnabled();
    }));
    dui::test::PumpUntil([] { return false; }, 50);
    // Just the fixed parts of the texts are compared, as the exact records depend on the scenario.
    EXPECT_EQ(Cell(L"Search_IO_List", 0, 1).substr(0, 8), L"2026-11-");
    EXPECT_EQ(Cell(L"Search_IO_List", 0, 2).substr(0, 3), L"IO-");
    // With a single vehicle ticked, the count of the last vehicle equals the rows in the list.
    EXPECT_EQ(Text(L"SearchIO_text_rowCount"), L"Rows:" + std::to_wstring(List(L"Search_IO_List")->GetCount()));
}

TEST_F(IOSearchTest, NoRowsAndAFailingService) {
    Tick(L"Bus-101");
    {
        // A count of 0 ends the query, so no rows answer is queued. One left over would be served
        // to the next search.
        Answer("0");
        NextMessage box;
        ASSERT_TRUE(dui::test::Click(pm(), L"SearchIO_btn_search"));
        ASSERT_TRUE(WaitFor([&] { return box.Shown(); }));
        EXPECT_EQ(box.Text(), GetLangText(L"SearchIO_Search_NoData"));
    }
    // The message can appear while the button is still disabled, and a click on it then would not
    // start the second search.
    ASSERT_TRUE(WaitFor([&] { return dui::test::Find(pm(), L"SearchIO_btn_search")->IsEnabled(); }));
    data_->Script({sim::Fault::Http500, ""});
    NextMessage box;
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchIO_btn_search"));
    ASSERT_TRUE(WaitFor([&] { return box.Shown(); }));
    // A failed request has its own message, distinct from that of an empty result, and leaves no
    // rows behind.
    EXPECT_EQ(box.Text(), GetLangText(L"SearchIO_MessageConnectWrapper"));
    EXPECT_EQ(List(L"Search_IO_List")->GetCount(), 0);
}

}  // namespace
