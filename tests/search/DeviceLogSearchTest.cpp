// The device-log search: the record texts parsed by position, the content
// composed through the translation tables (English texts), and the page in
// the main window asking the simulated devices, paging, sorting and
// exporting.
#include "SearchPagesFixture.h"

#include "search/SearchLog.h"
#include "search/SearchLogText.h"
#include "win/CodePage.h"

namespace {

// Checks the log search from the parsing of one record to the finished CSV file. The first two
// tests call the parsing and translating functions directly with literal texts. The others work
// the page as a user would: open the log tab, tick vehicles, set both time pickers, click search,
// then wait for rows or a message box. What they read comes back through the list's cells, the
// labels and the exported bytes. The tab must be opened before anything on it is clicked, and
// dialog answers and message watchers must be in place before the click that needs them.
class DeviceLogSearchTest : public SearchPagesTest {
protected:
    CSearchLog* Log() { return main->GetSearch()->GetSearchDlg()->GetLogPage(); }
};

// The keys are not matched by name: "B:0" and "TYPE:4" both give the type because they stand
// second. The time is in seconds since 1970, shown in UTC with a trailing blank that callers have
// to expect.
TEST_F(DeviceLogSearchTest, RecordTextsAreTakenByPosition) {
    DeviceLogRecord r = ParseDeviceLogRecord(L"A:x B:0 C:2 D:0 E:boot");
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.subtype, 2);
    EXPECT_EQ(r.timeText, L"1970-01-01 00:00:00 ");
    EXPECT_EQ(r.message, L"boot");
    // This form has no subtype, so 60 is read as the time, one minute after midnight, and the
    // subtype stays 0.
    r = ParseDeviceLogRecord(L"DEVICEID:x TYPE:4 TIME:60 MSG:disk1 recover");
    EXPECT_EQ(r.type, 4);
    EXPECT_EQ(r.subtype, 0);
    EXPECT_EQ(r.timeText, L"1970-01-01 00:01:00 ");
    EXPECT_EQ(r.message, L"disk1 recover");
    // The first token may lack a colon, and the message runs to the end of the record with its own
    // blanks and colons kept.
    r = ParseDeviceLogRecord(L"A B:1 C:2 D:1700000000 MSG:a b: c:d");
    EXPECT_EQ(r.timeText, L"2023-11-14 22:13:20 ");
    EXPECT_EQ(r.message, L"a b: c:d");
    r = ParseDeviceLogRecord(L"nothing");  // no blank: empty tokens, no crash
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.message, L"");
}

// The content is up to three parts, type, subtype and message, joined by " ; ". An unknown subtype
// leaves its part empty, as 10 does under type 1, and an unknown type such as 9 adds no text. The
// digit after "Channel1_" is a hexadecimal mask with the lowest bit for AV1: c is 1100, so AV3,4,
// and 7 is 0111, so AV1,2,3. The mask f is not expanded but shown as it came.
TEST_F(DeviceLogSearchTest, ContentThroughTheTables) {
    struct Case {
        const wchar_t* kind;
        int type, subtype;
        const wchar_t* message;
        const wchar_t* content;
    } cases[] = {
        {L"4", 1, 9, L"boot", L"Local operation ; Local reboot ; Boot"},
        {L"4", 1, 10, L"Shutdown", L"Local operation ;  ; Shutdown"},
        {L"4", 4, 0, L"disk2 recover", L" Disk 2 recovered"},
        {L"4", 0, 3, L"", L"Alarm log ; Motion detection end"},
        {L"4", 2, 99, L"", L"Remote operation ;"},
        {L"4", 9, 0, L"", L""},
        {L"4", 6, 0, L"Channel1_c", L" AV3,4"},
        {L"4", 6, 0, L"Channel1_7", L" AV1,2,3"},
        {L"4", 6, 0, L"Channel", L" AV"},
        {L"4", 6, 0, L"Channel5", L" AV5"},
        {L"4", 6, 0, L"Channel9", L" Channel 9"},
        {L"4", 6, 0, L"Channel1_f", L" Channel 1_f"},
        {L"4", 6, 0, L"ChannelAll", L" All channels"},
        {L"4", 6, 0, L"Alarm3", L" Alarm input 3"},
        {L"4", 6, 0, L"AlarmSet", L" Alarm settings"},
        {L"4", 6, 0, L"Alarm12", L" Alarm 12"},
        {L"4", 6, 0, L"SpeedAlarm", L" Speed alarm"},
        {L"4", 6, 0, L"G-Sensor", L" G-sensor"},
        {L"4", 6, 0, L"  boot  ", L" Boot"},
        {L"4", 6, 0, L"Boot", L" Boot"},  // letter case counts: shown as it came
        {L"4", 6, 0, L"xyz", L" xyz"},
        {L"6", 0, 0, L"boot", L" Boot"},
        // A device word with printf directives is text, never a format.
        {L"4", 6, 0, L"Channel%n%s", L" Channel %n%s"},
    };
    for (const Case& c : cases) {
        // All cases share one expectation, so the trace tells which message failed.
        SCOPED_TRACE(win::WideToUtf8(c.message));
        EXPECT_EQ(ComposeLogContent(c.kind, c.type, c.subtype, c.message), c.content);
    }
    // Starts non-empty to prove that a failed lookup clears the output and does not leave the old
    // text in it.
    std::wstring out = L"x";
    // The content above translates "boot", yet it is no keyword here; callers need the return
    // value to tell the two apart.
    EXPECT_FALSE(TranslateLogKeyword(L"boot", out));
    EXPECT_EQ(out, L"");
    EXPECT_TRUE(TranslateLogKeyword(L"Channel1_b", out));
    // A found keyword brings its own leading separator. The mask b is 1011, hence channels 1, 2
    // and 4.
    EXPECT_EQ(out, L" ; AV1,2,4");
    EXPECT_EQ(TranslateLogMessage(L""), L"");
}

TEST_F(DeviceLogSearchTest, SearchesTheDevicesPagesSortsAndExports) {
    ASSERT_TRUE(dui::test::Click(pm(), L"Search_BtLog"));
    Tick(L"Bus-101");
    Tick(L"Bus-105");
    // With two vehicles ticked the label shows a general text in place of one name.
    EXPECT_EQ(Text(L"SearchLog_text_showCarNo"), GetLangText(L"SearchLog_MultiDevice"));
    SetPicker(L"SearchLog_dpt_startTime", 2026, 11, 20, 0, 0, 0);
    SetPicker(L"SearchLog_dpt_endTime", 2026, 11, 20, 23, 59, 59);
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchLog_btn_search"));
    // Twelve records for each of two vehicles make 24. The enabled button is waited for as well,
    // because the row count alone does not show that the search has ended.
    ASSERT_TRUE(WaitFor([&] {
        return List(L"Search_Log_List")->GetCount() == 24 && dui::test::Find(pm(), L"SearchLog_btn_search")->IsEnabled();
    }));
    // The condition is never true, so this runs the message loop for its full limit and lets late
    // updates land before cells are read.
    dui::test::PumpUntil([] { return false; }, 50);
    // Each vehicle's records are numbered from 1, in name order.
    EXPECT_EQ(Cell(L"Search_Log_List", 0, 0), L"1");
    EXPECT_EQ(Cell(L"Search_Log_List", 0, 1), L"Bus-101");
    // Rows 0 to 11 belong to Bus-101, so row 12 is the first of Bus-105 and its number starts
    // again.
    EXPECT_EQ(Cell(L"Search_Log_List", 12, 0), L"1");
    EXPECT_EQ(Cell(L"Search_Log_List", 12, 1), L"Bus-105");
    EXPECT_EQ(Cell(L"Search_Log_List", 0, 2).substr(0, 11), L"2026-11-20 ");
    // A set, since the test asks which texts occur among the first vehicle's rows and not in what
    // order.
    std::set<std::wstring> contents;
    for (int r = 0; r < 12; ++r) contents.insert(Cell(L"Search_Log_List", r, 3));
    EXPECT_TRUE(contents.count(L"Local operation ; Power on ; Boot"));
    EXPECT_TRUE(contents.count(L"Remote operation ; Remote configuration ; Network settings"));
    EXPECT_TRUE(contents.count(L" AV1,2"));
    EXPECT_EQ(Text(L"SearchLog_text_rowCount"), L"Rows:24");
    EXPECT_EQ(Log()->PageCount(), 1);

    // Sorting by content, ascending: byte order of the texts.
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchLog_HeaderItem_Content"));
    // The count was 24 before the sort too, so this can pass at once; the pump after it gives the
    // reordered rows time to arrive.
    ASSERT_TRUE(WaitFor([&] { return List(L"Search_Log_List")->GetCount() == 24; }));
    dui::test::PumpUntil([] { return false; }, 50);
    // A blank sorts before every letter, which puts the contents without a type text first.
    EXPECT_EQ(Cell(L"Search_Log_List", 0, 3), L" AV1,2");

    // The export numbers the rows 1 to 24 in their current order.
    const std::string csv = (folder / "logs.csv").string();
    dui::test::ScriptDialogAnswer(win::Utf8ToWide(csv));
    NextMessage done;
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchLog_btn_outData"));
    ASSERT_TRUE(WaitFor([&] { return done.Shown(); }));
    EXPECT_EQ(done.Text(), GetLangText(L"SearchLog_T_OutDataSuccess"));
    const std::string bytes = ReadFileBytes(csv);
    // Position 0 means the file begins with the header, followed directly by row 1.
    EXPECT_EQ(bytes.find("No.,Vehicle,Time,Content\r\n1,"), 0u);
    EXPECT_NE(bytes.find("\r\n24,"), std::string::npos);
    EXPECT_NE(bytes.find(",\" AV1,2\"\r\n"), std::string::npos);  // a comma in a cell is quoted
}

TEST_F(DeviceLogSearchTest, AnExportWhoseFileIsSlowLeavesTheListAlone) {
    ASSERT_TRUE(dui::test::Click(pm(), L"Search_BtLog"));
    Tick(L"Bus-101");
    SetPicker(L"SearchLog_dpt_startTime", 2026, 11, 20, 0, 0, 0);
    SetPicker(L"SearchLog_dpt_endTime", 2026, 11, 20, 23, 59, 59);
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchLog_btn_search"));
    ASSERT_TRUE(WaitFor([&] {
        return List(L"Search_Log_List")->GetCount() == 12 && dui::test::Find(pm(), L"SearchLog_btn_search")->IsEnabled();
    }));
    // Hands over the page's own lock and a read of the list; the read expects the first row to be
    // unchanged.
    ExpectListFreeWhileExportStalls(L"SearchLog_btn_outData", Log()->PageLock,
                                    [&] { EXPECT_EQ(Cell(L"Search_Log_List", 0, 1), L"Bus-101"); });
}

TEST_F(DeviceLogSearchTest, NoVehicleAndNoRows) {
    ASSERT_TRUE(dui::test::Click(pm(), L"Search_BtLog"));
    {
        // The inner block ends this watcher before the second one below is made, so each catches
        // its own box.
        NextMessage box;
        ASSERT_TRUE(dui::test::Click(pm(), L"SearchLog_btn_search"));
        ASSERT_TRUE(WaitFor([&] { return box.Shown(); }));
        EXPECT_EQ(box.Text(), GetLangText(L"SearchLog_BtSelectEquipment"));
    }
    Tick(L"Bus-101");
    SetPicker(L"SearchLog_dpt_startTime", 2026, 11, 20, 0, 0, 0);
    SetPicker(L"SearchLog_dpt_endTime", 2026, 11, 19, 0, 0, 0);  // ends before it starts: nothing
    NextMessage box;
    ASSERT_TRUE(dui::test::Click(pm(), L"SearchLog_btn_search"));
    ASSERT_TRUE(WaitFor([&] { return box.Shown(); }));
    EXPECT_EQ(box.Text(), GetLangText(L"SearchLog_Search_NoData"));
}

}  // namespace
