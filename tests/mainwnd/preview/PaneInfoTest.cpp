// The pane state text and the names of recordings and snapshots.
#include <gtest/gtest.h>

#include "preview/PaneInfo.h"

namespace {

SYSTEMTIME At(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s) {
    // The weekday and milliseconds stay unset, so a name under test may depend on the six given
    // fields only.
    SYSTEMTIME t;
    t.wYear = y, t.wMonth = mo, t.wDay = d, t.wHour = h, t.wMinute = mi, t.wSecond = s;
    return t;
}

}  // namespace

TEST(PaneInfoTest, ValuesEndAtTheirAmpersand) {
    const std::wstring text = L"PLAYSOURCE:1&DEVICEID:10001&CHN:3&RECSTATE:1&HAVEAUDIO:1";
    EXPECT_EQ(GetPaneInfoValue(L"PLAYSOURCE:", L"&", text), L"1");
    EXPECT_EQ(GetPaneInfoValue(L"DEVICEID:", L"&", text), L"10001");
    EXPECT_EQ(PaneNumber(text, L"CHN:"), 3);
    // No "&" after the last item, and a missing key: empty.
    EXPECT_EQ(GetPaneInfoValue(L"HAVEAUDIO:", L"&", text), L"");
    EXPECT_EQ(GetPaneInfoValue(L"NOPE:", L"&", text), L"");
    EXPECT_EQ(GetPaneInfoValue(L"CHN:", L"&", L""), L"");
    // Letters, a minus sign and 99999999999, which is past the 32-bit limit of 2147483647, all
    // give -1, so a negative result means there is no usable number.
    EXPECT_EQ(PaneNumber(L"CHN:x&", L"CHN:"), -1);
    EXPECT_EQ(PaneNumber(L"CHN:-1&", L"CHN:"), -1);
    EXPECT_EQ(PaneNumber(L"CHN:99999999999&", L"CHN:"), -1);

    PaneState s;
    // The added "&" closes HAVEAUDIO, which would otherwise read as empty.
    ReadPaneState(text + L"&", s);
    EXPECT_EQ(s.live, 1);
    EXPECT_EQ(std::wstring(s.deviceId), L"10001");
    EXPECT_EQ(s.channel, 3);
    EXPECT_EQ(s.recordState, 1);
    EXPECT_EQ(s.hasAudio, 1);
    // The same state is filled a second time to show that old values go: PLAYSOURCE:2 is not live,
    // and the id becomes empty although the text holds one.
    ReadPaneState(L"PLAYSOURCE:2&DEVICEID:10001&", s);
    EXPECT_EQ(s.live, 0);
    EXPECT_EQ(std::wstring(s.deviceId), L"");
    // A long device id is cut to 49 characters.
    ReadPaneState(L"PLAYSOURCE:1&DEVICEID:" + std::wstring(80, L'7') + L"&CHN:0&", s);
    EXPECT_EQ(std::wstring(s.deviceId), std::wstring(49, L'7'));
}

TEST(PaneInfoTest, FileNamesOfRecordingsAndSnapshots) {
    const SYSTEMTIME t = At(2015, 3, 9, 8, 5, 2);
    EXPECT_EQ(DayFolderName(t), L"2015-03-09");
    // Channels count from 0 in the call and from 1 in the name, so 1 becomes chn02.
    EXPECT_EQ(RecordFileName(L"bus07", t, 1), L"bus07_20150309_080502_chn02.ifv");
    // The speed text is multiplied by 1.852: 20 gives 37.04, which shows as 37.040001 in single
    // precision with six decimals.
    EXPECT_EQ(SnapshotFileName(L"bus07", t, 1, L"11352.1234", L"2232.5678", L"20", L".jpg"),
              L"bus07_20150309_080502_02_11352.1234_2232.5678_37.040001.jpg");
    // One empty coordinate drops both from the name, while an empty speed counts as zero.
    EXPECT_EQ(SnapshotFileName(L"bus07", t, 1, L"", L"2232.5678", L"", L".bmp"), L"bus07_20150309_080502_02_0.000000.bmp");
    // Texts from outside never add a folder level.
    EXPECT_EQ(RecordFileName(L"../a\\b:c", t, 0), L".._a_b_c_20150309_080502_chn01.ifv");
    EXPECT_EQ(SnapshotFileName(L"x", t, 0, L"1/2", L"..\\3", L"1", L".jpg"), L"x_20150309_080502_01_1_2_.._3_1.852000.jpg");
}
