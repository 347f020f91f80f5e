// Group and device texts of the control read into the shared records.
#include <gtest/gtest.h>

#include "shell/control/DeviceText.h"

namespace {

std::wstring Full(const std::wstring& ver, const std::wstring& build, int devType, int store, int sd1, int sd2,
                  const std::wstring& id = L"10001", const std::wstring& name = L"Bus-01") {
    return L"DEVICEID:" + id + L" DEVICENAME:" + name +
           L" DEVICEGROUP:North MAXCHNNUM:4 MAXAUDIONUM:4 MAXSUBSTREAMNUM:260 \t\t\t\t\t\t\tMAXPLAYBACKNUM:4 "
           L"MAXALARMINNUM:4 MAXALARMOUTNUM:2 MAXHDDNUM:1 STATE:1 DEVMODEL:MDVR-4 DEVVER:" + ver +
           L" BUILD:" + build + L" DEVTYPE:" + std::to_wstring(devType) + L" STORETYPE:" + std::to_wstring(store) +
           L" SD1STATE:" + std::to_wstring(sd1) + L" SD2STATE:" + std::to_wstring(sd2) +
           L" OUTSTORESTATE:3 HDDSTATE:4 RECSTATE:5";
}

TEST(DeviceTextTest, GroupText) {
    GroupRecord g = ParseGroupText(L"GROUPNAME:North PARENTGROUP:Fleet");
    EXPECT_STREQ(g.groupName, L"North");
    EXPECT_STREQ(g.parentGroup, L"Fleet");
    g = ParseGroupText(L"GROUPNAME:Fleet PARENTGROUP:");
    EXPECT_STREQ(g.groupName, L"Fleet");
    EXPECT_STREQ(g.parentGroup, L"");
    // Names longer than their field are cut to it and the reading goes on.
    g = ParseGroupText(L"GROUPNAME:" + std::wstring(40, L'g') + L" PARENTGROUP:" + std::wstring(40, L'p'));
    EXPECT_EQ(std::wstring(g.groupName), std::wstring(31, L'g'));
    EXPECT_EQ(std::wstring(g.parentGroup), std::wstring(31, L'p'));
}

TEST(DeviceTextTest, FullTextFillsEveryField) {
    const DeviceInfoRecord d = ParseDeviceText(Full(L"V1.2", L"20240101", 1, 3, 3, 5), true);
    EXPECT_STREQ(d.deviceId, L"10001");
    EXPECT_STREQ(d.deviceName, L"Bus-01");
    EXPECT_STREQ(d.groupName, L"North");
    EXPECT_EQ(d.maxChannels, 4);
    EXPECT_EQ(d.maxSubStreams, 260 & 0xFF);  // low 8 bits
    EXPECT_EQ(d.maxPlayback, 4);
    EXPECT_EQ(d.maxAlarmOut, 2);
    EXPECT_EQ(d.maxHdd, 1);
    EXPECT_EQ(d.state, 1);
    EXPECT_STREQ(d.model, L"MDVR-4");
    EXPECT_STREQ(d.version, L"V1.2 BUILD:20240101");
    EXPECT_EQ(d.devType, 1);
    EXPECT_EQ(d.storeType, 3);
    EXPECT_EQ(d.hasHdd, 1);
    EXPECT_EQ(d.sdCount, 1);
    EXPECT_EQ(d.hasOutStore, 1);
    EXPECT_EQ(d.sd1Flags[1], 1);
    EXPECT_EQ(d.sd1Flags[0] + d.sd1Flags[2] + d.sd1Flags[3], 0);
    EXPECT_EQ(d.sd2Flags[3], 1);
    EXPECT_EQ(d.hddFlags[2], 0);  // HDDSTATE is read, not kept
    EXPECT_EQ(d.outStoreFlags[1], 0);
    EXPECT_EQ(d.recState, 5);
}

TEST(DeviceTextTest, VersionAndStorageRules) {
    struct Case {
        std::wstring ver, build;
        int devType, store, sd1;
        const wchar_t* version;
        int sdFlags;  // number of SD1 flags set
        int hdd, sd, out;
    };
    const Case cases[] = {
        {L"", L"20240101", 1, 2, 1, L"", 0, 1, 1, 0},          // empty DEVVER: no version
        {L"V2", L"20240101", 2, 6, 6, L"V2", 0, 0, 1, 0},      // type 2: DEVVER alone; store 6
        {L"V2", L"20240101", 4, 0, 2, L"V2", 1, 0, 1, 0},      // type 4 likewise; store 0 as unknown
        {L"V2", L"B7", 3, 8, 4, L"V2 BUILD:B7", 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const DeviceInfoRecord d = ParseDeviceText(Full(c.ver, c.build, c.devType, c.store, c.sd1, 0), true);
        SCOPED_TRACE(c.version);
        EXPECT_STREQ(d.version, c.version);
        EXPECT_EQ(d.sd1Flags[0] + d.sd1Flags[1] + d.sd1Flags[2] + d.sd1Flags[3], c.sdFlags);
        EXPECT_EQ(d.hasHdd, c.hdd);
        EXPECT_EQ(d.sdCount, c.sd);
        EXPECT_EQ(d.hasOutStore, c.out);
    }
}

TEST(DeviceTextTest, ShortTextKeepsNoStorageAndBrokenTextsStop) {
    const std::wstring shortText =
        L"DEVICEID:10001 DEVICENAME:Bus-01 DEVICEGROUP:North MAXCHNNUM:4 MAXAUDIONUM:4 MAXSUBSTREAMNUM:4 "
        L"\t\t\t\t\t\t\t MAXPLAYBACKNUM:4 MAXALARMINNUM:4 MAXALARMOUTNUM:2 MAXHDDNUM:1 STATE:0 DEVMODEL:M "
        L"DEVVER:V1 BUILD:B DEVTYPE:1 STORETYPE:3";
    DeviceInfoRecord d = ParseDeviceText(shortText, false);
    EXPECT_EQ(d.state, 0);
    EXPECT_EQ(d.maxPlayback, 4);
    EXPECT_STREQ(d.version, L"V1 BUILD:B");
    EXPECT_EQ(d.storeType, 0);
    EXPECT_EQ(d.hasHdd, 0);

    // A model longer than 14 characters ends the reading: it and all later fields stay clear.
    d = ParseDeviceText(Full(L"V1", L"B", 1, 3, 3, 3).replace(Full(L"V1", L"B", 1, 3, 3, 3).find(L"MDVR-4"), 6,
                                                               L"MODEL-TOO-LONG-X"),
                        true);
    EXPECT_EQ(d.state, 1);
    EXPECT_STREQ(d.model, L"");
    EXPECT_STREQ(d.version, L"");
    EXPECT_EQ(d.devType, 0);
    EXPECT_EQ(d.recState, 0);

    // A vehicle or group name longer than its field is cut to it; the rest is read.
    d = ParseDeviceText(Full(L"V1", L"B", 1, 3, 3, 3, L"10001", std::wstring(5000, L'n')), true);
    EXPECT_EQ(std::wstring(d.deviceName), std::wstring(31, L'n'));
    EXPECT_STREQ(d.groupName, L"North");
    EXPECT_EQ(d.state, 1);
    EXPECT_EQ(d.recState, 5);
    std::wstring longGroup = Full(L"V1", L"B", 1, 3, 3, 3);
    longGroup.replace(longGroup.find(L"North"), 5, std::wstring(40, L'G'));
    d = ParseDeviceText(longGroup, true);
    EXPECT_EQ(std::wstring(d.groupName), std::wstring(31, L'G'));
    EXPECT_EQ(d.state, 1);
    EXPECT_EQ(d.recState, 5);

    // Channel counts beyond the 32 bits of the record state are cut to 32;
    // the low 8 bits are taken first.
    for (auto [given, kept] : {std::pair{33, 32}, {255, 32}, {32, 32}, {300, 32}, {260, 4}}) {
        std::wstring text = Full(L"V1", L"B", 1, 3, 3, 3);
        text.replace(text.find(L"MAXCHNNUM:4"), 11, L"MAXCHNNUM:" + std::to_wstring(given));
        EXPECT_EQ(ParseDeviceText(text, true).maxChannels, kept) << given;
    }

    d = ParseDeviceText(L"garbage", true);
    EXPECT_STREQ(d.deviceId, L"");
    EXPECT_EQ(d.maxChannels, 0);
    d = ParseDeviceText(L"DEVICEID:7 DEVICENAME:x DEVICEGROUP: MAXCHNNUM: 6 MAXAUDIONUM:x", true);
    EXPECT_STREQ(d.groupName, L"");
    EXPECT_EQ(d.maxChannels, 6);  // blanks before a number, as "%d" allows
    EXPECT_EQ(d.maxAudio, 0);
    d = ParseDeviceText(L"DEVICEID:7 DEVICENAME:x MAXCHNNUM:4", true);  // a key missing
    EXPECT_STREQ(d.deviceName, L"x");
    EXPECT_EQ(d.maxChannels, 0);
}

}  // namespace
