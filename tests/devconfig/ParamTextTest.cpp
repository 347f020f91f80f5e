// The device parameter texts: positional reading with its rule for the last
// item, numbers, key search and fixed formats, write texts and the refusal
// of typed values that would add an item; the IO alarm document and text;
// the channel value lists and the computed bit rates.
#include <gtest/gtest.h>

#include <climits>

#include "devconfig/ChnConfig.h"
#include "devconfig/IOAlarmDocument.h"
#include "devconfig/ParamText.h"

using devparam::PositionalReader;

namespace {

std::vector<std::wstring> ReadAll(const std::wstring& answer, int fields) {
    PositionalReader r(answer);
    std::vector<std::wstring> out;
    for (int i = 0; i < fields; ++i) out.push_back(r.Next());
    return out;
}

TEST(ParamTextTest, PositionalReadingFillsTheNthFieldAndNeedsABlankAfterTheLastItem) {
    struct Case {
        std::wstring answer;
        std::vector<std::wstring> fields;
    };
    const Case cases[] = {
        // Three items: the third is read only when a blank follows it.
        {L"A:1 B:2 C:3", {L"1", L"2", L""}},
        {L"A:1 B:2 C:3 ", {L"1", L"2", L"3"}},
        // An item without a colon is taken whole; keys are not compared.
        {L"A:1 plain Z:3 ", {L"1", L"plain", L"3"}},
        // A value holds everything after the first colon.
        {L"T:10:30:00 B: C:x ", {L"10:30:00", L"", L"x"}},
        // A short answer fills what it reaches.
        {L"A:1 ", {L"1", L"", L""}},
        {L"", {L"", L"", L""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer.begin(), c.answer.end()));
        EXPECT_EQ(ReadAll(c.answer, 3), c.fields);
    }
    // Values with blanks take the rest of the answer.
    PositionalReader r(L"MODEL:NV-M4 MCU:M1 VERSION:2.1.0 BUILD:17 ");
    EXPECT_EQ(r.Next(), L"NV-M4");
    r.Skip();
    EXPECT_EQ(r.RestValue(), L"2.1.0 BUILD:17 ");
}

TEST(ParamTextTest, NumbersReadTheirLeadingSignAndDigits) {
    const std::pair<std::wstring, int> cases[] = {
        {L"42", 42},   {L"-5", -5},   {L"+7", 7},          {L"12abc", 12},          {L"abc", 0},
        {L"", 0},      {L" 5", 0},    {L"-", 0},           {L"99999999999", INT_MAX}, {L"-99999999999", INT_MIN},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(devparam::ReadNumber(text), value) << std::string(text.begin(), text.end());
}

TEST(ParamTextTest, KeySearchAndFixedFormats) {
    const std::wstring disks = L"DISKEXIEST:1 DISKINDEX:0 CAPABILITY:953869 FREESIZE:412077 ";
    EXPECT_EQ(devparam::FindKeyValue(disks, L"FREESIZE:"), L"412077");
    EXPECT_EQ(devparam::FindKeyValue(disks, L"CAPABILITY:", 3), L"953");
    EXPECT_EQ(devparam::FindKeyValue(disks, L"MISSING:"), L"");

    int e = -1, d = -1, b = -1, v = -1, s = -1;
    EXPECT_EQ(devparam::ScanFixed(L"ENABLE:1 DISPLAY:0 BUZZER:1 VOICE:0 SPEED:80",
                                  L"ENABLE:%d DISPLAY:%d BUZZER:%d VOICE:%d SPEED:%d", {&e, &d, &b, &v, &s}),
              5);
    EXPECT_EQ(std::vector<int>({e, d, b, v, s}), std::vector<int>({1, 0, 1, 0, 80}));
    // Reading stops at the first mismatch; the rest keep their values.
    e = d = -1;
    EXPECT_EQ(devparam::ScanFixed(L"ENABLE:1 OTHER:3", L"ENABLE:%d DISPLAY:%d", {&e, &d}), 1);
    EXPECT_EQ(e, 1);
    EXPECT_EQ(d, -1);
    // Texts stop at a blank and at their buffer.
    int port = 0;
    std::wstring ip, url;
    EXPECT_EQ(devparam::ScanFixed(L"ENABLEDOMAIN:0 SVRIP:" + std::wstring(80, L'x') + L" SVRPORT:6608",
                                  L"ENABLEDOMAIN:%d SVRIP:%s SVRPORT:%d DOMAINURL:%s", {&e, &port}, {&ip, &url}),
              2);
    EXPECT_EQ(ip.size(), 63u);
}

TEST(ParamTextTest, TypedValuesThatWouldAddAnItemAreRefused) {
    const std::pair<std::wstring, bool> cases[] = {
        {L"depot 3", false},          {L"10:30", false},     {L"Bus-101", false},
        {L"a :b", false},             {L"a b:c", true},      {L"10.0.0.2 GPS_PORT:1", true},
        {L"x http://y", true},        {L" K9:1", true},      {L"end ", false},
    };
    for (const auto& [typed, adds] : cases)
        EXPECT_EQ(devparam::TypedValueAddsItem(typed), adds) << std::string(typed.begin(), typed.end());

    devparam::WriteText ok;
    ok.Item(L"A", 1).Typed(L"NAME", L"Bus 101").Item(L"B", L"");
    EXPECT_TRUE(ok.Acceptable());
    EXPECT_EQ(ok.Text(), L"A:1 NAME:Bus 101 B:");
    devparam::WriteText refused;
    refused.Typed(L"HOST", L"h CTRL_PORT:9");
    EXPECT_FALSE(refused.Acceptable());
}

// ---- IO alarm document and text ------------------------------------------------------

TEST(IOAlarmDocumentTest, ChildElementsGiveOneRecordEachWhateverTheirNames) {
    const std::string doc =
        "<?xml version=\"1.0\"?><Cfg>"
        "<In CHN=\"2\" Enable=\"1\" alarmoutnum=\"2\" alarmout=\"10\" triggelist=\"01\" trigge=\"1x\" "
        "event=\"\xE9\x97\xA8\" alarrecordvalidchn=\"1111\" alarrecord=\"0101\" copy2chnmask=\"1\" other=\"9\"/>"
        "<X chn=\"0\"/><Y/></Cfg>";
    std::vector<int> channels;
    std::map<int, IOAlarmChannelConfig> records;
    ASSERT_TRUE(ParseIOAlarmDocument(doc, channels, records));
    EXPECT_EQ(channels, std::vector<int>({2, 0, 0}));
    const IOAlarmChannelConfig& r = records.at(2);
    EXPECT_EQ(r.enabled, 1);
    EXPECT_EQ(r.alarmOutCount, 2);
    EXPECT_EQ(r.alarmOut, 2u);
    EXPECT_EQ(r.triggerLevels, 1u);
    EXPECT_EQ(r.trigger, 1);
    EXPECT_EQ(r.eventName, "\xE9\x97\xA8");
    EXPECT_EQ(r.recordValid, 15u);
    EXPECT_EQ(r.recorded, 5u);
    EXPECT_EQ(r.copyTo, 1u);
    // The empty element replaced the record of channel 0.
    EXPECT_EQ(records.at(0).enabled, 0);

    for (const std::string& bad : {std::string(), std::string("not xml"), std::string("<a><b>"),
                                   std::string(100000, '<')}) {
        channels = {1};
        EXPECT_FALSE(ParseIOAlarmDocument(bad, channels, records));
        EXPECT_TRUE(channels.empty());
        EXPECT_TRUE(records.empty());
    }
    std::string error;
    EXPECT_TRUE(ParseIOAlarmDocument("<Cfg/>", channels, records, &error));
    EXPECT_TRUE(channels.empty());
    EXPECT_EQ(error, "FirstChildElement Fail");
}

TEST(IOAlarmDocumentTest, WriteTextEndsEveryItemWithABlankAndWritesPlainNumbers) {
    IOAlarmSettings s;
    s.channelPosition = 1;
    s.enable = 1;
    s.alarmOut = 3;
    s.trigger = 1;
    s.picSwitch = 5;
    s.delay = 2;
    s.reportType = 2;
    s.recorded = 0x5;
    s.photographed = 0x80;
    s.snapType = 2;
    s.snapCount = 1234567;
    s.snapInterval = 10;
    s.copyTo = 0xF;
    s.eventName = L"Door 3";
    EXPECT_EQ(BuildIOAlarmText(s),
              L"CHN:1 ENABLE:1 FLAG_BUZZ:0 LOGIC:0 ALARMOUT:3 TRIGGE:1 PICSWITCH:5 DELAY:2 REPORTTYPE:2 "
              L"ALARRECORD:00000000000000000000000000000101 SNAPRECORD:00000000000000000000000010000000 "
              L"SNAPTYPE:2 SNAPCOUNT:1234567 SNAPTIME:10 COPY2CHNMASK:00000000000000000000000000001111 "
              L"EVENT:Door 3 ");
    EXPECT_EQ(ReadBitText("1"), 1u);
    EXPECT_EQ(ReadBitText(std::string(40, '1')), 0xFFFFFFFFu);
}

// ---- Channel value lists ----------------------------------------------------------------

TEST(ChannelListsTest, BitRateChoicesScaleTheTableByTheFrameRateStep) {
    BitRateValueList lists[8];
    BitRateValueList& d1 = lists[3];  // type 4
    d1.values[0] = 1024, d1.values[1] = 768, d1.values[2] = 512, d1.count = 3;
    // 1024 x 2707 / 4096 = 676.7, truncated.
    EXPECT_EQ(chnlists::ComputeBitRate(lists, 15, 0, 0), 676);
    EXPECT_EQ(chnlists::ComputeBitRate(lists, 15, 1, 0), 507);
    EXPECT_EQ(chnlists::ComputeBitRate(lists, 15, 2, 0), 338);
    EXPECT_EQ(chnlists::ComputeBitRate(lists, 15, 3, 0), 0);  // a missing value offers 0 kbps
    // Frame rates are lowered to the next step: 30 and 25 use the whole
    // table, 14 the factor of 12, 2 that of 1; 0 and below the factor 1.
    EXPECT_EQ(chnlists::ComputeBitRate(lists, 30, 0, 0), 1024);
    EXPECT_EQ(chnlists::ComputeBitRate(lists, 14, 0, 0), 1024 * 2290 / 4096);
    EXPECT_EQ(chnlists::ComputeBitRate(lists, 2, 0, 0), 1024 * 763 / 4096);
    lists[1].values[0] = 40960;  // CIF, code 1
    EXPECT_EQ(chnlists::ComputeBitRate(lists, 0, 0, 1), 10);
    EXPECT_EQ(chnlists::ComputeBitRate(lists, -7, 0, 1), 10);
    // Codes without a table (QCIF, HD1, 1080P) and indexes outside a table.
    for (int code : {2, 4, 6, 9, -1}) EXPECT_EQ(chnlists::ComputeBitRate(lists, 25, 0, code), 0);
    EXPECT_EQ(chnlists::ComputeBitRate(lists, 25, 20, 0), 0);
    EXPECT_EQ(chnlists::ComputeBitRate(lists, 25, -1, 0), 0);
}

TEST(ChannelListsTest, ResolutionsTypeListsAndDeviceLists) {
    EXPECT_EQ(chnlists::ResolutionTypeList(L"RESOLUTONLIST:1,2,4,6 "), L"1,2,4,6");
    EXPECT_EQ(chnlists::ResolutionTypeList(L"RESOLUTONLIST:"), L"");
    EXPECT_EQ(chnlists::ResolutionTypeList(L"short"), L"");
    EXPECT_EQ(chnlists::OfferedTypes(L"1,2,4,6", 8), 0b101011u);
    EXPECT_EQ(chnlists::OfferedTypes(L" 7 , x,9,0,8", 8), 0b11000000u);
    EXPECT_EQ(chnlists::OfferedTypes(L"1,7,8", 6), 1u);
    for (const chnlists::Resolution& r : chnlists::kResolutions) {
        EXPECT_EQ(chnlists::ByText(r.text), &r);
        EXPECT_EQ(chnlists::CodeOfDeviceValue(r.deviceValue), r.code);
    }
    EXPECT_EQ(chnlists::CodeOfDeviceValue(8), 0);
    EXPECT_EQ(chnlists::ByText(L"4K"), nullptr);

    using Entries = std::vector<std::pair<std::wstring, int>>;
    EXPECT_EQ(chnlists::SplitListText(L"128,256,512", L" kbps"),
              (Entries{{L"128 kbps", 128}, {L"256 kbps", 256}, {L"512 kbps", 512}}));
    // Parts are not trimmed; a leading comma keeps the text whole; a part
    // that is no number carries 0.
    EXPECT_EQ(chnlists::SplitListText(L",5", L" fps"), (Entries{{L",5 fps", 0}}));
    EXPECT_EQ(chnlists::SplitListText(L"x, 3", L" fps"), (Entries{{L"x fps", 0}, {L" 3 fps", 0}}));
}

}  // namespace
