// The IO alarm page against the simulated recorders: the document of all
// inputs read into the controls, one input edited and written back (the
// text the device receives), read again after the interval; the snapshot
// edits while typing, refused input, offline recorders and silent devices.
#include "tests/devconfig/ConfigFixture.h"
#include "win/Clock.h"
#include "win/IniFile.h"

using settingstest::BoxAnswerer;

namespace {

const wchar_t* kChannel = L"Config_IOWarning_InputCHNValue";
const wchar_t* kCount = L"Config_IOWarning_SnapPicNumValue";
const wchar_t* kInterval = L"Config_IOWarning_SnapPicIntervalTimeValue";

}  // namespace

class IOWarningTest : public ConfigTest {
protected:
    void OpenFor(const std::wstring& vehicle) {
        OpenConfig();
        ClickVehicle(vehicle);
        page = device->GetIOWarningDlg();
        const int fetches = page->FetchCount();
        Click(L"ConfigDevice_IOWarning");
        ASSERT_TRUE(page->IsShown());
        WaitFetch(fetches + 1);
    }
    void WaitFetch(int count) {
        ASSERT_TRUE(dui::test::PumpUntil([&] { return page->FetchCount() >= count && !page->IsBusy(); }, 20000));
        dui::test::PumpPending();
    }
    // The fetch interval in seconds, as the language file sets it.
    void SetInterval(const wchar_t* seconds) {
        ASSERT_TRUE(win::WritePrivateProfileString(L"Version", L"Intervaltime", seconds,
                                                   (win::ProgramFolder() + L"Language\\SvrLanguage.ini").c_str()));
        ASSERT_EQ(ReadLangIni(L"Version", L"Intervaltime"), seconds);
    }
    CIOWarningDlg* page = nullptr;
};

TEST_F(IOWarningTest, InputsAreReadEditedWrittenAndReadAgain) {
    BoxAnswerer boxes;
    OpenFor(L"Bus-101");
    EXPECT_EQ(Items(kChannel), (std::vector<std::wstring>{L"1", L"2", L"3", L"4"}));
    EXPECT_EQ(Items(L"Config_IOWarning_CopyCHNValue"),
              (std::vector<std::wstring>{L"IN1", L"IN2", L"IN3", L"IN4", Lang(L"Config_IOWarning_COPYTOALL")}));
    EXPECT_EQ(Sel(kChannel), 0);
    EXPECT_TRUE(Checked(L"Config_IOWarning_EnableValue"));
    EXPECT_TRUE(Checked(L"Config_IOWarning_BeeperValue"));
    EXPECT_TRUE(Combo(L"Config_IOWarning_StrikeTypeValue")->IsEnabled());
    EXPECT_EQ(SelText(L"Config_IOWarning_StrikeTypeValue"), Lang(L"Config_IOWarning_PositiveLabel"));
    EXPECT_TRUE(Checked(L"Config_IOWarning_OneChnOption"));
    EXPECT_TRUE(Ctl(L"Config_IOWarning_TwoChnOption")->IsVisible());
    // A recorder with 4 channels: pictures AV1 to AV4 between the two
    // fixed entries, record and snapshot options 0 to 3 only.
    EXPECT_EQ(Items(L"Config_IOWarning_ChangPicValue").size(), 6u);
    EXPECT_EQ(Items(L"Config_IOWarning_ChangPicValue")[4], L"AV4");
    EXPECT_TRUE(Ctl(L"Config_IOWarning_Recordchan3")->IsVisible());
    EXPECT_FALSE(Ctl(L"Config_IOWarning_Recordchan4")->IsVisible());
    EXPECT_FALSE(Ctl(L"Config_IOWarning_SnapPicChan7")->IsVisible());
    EXPECT_TRUE(Checked(L"Config_IOWarning_Recordchan0"));
    EXPECT_EQ(Text(L"Config_IOWarning_EventValue"), L"IN1");
    EXPECT_EQ(Text(kCount), L"1");
    EXPECT_EQ(Text(kInterval), L"");
    EXPECT_FALSE(Ctl(kInterval)->IsEnabled());
    EXPECT_EQ(SelText(L"Config_IOWarning_ReportTypeValue"), Lang(L"Config_IOWarning_Report"));

    // The second input: no buzzer, five snapshots 10 s apart of channel 3,
    // a new event name, copied to every input.
    Choose(kChannel, 1);
    EXPECT_EQ(page->ShownRecord().inputChannel, 1);
    Click(L"Config_IOWarning_BeeperValue");
    Click(L"Config_IOWarning_SnapPicChan2");
    SetText(kCount, L"5");
    SetText(kInterval, L"10");
    SetText(L"Config_IOWarning_EventValue", L"Rear door");
    Choose(L"Config_IOWarning_CopyCHNValue", 4);
    Click(L"Config_IOWarning_SaveConfig");
    WaitBoxes(boxes, 1);
    EXPECT_EQ(boxes.texts[0], Lang(L"ChnConfig_Message_Succeed"));
    auto writes = Writes("10001");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].first, "IOALARM");
    EXPECT_EQ(writes[0].second,
              "CHN:1 ENABLE:1 FLAG_BUZZ:0 LOGIC:0 ALARMOUT:1 TRIGGE:1 PICSWITCH:0 DELAY:1 REPORTTYPE:1 "
              "ALARRECORD:00000000000000000000000000000001 SNAPRECORD:00000000000000000000000000000100 "
              "SNAPTYPE:2 SNAPCOUNT:5 SNAPTIME:10 COPY2CHNMASK:00000000000000000000000000001111 EVENT:Rear door ");

    // Within the interval the same recorder is not fetched again (a long
    // interval here: a loaded machine must not make it pass).
    SetInterval(L"60");
    const int fetches = page->FetchCount();
    ClickVehicle(L"Bus-101");
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !page->IsBusy(); }));
    EXPECT_EQ(page->FetchCount(), fetches);
    // After it the document shows what the device now holds.
    SetInterval(L"1");
    win::GetClock().SleepMs(1100);
    ClickVehicle(L"Bus-101");
    WaitFetch(fetches + 1);
    Choose(kChannel, 1);
    EXPECT_FALSE(Checked(L"Config_IOWarning_BeeperValue"));
    EXPECT_TRUE(Checked(L"Config_IOWarning_SnapPicChan2"));
    EXPECT_EQ(Text(kCount), L"5");
    EXPECT_EQ(Text(kInterval), L"10");
    EXPECT_TRUE(Ctl(kInterval)->IsEnabled());
    EXPECT_EQ(Text(L"Config_IOWarning_EventValue"), L"Rear door");
    EXPECT_EQ(SelText(L"Config_IOWarning_CopyCHNValue"), Lang(L"Config_IOWarning_COPYTOALL"));
}

TEST_F(IOWarningTest, SnapshotEditsFollowTheCountAndRefuseBadInput) {
    BoxAnswerer boxes;
    OpenFor(L"Bus-101");
    // Typing through the keyboard: a count of 3 opens the interval, which
    // stops at 300 with a black border.
    Click(kCount);
    ASSERT_TRUE(dui::test::PressKey(Pm(), VK_END));
    ASSERT_TRUE(dui::test::Type(Pm(), L"\b3"));
    EXPECT_TRUE(Ctl(kInterval)->IsEnabled());
    Click(kInterval);
    ASSERT_TRUE(dui::test::Type(Pm(), L"500"));
    EXPECT_EQ(Text(kInterval), L"300");
    EXPECT_EQ(Ctl(kInterval)->GetBorderColor(), 0xFF000000u);
    // A count of 1 empties and closes it again.
    Click(kCount);
    ASSERT_TRUE(dui::test::PressKey(Pm(), VK_END));
    ASSERT_TRUE(dui::test::Type(Pm(), L"\b1"));
    EXPECT_EQ(Text(kInterval), L"");
    EXPECT_FALSE(Ctl(kInterval)->IsEnabled());

    struct Case {
        std::wstring count, interval, event;
        const wchar_t* message;
        const char* snapshot;  // the snapshot items sent, or null for nothing sent
    };
    const Case cases[] = {
        {L"", L"4", L"IN1", L"Config_IOWarning_INVALIDPARAM", nullptr},
        {L"3", L"", L"IN1", L"Config_IOWarning_INVALIDPARAM", nullptr},
        {L"1", L"", L"IN1", L"ChnConfig_Message_Succeed", "SNAPTYPE:0 SNAPCOUNT:1 SNAPTIME:0 "},
        {L"2", L"0", L"IN1", L"ChnConfig_Message_Succeed", "SNAPTYPE:1 SNAPCOUNT:2 SNAPTIME:0 "},
        {L"1234567", L"9", L"IN1", L"ChnConfig_Message_Succeed", "SNAPTYPE:2 SNAPCOUNT:1234567 SNAPTIME:9 "},
        {L"1", L"", L"IN1 DELAY:4", L"ChnConfig_Message_ItemInValue", nullptr},
    };
    size_t shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.count.begin(), c.count.end()));
        const size_t before = Writes("10001").size();
        SetText(kCount, c.count);
        SetText(kInterval, c.interval);
        SetText(L"Config_IOWarning_EventValue", c.event);
        Click(L"Config_IOWarning_SaveConfig");
        WaitBoxes(boxes, ++shown);
        EXPECT_EQ(boxes.texts.back(), Lang(c.message));
        ASSERT_TRUE(dui::test::PumpUntil([&] { return !page->IsBusy(); }, 20000));
        const auto writes = Writes("10001", before);
        if (!c.snapshot) {
            EXPECT_TRUE(writes.empty());
        } else {
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_NE(writes[0].second.find(c.snapshot), std::string::npos) << writes[0].second;
        }
    }
}

TEST_F(IOWarningTest, OfflineAndSilentRecordersLeaveNothingToWrite) {
    BoxAnswerer boxes;
    OpenFor(L"Bus-101");
    ASSERT_EQ(Items(kChannel).size(), 4u);
    ClickVehicle(L"沪A-1007");
    WaitBoxes(boxes, 1);
    EXPECT_EQ(boxes.texts[0], Lang(L"ChnConfig_Message_offline"));
    EXPECT_TRUE(Items(kChannel).empty());
    EXPECT_FALSE(Checked(L"Config_IOWarning_EnableValue"));
    EXPECT_EQ(Text(kCount), L"");
    // With no input shown a save sends nothing and says nothing.
    Click(L"Config_IOWarning_SaveConfig");
    dui::test::PumpPending();
    EXPECT_EQ(boxes.texts.size(), 1u);

    // A recorder that answers nothing: the controls are cleared, no message.
    sim::device::Faults faults;
    faults.silentParam.emplace("20001", "IOALARM");
    sim.SetFaults(faults);
    const int fetches = page->FetchCount();
    ClickVehicle(L"江渡01号");
    WaitFetch(fetches + 1);
    EXPECT_TRUE(Items(kChannel).empty());
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(Writes("10007").empty());
    EXPECT_TRUE(Writes("20001").empty());
}
