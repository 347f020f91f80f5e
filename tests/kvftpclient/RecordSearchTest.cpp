// The uploaded-record search headless against the simulated upload service:
// the kind and time texts, a search through the page's buttons, the CSV, TXT
// and XLS exports, and answers the tool did not ask for.
#include <fstream>
#include <sstream>

#include "KvFtpFixture.h"
#include "dui/SystemDialogs.h"
#include "kvftpclient/RecordSearch.h"
#include "office/Workbook.h"

namespace {

// Binary mode keeps line ends and zero bytes as they are on disk, so a comparison with an expected
// string is exact to the byte.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Both functions are static and take their words as arguments, so this test needs neither a window
// nor the service.
TEST(RecordTexts, KindAndTimeTexts) {
    struct Case {
        std::uint8_t kind, bits1, bits2;
        const wchar_t* text;
    };
    // The number is the index of a set bit, and 8 when none is set. Kinds 1 and 2 read the first
    // mask: 0x04 has bit 2 set and gives IO2, 0x08 gives Ch3, and a zero mask gives IO8 although
    // the second is 0xFF. Kind 0 reads the second mask, so 0x01 gives chn0 despite 0xFF in the
    // first. Kind 7 is worded like kind 0.
    const Case cases[] = {
        {1, 0x04, 0, L"IO2,alarm"},  {1, 0x00, 0xFF, L"IO8,alarm"},     {2, 0x08, 0, L"Ch3,loss"},
        {0, 0xFF, 0x01, L"chn0 rec"}, {7, 0, 0x80, L"chn7 rec"},          {0, 0, 0, L"chn8 rec"},
    };
    for (const Case& c : cases) {
        UploadedRecord r;
        r.kind = c.kind;
        r.alarmBits = c.bits1;
        r.channelBits = c.bits2;
        EXPECT_EQ(CRecordSearch::KindText(r, L"alarm", L"Ch", L"loss", L"rec"), c.text);
    }
    // Times are written without a local offset, and negative seconds count back from 1970. The
    // last value is 20775 whole days plus 40000 s, and 40000 s is 11:06:40.
    EXPECT_EQ(CRecordSearch::TimeText(0), L"1970-01-01 00:00:00");
    EXPECT_EQ(CRecordSearch::TimeText(-1), L"1969-12-31 23:59:59");
    EXPECT_EQ(CRecordSearch::TimeText(1795000000), L"2026-11-18 11:06:40");

    // A path that fills its 64 bytes has no terminating zero and is kept whole.
    UploadedRecord full;
    full.path = std::string(64, 'p');
    std::uint8_t bytes[UploadedRecord::kSize];
    // An assertion rather than an expectation, because the array is uninitialised and Decode must
    // not read it if Encode failed.
    ASSERT_TRUE(full.Encode(bytes));
    EXPECT_EQ(UploadedRecord::Decode(bytes).path, full.path);
}

// Each test starts with the window open, the whole fleet listed and the record page shown.
class RecordSearchTest : public KvFtpTest {
protected:
    void SetUp() override {
        KvFtpTest::SetUp();
        OpenWindow();
        // The devices arrive by messages, so they are pumped in first; the tests look up device
        // rows at once and would find none otherwise.
        ASSERT_TRUE(dui::test::PumpUntil([&] { return DeviceRows() == kFleetSize; }, 8000));
        ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"FTP_Main_Bt_RecordSearch"));
        dui::test::PumpPending();
    }
    // The structure is zeroed first, so the weekday and milliseconds, which are not set here,
    // reach the picker as 0.
    void SetPicker(const wchar_t* name, WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s) {
        SYSTEMTIME t{};
        t.wYear = y;
        t.wMonth = mo;
        t.wDay = d;
        t.wHour = h;
        t.wMinute = mi;
        t.wSecond = s;
        static_cast<dui::CDateTimeUI*>(dui::test::Find(dlg->m_PaintManager, name))->SetTime(&t);
    }
    // For clicks that end in a message box. The answer object must exist before the click, since
    // the box comes up during it, and the text is read while that object is still alive.
    std::wstring ClickAndAnswer(const wchar_t* button) {
        BoxAnswer answer;
        EXPECT_TRUE(dui::test::Click(dlg->m_PaintManager, button));
        return BoxAnswer::Text();
    }
    // The path is scripted before the click because the file dialog opens during it. Callers read
    // the file right after this returns, without pumping, so they rely on the export being
    // finished within the click. The result is the filter the dialog was offered.
    std::wstring Export(const fs::path& path) {
        dui::test::ScriptDialogAnswer(win::Utf8ToWide(path.string()));
        EXPECT_TRUE(dui::test::Click(dlg->m_PaintManager, L"Record_Bt_Out"));
        return dui::test::LastFileDialog().filter;
    }
};

TEST_F(RecordSearchTest, SearchListsTheDevicesRecordingsAndExportsThem) {
    // Neither without a device nor with a span that ends before it starts.
    EXPECT_EQ(ClickAndAnswer(L"Record_Bt_Search"), GetLangText(L"FTPConfigSet_Msg_Device"));
    ASSERT_TRUE(ClickRow(DeviceNode(5), 150));
    // The end lies one second before the start, the smallest span that runs backwards. With a
    // device now selected, the search gets past the device check and stops at this one.
    SetPicker(L"Record_Time_StartTime", 2026, 11, 18, 0, 0, 0);
    SetPicker(L"Record_Time_Endime", 2026, 11, 17, 23, 59, 59);
    EXPECT_EQ(ClickAndAnswer(L"Record_Bt_Search"), GetLangText(L"AlarmLinkage_Message_Time"));
    // Both refusals happen in the tool: no request has reached the service.
    EXPECT_TRUE(Seen().searches.empty());

    SetPicker(L"Record_Time_StartTime", 2026, 11, 17, 0, 0, 0);
    SetPicker(L"Record_Time_Endime", 2026, 11, 18, 23, 59, 59);
    ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"Record_Bt_Search"));
    time_t from = 0, to = 0;
    ASSERT_TRUE(sim::ParseTime("2026-11-17 00:00:00", from));
    ASSERT_TRUE(sim::ParseTime("2026-11-18 23:59:59", to));
    // The expected rows come from the simulated service's own function, for the same device and
    // the same span as the pickers.
    const auto expected = sim::UploadService::Recordings(TestFleet().vehicles[5], 77, from, to);
    // The literals below rest on this count: 12 list rows, 13 sheet rows and the last index 11.
    ASSERT_EQ(expected.size(), 12u);
    CRecordSearch& page = dlg->RecordSearchPage();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return page.Rows().size() == expected.size(); }, 5000));
    auto* list = static_cast<dui::CListUI*>(dui::test::Find(dlg->m_PaintManager, L"Record_List_Data"));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return list->GetCount() == 12; }, 2000));

    // The request: 126 bytes, the device's id and the span as the pickers show it.
    const auto request = Seen().searches.at(0);
    // The two times follow the header at byte 76 in fields of 25 bytes: 76 + 25 = 101 and 101 + 25
    // = 126. Each text has 19 characters, and the string constructor stops at the zero after it.
    ASSERT_EQ(request.size(), 126u);
    EXPECT_EQ(ServerMsgHeader::Decode(request.data()).Text2(), DeviceId(5));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(request.data() + 76)), "2026-11-17 00:00:00");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(request.data() + 101)), "2026-11-18 23:59:59");

    std::vector<std::string> lines{win::WideToCp936(GetLangText(L"FTPRecord_List_DeviceName") + L"," +
                                                    GetLangText(L"FTPRecord_List_Time") + L"," +
                                                    GetLangText(L"FTPRecord_List_Type") + L"," +
                                                    GetLangText(L"FTPRecord_List_FilePath"))};
    const auto rows = page.Rows();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const UploadedRecord& r = expected[i];
        const std::wstring kind = CRecordSearch::KindText(r, GetLangText(L"FTPRecord_AlarmVideo"),
                                                          GetLangText(L"FTPRecord_Chn"),
                                                          GetLangText(L"FTPRecord_LossVideo"),
                                                          GetLangText(L"FTPRecord_OrdinaryVideo"));
        EXPECT_EQ(std::wstring(page.GetItemText(list, static_cast<int>(i), 0)), L"Bus,5");
        EXPECT_EQ(std::wstring(page.GetItemText(list, static_cast<int>(i), 1)), CRecordSearch::TimeText(r.start));
        EXPECT_EQ(std::wstring(page.GetItemText(list, static_cast<int>(i), 2)), kind);
        EXPECT_EQ(std::wstring(page.GetItemText(list, static_cast<int>(i), 3)), win::Utf8ToWide(r.path));
        // The list has no column for the end time, so it is checked on the stored row.
        EXPECT_EQ(rows[i].end, CRecordSearch::TimeText(r.end));
        // A cell that holds the separator is quoted: the device's name, and
        // the kind texts of alarm and video-loss recordings.
        const std::string kindCell = kind.find(L',') == std::wstring::npos ? win::WideToCp936(kind)
                                                                              : "\"" + win::WideToCp936(kind) + "\"";
        lines.push_back("\"Bus,5\"," + win::WideToCp936(CRecordSearch::TimeText(r.start)) + "," + kindCell + "," +
                        r.path);
    }
    std::string text;
    // The last line ends in CR LF too.
    for (const auto& line : lines) text += line + "\r\n";

    EXPECT_EQ(Export(folder / "records.csv"),
              L"csv File (*.csv)|*.csv|txt File (*.txt)|*.txt|xls File (*.xls)|*.xls|");
    EXPECT_EQ(ReadBytes(folder / "records.csv"), text);
    EXPECT_EQ(ReadBytes(folder / "records.csv").find('\0'), std::string::npos);
    Export(folder / "records.txt");
    EXPECT_EQ(ReadBytes(folder / "records.txt"), text);
    // Only the final extension picks the format: a name with .xls in the middle still gives text.
    Export(folder / "records.xls.csv");
    EXPECT_EQ(ReadBytes(folder / "records.xls.csv"), text);

    Export(folder / "records.xls");
    office::Workbook book;
    std::string error;
    ASSERT_TRUE(book.Load((folder / "records.xls").string(), &error)) << error;
    const int sheet = book.FindSheet(L"RecordInfo");
    ASSERT_GE(sheet, 0);
    const office::Sheet& s = book.GetSheet(sheet);
    // One heading row and 12 recordings, so sheet row 12 holds expected[11]. Cells hold the plain
    // name, without the quotes of the text formats.
    EXPECT_EQ(s.RowCount(), 13u);
    EXPECT_EQ(s.Find(0, 0)->Display(), GetLangText(L"FTPRecord_List_DeviceName"));
    EXPECT_EQ(s.Find(12, 0)->Display(), L"Bus,5");
    EXPECT_EQ(s.Find(12, 1)->Display(), CRecordSearch::TimeText(expected[11].start));
    EXPECT_EQ(s.Find(12, 3)->Display(), win::Utf8ToWide(expected[11].path));

    // A new search empties the list first.
    ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"Record_Bt_Search"));
    // Without the emptying the second answer would bring the rows to 24. The search count keeps
    // the wait from ending on the first search's 12 rows.
    ASSERT_TRUE(dui::test::PumpUntil([&] { return Seen().searches.size() == 2 && page.Rows().size() == 12; }, 5000));
    dui::test::PumpPending();
    EXPECT_EQ(list->GetCount(), 12);
}

// An answer the tool did not ask for: whole records only, and a device id the
// device list did not hold shows an empty name.
TEST_F(RecordSearchTest, AnAnswerAddsItsWholeRecordsOnly) {
    // Two records of 75 bytes and a remainder of 10, too short for a third.
    std::vector<std::uint8_t> body(150 + 10);
    UploadedRecord r;
    r.kind = UploadedRecord::kAlarm;
    r.alarmBits = 0x02;
    r.start = 100;
    r.end = 200;
    r.path = std::string(64, 'x');
    r.Encode(body.data());
    r.path = "/b";
    r.Encode(body.data() + 75);
    ServerMsgHeader h;
    h.type = ServerMsgHeader::kReply;
    h.command = CmdRecordSearch;
    h.SetText2("NO-SUCH-ID");
    service.SendRaw(upload::BuildMessage(h, body.data(), body.size()));
    CRecordSearch& page = dlg->RecordSearchPage();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return page.Rows().size() == 2; }, 5000));
    // Gives a wrongly added third row time to appear before the count is checked again.
    dui::test::PumpUntil([] { return false; }, 200);
    const auto rows = page.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].deviceName, L"");
    EXPECT_EQ(rows[0].path, std::wstring(64, L'x'));
    EXPECT_EQ(rows[1].path, L"/b");
    // The second record reuses the first one's fields apart from the path, so its mask is still
    // 0x02: bit 1, hence IO1.
    EXPECT_EQ(rows[1].kind, L"IO1," + GetLangText(L"FTPRecord_AlarmVideo"));
    EXPECT_TRUE(dlg->IsLinkUp());
}

// Answers past what a search lists are dropped: the list keeps its bound,
// the information list says so once, and the window is not flooded with a
// message per record.
TEST_F(RecordSearchTest, AnswersPastTheLimitAreDroppedWithAMessage) {
    constexpr std::size_t kPerAnswer = 15000;
    std::vector<std::uint8_t> body(kPerAnswer * UploadedRecord::kSize);
    for (std::size_t i = 0; i < kPerAnswer; ++i) {
        UploadedRecord r;
        r.start = static_cast<std::int32_t>(i);
        // The path carries the record's index within its answer, which later tells where the list
        // was cut.
        r.path = "/rec/" + std::to_string(i);
        r.Encode(body.data() + i * UploadedRecord::kSize);
    }
    ServerMsgHeader h;
    h.type = ServerMsgHeader::kReply;
    h.command = CmdRecordSearch;
    h.SetText2(DeviceId(1));
    const auto answer = upload::BuildMessage(h, body.data(), body.size());
    // 45000 records in all. The limit is reached within the second answer, so the third is dropped
    // whole and must not add another message.
    for (int i = 0; i < 3; ++i) service.SendRaw(answer);
    CRecordSearch& page = dlg->RecordSearchPage();
    const std::wstring limitText =
        GetLangText(L"FTPRecord_Msg_Limit") + L" " + std::to_wstring(CRecordSearch::kMaxRecords);
    auto limitRows = [&] {
        int n = 0;
        for (const auto& [time, text] : dlg->LogEntries()) n += text == limitText;
        return n;
    };
    auto* list = static_cast<dui::CListUI*>(dui::test::Find(dlg->m_PaintManager, L"Record_List_Data"));
    ASSERT_TRUE(dui::test::PumpUntil(
        [&] { return limitRows() > 0 && list->GetCount() == static_cast<int>(CRecordSearch::kMaxRecords); }, 20000));
    // Leaves time for a second limit message or surplus rows to show up.
    dui::test::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(page.Rows().size(), CRecordSearch::kMaxRecords);
    EXPECT_EQ(limitRows(), 1);
    // The first answer fills 15000 rows, and the rest come from the second, whose indexes start at
    // 0 again. Were the limit 20000, the last row would be /rec/4999.
    EXPECT_EQ(page.Rows().back().path, L"/rec/" + std::to_wstring(CRecordSearch::kMaxRecords - kPerAnswer - 1));
    EXPECT_TRUE(dlg->IsLinkUp());

    // A new search lists again from none.
    dlg->GetTree()->SelectItem(dlg->GetTree()->GetItemIndex(DeviceNode(1)->row), false, false);
    ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"Record_Bt_Search"));
    // The count is 1 because the three answers above came without a request.
    ASSERT_TRUE(dui::test::PumpUntil([&] { return Seen().searches.size() == 1 && !page.Rows().empty(); }, 5000));
    // Rows left from before would have kept the list at its limit.
    EXPECT_LT(page.Rows().size(), CRecordSearch::kMaxRecords);
}

}  // namespace
