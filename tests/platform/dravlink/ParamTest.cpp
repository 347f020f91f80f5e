// Device parameter blocks: a write changes what the next read returns, for
// every block and query the configuration pages use.
#include <gtest/gtest.h>

#include "SimHarness.h"
#include "dravlink/Control.h"
#include "win/CodePage.h"

using namespace dravlink;

namespace {

// The helpers strip a call down to its text or its code, so the tests below compare plain strings
// and integers. A test sees the effect of a write only by reading again.
class ParamTest : public dravtest::LoggedIn {
protected:
    // Returns just the text of the answer. An unknown block, an unknown device and a channel out
    // of range all read as an empty string, so a caller cannot tell them apart.
    std::wstring Get(const std::wstring& dev, const std::wstring& query) {
        return Call(disp::GetDeviceParam, {Value::Text(dev), Value::Text(query)}).s;
    }
    // Returns 0 when the write was taken. The tests check refusals as non-zero only, so they do
    // not fix a particular error code.
    int Set(const std::wstring& dev, const std::wstring& key, const std::wstring& text) {
        return Call(disp::SetDeviceParam, {Value::Text(dev), Value::Text(key), Value::Text(text)}).i;
    }
};

// The query and the key differ where a block exists per channel: the read names the channel in the
// query (CMD:RECORDPARAMINFO CHN:2), while the write uses the bare block name and carries CHN:2 in
// its text.
struct RoundTrip {
    const wchar_t* query;     // what the page reads
    const wchar_t* key;       // what it writes
    const wchar_t* write;
    const wchar_t* expected;  // the next read
};

// The expected text is compared whole, so field order and the trailing space count; the
// single-value blocks at the end and GPSINNERTIME2 have no such space. It may differ from the
// written text: NEWDEVID comes back as DEVICEID, and a field the write left out is still reported,
// such as SHUTDOWNMODE:0 and FTP_IP_ADDR:10.0.0.5.
const RoundTrip kBlocks[] = {
    {L"BUSINFO", L"BUSINFO", L"NEWDEVID:D001 DEVICENAME:Line7 LPN:SH-A123 LINENUM:7 PRODUCTNUM:P9",
     L"DEVICEID:D001 DEVICENAME:Line7 LPN:SH-A123 LINENUM:7 PRODUCTNUM:P9 "},
    {L"NETCONFIG", L"NETCONFIG",
     L"SERVERDOMAINENABLE:1 SERVERDOMAINNAME:a.example ADMIN_HOST:a.example CTRL_PORT:7000 DATA_PORT:7001 "
     L"ADMIN_HOST_WIFI:192.168.9.9 CTRL_PORT_WIFI:7002 DATA_PORT_WIFI:7003 GPS_HOST_IP:10.9.9.9 GPS_PORT:7004 "
     L"FRAME_QUALITY_FIRST:1 MEDIA_TRANS_TYPE:2",
     L"SERVERDOMAINENABLE:1 SERVERDOMAINNAME:a.example ADMIN_HOST:a.example CTRL_PORT:7000 DATA_PORT:7001 "
     L"ADMIN_HOST_WIFI:192.168.9.9 CTRL_PORT_WIFI:7002 DATA_PORT_WIFI:7003 GPS_HOST_IP:10.9.9.9 GPS_PORT:7004 "
     L"FRAME_QUALITY_FIRST:1 MEDIA_TRANS_TYPE:2 "},
    {L"ALTSVRINFO", L"ALTSVRINFO", L"ENABLEDOMAIN:1 SVRIP:0 SVRPORT:9000 DOMAINURL:alt.example",
     L"ENABLEDOMAIN:1 SVRIP:0 SVRPORT:9000 DOMAINURL:alt.example "},
    {L"SYSTEMINFO", L"SYSTEMINFO",
     L"DISKFULL:1 VIDEOFORMAT:1 KEYLOCKTIME:600 LANGUAGE:0 SWITCHTIME:10 SHUTDOWNDELAY:20 PREVIEWDELAY:60 "
     L"WRITEDISKDELAY:15 STARTMODE:1",
     L"DISKFULL:1 VIDEOFORMAT:1 KEYLOCKTIME:600 LANGUAGE:0 SWITCHTIME:10 SHUTDOWNDELAY:20 SHUTDOWNMODE:0 "
     L"PREVIEWDELAY:60 WRITEDISKDELAY:15 STARTMODE:1 "},
    {L"ADJUSTTIME", L"ADJUSTTIME", L"ADJUST_TYPE:2 TIME_ZONE:3 ZONENUM:-5",
     L"ADJUST_TYPE:2 TIME_ZONE:3 ZONENUM:-5 "},
    {L"ALARMOVERSPEED", L"ALARMOVERSPEED", L"ENABLE:0 DISPLAY:1 BUZZER:1 VOICE:0 SPEED:95",
     L"ENABLE:0 DISPLAY:1 BUZZER:1 VOICE:0 SPEED:95 "},
    {L"ALARMFATIGUEDRIVING", L"ALARMFATIGUEDRIVING", L"ENABLE:1 DISPLAY:0 BUZZER:0 VOICE:1 HOURS:3 MINUTE:30",
     L"ENABLE:1 DISPLAY:0 BUZZER:0 VOICE:1 HOURS:3 MINUTE:30 "},
    {L"FTPUPLOAD", L"FTPUPLOAD",
     L"ENABLE:1 ENABLE_FTP_DOMAIN_NAME:1 FTP_PORT:2121 FTP_DOMAINNAME:files.example FTP_USER:u1 FTP_PASSWD:p1 "
     L"STARTTIME:3600 ENDTIME:7200 CHN:5 INNERTIME:30 CONDITION:6",
     L"ENABLE:1 ENABLE_FTP_DOMAIN_NAME:1 FTP_IP_ADDR:10.0.0.5 FTP_PORT:2121 FTP_DOMAINNAME:files.example "
     L"FTP_USER:u1 FTP_PASSWD:p1 STARTTIME:3600 ENDTIME:7200 CHN:5 INNERTIME:30 CONDITION:6 "},
    {L"GPSINNERTIME2", L"GPSINNERTIME2", L"TIME:60", L"TIME:60"},
    {L"CMD:RECORDPARAMINFO CHN:2", L"RECORDPARAMINFO",
     L"CHN:2 BITRATE:2048 STREAMTYPE:1 BITTYPE:1 PICQ:4 VIDEOFRAME:15 RESOLUTION:6 COPYTOCHN:0",
     L"CHN:2 BITRATE:2048 STREAMTYPE:1 BITTYPE:1 PICQ:4 VIDEOFRAME:15 RESOLUTION:6 COPYTOCHN:0 "},
    {L"CMD:SUBSTREAMINFO CHN:1", L"SUBSTREAMINFO",
     L"CHN:1 SUBBITRATE:128 SUBBITTYPE:1 SUBPICQ:2 SUBVIDEOFRAME:10 SUBRESOLUTION:2 COPYTOCHN:0 FLOW_TYPE:1",
     L"CHN:1 SUBBITRATE:128 SUBBITTYPE:1 SUBPICQ:2 SUBVIDEOFRAME:10 SUBRESOLUTION:2 COPYTOCHN:0 FLOW_TYPE:1 "},
    {L"MANUALRECORDSTATE", L"MANUALRECORDSTATE", L"1&0&0&1", L"1&0&0&1"},
    {L"OILPOWERBREAK", L"OILPOWERBREAK", L"FLAG:1", L"FLAG:1"},
};

}  // namespace

TEST_F(ParamTest, EveryWritableBlockReadsBackWhatWasWritten) {
    // The rows run against one device with no reset between them, so a new row must expect
    // something that neither the device's starting state nor an earlier row already gives.
    for (const RoundTrip& b : kBlocks) {
        const std::wstring before = Get(L"D001", b.query);
        // An unknown query reads as empty, so this shows that the block exists before it is
        // written.
        EXPECT_FALSE(before.empty()) << b.query;
        EXPECT_NE(before, b.expected) << b.query;  // the write must change something
        EXPECT_EQ(Set(L"D001", b.key, b.write), 0) << b.key;
        EXPECT_EQ(Get(L"D001", b.query), b.expected) << b.query;
    }
}

TEST_F(ParamTest, ReadOnlyBlocksAndListQueriesAnswerInTheirForms) {
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // text is left open.
    EXPECT_EQ(Get(L"D001", L"SYSVER").rfind(L"MODEL:NV-M4 MCUVER:M1.0 VERSION:2.1.0 BUILD:", 0), 0u);
    EXPECT_EQ(Get(L"D001", L"DISKINFO").rfind(L"DISKEXIEST:1 DISKINDEX:0 CAPABILITY:", 0), 0u);
    // Stream type 0 offers eight resolutions and type 1 only the first six of them.
    EXPECT_EQ(Get(L"D001", L"CMD:RESOLUTION CHN:0 STREAMTYPE:0"), L"RESOLUTONLIST:1,2,3,4,5,6,7,8 ");
    EXPECT_EQ(Get(L"D001", L"CMD:RESOLUTION CHN:0 STREAMTYPE:1"), L"RESOLUTONLIST:1,2,3,4,5,6 ");
    // Only the start of the list is checked, together with the comma that shows more entries
    // follow.
    EXPECT_NE(Get(L"D001", L"CMD:RESOLUTIONBITRATELIST RESOLUTIONTYPE:6").find(L"BITRATELIST:1024,"), std::wstring::npos);
    EXPECT_EQ(Get(L"D001", L"CMD:GETFRAMERATELIST CHN:0 VIDEOTYPE:0"), L"CHN:0 VIDEOTYPE:0 FRAMERATELIST:25,20,15,10,5,3,1");
    EXPECT_NE(Get(L"D001", L"CMD:GETBITRATELIST CHN:3 VIDEOTYPE:1").find(L" BITRATELIST:64,"), std::wstring::npos);
    EXPECT_EQ(Get(L"D001", L"LASTGPS").rfind(L"DEVICEID:D001 GPS:", 0), 0u);
    EXPECT_EQ(Get(L"D001", L"CMD:RECORDPARAMINFO CHN:4"), L"");  // a 4-channel device has no channel 4
    EXPECT_EQ(Get(L"D001", L"NOSUCHBLOCK"), L"");
}

TEST_F(ParamTest, CopyMaskAppliesStreamSettingsToTheNamedChannels) {
    // COPYTOCHN is a bit mask over channels counted from 0: 10 is 2 + 8, so channels 1 and 3 take
    // the settings written to channel 0.
    ASSERT_EQ(Set(L"D001", L"RECORDPARAMINFO",
                  L"CHN:0 BITRATE:512 STREAMTYPE:0 BITTYPE:0 PICQ:1 VIDEOFRAME:20 RESOLUTION:4 COPYTOCHN:10"), 0);
    // The copy carries the whole block, the mask included; only the channel number is the target's
    // own.
    EXPECT_EQ(Get(L"D001", L"CMD:RECORDPARAMINFO CHN:3"),
              L"CHN:3 BITRATE:512 STREAMTYPE:0 BITTYPE:0 PICQ:1 VIDEOFRAME:20 RESOLUTION:4 COPYTOCHN:10 ");
    // Bit 2 of the mask is clear. The check relies on channel 2 not having 512 as its own bit rate
    // beforehand.
    EXPECT_EQ(Get(L"D001", L"CMD:RECORDPARAMINFO CHN:2").find(L"BITRATE:512"), std::wstring::npos);
}

TEST_F(ParamTest, RefusedMalformedAndOfflineWritesChangeNothing) {
    // The whole block is kept for comparison, so a write applied in part would show as well.
    const std::wstring net = Get(L"D002", L"NETCONFIG");
    EXPECT_NE(Set(L"D002", L"NETCONFIG", L"SERVERDOMAINENABLE:1 CTRL_PORT:1"), 0);  // scripted refusal
    EXPECT_EQ(Get(L"D002", L"NETCONFIG"), net);
    const std::wstring sys = Get(L"D001", L"SYSTEMINFO");
    // DISKFULL is a field this block accepts, so the unknown BOGUS behind it must turn down the
    // whole text and not just itself.
    EXPECT_NE(Set(L"D001", L"SYSTEMINFO", L"DISKFULL:1 BOGUS:2"), 0);
    EXPECT_EQ(Get(L"D001", L"SYSTEMINFO"), sys);
    EXPECT_NE(Set(L"D001", L"MANUALRECORDSTATE", L"1&0&2"), 0);
    EXPECT_NE(Set(L"D001", L"SYSVER", L"MODEL:X"), 0);
    EXPECT_NE(Set(L"D004", L"GPSINNERTIME2", L"TIME:5"), 0);  // D004 is offline
    // A configuration block of an offline device reads as empty, unlike its last position below.
    EXPECT_EQ(Get(L"D004", L"GPSINNERTIME2"), L"");
    EXPECT_EQ(Get(L"D004", L"LASTGPS").rfind(L"DEVICEID:D004 GPS:", 0), 0u);  // the platform keeps the last fix
    EXPECT_EQ(Get(L"NOPE", L"BUSINFO"), L"");
}

TEST_F(ParamTest, IoAlarmDocumentTakesTheWrittenInput) {
    // Starts at a value no length can have, so the check fails if the call leaves it untouched.
    // The length counts wide characters, without a terminator.
    std::int32_t length = -1;
    const std::wstring doc = Call(disp::GetIOWarningConfig, {Value::Text(L"D001"), Value::LongPtr(&length)}).s;
    EXPECT_EQ(length, static_cast<std::int32_t>(doc.size()));
    EXPECT_NE(doc.find(L"<Input alarmout="), std::wstring::npos);
    // The channel masks are 32 binary digits, written as these 28 zeros and the four digits that
    // matter.
    const std::wstring zeros28 = L"0000000000000000000000000000";
    const std::wstring text = L"CHN:1 ENABLE:1 FLAG_BUZZ:0 LOGIC:1 ALARMOUT:3 TRIGGE:0 PICSWITCH:2 DELAY:3 REPORTTYPE:2 "
                              L"ALARRECORD:" + zeros28 + L"0101 SNAPRECORD:" + zeros28 + L"0010 SNAPTYPE:2 SNAPCOUNT:3 "
                              L"SNAPTIME:5 COPY2CHNMASK:" + zeros28 + L"0001 EVENT:Door open ";
    EXPECT_EQ(Call(disp::SetIOWarningConfig, {Value::Text(L"D001"), Value::Text(text)}).i, 0);
    // The length pointer may be null; the text is returned all the same.
    const std::wstring after = Call(disp::GetIOWarningConfig, {Value::Text(L"D001"), Value::LongPtr(nullptr)}).s;
    const auto begin = after.find(L"chn=\"1\"");
    ASSERT_NE(begin, std::wstring::npos);
    // Cut from the channel attribute to the end of its element, so that a match in another input's
    // attributes does not count.
    const std::wstring input = after.substr(begin, after.find(L"/>", begin) - begin);
    for (const std::wstring& want : {L"copy2chnmask=\"" + zeros28 + L"0001\"", std::wstring(L"delay=\"3\""),
                                    std::wstring(L"event=\"Door open\""), std::wstring(L"snapcount=\"3\""),
                                    std::wstring(L"logic=\"1\"")})
        EXPECT_NE(input.find(want), std::wstring::npos) << want << " in " << input;
    // ALARMOUT:3 comes back as binary digits ending in 0011. It is sought in the whole document
    // because alarmout stands first in the element, before the point where the cut begins.
    EXPECT_NE(after.find(L"alarmout=\"" + zeros28 + L"0011\""), std::wstring::npos);
    EXPECT_NE(Call(disp::SetIOWarningConfig, {Value::Text(L"D001"), Value::Text(L"CHN:9 EVENT:x ")}).i, 0);
}

TEST_F(ParamTest, FenceCommandsAreKeptPerDevice) {
    EXPECT_EQ(Set(L"D001", L"CAREFADDBYCAR",
                  L"EF:0&0012&5&60&2001-1-1^08:00:00&2001-1-1^18:00:00&10&121473700,31230400,500"), 0);
    // One text can hold several fences, separated by $; here they have ids 5 and 9.
    EXPECT_EQ(Set(L"D001", L"CAREFADDBYCAR",
                  L"EF:1&5&1&0&2001-1-1^00:00:00&2001-1-1^23:59:59&0&0,0,1,2,0,0,3,4$"
                  L"1&9&1&0&2001-1-1^00:00:00&2001-1-1^23:59:59&0&0,0,5,6,0,0,7,8"), 0);
    auto fences = sim.Fences("D001");
    ASSERT_EQ(fences.size(), 3u);
    // Ids are kept as numbers, so 0012 is stored under 12 and the delete below can name it as 12.
    EXPECT_TRUE(fences.count(12) && fences.count(5) && fences.count(9));
    EXPECT_TRUE(sim.Fences("D002").empty());
    EXPECT_EQ(Set(L"D001", L"CAREFMODIFYBYCAR",
                  L"EF:0&0012&5&80&2001-1-1^08:00:00&2001-1-1^18:00:00&10&121473700,31230400,900"), 0);
    EXPECT_NE(sim.Fences("D001").at(12).find("900"), std::string::npos);
    EXPECT_EQ(Set(L"D001", L"CAREFDELBYCAR", L"EF:0&12"), 0);
    EXPECT_EQ(Set(L"D001", L"CAREFDELBYCAR", L"EF:1&5$1&9"), 0);
    EXPECT_TRUE(sim.Fences("D001").empty());
    // An empty list after the prefix is accepted and does nothing.
    EXPECT_EQ(Set(L"D001", L"CAREFDELBYCAR", L"EF:"), 0);
    EXPECT_NE(Set(L"D001", L"CAREFADDBYCAR", L"0&1&2"), 0);

    // A text it cannot read whole is refused, and nothing of it is kept.
    const std::wstring good = L"0&3&0&0&2001-1-1^00:00:00&2001-1-1^23:59:59&0&1,2,3";
    std::wstring list = L"EF:";
    // Each item has its own id, so the number of fences stored equals the number of items taken.
    for (int i = 1; i <= 256; ++i) list += L"0&" + std::to_wstring(i) + L"&0&0&2001-1-1^00:00:00&2001-1-1^23:59:59&0&1,2,3$";
    // Drops the last separator, so that the list differs from an accepted one only by its 256
    // items.
    list.pop_back();
    // In turn: a valid item followed by one with two numbers instead of three, hour 24, a first
    // field of 2, a first field of 1 with only three numbers, an id that is not a number, and one
    // item too many.
    for (const std::wstring& bad : {L"EF:" + good + L"$0&4&0&0&2001-1-1^00:00:00&2001-1-1^23:59:59&0&1,2",
                                    std::wstring(L"EF:0&4&0&0&2001-1-1^24:00:00&2001-1-1^23:59:59&0&1,2,3"),
                                    std::wstring(L"EF:2&4&0&0&2001-1-1^00:00:00&2001-1-1^23:59:59&0&1,2,3,4"),
                                    std::wstring(L"EF:1&4&0&0&2001-1-1^00:00:00&2001-1-1^23:59:59&0&1,2,3"),
                                    std::wstring(L"EF:0&x&0&0&2001-1-1^00:00:00&2001-1-1^23:59:59&0&1,2,3"), list})
        EXPECT_NE(Set(L"D001", L"CAREFADDBYCAR", bad), 0) << win::WideToUtf8(bad.substr(0, 80));
    // The first text began with a valid item, id 3; an empty result shows that items are not
    // stored before the whole text has been read.
    EXPECT_TRUE(sim.Fences("D001").empty());
    list = list.substr(0, list.rfind(L'$'));  // 255 items are one list
    EXPECT_EQ(Set(L"D001", L"CAREFADDBYCAR", list), 0);
    EXPECT_EQ(sim.Fences("D001").size(), 255u);
}
