// The playback page's pure rules as tables: the record-file text, the record
// types, the download cut and names, the transfer texts, the export marks,
// the local-file information, the pane state and the settings file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "playback/DownloadResume.h"
#include "playback/MyPlayerWnd.h"
#include "playback/MyTimelineWnd.h"
#include "playback/PlayBackTexts.h"
#include "playback/PlayBackLoadPic.h"
#include "playback/PlaybackSettings.h"
#include "playback/RecordFileInfo.h"
#include "shell/SystemDep.h"
#include "win/CodePage.h"
#include "win/Window.h"

namespace {

// Shared by all the tests below: the texts they compare come out of a language table held as
// global state, so it has to be chosen before a formatter runs.
class PlaybackPartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The path is built from the source directory, so the result does not depend on the folder
        // the tests are started from. Language 2 gives the English wording expected below, such as
        // "Download failed".
        SetLangIniPath(win::Utf8ToWide(NORVANE_SOURCE_DIR "/resources/Language/SvrLanguage.ini"));
        SetLangIndex(2);
    }
};

// 2024-03-05 10:00:00 UTC.
constexpr std::int32_t kTen = 1709632800;

}  // namespace

TEST_F(PlaybackPartsTest, RecordFileTextFillsTheRecordAndKeepsLowBytes) {
    // 257 is 0x101, so keeping one byte leaves channel 1. The type 131 is above 127 and must
    // survive as an unsigned value. The end time lies 1800 s after the start.
    const RecordFileInfo r = ParseRecordFileText(
        L"DEVICEID:10001 CH:257 TYPE:131 STARTTIME:1709632800 ENDTIME:1709634600 IMGFORMAT:1 STREAMFLAG:2 "
        L"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t  FILESIZE:1572864 FILEOFFSET:7 FILENAME:ch01_a.ifv");
    EXPECT_EQ(r.deviceId, L"10001");
    EXPECT_EQ(r.channel, 1);  // 257: only the low byte
    EXPECT_EQ(r.recordType, 131);
    EXPECT_EQ(r.start, kTen);
    EXPECT_EQ(r.end, kTen + 1800);
    EXPECT_EQ(r.fileSize, 1572864);
    EXPECT_EQ(r.fileOffset, 7);
    EXPECT_EQ(r.fileName, L"ch01_a.ifv");
    // The picture form has 13 tabs; a text that ends early leaves zeros.
    const RecordFileInfo p = ParseRecordFileText(
        L"DEVICEID:10001 CH:0 TYPE:0 STARTTIME:5 ENDTIME:5 IMGFORMAT:1 STREAMFLAG:0 \t\t\t\t\t\t\t\t\t\t\t\t\t  "
        L"FILESIZE:12345 FILEOFFSET:0 FILENAME:/pic/a/b.jpg");
    EXPECT_EQ(p.fileSize, 12345);
    EXPECT_EQ(p.fileName, L"/pic/a/b.jpg");
    // The text stops inside the TYPE item. What was read before that point, here the channel, is
    // kept, and the later fields stay zero or empty instead of holding leftovers.
    const RecordFileInfo cut = ParseRecordFileText(L"DEVICEID:10001 CH:3 TYPE:");
    EXPECT_EQ(cut.channel, 3);
    EXPECT_EQ(cut.start, 0);
    EXPECT_EQ(cut.fileName, L"");
    // Over-long words are cut to 63 characters, never past the field.
    const RecordFileInfo longId = ParseRecordFileText(L"DEVICEID:" + std::wstring(200, L'x') + L" CH:1");
    EXPECT_EQ(longId.deviceId.size(), 63u);
}

TEST_F(PlaybackPartsTest, RecordTypesAndChannelMask) {
    // Index -1, what a list without a selection gives, acts like index 0. Both give the widest
    // value, which is 16 for one model family and 255 for the other. An index past the list, 9
    // here, also falls back to 16.
    struct Case {
        bool rv41;
        int index;
        std::int32_t value;
    } cases[] = {{false, -1, 16}, {false, 0, 16}, {false, 1, 1}, {false, 2, 2}, {false, 3, 4}, {false, 4, 8},
                 {false, 9, 16},  {true, -1, 255}, {true, 0, 255}, {true, 1, 1}, {true, 3, 3},  {true, 4, 16}};
    for (const Case& c : cases) EXPECT_EQ(RecordTypeValue(c.rv41, c.index), c.value) << c.rv41 << " " << c.index;
    // One bit per channel from bit 0 up, so 4 channels give binary 1111 = 15. Zero and negative
    // counts must give an empty mask, because shifting by a negative amount is undefined in C++.
    EXPECT_EQ(ChannelMask(4), 15);
    EXPECT_EQ(ChannelMask(0), 0);
    EXPECT_EQ(ChannelMask(-3), 0);
    EXPECT_TRUE(IsRv41Model(L"RV41_ty_3"));
    // The bare prefix is not enough; the model name must go on after it.
    EXPECT_FALSE(IsRv41Model(L"RV41"));
}

TEST_F(PlaybackPartsTest, DownloadRangeCutsRecordingsAndNamesTheFile) {
    RecordFileInfo r;
    r.channel = 2;
    r.deviceName = L"Bus/101";
    r.start = kTen;
    r.end = kTen + 600;
    // CutToWindow rewrites the record it is given, so it works on a copy and r stays whole for the
    // table below.
    RecordFileInfo a = r;
    ASSERT_TRUE(CutToWindow(a, kTen + 300, kTen + 1200));
    // The recording runs 10:00 to 10:10 and the window 10:05 to 10:20, which leaves 10:05 to
    // 10:10. After the cut, start and end are seconds from the recording's own beginning (300 and
    // 600), while downloadStart and downloadEnd remain absolute times.
    EXPECT_EQ(a.start, 300);
    EXPECT_EQ(a.end, 600);
    EXPECT_EQ(a.downloadStart, kTen + 300);
    EXPECT_EQ(a.downloadEnd, kTen + 600);
    // The name carries the times of the cut part, not of the whole recording, and the expected
    // digits are UTC. The slash in the device name becomes an underscore, since it would otherwise
    // split the path into another folder.
    EXPECT_EQ(DownloadFileName(a, false), L"Bus_101_20240305_100500_20240305_101000_Chn02.ifv");
    // The device's cleaned name is also used as a subfolder. The last argument picks the
    // extension, avi here and ifv above.
    EXPECT_EQ(DownloadFilePath(L"c:\\downloadfile\\", a, true),
              L"c:\\downloadfile\\Bus_101\\Bus_101_20240305_100500_20240305_101000_Chn02.avi");
    // The windows are given relative to a recording of 600 s. Merely touching at an edge is no
    // overlap, so the last two rows are refused.
    struct Case {
        std::int32_t from, to;
        bool ok;
        std::int32_t start, end;
    } cases[] = {
        {kTen - 100, kTen + 700, true, 0, 600},    // inside
        {kTen + 100, kTen + 200, true, 100, 200},  // covers
        {kTen - 100, kTen + 300, true, 0, 300},    // overlaps the start
        {kTen + 600, kTen + 900, false, 0, 0},     // ends exactly at the range start
        {kTen - 600, kTen, false, 0, 0},           // starts exactly at the range end
    };
    for (const Case& c : cases) {
        RecordFileInfo x = r;
        EXPECT_EQ(CutToWindow(x, c.from, c.to), c.ok) << c.from - kTen;
        // The offsets are compared only after a successful cut; the zeros in the refused rows are
        // fillers.
        if (c.ok) {
            EXPECT_EQ(std::make_pair(x.start, x.end), std::make_pair(c.start, c.end)) << c.from - kTen;
        }
    }
}

TEST_F(PlaybackPartsTest, TransferTexts) {
    // Units step by 1024 and change exactly at the boundary: 1023 is still bytes, 1024 is already
    // 1.00 KB. The largest row, 2^30, still fits the 32-bit argument.
    struct Size {
        std::int32_t bytes;
        const wchar_t* text;
    } sizes[] = {{0, L"0.00 B"},       {1023, L"1023.00 B"},     {1024, L"1.00 KB"},
                 {1536, L"1.50 KB"},   {1048576, L"1.00 MB"},    {1073741824, L"1.00 GB"}};
    for (const Size& s : sizes) EXPECT_EQ(FormatSizeText(s.bytes), s.text);
    // A unit changes only above its limit: 60 stays in seconds and 3600 in minutes, while 61 s is
    // shown as 1 minute with the remainder dropped.
    struct Duration {
        double seconds;
        const wchar_t* text;
    } durations[] = {{60, L"60 seconds"}, {61, L"1 minutes"}, {3600, L"60 minutes"}, {7200, L"2 hours"}};
    for (const Duration& d : durations) EXPECT_EQ(FormatDurationText(d.seconds), d.text);
    // Only 1999 ms have passed between the two tick values, too short for a useful speed, so the
    // text stays empty.
    EXPECT_EQ(FormatProgressText(10485760, 0, 5242880, 1000, 2999), L"");  // within the first 2000 ms
    EXPECT_EQ(FormatProgressText(100, 0, 100, 0, 9000), L"");              // done reached total
    // 5 MB arrived in 5000 ms, which is 1 MB/S, and the 5 MB still missing take another 5 seconds.
    EXPECT_EQ(FormatProgressText(10485760, 0, 5242880, 1000, 6000),
              L"Left 5 seconds --- 5.00 MB/10.00 MB(1.00 MB/S)");
    // The second argument is the byte count the transfer began with. It began at 500 and is still
    // at 500, so nothing has arrived, the speed is zero and no remaining time can be divided out
    // of it.
    EXPECT_EQ(FormatProgressText(1000, 500, 500, 0, 3000), L"Left unknown --- 500.00 B/1000.00 B(unknown)");
    // 63000 - 1000 is 62 s, shown as 1 minute by the same duration rule as above.
    EXPECT_EQ(FormatDoneText(2048, 1000, 63000), L"Downloaded(took 1 minutes) --- 2.00 KB");
    EXPECT_EQ(FormatFailText(), L"Download failed");
}

TEST_F(PlaybackPartsTest, ProgressPercentTreatsAMissingTotalAsAFailure) {
    // -1 is the failure result, distinct from a real 0 percent. A total of zero or less gives it,
    // which also avoids a division by zero, and so does a nonzero error even when the counts look
    // fine. Too many bytes are capped: 300 of 200 gives 100.
    struct Case {
        std::int32_t error, done, total;
        int percent;
    } cases[] = {{0, 50, 200, 25}, {0, 200, 200, 100}, {0, 300, 200, 100}, {0, 0, 0, -1},
                 {0, 10, 0, -1},   {0, 10, -5, -1},    {3, 50, 200, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(DownloadPercent(c.error, c.done, c.total), c.percent) << c.error << " " << c.done << "/" << c.total;
}

TEST_F(PlaybackPartsTest, ExportMarksRecordsWithoutASeamlessNeighbour) {
    auto rec = [](int ch, std::int32_t s, std::int32_t e) {
        RecordFileInfo r;
        r.channel = static_cast<std::uint8_t>(ch);
        r.start = s;
        r.end = e;
        return r;
    };
    // Neighbours are taken in list order, per channel, and the list runs mainly from late to
    // early. The gap d is therefore the start of the channel's previous entry minus the end of the
    // current one. For records[1] that is 300 - 270 = 30 s, for records[2] 0 - (-61) = 61 s, and
    // for records[4] -600 - (-100) = -500 s.
    std::vector<RecordFileInfo> records = {rec(1, kTen + 300, kTen + 600), rec(1, kTen, kTen + 270),
                                           rec(1, kTen - 600, kTen - 61), rec(2, kTen, kTen + 60),
                                           rec(1, kTen - 300, kTen - 100), rec(20, kTen, kTen + 10)};
    MarkGaps(records);
    EXPECT_EQ(records[0].mark, 0);  // the first of its channel
    EXPECT_EQ(records[1].mark, 0);  // 30 s before its successor
    EXPECT_EQ(records[2].mark, 1);  // 61 s
    EXPECT_EQ(records[3].mark, 0);  // first of channel 2
    EXPECT_EQ(records[4].mark, 1);  // overlaps (d < 0)
    EXPECT_EQ(records[5].mark, 0);  // a channel beyond the 16 followed
    EXPECT_EQ(RecordTypeTextId(65, false), L"PlayBackFrm_CbFileTimer");
    EXPECT_EQ(RecordTypeTextId(195, true), L"PlayBackFrm_CbFileAlarm");
    // A type without a text gives an empty id, not a default one.
    EXPECT_EQ(RecordTypeTextId(9, false), L"");
}

// The second argument is an offset in seconds added to STARTTIME. The sum has to fit 32 bits as
// well: in the last damaged text below, 2147483000 + 3600 is 2147486600, past the maximum of
// 2147483647, although the start alone would fit.
TEST_F(PlaybackPartsTest, LocalFileInformationAndChannels) {
    LocalFileEntry e;
    ASSERT_TRUE(ParseLocalFileInfo(L"STARTTIME:1000&FRAMERATE:25&TOTALTIMEMILLSEC:61500&HASAUDIO:0", 3600, e));
    EXPECT_EQ(e.start, 4600);
    // 61500 ms are cut down to 61 whole seconds, and the end is derived from that: 4600 + 61 =
    // 4661.
    EXPECT_EQ(e.length, 61);
    EXPECT_EQ(e.end, 4661);
    // FRAMERATE is missing here, and one missing item is enough to refuse the whole text.
    EXPECT_FALSE(ParseLocalFileInfo(L"STARTTIME:1000&TOTALTIMEMILLSEC:61500&HASAUDIO:0", 0, e));
    EXPECT_FALSE(ParseLocalFileInfo(L"", 0, e));
    // Times of a damaged file that a second count cannot hold are refused.
    for (const wchar_t* damaged : {L"STARTTIME:1795000000&FRAMERATE:25&TOTALTIMEMILLSEC:60666666666000&HASAUDIO:1",
                                   L"STARTTIME:99999999999&FRAMERATE:25&TOTALTIMEMILLSEC:1000&HASAUDIO:1",
                                   L"STARTTIME:2147483000&FRAMERATE:25&TOTALTIMEMILLSEC:1000000&HASAUDIO:1"})
        EXPECT_FALSE(ParseLocalFileInfo(damaged, 3600, e)) << damaged;
    // Digits after "chn" give the channel; a name without that marker can still supply it, as the
    // 12 in ab12cd does. Where no digits are found the result is 0, also when the name ends right
    // after the marker.
    EXPECT_EQ(LocalFileChannel(L"Bus_chn03_x.ifv"), 3);
    EXPECT_EQ(LocalFileChannel(L"ab12cd.ifv"), 12);
    EXPECT_EQ(LocalFileChannel(L"abcdef.ifv"), 0);
    EXPECT_EQ(LocalFileChannel(L"chn"), 0);
}

TEST_F(PlaybackPartsTest, PaneStateAndPictureNames) {
    const PaneState s = ParsePaneState(L"PLAYSOURCE:1&DEVICEID:&CHN:3&");
    EXPECT_EQ(s.playSource, 1);
    EXPECT_EQ(s.deviceId, L"");
    EXPECT_EQ(s.channel, 3);
    EXPECT_EQ(s.hasAudio, 0);
    EXPECT_EQ(ParsePaneState(L"PLAYSOURCE:2&DEVICEID:10001&CHN:3&").channel, 0);  // filled for live only
    EXPECT_EQ(ParsePaneState(L"garbage").playSource, 0);
    // A value counts only when its closing delimiter is found, which is why the pane texts above
    // end with "&".
    EXPECT_EQ(ExtractItemValue(L"CHN:", L"&", L"CHN:7"), L"");
    // Case is ignored, but the name must end in a dot and jpg; an inner .jpg before another
    // extension does not count.
    for (const wchar_t* jpg : {L"a.JPG", L"x.y.jpg"}) EXPECT_TRUE(IsJpgFileName(jpg)) << jpg;
    for (const wchar_t* other : {L"a.jpeg", L"jpg", L"a.jpg.avi"}) EXPECT_FALSE(IsJpgFileName(other)) << other;
}

TEST_F(PlaybackPartsTest, SettingsFileRoundTripsAndFallsBackToTheDefaultFolder) {
    PlaybackFolders f;
    f.download = L"d:\\videos\\";
    f.snapshot = L"e:\\snaps\\";
    f.picture = "f:\\pics\\";
    const std::string text = FormatPlaybackSettings(f);
    EXPECT_NE(text.find("<kvplayback>"), std::string::npos);
    EXPECT_NE(text.find("<info downloadsavepath="), std::string::npos);
    PlaybackFolders back;
    ASSERT_TRUE(ParsePlaybackSettings(text, back));
    EXPECT_EQ(back.download, f.download);
    EXPECT_EQ(back.snapshot, f.snapshot);
    EXPECT_EQ(back.picture, f.picture);
    PlaybackFolders missing;
    // Set beforehand to show that an absent picture path leaves the caller's value alone, whereas
    // an absent download path is replaced by the default folder.
    missing.picture = "kept";
    ASSERT_TRUE(ParsePlaybackSettings("<kvplayback><info snapsavepath=\"s\"/></kvplayback>", missing));
    EXPECT_EQ(missing.download, kDefaultDownloadFolder);
    EXPECT_EQ(missing.picture, "kept");
    EXPECT_FALSE(ParsePlaybackSettings("not xml", missing));
}

// The timeline's geometry, segments, cursors and channel selection in a
// window of its own (W = 1024 usable pixels).
TEST_F(PlaybackPartsTest, TimelinePlacesSegmentsAndCursorsAndSelectsChannels) {
    CMyTimelineWnd frame(nullptr, nullptr);
    ASSERT_TRUE(frame.Create(nullptr, RECT{0, 0, 1064, 300}, 80002));
    frame.CreateChildren();
    CTimelineWnd& t = frame.Timeline();
    // Fatal on purpose, because the geometry and mouse steps below need a real timeline window.
    ASSERT_NE(t.GetSafeHwnd(), nullptr);
    t.SetRowCount(3);
    t.SetRowCount(0);  // ignored
    EXPECT_EQ(t.GetRowCount(), 3);
    t.SetRowCount(4);
    const std::int32_t s = kTen;
    // 4096 s over 1024 pixels make 4 s per pixel, so the segment from 400 to 800 s must lie at x
    // 100 to 200.
    t.SetRange(s, s + 4096, false);
    t.AddSegment(0, s + 400, s + 800, false);
    t.AddSegment(1, s - 500, s - 100, false);    // before the range
    t.AddSegment(1, s + 5000, s + 6000, false);  // after it
    t.AddSegment(2, s - 100, s + 40, false);     // clipped to the start
    t.AddSegment(9, s, s + 10, false);           // a channel beyond the rows
    ASSERT_EQ(t.Segments(0).size(), 1u);
    EXPECT_EQ(t.Segments(0)[0].x0, 100);
    EXPECT_EQ(t.Segments(0)[0].x1, 200);
    EXPECT_TRUE(t.Segments(1).empty());
    ASSERT_EQ(t.Segments(2).size(), 1u);
    EXPECT_EQ(t.Segments(2)[0].start, s);
    t.SetRange(s + 10, s, false);  // inverted: nothing changes
    EXPECT_EQ(t.RangeStart(), s);
    t.SetStartCursorTime(s, false);
    t.SetEndCursorTime(s + 4096, false);
    EXPECT_EQ(t.GetStartCursorTime(), s);
    EXPECT_EQ(t.GetEndCursorTime(), s + 4096);

    // Range mode: equal cursors select nothing; checked boxes are the channels.
    frame.SetMode(1);
    std::int32_t from = 0, to = 0;
    EXPECT_TRUE(frame.GetSelectedRange(from, to));
    // Both cursors now stand on s, so the range is empty and the call reports failure.
    t.SetEndCursorTime(s, false);
    EXPECT_FALSE(frame.GetSelectedRange(from, to));
    // The index counts from 0, so this checks the third box and adds to the one already checked.
    frame.OnChannelButton(2);
    std::uint8_t marked[CMyTimelineWnd::kBoxes] = {};
    // In this mode the answer is in the marks and the return value is -1. Single-cursor mode works
    // the other way round, returning the row and accepting a null array.
    EXPECT_EQ(frame.GetSelectedChannels(marked), -1);
    EXPECT_EQ(marked[0], 1);  // box 1 starts checked
    EXPECT_EQ(marked[1], 0);
    EXPECT_EQ(marked[2], 1);
    // Single-cursor mode: the row under the mouse after a left click.
    frame.SetMode(0);
    RECT client{};
    win::GetClientRect(t.GetSafeHwnd(), &client);
    // The rows share the client height left after 24 pixels at the top and 20 at the bottom.
    // Adding h / 2 below aims at the middle of a row, so rounding cannot shift the hit to a
    // neighbour.
    const int h = (client.bottom - 24 - 20) / 4;
    // The handlers are called directly, so no real mouse input is needed. The click lands on row 0
    // and the move after it on row 2, which shows that the selection follows the mouse.
    t.OnLButtonDown(300, 24 + h / 2);
    t.OnMouseMove(300, 24 + 2 * h + h / 2);
    EXPECT_EQ(frame.GetSelectedChannels(nullptr), 2);
    t.OnRButtonDown();
    t.OnMouseMove(300, 24 + h / 2);
    EXPECT_EQ(frame.GetSelectedChannels(nullptr), 2);  // no longer follows
}

// The note beside a partial download reads back as written; any other part,
// recording or announced size is another recording; a damaged note is none.
TEST_F(PlaybackPartsTest, ResumeNoteNamesThePartOfTheRecordingItHolds) {
    RecordFileInfo r;
    r.deviceId = L"10001";
    // The characters outside ASCII check that a wide name survives being written to the narrow
    // note text and read back.
    r.fileName = L"通道_ch01.ifv";
    r.channel = 1;
    r.fileOffset = 7;
    r.downloadStart = kTen + 60;
    r.downloadEnd = kTen + 120;
    r.fileSize = 28800000;
    ResumeNote note = ResumeNote::Of(r);
    // Set on the note itself, apart from the values taken from the record, and it has to survive
    // the round trip too.
    note.total = 1234567;
    ResumeNote back;
    ASSERT_TRUE(ParseResumeNote(FormatResumeNote(note), back));
    EXPECT_TRUE(back.SameRecording(note));
    EXPECT_EQ(back.fileName, r.fileName);
    EXPECT_EQ(back.total, 1234567);

    // Each entry alters one field of the record. The lambdas capture nothing, so they convert to
    // plain function pointers, and the label tells which change failed.
    const std::pair<const char*, void (*)(RecordFileInfo&)> others[] = {
        {"size", [](RecordFileInfo& x) { x.fileSize += 1; }},
        {"name", [](RecordFileInfo& x) { x.fileName = L"other.ifv"; }},
        {"channel", [](RecordFileInfo& x) { x.channel = 2; }},
        {"range", [](RecordFileInfo& x) { x.downloadEnd += 1; }},
        {"device", [](RecordFileInfo& x) { x.deviceId = L"10002"; }},
    };
    for (const auto& [what, change] : others) {
        // A new copy per entry keeps the changes from adding up, which would hide a field that is
        // not compared.
        RecordFileInfo changed = r;
        change(changed);
        EXPECT_FALSE(ResumeNote::Of(changed).SameRecording(note)) << what;
    }
    const std::string text = FormatResumeNote(note);
    // In order: an empty note, one broken off halfway, one with an extra line appended, one whose
    // total is not a number, and an overlong run of letters. The reader must refuse them all
    // rather than resume from half-read values.
    for (const std::string& damaged :
         {std::string(), text.substr(0, text.size() / 2), text + "size=1\n", text.substr(0, text.find("total=")) + "total=x\n",
          std::string(5000, 'a')})
        EXPECT_FALSE(ParseResumeNote(damaged, back)) << damaged.substr(0, 40);
}

TEST_F(PlaybackPartsTest, APictureArrivesUnderAPartialNameWithItsExtension) {
    // The marker goes before the extension, so the unfinished file still passes IsJpgFileName.
    EXPECT_EQ(CPlayBackLoadPic::PartialPicturePath(L"C:\\pics\\10001\\10001_a.jpg"), L"C:\\pics\\10001\\10001_a.part.jpg");
    EXPECT_TRUE(IsJpgFileName(CPlayBackLoadPic::PartialPicturePath(L"C:\\p\\x.JPG")));
    // The dot in the folder name p.d must not be taken for an extension; with none in the file
    // name, the marker goes at the end.
    EXPECT_EQ(CPlayBackLoadPic::PartialPicturePath(L"C:\\p.d\\x"), L"C:\\p.d\\x.part");
}
