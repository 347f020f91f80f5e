// Live monitoring in the logged-in main window against the simulated
// platform: GPS texts through the GPS worker into the panels and the live
// map, alarms of the fleet through the alarm worker and router into their
// panels and tabs, the device records the storage alarms change, the zone
// alarm notice, floods and hostile texts on the control's relay path.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "MainFrmFixture.h"
#include "mainwnd/MainFrmGPS.h"
#include "mainwnd/MainFrmMessageIds.h"
#include "mainwnd/preview/AlarmTypes.h"
#include "mainwnd/preview/KvPreview.h"
#include "mainwnd/preview/PreviewAlarm.h"
#include "mainwnd/preview/PreviewAlarmGPS.h"
#include "mainwnd/preview/PreviewAlarmSet.h"
#include "web/WkeWebkit.h"
#include "win/IniFile.h"
#include "web/JsText.h"
#include "wke/FakeWebView.h"
#include "wke/WebView.h"

namespace {

std::wstring Lang(const wchar_t* key) { return GetLangText(key); }

}  // namespace

class MainFrmLiveTest : public MainFrmTest {
protected:
    void SetUp() override {
        fakes = std::make_unique<wke::FakeViews>();
        MainFrmTest::SetUp();
        // The coordinate correction's grid, which the login loads.
        fs::copy(fs::path(NORVANE_SKIN_ARCHIVE_DIR) / "GPS", folder / "GPS", fs::copy_options::recursive);
    }
    void TearDown() override {
        MainFrmTest::TearDown();
        fakes.reset();
        wke::UnbindAll();
    }

    CKvPreview* Page() { return main->GetPreview(); }
    CPreviewAlarmRows* Rows(int panel) { return Page()->GetRowsPanel(panel); }
    dui::CControlUI* C(const wchar_t* name) { return dui::test::Find(main->m_PaintManager, name); }
    DWORD TextColour(const wchar_t* name) { return static_cast<dui::CLabelUI*>(C(name))->GetTextColor(); }

    // A text as the control host relays it: sent, valid during the call.
    void Relay(UINT message, const std::wstring& text) {
        win::SendMessage(main->GetHWND(), message, reinterpret_cast<WPARAM>(text.c_str()), 0);
    }
    // The newest row of a three-text panel, after its element was posted.
    AlarmRow Newest(int panel) {
        CPreviewAlarmRows* rows = Rows(panel);
        std::lock_guard lock(rows->Lock());
        return rows->GetRowCount() ? rows->GetRow(0) : AlarmRow{};
    }

    // The fake view of the live map, loaded and told the page is ready.
    wke::FakeWebView* ReadyMap() {
        for (wke::FakeWebView* v : fakes->views) {
            if (std::find(v->loads.begin(), v->loads.end(), L"map\\amapMap.html") == v->loads.end()) continue;
            v->completed = true;
            wke::CallBound("notifyinited", {L"map"});
            return v;
        }
        return nullptr;
    }
    static bool Ran(const wke::FakeWebView* v, const std::wstring& prefix) {
        return std::any_of(v->scripts.begin(), v->scripts.end(),
                           [&](const std::wstring& s) { return s.rfind(prefix, 0) == 0; });
    }
    // The marker moves that reached the page (they go together, packed), each
    // as MoveCar's nine texts.
    static std::vector<std::vector<std::wstring>> Moves(const wke::FakeWebView* v) {
        std::vector<std::vector<std::wstring>> moves;
        for (const auto& call : v->CallsOf(L"MoveCars"))
            for (auto& move : kvweb::UnpackRecords(call.at(0))) moves.push_back(std::move(move));
        return moves;
    }
    static bool Moved(const wke::FakeWebView* v, const std::wstring& name, const std::wstring& latitudePrefix) {
        for (const auto& move : Moves(v))
            if (move.size() == 9 && move[0] == name && move[1].rfind(latitudePrefix, 0) == 0) return true;
        return false;
    }

    std::unique_ptr<wke::FakeViews> fakes;
};

// The GPS text of the control: 10 knots at 31 deg 12.5 min N, 121 deg 30 min E
// on 5 June 2022 10:30:00 UTC; the panels show km/h and decimal degrees, and a
// vehicle whose name holds quotes and a line break reaches the map's scripts
// as escaped script strings.
TEST_F(MainFrmLiveTest, GpsTextsFillTheGpsPanelsAndMoveTheMarkers) {
    LoginAndShow();
    wke::FakeWebView* map = ReadyMap();
    ASSERT_NE(map, nullptr);
    CPreviewAlarmGPS* gps = Page()->GetGpsPanel();
    ASSERT_NE(gps, nullptr);

    // A name no page may take as script: it moves in under the device 10002.
    const std::wstring hostile = L"O'Brien \"7\"\n\\x";
    {
        CLockerGuard lock(main->TreeLock());
        auto it = main->MainVehicles().find(DeviceNameMap[L"10002"]);
        ASSERT_NE(it, main->MainVehicles().end());
        main->MainVehicles()[hostile] = it->second;
        DeviceNameMap[L"10002"] = hostile;
    }
    Relay(WM_GPS_NOTIFY, L"DEVICEID:10002 GPS:103000-A-3112.5000-N-12130.0000-E-10.0-90.0-050622-0");
    Relay(WM_GPS_NOTIFY, L"DEVICEID:10001 GPS:103000-A-3112.5000-S-12130.0000-W-10.0-45.0-050622-0");
    // A fix marked invalid, one with eight "-" and one of no known device change nothing.
    Relay(WM_GPS_NOTIFY, L"DEVICEID:10003 GPS:103000-V-3112.5000-N-12130.0000-E-10.0-90.0-050622-0");
    Relay(WM_GPS_NOTIFY, L"DEVICEID:10004 GPS:103000-A-3112.5000-N-12130.0000-E-10.0-90.0-050622");
    Relay(WM_GPS_NOTIFY, L"DEVICEID:99999 GPS:103000-A-3112.5000-N-12130.0000-E-10.0-90.0-050622-0");
    ASSERT_TRUE(dui::test::PumpUntil([&] { return gps->GetRowCount() == 2 && map->scripts.size() >= 4; }, 10000));
    dui::test::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(gps->GetRowCount(), 2);

    const GpsDisplayInfo first = gps->GetRow(0);
    EXPECT_EQ(first.vehicleName, hostile);
    EXPECT_EQ(first.speedText, L"18.520 km/h");
    EXPECT_EQ(first.latitudeText, L"31.208333 N");
    EXPECT_EQ(first.longitudeText, L"121.500000 E");
    EXPECT_EQ(first.courseText, L"90.0\u00B0");
    EXPECT_EQ(gps->GetRow(1).latitudeText, L"31.208333 S");
    EXPECT_FALSE(first.timeText.empty());
    // The position column keeps to one line, vertically centred.
    ASSERT_TRUE(dui::test::PumpUntil([&] { return gps->GetList()->GetCount() == 2; }));
    auto* element = static_cast<dui::CListTextElementUI*>(gps->GetList()->GetItemAt(0)->GetInterface(L"ListTextElement"));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetTextStyle(6), dui::DT_SINGLELINE | dui::DT_VCENTER);
    EXPECT_EQ(element->GetTextStyle(5), 0u);

    // No tree row is selected: the first vehicle placed carries the bubble.
    const std::wstring quoted = L"'O\\'Brien \\\"7\\\"\\n\\\\x'";
    EXPECT_TRUE(Moved(map, hostile, L"31.2")) << (map->scripts.empty() ? L"" : map->scripts.back());
    EXPECT_TRUE(Ran(map, L"ShowCarInfo(" + quoted + L")"));
    EXPECT_FALSE(Ran(map, L"ShowCarInfo('Bus-101')"));
    // South and west reach the map with a minus sign.
    EXPECT_TRUE(Moved(map, L"Bus-101", L"-"));
    for (const std::wstring& s : map->scripts) EXPECT_EQ(std::count(s.begin(), s.end(), L'\n'), 0) << s;

    // The selected vehicle's fix shows in the main window's GPS panel.
    main->SelectVehicleByName(L"Bus-101");
    dui::test::PumpPending();
    Relay(WM_GPS_NOTIFY, L"DEVICEID:10001 GPS:103010-A-3112.5000-N-12130.0000-E-10.0-45.0-050622-0");
    // The selection first shows the stored fix (south); then the new one.
    EXPECT_TRUE(dui::test::PumpUntil([&] { return ControlText(L"MainFrm_GPS_EtLatitude") == L"31.208333 N"; }, 10000));
    EXPECT_EQ(ControlText(L"MainFrm_GPS_EtSpeed"), L"18.520 km/h");
    EXPECT_EQ(ControlText(L"MainFrm_GPS_EtCar"), L"Bus-101");
    EXPECT_EQ(gps->GetRowCount(), 2);  // its row is updated in place

    // A click on the vehicle's group row shows the group in the panel, with
    // no fix, until a fix of the row arrives.
    dui::TreeListNode* group = nullptr;
    {
        CLockerGuard lock(main->TreeLock());
        group = Vehicle(main->MainVehicles(), L"Bus-101")->deviceNode->parent;
    }
    dui::CTreeListUI* tree = main->GetMainTree();
    tree->EnsureVisible(tree->GetItemIndex(group->row));
    dui::test::PumpPending();
    const RECT rc = group->row->GetPos();
    ASSERT_TRUE(dui::test::ClickAt(main->GetHWND(), POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}));
    dui::test::PumpPending();
    EXPECT_EQ(dui::CTreeListUI::NodeOf(tree->GetItemAt(tree->GetCurSel())), group);
    EXPECT_EQ(ControlText(L"MainFrm_GPS_EtCar"), std::wstring(group->text));
    for (const wchar_t* name : {L"MainFrm_GPS_EtSpeed", L"MainFrm_GPS_EtLatitude", L"MainFrm_GPS_EtTime"})
        EXPECT_EQ(ControlText(name), L"") << win::WideToUtf8(name);
}

// Every alarm raised by the simulated fleet goes through the control, the
// worker and the router to the panel of its type while that tab is shown
// (else Other), with the row text of the table and the tab marked red.
TEST_F(MainFrmLiveTest, FleetAlarmsReachTheirPanelsTextsAndTabs) {
    LoginAndShow();
    ASSERT_TRUE(dui::test::Select(main->m_PaintManager, L"Preview_BtAlarmGPS") ||
                C(L"Preview_BtAlarmGPS") == nullptr);
    const std::wstring name = L"Bus-101";
    const std::wstring back = Lang(L"PreView_STComeback");
    constexpr std::uint32_t kTime = 1000000000;

    // The popup shows the Tyre tab: tyre rows go there from now on.
    ASSERT_TRUE(dui::test::Click(main->m_PaintManager, L"Preview_BtAlarmSet"));
    CPreviewAlarmSet* popup = Page()->GetAlarmSet();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(dui::test::Click(popup->m_PaintManager, L"Preview_Set_CheTyre"));
    EXPECT_TRUE(Page()->IsTabShown(L"Preview_BtAlarmTyre"));

    struct Case {
        sim::device::AlarmSpec alarm;
        int panel;
        const wchar_t* tab;
        std::wstring text;
    };
    const Case cases[] = {
        {{13, 1, 5, kTime, ""}, CKvPreview::kOther, L"Preview_BtAlarmOther",
         name + L":" + Lang(L"PreView_STVideoLoss") + L"(CH:1,CH:3); "},
        {{13, 2, 1, kTime, ""}, CKvPreview::kOther, L"Preview_BtAlarmOther",
         name + L":" + Lang(L"PreView_STVideoLoss") + back + L"(CH:1); "},
        {{19, 3, 2, kTime, ""}, CKvPreview::kExigence, L"Preview_BtAlarmExigence", name + L":(ID:2); "},
        {{18, 1, 0, kTime, "GSensor:TYPE:5 DIRECT:1"}, CKvPreview::kOther, L"Preview_BtAlarmOther",
         name + L":" + Lang(L"PreView_STGsensorAlarm") + L"();"},
        {{20, 2, 0, kTime, "TIRE:ID:T7 VAL:230 POS:5"}, CKvPreview::kTyre, L"Preview_BtAlarmTyre",
         name + L":" + Lang(L"PreView_STTirePressAlarm") + back + L":RF2;"},
        {{24, 1, 0, kTime, "TIRE:ID:T7 TIME:100 PRES:230 TEMP:40 VOLT:150.0 POS:0"}, CKvPreview::kTyre,
         L"Preview_BtAlarmTyre",
         name + L":" + Lang(L"PreView_STTirePressAlarm") + L":LF," + Lang(L"T_TirevalueValue") + L":230 | " +
             Lang(L"T_TireTempvalue") + L":40 | " + Lang(L"T_TireVoltvalue") + L":3.00;"},
        // Hdd and Overspeed tabs are hidden: their rows go to Other.
        {{5, 1, 0, kTime, ""}, CKvPreview::kOther, L"Preview_BtAlarmOther", name + L":" + Lang(L"PreView_STReadPolice")},
        {{14, 1, 0, kTime, ""}, CKvPreview::kOther, L"Preview_BtAlarmOther",
         name + L":" + Lang(L"PreView_STSpeedAlarm")},
        {{27, 1, 0, kTime, ""}, CKvPreview::kOther, L"Preview_BtAlarmOther", name + L":"},
    };
    for (const Case& c : cases) {
        static_cast<dui::CLabelUI*>(C(c.tab))->SetTextColor(0);
        const int before = Rows(c.panel)->GetRowCount();
        sim.RaiseAlarm("10001", c.alarm);
        ASSERT_TRUE(dui::test::PumpUntil([&] { return Rows(c.panel)->GetRowCount() == before + 1; }, 10000))
            << "type " << c.alarm.type;
        const AlarmRow row = Newest(c.panel);
        EXPECT_EQ(row.vehicleName, name);
        EXPECT_EQ(row.alarmText, c.text) << "type " << c.alarm.type;
        EXPECT_EQ(row.timeText, L"2001-09-09 01:46:40");  // UTC, as the device sent it
        EXPECT_EQ(TextColour(c.tab), 0xFF0000u) << "type " << c.alarm.type;
    }

    // A video loss after a video loss is chained in the vehicle's alarm text.
    {
        CLockerGuard lock(main->TreeLock());
        const TreeItemData& bus = main->MainVehicles().at(name);
        EXPECT_EQ(bus.longText.find(L"</br>"), std::wstring::npos);  // the last alarm replaced it
        EXPECT_EQ(bus.headFlag & 0xFF, 1);
    }
    // The selected tab keeps its colour.
    ASSERT_TRUE(dui::test::Select(main->m_PaintManager, L"Preview_BtAlarmOther"));
    const DWORD selected = TextColour(L"Preview_BtAlarmOther");
    sim.RaiseAlarm("10001", {22, 1, 0, 0, ""});
    const int other = Rows(CKvPreview::kOther)->GetRowCount();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return Rows(CKvPreview::kOther)->GetRowCount() == other + 1; }, 10000));
    EXPECT_EQ(TextColour(L"Preview_BtAlarmOther"), selected);
}

// Memory-card and disk alarms change the vehicle's device records (both
// copies) and a numbered card keeps its number in the row.
TEST_F(MainFrmLiveTest, CardAndDiskAlarmsChangeTheDeviceRecords) {
    LoginAndShow();
    // A device that numbers its cards (type 2 or 4) and one that does not.
    std::wstring numbered, plain;
    for (const DeviceInfoRecord& d : DeviceList) {
        if ((d.devType == 2 || d.devType == 4) && numbered.empty()) numbered = d.deviceId;
        if (d.devType != 2 && d.devType != 4 && plain.empty()) plain = d.deviceId;
    }
    ASSERT_FALSE(numbered.empty());
    auto record = [](const std::wstring& id) {
        CLockerGuard lock(DeviceListLock());  // the alarm worker writes these fields
        for (const DeviceInfoRecord& d : DeviceList)
            if (id == d.deviceId) return d;
        return DeviceInfoRecord{};
    };
    auto treeCopy = [&](const std::wstring& id) {
        CLockerGuard lock(main->TreeLock());
        return main->MainVehicles().at(DeviceNameMap[id]).device;
    };
    const int hdd = CKvPreview::kOther;  // the Hdd tab is hidden
    auto raise = [&](const std::wstring& id, sim::device::AlarmSpec a) {
        const int before = Rows(hdd)->GetRowCount();
        sim.RaiseAlarm(win::WideToUtf8(id), a);
        return dui::test::PumpUntil([&] { return Rows(hdd)->GetRowCount() == before + 1; }, 10000);
    };

    ASSERT_TRUE(raise(numbered, {11, 1, 2, 0, ""}));
    EXPECT_EQ(record(numbered).sdCount, 2);
    EXPECT_EQ(record(numbered).sd2Flags[2], 1);
    EXPECT_EQ(treeCopy(numbered).sd2Flags[2], 1);
    EXPECT_EQ(treeCopy(numbered).sdCount, 2);
    EXPECT_EQ(Newest(hdd).alarmText, DeviceNameMap[numbered] + L":" + Lang(L"PreView_STSDFull2"));

    // A card number the device cannot have is dropped whole.
    const int before = Rows(hdd)->GetRowCount();
    sim.RaiseAlarm(win::WideToUtf8(numbered), {11, 1, 3, 0, ""});
    ASSERT_TRUE(raise(numbered, {11, 2, 2, 0, ""}));  // ended: the flag clears
    EXPECT_EQ(Rows(hdd)->GetRowCount(), before + 1);
    EXPECT_EQ(record(numbered).sd2Flags[2], 0);
    EXPECT_EQ(treeCopy(numbered).sd2Flags[2], 0);

    if (!plain.empty()) {
        ASSERT_TRUE(raise(plain, {11, 1, 2, 0, ""}));
        EXPECT_EQ(record(plain).sdCount, 1);
        EXPECT_EQ(record(plain).sd1Flags[2], 1);
        EXPECT_EQ(Newest(hdd).alarmText, DeviceNameMap[plain] + L":" + Lang(L"PreView_STSDFull"));
    }

    // A disk read error raised then ended leaves the flags clear and the disk known.
    ASSERT_TRUE(raise(numbered, {5, 1, 0, 0, ""}));
    EXPECT_EQ(record(numbered).hddFlags[3], 1);
    EXPECT_EQ(record(numbered).hddErrorAlarm, 1);
    ASSERT_TRUE(raise(numbered, {5, 2, 0, 0, ""}));
    EXPECT_EQ(record(numbered).hddFlags[3], 0);
    EXPECT_EQ(record(numbered).hddErrorAlarm, 0);
    EXPECT_EQ(record(numbered).hasHdd, 1);
    EXPECT_EQ(treeCopy(numbered).hddFlags[3], 0);
}

// A flood of alarm texts on the relay path: the 501st row of a panel
// empties it; hostile texts (cut ids, format sequences, no fields, texts
// far beyond the entry) give rows without names or are dropped, never a crash.
TEST_F(MainFrmLiveTest, FloodsAndHostileTextsOnTheRelayPath) {
    LoginAndShow();
    CPreviewAlarmRows* other = Rows(CKvPreview::kOther);
    for (int i = 0; i < CPreviewAlarm::kMaxRows; ++i)
        Relay(WM_ALARM_TEXT, L"DEVICEID:10001 ALARM:TYPE:22 STATE:1 ID:0 TIME:" + std::to_wstring(1000 + i));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return other->GetRowCount() == CPreviewAlarm::kMaxRows; }, 20000));
    EXPECT_TRUE(dui::test::PumpUntil([&] { return other->GetList()->GetCount() == CPreviewAlarm::kMaxRows; }));
    // Row 0 is the newest.
    EXPECT_EQ(Newest(CKvPreview::kOther).timeText, AlarmTimeText(1000 + CPreviewAlarm::kMaxRows - 1));
    Relay(WM_ALARM_TEXT, L"DEVICEID:10001 ALARM:TYPE:22 STATE:1 ID:0 TIME:9");
    ASSERT_TRUE(dui::test::PumpUntil([&] { return other->GetRowCount() == 0; }, 10000));
    EXPECT_EQ(other->GetList()->GetCount(), 0);

    // Texts of event 6 are taken and dropped.
    Relay(WM_ALARM_TEXT2, L"DEVICEID:10001 ALARM:TYPE:22 STATE:1 ID:0 TIME:9");
    const std::wstring hostile[] = {
        L"DEVICEID:" + std::wstring(40, L'7') + L" ALARM:TYPE:22 STATE:1 ID:0 TIME:9",
        L"DEVICEID:%n%s%s%x ALARM:TYPE:22 STATE:1 ID:0 TIME:9",
        L"",
        L"ALARM",
        L"DEVICEID:10001 ALARM:TYPE:24 STATE:1 ID:0 TIME:9 TIRE:ID:" + std::wstring(30, L'x') + L" TIME:1",
        L"DEVICEID:10001 ALARM:TYPE:11 STATE:1 ID:2147483647 TIME:4294967295",
        L"DEVICEID:10001 ALARM:TYPE:13 STATE:1 ID:-1 TIME:9 " + std::wstring(5000, L'z'),
    };
    for (const std::wstring& text : hostile) Relay(WM_ALARM_TEXT, text);
    Relay(WM_GPS_NOTIFY, std::wstring(3000, L'-') + L" " + std::wstring(300, L'9'));
    Relay(WM_GPS_NOTIFY, L"DEVICEID:10001 GPS:x-A-" + std::wstring(400, L'1') + L"-N-1-E-1-1-1-1");
    // The last text shows every channel of the low 16 bits.
    ASSERT_TRUE(dui::test::PumpUntil(
        [&] { return other->GetRowCount() > 0 && Newest(CKvPreview::kOther).alarmText.find(L"CH:16)") !=
                                                     std::wstring::npos; },
        10000));
    for (int i = 0; i < other->GetRowCount(); ++i) {
        std::lock_guard lock(other->Lock());
        const AlarmRow row = other->GetRow(i);
        EXPECT_TRUE(row.vehicleName.empty() || row.vehicleName == L"Bus-101") << i;
        EXPECT_LT(row.alarmText.size(), 200u) << i;
    }
    // The window still answers.
    EXPECT_EQ(win::SendMessage(main->GetHWND(), WM_NULL, 0, 0), 0);
}

// A zone alarm becomes a row of the Other panel; the language text is filled
// in, never used as a format, so stray "%" sequences in it stay text.
TEST_F(MainFrmLiveTest, ZoneAlarmNoticeFillsTheLanguageTextWithoutUsingItAsAFormat) {
    const std::wstring lang = win::Utf8ToWide((folder / "Language/SvrLanguage.ini").string());
    win::WritePrivateProfileStringW(L"Lang0", L"RegionDashShipAlarm_notice", L"%n%x zone %s #%s water %s speed %s %s",
                                    lang.c_str());
    LoginAndShow();
    CPreviewAlarmRows* other = Rows(CKvPreview::kOther);
    sim.SendZoneAlarm("10001", 1, 2, 17, 3.5);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return other->GetRowCount() == 1; }, 10000));
    const AlarmRow row = Newest(CKvPreview::kOther);
    EXPECT_EQ(row.vehicleName, L"10001");
    EXPECT_EQ(row.alarmText.rfind(L"%n%x zone " + Lang(L"RegionDashShipAlarm_notice_zonetype2") + L" #17 water 3.5", 0),
              0u)
        << row.alarmText;
    EXPECT_EQ(row.alarmText.back(), L' ');  // the fifth placeholder has no value
    // "YYYY-MM-DD_hh:mm:ss" of the device, shown with a blank.
    EXPECT_EQ(row.timeText.size(), 19u);
    EXPECT_EQ(row.timeText[10], L' ');
    EXPECT_EQ(TextColour(L"Preview_BtAlarmOther"), 0xFF0000u);
}
