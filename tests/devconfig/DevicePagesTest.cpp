// The network, system, inner-time, device information and FTP upload pages
// against the simulated recorders: each reads its blocks when a recorder is
// chosen, shows them, writes the operator's edits (the text the device
// receives) and shows them again on the next read; offline recorders, no
// recorder, refused writes and refused input.
#include "tests/devconfig/ConfigFixture.h"

using settingstest::BoxAnswerer;

namespace {

// Write logs and fault tables are keyed by the narrow device id, while tree clicks take the wide
// display name, so one recorder needs both constants.
const char* kBus = "10001";           // Bus-101: older kind, 4 channels, online
const wchar_t* kBusName = L"Bus-101";
const wchar_t* kBoatName = L"江渡01号";  // 20001: newer kind, 4 channels, online
const wchar_t* kOfflineName = L"沪A-1007";  // 10007: offline

}  // namespace

TEST_F(ConfigTest, NetworkPageReadsWritesAndReadsAgain) {
    OpenConfig();
    CNetWorkConfig* page = device->GetNetWorkConfig();
    ASSERT_TRUE(page->IsShown());
    BoxAnswerer boxes;

    // Save with no recorder chosen sends nothing.
    Click(L"NetWorkConfig_NetSave");
    // The number given to WaitBoxes is the running total since the answerer was built, not the
    // boxes of this step. The newest text is therefore at that number minus one.
    WaitBoxes(boxes, 1);
    EXPECT_EQ(boxes.texts[0], Lang(L"NetWorkConfig_BtSelectEquipment"));
    EXPECT_TRUE(Writes(kBus).empty());

    ClickVehicle(kBusName);
    WaitLoaded(page);
    // These values are the baseline for the exact write texts below: a field the test does not
    // edit must come back in the write as it was read here.
    EXPECT_FALSE(Checked(L"NetWorkConfig_cb_Server"));
    EXPECT_EQ(Text(L"NetWorkConfig_edit_ServerIp"), L"10.0.0.2");
    EXPECT_EQ(Text(L"NetWorkConfig_edit_ServerPort"), L"6608");
    EXPECT_EQ(Text(L"NetWorkConfig_edit_WiFiServerIp"), L"192.168.1.2");
    EXPECT_EQ(Text(L"NetWorkConfig_edit_GpsPort"), L"6610");
    EXPECT_EQ(Sel(L"SystemConfig_cmb_qualityfirst"), 0);
    EXPECT_EQ(SelText(L"SystemConfig_cmb_MediaSendType"), L"UDP");
    EXPECT_FALSE(Checked(L"NetWorkConfig_cb_altServer"));
    EXPECT_EQ(Text(L"NetWorkConfig_edit_altIp"), L"10.0.0.9");
    EXPECT_EQ(Text(L"NetWorkConfig_edit_altPort"), L"6608");

    // An unchanged media transport is not written.
    SetText(L"NetWorkConfig_edit_ServerPort", L"7000");
    Click(L"NetWorkConfig_NetSave");
    WaitBoxes(boxes, 2);
    EXPECT_EQ(boxes.texts[1], Lang(L"NetWorkConfig_Message_Succeed"));
    auto writes = Writes(kBus);
    // One save sends two blocks, the main network settings first and the second platform after
    // them. The order is part of what is checked.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].first, "NETCONFIG");
    // Only CTRL_PORT differs from what was read. The single server field fills both
    // SERVERDOMAINNAME and ADMIN_HOST, even with the domain flag at 0, and no MEDIA_TRANS_TYPE
    // appears because the transport is still UDP.
    EXPECT_EQ(writes[0].second,
              "SERVERDOMAINENABLE:0 SERVERDOMAINNAME:10.0.0.2 ADMIN_HOST:10.0.0.2 CTRL_PORT:7000 DATA_PORT:6609 "
              "ADMIN_HOST_WIFI:192.168.1.2 CTRL_PORT_WIFI:6608 DATA_PORT_WIFI:6609 GPS_HOST_IP:10.0.0.3 "
              "GPS_PORT:6610 FRAME_QUALITY_FIRST:0");
    EXPECT_EQ(writes[1].first, "ALTSVRINFO");
    EXPECT_EQ(writes[1].second, "ENABLEDOMAIN:0 SVRIP:10.0.0.9 SVRPORT:6608");

    // A domain name, TCP and the second platform by its domain name.
    Click(L"NetWorkConfig_cb_Server");
    SetText(L"NetWorkConfig_edit_ServerIp", L"fleet.example");
    Choose(L"SystemConfig_cmb_MediaSendType", 1);
    Click(L"NetWorkConfig_cb_altServer");
    SetText(L"NetWorkConfig_edit_altIp", L"second.example");
    Click(L"NetWorkConfig_NetSave");
    WaitBoxes(boxes, 3);
    // The second argument skips writes already seen: the first save left two, so only the two from
    // this save are returned.
    writes = Writes(kBus, 2);
    ASSERT_EQ(writes.size(), 2u);
    // Entry 1 of the transport list is TCP. It differs from the UDP that was read, so
    // MEDIA_TRANS_TYPE:1 is now appended at the end of the block.
    EXPECT_EQ(writes[0].second,
              "SERVERDOMAINENABLE:1 SERVERDOMAINNAME:fleet.example ADMIN_HOST:fleet.example CTRL_PORT:7000 "
              "DATA_PORT:6609 ADMIN_HOST_WIFI:192.168.1.2 CTRL_PORT_WIFI:6608 DATA_PORT_WIFI:6609 "
              "GPS_HOST_IP:10.0.0.3 GPS_PORT:6610 FRAME_QUALITY_FIRST:0 MEDIA_TRANS_TYPE:1");
    // With the domain switched on, SVRIP carries 0 and the typed name moves to an extra DOMAINURL
    // item. With it off, as in the first save, the same field went into SVRIP.
    EXPECT_EQ(writes[1].second, "ENABLEDOMAIN:1 SVRIP:0 SVRPORT:6608 DOMAINURL:second.example");

    // The next read shows what the device now holds.
    SetText(L"NetWorkConfig_edit_ServerIp", L"");
    SetText(L"NetWorkConfig_edit_altIp", L"");
    ClickVehicle(kBusName);
    WaitLoaded(page);
    EXPECT_TRUE(Checked(L"NetWorkConfig_cb_Server"));
    EXPECT_EQ(Text(L"NetWorkConfig_edit_ServerIp"), L"fleet.example");
    EXPECT_EQ(Text(L"NetWorkConfig_edit_ServerPort"), L"7000");
    EXPECT_EQ(SelText(L"SystemConfig_cmb_MediaSendType"), L"TCP");
    EXPECT_TRUE(Checked(L"NetWorkConfig_cb_altServer"));
    EXPECT_EQ(Text(L"NetWorkConfig_edit_altIp"), L"second.example");

    // A typed value that would add an item is refused; nothing is sent.
    SetText(L"NetWorkConfig_edit_WiFiServerIp", L"192.168.1.2 GPS_PORT:1");
    Click(L"NetWorkConfig_NetSave");
    WaitBoxes(boxes, 4);
    EXPECT_EQ(boxes.texts[3], Lang(L"NetWorkConfig_Message_ItemInValue"));
    // Two saves with two blocks each make four; a fifth entry would mean that the refused save had
    // sent something.
    EXPECT_EQ(Writes(kBus).size(), 4u);
}

// Ports are numbers from 1 (0 for the optional servers) to 65535: anything
// else is refused with a message naming the field and nothing is written.
TEST_F(ConfigTest, NetworkPageRefusesPortsThatAreNoPorts) {
    OpenConfig();
    CNetWorkConfig* page = device->GetNetWorkConfig();
    BoxAnswerer boxes;
    ClickVehicle(kBusName);
    WaitLoaded(page);
    // The expected message names the field by two labels joined with a blank, the server group and
    // then the port, because several groups have a port field.
    const std::wstring control = Text(L"NetWorkConfig_text_ServerCenter") + L" " +
                                 Text(L"NetWorkConfig_text_ControlPort");
    struct Case {
        const wchar_t *edit, *value;
        int low;
    };
    // The last column is the lowest accepted number: 1 for the main server's ports, 0 for the
    // optional ones. The values cover letters, a sign, an inner blank, an empty text where 1 is
    // the minimum, and both sides of the range, such as 0 and 65536.
    const Case refused[] = {
        {L"NetWorkConfig_edit_ServerPort", L"abc99", 1}, {L"NetWorkConfig_edit_ServerPort", L"80893", 1},
        {L"NetWorkConfig_edit_ServerPort", L"0", 1},     {L"NetWorkConfig_edit_ServerPort", L"", 1},
        {L"NetWorkConfig_edit_ServerDataPort", L"-1", 1}, {L"NetWorkConfig_edit_WiFiDataPort", L"6 609", 0},
        {L"NetWorkConfig_edit_GpsPort", L"65536", 0},    {L"NetWorkConfig_edit_altPort", L"x", 0},
    };
    size_t shown = 0;
    for (const Case& c : refused) {
        SCOPED_TRACE(win::WideToUtf8(std::wstring(c.edit) + L"=" + c.value));
        // The old value is put back at the end of each round, so exactly one field is wrong at
        // each save and the message can only be about that one.
        const std::wstring before = Text(c.edit);
        SetText(c.edit, c.value);
        Click(L"NetWorkConfig_NetSave");
        WaitBoxes(boxes, ++shown);
        // With an empty field name the helper yields just the range part, so comparing the end of
        // the message works for every row. The full text with its field name is checked once,
        // after the loop, for the first row.
        EXPECT_TRUE(boxes.texts.back().ends_with(NumberRangeMessage(L"", c.low, 65535)))
            << win::WideToUtf8(boxes.texts.back());
        EXPECT_TRUE(Writes(kBus).empty());
        SetText(c.edit, before);
    }
    EXPECT_EQ(boxes.texts[0], NumberRangeMessage(control, 1, 65535));

    // The optional servers' ports may be empty or 0; the edge values pass.
    SetText(L"NetWorkConfig_edit_ServerPort", L"65535");
    SetText(L"NetWorkConfig_edit_ServerDataPort", L"1");
    SetText(L"NetWorkConfig_edit_GpsPort", L"");
    SetText(L"NetWorkConfig_edit_altPort", L"0");
    Click(L"NetWorkConfig_NetSave");
    // The eight refused rows gave eight boxes, so this save is the ninth. It is also the first to
    // write, which is why exactly two entries are expected below.
    WaitBoxes(boxes, ++shown);
    EXPECT_EQ(boxes.texts.back(), Lang(L"NetWorkConfig_Message_Succeed"));
    const auto writes = Writes(kBus);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_NE(writes[0].second.find("CTRL_PORT:65535 DATA_PORT:1 "), std::string::npos) << writes[0].second;
    // A typed 0 is sent as 0 and does not fall back to the 6608 that was read.
    EXPECT_EQ(writes[1].second, "ENABLEDOMAIN:0 SVRIP:10.0.0.9 SVRPORT:0");
}

TEST_F(ConfigTest, OfflineRecordersAreClearedAndNotWritten) {
    OpenConfig();
    BoxAnswerer boxes;
    CNetWorkConfig* page = device->GetNetWorkConfig();
    ClickVehicle(kBusName);
    WaitLoaded(page);
    // The page must hold values first; otherwise the empty field checked after the offline click
    // would prove nothing.
    ASSERT_EQ(Text(L"NetWorkConfig_edit_ServerIp"), L"10.0.0.2");

    ClickVehicle(kOfflineName);
    WaitBoxes(boxes, 1);
    EXPECT_EQ(boxes.texts[0], Lang(L"NetWorkConfig_Message_offline"));
    EXPECT_EQ(Text(L"NetWorkConfig_edit_ServerIp"), L"");
    // Clearing leaves a list with no selection, index -1, and not on its first entry.
    EXPECT_EQ(Sel(L"SystemConfig_cmb_qualityfirst"), -1);
    // Saving checks the online state again by itself: it gives a second message and leaves the
    // write log of 10007 empty.
    Click(L"NetWorkConfig_NetSave");
    WaitBoxes(boxes, 2);
    EXPECT_EQ(boxes.texts[1], Lang(L"NetWorkConfig_Message_offline"));
    EXPECT_TRUE(Writes("10007").empty());

    // The device-information page's tab with the offline recorder selected
    // empties the page without a message; the inner-time page keeps its field.
    Click(L"Config_Device_Info");
    EXPECT_EQ(Text(L"DeviceInfo_edit_show_dvrname"), L"");
    // A group selected: the page opens empty, without a message.
    ClickVehicle(kBusName);
    WaitLoaded(device->GetDeviceInfo());
    ASSERT_EQ(Text(L"DeviceInfo_edit_show_dvrname"), kBusName);
    dui::TreeListNode* group = nullptr;
    {
        // The vehicle index is read under its lock, as online changes reach the same nodes. The
        // lock ends with the block, before the tree is used and messages are pumped.
        CLockerGuard lock(device->IndexLock());
        group = device->Vehicles().at(kBusName).node->parent;
    }
    device->GetTree()->SelectItem(device->GetTree()->GetItemIndex(group->row));
    // The information page is already open, so the test leaves it and comes back; opening the tab
    // is what makes the page look at the selected row.
    Click(L"Config_Device_Net");
    Click(L"Config_Device_Info");
    EXPECT_EQ(Text(L"DeviceInfo_edit_show_dvrname"), L"");
    // Still two boxes: neither the tab with the offline recorder nor the one with the group added
    // a message.
    EXPECT_EQ(boxes.texts.size(), 2u);
    Click(L"Config_Innertime_Info");
    // A value the device was never given, so finding it after the offline click shows that this
    // page was not cleared.
    SetText(L"SystemConfig_cmb_Gpsinnertime", L"45");
    ClickVehicle(kOfflineName);
    WaitBoxes(boxes, 3);
    EXPECT_EQ(boxes.texts[2], Lang(L"SystemConfig_Message_offline"));
    EXPECT_EQ(Text(L"SystemConfig_cmb_Gpsinnertime"), L"45");
    EXPECT_EQ(boxes.texts.size(), 3u);
}

TEST_F(ConfigTest, SystemPageOffersTheChoicesOfTheRecordersKind) {
    OpenConfig();
    BoxAnswerer boxes;
    Click(L"Config_Device_System");
    CSystemConfig* page = device->GetSystemConfig();
    ASSERT_TRUE(page->IsShown());
    // A switch time no entry carries selects the first entry.
    ASSERT_EQ(main->GetPreviewControl()->SetDeviceParam(L"10001", L"SYSTEMINFO", L"SWITCHTIME:15"), 0);

    ClickVehicle(kBusName);
    WaitLoaded(page);
    EXPECT_EQ(Items(L"SystemConfig_cmb_KeyboardLockTime").size(), 7u);
    // The same 300 seconds sit at index 3 among the seven choices of the older recorder and at
    // index 2 among the five of the newer one below. An index therefore means nothing without the
    // recorder's kind.
    EXPECT_EQ(Sel(L"SystemConfig_cmb_KeyboardLockTime"), 3);  // 300 s, older recorder
    EXPECT_EQ(Sel(L"SystemConfig_cmb_SwitchTime"), 0);
    EXPECT_EQ(SelText(L"SystemConfig_cmb_standard"), L"PAL");
    EXPECT_EQ(Sel(L"SystemConfig_cmb_language"), 1);
    EXPECT_EQ(Text(L"SystemConfig_edit_ShutDelay"), L"10");
    // The preview delay has two controls, an edit for the older kind and a list for the newer.
    // Only one of them is visible at a time.
    EXPECT_TRUE(Ctl(L"SystemConfig_edit_PrivewDelay")->IsVisible());
    EXPECT_FALSE(Ctl(L"SystemConfig_cmd_PrivewDelay")->IsVisible());
    EXPECT_EQ(Text(L"SystemConfig_edit_PrivewDelay"), L"5");
    EXPECT_EQ(Sel(L"SystemConfig_cmb_ajusttimeset"), 1);
    EXPECT_EQ(Text(L"SystemConfig_edit_zonenum"), L"8");
    EXPECT_TRUE(Checked(L"SystemConfig_speed_opt_use"));
    EXPECT_FALSE(Checked(L"SystemConfig_speed_opt_be"));
    EXPECT_EQ(Text(L"SystemConfig_edit_km"), L"80");
    EXPECT_TRUE(Checked(L"SystemConfig_driver_opt_be"));
    EXPECT_EQ(Text(L"SystemConfig_edit_hours"), L"4");

    // Edits: NTSC, key lock 10 minutes, speed limit 90 and a typed text.
    Choose(L"SystemConfig_cmb_standard", 1);
    Choose(L"SystemConfig_cmb_KeyboardLockTime", 4);
    SetText(L"SystemConfig_edit_km", L"90");
    // The minute field is not checked as a number: the text goes out as typed in the fourth block,
    // and the save still succeeds.
    SetText(L"SystemConfig_edit_minute", L"3a");
    Click(L"SystemConfig_speed_opt_be");
    // The helper returns only the blocks this save produced, so the setup write to the same
    // recorder is not counted among the four.
    auto writes = SaveAndWrites(L"SystemConfig_btn_Save", boxes, 1, kBus);
    EXPECT_EQ(boxes.texts[0], Lang(L"SystemConfig_Message_Succeed"));
    ASSERT_EQ(writes.size(), 4u);
    // KEYLOCKTIME carries seconds, so entry 4 becomes 600. SWITCHTIME is 0 although the device
    // held 15: the unlisted value selected the first entry, and saving writes that entry's value.
    EXPECT_EQ(writes[0].second,
              "DISKFULL:0 VIDEOFORMAT:1 KEYLOCKTIME:600 LANGUAGE:1 SWITCHTIME:0 SHUTDOWNDELAY:10 PREVIEWDELAY:5 "
              "WRITEDISKDELAY:30 STARTMODE:0");
    // The device's zone 8 has no entry: the list keeps its first.
    EXPECT_EQ(writes[1].second, "ADJUST_TYPE:1 TIME_ZONE:0 ZONENUM:8");
    EXPECT_EQ(writes[2].second, "ENABLE:1 DISPLAY:1 BUZZER:1 VOICE:1 SPEED:90");
    EXPECT_EQ(writes[3].second, "ENABLE:1 DISPLAY:1 BUZZER:1 VOICE:0 HOURS:4 MINUTE:3a");

    // The list is moved back to PAL without saving, so NTSC after the next read must come from the
    // device.
    Choose(L"SystemConfig_cmb_standard", 0);
    ClickVehicle(kBusName);
    WaitLoaded(page);
    EXPECT_EQ(SelText(L"SystemConfig_cmb_standard"), L"NTSC");
    EXPECT_EQ(Sel(L"SystemConfig_cmb_KeyboardLockTime"), 4);
    EXPECT_EQ(Text(L"SystemConfig_edit_minute"), L"3");  // the read shows numbers
    EXPECT_TRUE(Checked(L"SystemConfig_speed_opt_be"));

    // A newer recorder: five key-lock choices and the preview delay as a list.
    ASSERT_EQ(main->GetPreviewControl()->SetDeviceParam(L"20001", L"SYSTEMINFO", L"PREVIEWDELAY:60"), 0);
    ClickVehicle(kBoatName);
    WaitLoaded(page);
    EXPECT_EQ(Items(L"SystemConfig_cmb_KeyboardLockTime").size(), 5u);
    EXPECT_EQ(Sel(L"SystemConfig_cmb_KeyboardLockTime"), 2);  // 300 s
    EXPECT_FALSE(Ctl(L"SystemConfig_edit_PrivewDelay")->IsVisible());
    EXPECT_TRUE(Ctl(L"SystemConfig_cmd_PrivewDelay")->IsVisible());
    EXPECT_EQ(SelText(L"SystemConfig_cmd_PrivewDelay"), Lang(L"SystemConfig_cmd_1m"));
    // The log is measured after the setup call above, and the later counts start from here.
    const size_t boatBefore = Writes("20001").size();
    Click(L"SystemConfig_btn_Save");
    WaitBoxes(boxes, 2);
    writes = Writes("20001", boatBefore);
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_NE(writes[0].second.find("KEYLOCKTIME:300 "), std::string::npos);
    EXPECT_NE(writes[0].second.find("PREVIEWDELAY:60 "), std::string::npos);

    // One refused block: all four are sent, then one error.
    sim::device::Faults faults;
    // The refused block is the second of the four, so the two behind it show whether the page goes
    // on after a failure.
    faults.refuseParam.emplace("20001", "ADJUSTTIME");
    sim.SetFaults(faults);
    Click(L"SystemConfig_btn_Save");
    WaitBoxes(boxes, 3);
    EXPECT_EQ(boxes.texts[2], Lang(L"ChnConfig_Message_Error"));
    // Four blocks from the good save and four from this one: the refused block is logged too,
    // since the log records what was sent and not what was accepted.
    EXPECT_EQ(Writes("20001", boatBefore).size(), 8u);
}

// Lists left without a selection (as a clearing leaves them) still write
// their item in its place, with the value the device sent; the expected
// texts follow the items' order as the pages define it, not the device's.
TEST_F(ConfigTest, ListsWithoutASelectionWriteTheDevicesValueInTheirPlace) {
    // The values are chosen away from the first entries, so a save that fell back to index 0 would
    // show up in the text. VIDEOFORMAT is not set here and stays at 0.
    ASSERT_EQ(main->GetPreviewControl()->SetDeviceParam(
                  L"10001", L"SYSTEMINFO", L"DISKFULL:1 KEYLOCKTIME:1200 LANGUAGE:2 SWITCHTIME:60 STARTMODE:1"),
              0);
    ASSERT_EQ(main->GetPreviewControl()->SetDeviceParam(L"10001", L"ADJUSTTIME", L"ADJUST_TYPE:2 TIME_ZONE:1"), 0);
    ASSERT_EQ(main->GetPreviewControl()->SetDeviceParam(L"10001", L"NETCONFIG", L"FRAME_QUALITY_FIRST:1"), 0);
    OpenConfig();
    BoxAnswerer boxes;
    Click(L"Config_Device_System");
    ClickVehicle(kBusName);
    WaitLoaded(device->GetSystemConfig());
    // All eight lists are emptied after the read, so the page has the device's values but nothing
    // selected to take them from.
    for (const wchar_t* list : {L"SystemConfig_cmb_DiskFull", L"SystemConfig_cmb_standard",
                                L"SystemConfig_cmb_KeyboardLockTime", L"SystemConfig_cmb_language",
                                L"SystemConfig_cmb_SwitchTime", L"SystemConfig_cmb_startmod",
                                L"SystemConfig_cmb_ajusttimeset", L"SystemConfig_cmb_zone"})
        Combo(list)->SelectItem(-1);
    auto writes = SaveAndWrites(L"SystemConfig_btn_Save", boxes, 1, kBus);
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0].second,
              "DISKFULL:1 VIDEOFORMAT:0 KEYLOCKTIME:1200 LANGUAGE:2 SWITCHTIME:60 SHUTDOWNDELAY:10 PREVIEWDELAY:5 "
              "WRITEDISKDELAY:30 STARTMODE:1");
    // ZONENUM comes from an edit field, which was not cleared, so it is still written as it was
    // read.
    EXPECT_EQ(writes[1].second, "ADJUST_TYPE:2 TIME_ZONE:1 ZONENUM:8");

    Click(L"Config_Device_Net");  // the tab takes the selected recorder
    WaitLoaded(device->GetNetWorkConfig());
    // This confirms that the tab really loaded the recorder; no tree click was made on this page.
    ASSERT_EQ(device->GetNetWorkConfig()->LastLoadedId(), L"10001");
    Combo(L"SystemConfig_cmb_qualityfirst")->SelectItem(-1);
    Combo(L"SystemConfig_cmb_MediaSendType")->SelectItem(-1);
    // The box count goes on from the system page's save, hence 2, while the returned writes are
    // again only those of this save.
    writes = SaveAndWrites(L"NetWorkConfig_NetSave", boxes, 2, kBus);
    ASSERT_EQ(writes.size(), 2u);
    // The transport goes only when changed; the device keeps its own.
    EXPECT_EQ(writes[0].second,
              "SERVERDOMAINENABLE:0 SERVERDOMAINNAME:10.0.0.2 ADMIN_HOST:10.0.0.2 CTRL_PORT:6608 DATA_PORT:6609 "
              "ADMIN_HOST_WIFI:192.168.1.2 CTRL_PORT_WIFI:6608 DATA_PORT_WIFI:6609 GPS_HOST_IP:10.0.0.3 "
              "GPS_PORT:6610 FRAME_QUALITY_FIRST:1");
}

TEST_F(ConfigTest, InnerTimePageChecksTheIntervalAndSendsItAsTyped) {
    OpenConfig();
    BoxAnswerer boxes;
    Click(L"Config_Innertime_Info");
    CInnertimeConfig* page = device->GetInnertimeConfig();
    ClickVehicle(kBusName);
    WaitLoaded(page);
    EXPECT_EQ(Text(L"SystemConfig_cmb_Gpsinnertime"), L"30");

    struct Case {
        std::wstring typed;
        const wchar_t* message;
        std::string sent;  // empty: nothing sent
    };
    // The limit is 600: 601 and -1 are refused on the page, 600 passes. For 45s the number 45 is
    // in range, so the text is sent. The last row would add a second TIME item and is stopped
    // before sending.
    const Case cases[] = {
        {L"601", L"SystemConfig_text_InnerAlert", ""},
        {L"-1", L"SystemConfig_text_InnerAlert", ""},
        {L"600", L"SystemConfig_Message_Succeed", "TIME:600"},
        // Accepted by its number and sent as typed; this recorder refuses it.
        {L"45s", L"ChnConfig_Message_Error", "TIME:45s"},
        {L"", L"ChnConfig_Message_Error", "TIME:"},
        {L"5 TIME:7", L"SystemConfig_Message_ItemInValue", ""},
    };
    size_t shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
        // Sent texts stay in the log even when the recorder refuses them, so each row counts from
        // the log's length at its start.
        const size_t before = Writes(kBus).size();
        SetText(L"SystemConfig_cmb_Gpsinnertime", c.typed);
        Click(L"SystemConfig_btn_Save");
        WaitBoxes(boxes, ++shown);
        EXPECT_EQ(boxes.texts.back(), Lang(c.message));
        auto writes = Writes(kBus, before);
        if (c.sent.empty()) {
            EXPECT_TRUE(writes.empty());
        } else {
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0], (std::pair<std::string, std::string>{"GPSINNERTIME2", c.sent}));
        }
    }
    SetText(L"SystemConfig_cmb_Gpsinnertime", L"");
    ClickVehicle(kBusName);
    WaitLoaded(page);
    // The recorder still holds 600: the two later texts that reached it were refused and did not
    // replace the stored interval.
    EXPECT_EQ(Text(L"SystemConfig_cmb_Gpsinnertime"), L"600");
}

TEST_F(ConfigTest, DeviceInformationPageWritesTrimmedFieldsAndKeepsTheVersionWhole) {
    OpenConfig();
    BoxAnswerer boxes;
    Click(L"Config_Device_Info");
    CDeviceInfo* page = device->GetDeviceInfo();
    ClickVehicle(kBusName);
    WaitLoaded(page);
    EXPECT_EQ(Text(L"DeviceInfo_edit_show_dvrId"), L"10001");
    EXPECT_EQ(Text(L"DeviceInfo_edit_show_dvrname"), L"Bus-101");
    EXPECT_EQ(Text(L"DeviceInfo_edit_show_producenumber"), L"PN10001");
    EXPECT_EQ(Text(L"DeviceInfo_edit_show_dvrmodel"), L"NV-M4");
    // The version runs to the end of the answer, blanks included.
    const std::wstring version = Text(L"DeviceInfo_edit_show_version");
    EXPECT_EQ(version.rfind(L"2.1.0 BUILD:", 0), 0u) << std::string(version.begin(), version.end());

    SetText(L"DeviceInfo_edit_show_dvrname", L"  Bus-101X  ");
    SetText(L"DeviceInfo_edit_show_linenumber", L" Line 7 ");
    Click(L"DeviceInfo_btn_Save");
    WaitBoxes(boxes, 1);
    EXPECT_EQ(boxes.texts[0], Lang(L"DeviceInfo_Message_Succeed"));
    auto writes = Writes(kBus);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].first, "BUSINFO");
    // LPN keeps Bus-101 although the device name changed; the two are separate items and only the
    // edited one differs.
    EXPECT_EQ(writes[0].second, "NEWDEVID:10001 DEVICENAME:Bus-101X LPN:Bus-101 LINENUM:Line 7 PRODUCTNUM:PN10001");

    // The renamed recorder is still chosen by its old name, as the tree does not take over the
    // name written to the device.
    ClickVehicle(kBusName);
    WaitLoaded(page);
    EXPECT_EQ(Text(L"DeviceInfo_edit_show_dvrname"), L"Bus-101X");
    // A second tab click with the same recorder reads nothing.
    SetText(L"DeviceInfo_edit_show_dvrname", L"typed");
    Click(L"Config_Device_Net");
    Click(L"Config_Device_Info");
    EXPECT_FALSE(page->IsLoading());
    EXPECT_EQ(Text(L"DeviceInfo_edit_show_dvrname"), L"typed");

    // A refused write keeps what the operator typed.
    sim::device::Faults faults;
    // The star takes the place of a block name, so the refusal does not depend on which block the
    // page writes.
    faults.refuseParam.emplace(kBus, "*");
    sim.SetFaults(faults);
    Click(L"DeviceInfo_btn_Save");
    WaitBoxes(boxes, 2);
    EXPECT_EQ(boxes.texts[1], Lang(L"DeviceInfo_Message_Error"));
    EXPECT_EQ(Text(L"DeviceInfo_edit_show_dvrname"), L"typed");
}

TEST_F(ConfigTest, FtpUploadPageReadsWritesAndRefusesAnEmptyTimeWindow) {
    OpenConfig();
    BoxAnswerer boxes;
    // The device part never shows this page (its tab starts the upload
    // tool); shown here, it gets the tree's clicks like every device page.
    CFtpUploadConfig* page = device->GetFtpUploadConfig();
    // The page open by default is hidden first, so that the upload page is the one shown when the
    // tree is clicked.
    device->GetNetWorkConfig()->GetRoot()->SetVisible(false);
    page->GetRoot()->SetVisible(true);
    dui::test::PumpPending();
    EXPECT_FALSE(Ctl(L"FtpUploadConfig_cb_recordtime")->IsVisible());

    ClickVehicle(kBusName);
    WaitLoaded(page);
    EXPECT_FALSE(Checked(L"FtpUploadConfig_op_usealarmupload"));
    EXPECT_FALSE(Checked(L"FtpUploadConfig_op_usedomain"));
    EXPECT_EQ(Text(L"FtpUploadConfig_edit_ip"), L"10.0.0.5");
    EXPECT_EQ(Text(L"FtpUploadConfig_edit_port"), L"21");
    EXPECT_EQ(Text(L"FtpUploadConfig_edit_username"), L"upload");
    EXPECT_TRUE(static_cast<dui::CEditUI*>(Ctl(L"FtpUploadConfig_edit_passwd"))->IsPasswordMode());
    // Times travel as seconds and are shown as a date from 1970: 0 is midnight and 86399, which is
    // 23 * 3600 + 59 * 60 + 59, is the last second of that day. Both come back unchanged in the
    // write below.
    EXPECT_EQ(Text(L"FtpUploadConfig_time_startime"), L"1970-01-01 00:00:00");
    EXPECT_EQ(Text(L"FtpUploadConfig_time_endime"), L"1970-01-01 23:59:59");
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(Checked((L"FtpUploadConfig_op_chn_" + std::to_wstring(n)).c_str()), n <= 4) << n;
    EXPECT_TRUE(Checked(L"FtpUploadConfig_op_network_wifi"));
    EXPECT_FALSE(Checked(L"FtpUploadConfig_op_network_card"));

    // The first click of select-all checks every channel, the next clears them.
    Click(L"FtpUploadConfig_btn_allyesno");
    EXPECT_TRUE(Checked(L"FtpUploadConfig_op_chn_8"));
    // The second click also leaves all channels off, a known state from which the next two clicks
    // select exactly channels 1 and 3.
    Click(L"FtpUploadConfig_btn_allyesno");
    EXPECT_FALSE(Checked(L"FtpUploadConfig_op_chn_1"));

    Click(L"FtpUploadConfig_op_chn_1");
    Click(L"FtpUploadConfig_op_chn_3");
    Click(L"FtpUploadConfig_op_network_34g");
    Click(L"FtpUploadConfig_op_usedomain");
    SetText(L"FtpUploadConfig_edit_ip", L"ftp2.example");
    Click(L"FtpUploadConfig_btn_save");
    WaitBoxes(boxes, 1);
    EXPECT_EQ(boxes.texts[0], Lang(L"NetWorkConfig_Message_Succeed"));
    auto writes = Writes(kBus);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].first, "FTPUPLOAD");
    // CHN is a bit mask with channel 1 in the lowest bit: channels 1 and 3 give 1 + 4 = 5. The
    // address field goes out as FTP_DOMAINNAME because the domain option was switched on.
    EXPECT_EQ(writes[0].second,
              "ENABLE:0 ENABLE_FTP_DOMAIN_NAME:1 FTP_PORT:21 FTP_DOMAINNAME:ftp2.example FTP_USER:upload "
              "FTP_PASSWD:upload STARTTIME:0 ENDTIME:86399 CHN:5 INNERTIME:15 CONDITION:5");

    ClickVehicle(kBusName);
    WaitLoaded(page);
    EXPECT_TRUE(Checked(L"FtpUploadConfig_op_usedomain"));
    EXPECT_EQ(Text(L"FtpUploadConfig_edit_ip"), L"ftp2.example");
    // Channel 2 was on at the first read and 3 is on now, so the mask is checked in both
    // directions after its way through the device.
    EXPECT_FALSE(Checked(L"FtpUploadConfig_op_chn_2"));
    EXPECT_TRUE(Checked(L"FtpUploadConfig_op_chn_3"));

    // A start equal to the end: two messages and nothing written.
    auto* start = static_cast<dui::CDateTimeUI*>(Ctl(L"FtpUploadConfig_time_startime")->GetInterface(L"DateTime"));
    auto* end = static_cast<dui::CDateTimeUI*>(Ctl(L"FtpUploadConfig_time_endime")->GetInterface(L"DateTime"));
    SYSTEMTIME t = start->GetTime();
    // The end takes the start's own value, midnight of the first day, so the window is empty but
    // not reversed.
    end->SetTime(&t);
    Click(L"FtpUploadConfig_btn_save");
    // This save adds two boxes to the one before, so the test waits for three; waiting for two
    // could read the last text too early.
    WaitBoxes(boxes, 3);
    EXPECT_EQ(boxes.texts[1], Lang(L"ftpupload_StartTimeBigThenEndTime"));
    EXPECT_EQ(boxes.texts[2], Lang(L"NetWorkConfig_Message_Error"));
    // Only the first save is in the log.
    EXPECT_EQ(Writes(kBus).size(), 1u);
}
