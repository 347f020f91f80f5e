/*
 * Checks the defaults of device records, the decoding of storage and disk state codes, and the
 * lookup that tells new device types from old ones, which reads the global device containers that
 * the test fills first.
 */
#include "shell/DeviceRecords.h"
#include "shell/SystemDep.h"

#include <gtest/gtest.h>

TEST(DeviceRecords, ConstructionDefaultsAndStorageCodes) {
    DeviceInfoRecord fresh;
    EXPECT_EQ(fresh.storeType, 255);
    EXPECT_EQ(fresh.deviceId[0], L'\0');
    TreeItemData item;
    EXPECT_EQ(item.device.storeType, 0);
    EXPECT_EQ(item.deviceNode, nullptr);
    EXPECT_TRUE(item.channels.empty());

    struct Case {
        // Code 5, for example, means no hard disk, two SD cards and outside storage. Codes outside
        // 1 to 9, such as 0 and 200, give the same parts as 6 but are kept as they are in
        // storeType.
        int code, hdd, sd, out;
    } cases[] = {{1, 0, 0, 0}, {2, 1, 1, 0}, {3, 1, 1, 1}, {4, 0, 2, 0}, {5, 0, 2, 1}, {6, 0, 1, 0},
                 {0, 0, 1, 0}, {200, 0, 1, 0}, {7, 0, 1, 1}, {8, 1, 0, 0}, {9, 1, 0, 1}};
    for (const Case& c : cases) {
        DeviceInfoRecord r;
        SetStoreType(r, static_cast<BYTE>(c.code));
        EXPECT_EQ(r.storeType, c.code);
        EXPECT_EQ(r.hasHdd, c.hdd) << c.code;
        EXPECT_EQ(r.sdCount, c.sd) << c.code;
        EXPECT_EQ(r.hasOutStore, c.out) << c.code;
    }
    for (int state = 0; state < 7; ++state) {
        BYTE flags[4] = {};
        SetDiskStateFlags(flags, state);
        // States 2 to 5 set exactly one flag, at index state - 2; states 0, 1 and 6 leave all four
        // clear.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(flags[i], state == i + 2 ? 1 : 0) << state;
    }
    // Five places hold four characters and the terminator; the rest is dropped.
    wchar_t small[5];
    CopyText(small, L"123456789");
    EXPECT_STREQ(small, L"1234");
}

TEST(DeviceRecords, NewDeviceTypeByModelOrType) {
    auto add = [](const wchar_t* id, const wchar_t* model, BYTE type) {
        DeviceInfoRecord r;
        CopyText(r.deviceId, id);
        CopyText(r.model, model);
        r.devType = type;
        DeviceList.push_back(r);
        DeviceMap.emplace(id, r);
    };
    add(L"D1", L"QX100", 0);
    add(L"D2", L"AB100", 1);
    add(L"D3", L"AB100", 2);
    add(L"D2", L"QX200", 0);  // a second record for an id keeps the first in the map
    EXPECT_TRUE(bNewDeviceType(L"D1"));
    // The list now also holds a QX200 record for D2, but the map kept the AB100 one of type 1, and
    // the answer follows the map.
    EXPECT_FALSE(bNewDeviceType(L"D2"));
    EXPECT_TRUE(bNewDeviceType(L"D3"));
    EXPECT_FALSE(bNewDeviceType(L"nope"));
    EXPECT_EQ(DeviceList.size(), 4u);
}
