// The control's device status text: storage states, channel segments and the
// storage alarms they stand for.
#include <gtest/gtest.h>

#include "shell/control/DeviceStatusText.h"

namespace {

TEST(DeviceStatusTextTest, ItemsStorageAndChannelsAreReadByPosition) {
    struct Case {
        const wchar_t* text;
        const wchar_t* id;
        int second;
        bool storage;
        std::array<std::int32_t, 4> values;
        std::vector<std::array<std::uint32_t, 3>> channels;  // index, recording, video lost
    };
    const Case cases[] = {
        // As the simulated platform sends it: channels first, storage after.
        {L"DEVICEID:10001 CHNFLAG:2 CHN:0 RECSTATE:1 VIDEOLOST:0 CHN:1 RECSTATE:0 VIDEOLOST:1 "
         L"SD1:1 SD2:2 OUTSTORE:255 HDD:3 ",
         L"10001", 2, true, {1, 2, 255, 3}, {{0, 1, 0}, {1, 0, 1}}},
        // Storage whose last item has no blank after it: that value counts as 0.
        {L"DEVICEID:7 X:5 SD1:4 SD2:5 OUTSTORE:2 HDD:3", L"7", 5, true, {4, 5, 2, 0}, {}},
        // Only two storage items: the missing ones are 0.
        {L"DEVICEID:7 X:0 SD1:3 SD2:2 ", L"7", 0, true, {3, 2, 0, 0}, {}},
        // No storage part, one channel.
        {L"DEVICEID:7 X:1 CHN:3 RECSTATE:1 VIDEOLOST:1 ", L"7", 1, false, {0, 0, 0, 0}, {{3, 1, 1}}},
        // A segment without a colon in its first item ends the channel part.
        {L"DEVICEID:7 X:1 CHN:0 RECSTATE:1 VIDEOLOST:0 BAD RECSTATE:1 VIDEOLOST:1 ", L"7", 1, false, {}, {{0, 1, 0}}},
        // Negative indexes are read (the handler ends the part at them).
        {L"DEVICEID:7 X:1 CHN:-1 RECSTATE:1 VIDEOLOST:1 ", L"7", 1, false, {}, {{static_cast<std::uint32_t>(-1), 1, 1}}},
        // The id item without a blank after it is not read.
        {L"DEVICEID:7", L"", 0, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + wcslen(c.text)).c_str());
        const DeviceStatusText s = ParseDeviceStatusText(c.text);
        EXPECT_EQ(s.deviceId, c.id);
        if (!*c.id) continue;
        EXPECT_EQ(s.secondValue, c.second);
        EXPECT_EQ(s.hasStorage, c.storage);
        if (c.storage) {
            EXPECT_EQ(s.storage, c.values);
        }
        ASSERT_EQ(s.channels.size(), c.channels.size());
        for (size_t i = 0; i < c.channels.size(); ++i) {
            EXPECT_EQ(static_cast<std::uint32_t>(s.channels[i].index), c.channels[i][0]);
            EXPECT_EQ(s.channels[i].recording, c.channels[i][1]);
            EXPECT_EQ(s.channels[i].videoLost, c.channels[i][2]);
        }
    }
}

TEST(DeviceStatusTextTest, StorageStatesGiveTheirFlagsAndRouterCallsInOrder) {
    BYTE flags[4] = {1, 1, 1, 1};
    StorageFlagsOf(1, flags);  // in order clears what an earlier text set
    EXPECT_EQ(std::vector<BYTE>(flags, flags + 4), (std::vector<BYTE>{0, 0, 0, 0}));
    StorageFlagsOf(3, flags);
    EXPECT_EQ(std::vector<BYTE>(flags, flags + 4), (std::vector<BYTE>{0, 1, 0, 0}));
    StorageFlagsOf(6, flags);
    EXPECT_EQ(std::vector<BYTE>(flags, flags + 4), (std::vector<BYTE>{0, 0, 0, 0}));

    // Card 1 in order, card 2 absent, outside store not reported, disk not formatted.
    const std::vector<StorageAlarmCall> calls = StorageAlarmCalls({1, 2, 255, 3});
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].alarmType, 1200);
    EXPECT_FALSE(calls[0].raised);
    EXPECT_EQ(calls[1].alarmType, 9);
    EXPECT_TRUE(calls[1].raised);
    EXPECT_EQ(calls[1].alarmId, 1);
    EXPECT_EQ(calls[2].alarmType, 4);
    EXPECT_TRUE(calls[2].raised);

    // Every storage in order and reported: the four pseudo-types, disk before outside store.
    const std::vector<StorageAlarmCall> inOrder = StorageAlarmCalls({1, 1, 1, 0});
    ASSERT_EQ(inOrder.size(), 4u);
    EXPECT_EQ(inOrder[0].alarmType, 1200);
    EXPECT_EQ(inOrder[1].alarmType, 1201);
    EXPECT_EQ(inOrder[2].alarmType, 1202);
    EXPECT_EQ(inOrder[3].alarmType, 1203);
    EXPECT_EQ(StorageAlarmCalls({5, 255, 5, 255}).back().alarmType, 1003);
}

}  // namespace
