// The channel page against both kinds of simulated recorder: the older
// kind's fixed lists with the device's own bit-rate and frame-rate lists
// (and their fallbacks for both video standards), the newer kind's reported
// resolutions and computed bit rates with the coupling of bit rate and
// quality; writing both streams and reading them again; offline recorders.
#include "tests/devconfig/ConfigFixture.h"

using settingstest::BoxAnswerer;

namespace {

const wchar_t* kMainRate = L"chnconfig_comb_rec_bitrate";
const wchar_t* kSubRate = L"chnconfig_comb_sub_bitrate";
const wchar_t* kMainFps = L"chnconfig_comb_rec_framerate";
const wchar_t* kMainRes = L"chnconfig_comb_rec_resolution";
const wchar_t* kSubRes = L"chnconfig_comb_sub_resolution";
const wchar_t* kMainQuality = L"chnconfig_comb_rec_quality";
const wchar_t* kMainBitType = L"chnconfig_comb_rec_bittype";

std::vector<std::wstring> Kbps(std::initializer_list<int> values) {
    std::vector<std::wstring> out;
    for (int v : values) out.push_back(std::to_wstring(v) + L" kbps");
    return out;
}

}  // namespace

TEST_F(ConfigTest, ChannelPageOfAnOlderRecorderWritesBothStreamsAndCopies) {
    OpenConfig();
    BoxAnswerer boxes;
    Click(L"Config_Device_Chn");
    ClickVehicle(L"Bus-101");
    CChnConfig* page = device->GetChnConfig();
    EXPECT_FALSE(page->IsNewDevice());
    EXPECT_EQ(Items(L"chnconfig_comb_chnnum"), (std::vector<std::wstring>{L"01", L"02", L"03", L"04"}));
    EXPECT_EQ(Sel(L"chnconfig_comb_chnnum"), 0);
    EXPECT_FALSE(Ctl(L"chnconfig_chk_chn5")->IsVisible());
    EXPECT_FALSE(Ctl(L"chnconfig_text_chn8")->IsVisible());
    EXPECT_TRUE(Ctl(L"chnconfig_chk_chn4")->IsVisible());

    // The device's lists replace the fixed ones and select what it reads.
    EXPECT_EQ(Items(kMainRate), Kbps({256, 512, 768, 1024, 1536, 2048}));
    EXPECT_EQ(Tags(kMainRate), (std::vector<UINT_PTR>{256, 512, 768, 1024, 1536, 2048}));
    EXPECT_EQ(SelText(kMainRate), L"1024 kbps");
    EXPECT_EQ(Items(kSubRate), Kbps({64, 128, 256, 384, 512}));
    EXPECT_EQ(SelText(kSubRate), L"256 kbps");
    EXPECT_EQ(Items(L"chnconfig_comb_sub_framerate"),
              (std::vector<std::wstring>{L"15 fps", L"10 fps", L"5 fps", L"1 fps"}));
    EXPECT_EQ(SelText(kMainFps), L"25 fps");
    EXPECT_EQ(Sel(kMainQuality), 2);
    EXPECT_EQ(Items(kMainRes), (std::vector<std::wstring>{L"CIF", L"HD1", L"D1"}));
    EXPECT_EQ(Sel(kSubRes), 1);
    EXPECT_EQ(Sel(L"chnconfig_comb_sub_streamtype"), 0);

    // 512 kbps at 15 fps, copied to every channel the boxes show.
    Choose(kMainRate, 1);
    Choose(kMainFps, 2);
    Click(L"ChnConfig_btn_selall");
    EXPECT_TRUE(Checked(L"chnconfig_chk_chn8"));
    Click(L"ChnConfig_btn_ChnSave");
    WaitBoxes(boxes, 1);
    EXPECT_EQ(boxes.texts[0], Lang(L"ChnConfig_Message_Succeed"));
    const auto writes = Writes("10001");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], (std::pair<std::string, std::string>{
                             "RECORDPARAMINFO",
                             "CHN:0 BITRATE:512 STREAMTYPE:0 BITTYPE:0 PICQ:2 VIDEOFRAME:15 RESOLUTION:0 COPYTOCHN:15"}));
    EXPECT_EQ(writes[1], (std::pair<std::string, std::string>{
                             "SUBSTREAMINFO", "CHN:0 SUBBITRATE:256 SUBBITTYPE:0 SUBPICQ:3 SUBVIDEOFRAME:15 "
                                              "SUBRESOLUTION:3 COPYTOCHN:15 FLOW_TYPE:0"}));

    // The third channel was copied: choosing it reads it at once.
    Choose(L"chnconfig_comb_chnnum", 2);
    EXPECT_EQ(page->CurrentChannel(), 2);
    EXPECT_EQ(Sel(L"chnconfig_comb_chnnum"), 2);
    EXPECT_EQ(SelText(kMainRate), L"512 kbps");
    EXPECT_EQ(SelText(kMainFps), L"15 fps");

    // An offline recorder empties the lists' selections.
    ClickVehicle(L"沪A-1007");
    WaitBoxes(boxes, 2);
    EXPECT_EQ(boxes.texts[1], Lang(L"ChnConfig_Message_offline"));
    EXPECT_EQ(Sel(kMainRate), -1);
    EXPECT_EQ(Sel(kSubRes), -1);
    Click(L"ChnConfig_btn_ChnSave");
    WaitBoxes(boxes, 3);
    EXPECT_EQ(boxes.texts[2], Lang(L"ChnConfig_Message_offline"));
    EXPECT_TRUE(Writes("10007").empty());
}

TEST_F(ConfigTest, ChannelPageFallsBackToTheListsOfTheVideoStandard) {
    OpenConfig();
    sim::device::Faults faults;
    faults.silentParam.emplace("10001", "CMD:GETFRAMERATELIST");
    faults.silentParam.emplace("10001", "CMD:GETBITRATELIST");
    sim.SetFaults(faults);
    Click(L"Config_Device_Chn");
    for (int standard : {1, 0}) {
        SCOPED_TRACE(standard);
        ASSERT_EQ(main->GetPreviewControl()->SetDeviceParam(L"10001", L"SYSTEMINFO",
                                                            L"VIDEOFORMAT:" + std::to_wstring(standard)),
                  0);
        ClickVehicle(L"Bus-101");
        EXPECT_EQ(device->GetChnConfig()->VideoStandard(), standard);
        const std::wstring first = standard == 0 ? L"25 fps" : L"30 fps";
        EXPECT_EQ(Items(kMainFps), (std::vector<std::wstring>{first, L"20 fps", L"15 fps", L"10 fps", L"5 fps",
                                                               L"3 fps", L"1 fps"}));
        EXPECT_EQ(Items(kMainRate), Kbps({64, 128, 256, 384, 512, 768, 1024, 1536, 2048}));
        // The device's 25 fps is selected where the list carries it.
        EXPECT_EQ(Sel(kMainFps), standard == 0 ? 0 : -1);
    }
}

TEST_F(ConfigTest, ChannelPageOfANewerRecorderComputesBitRatesAndCouplesQuality) {
    OpenConfig();
    BoxAnswerer boxes;
    Click(L"Config_Device_Chn");
    ClickVehicle(L"江渡01号");
    CChnConfig* page = device->GetChnConfig();
    ASSERT_TRUE(page->IsNewDevice());
    EXPECT_EQ(Items(kMainRes), (std::vector<std::wstring>{L"QCIF", L"CIF", L"HD1", L"D1", L"960H", L"720P",
                                                           L"1080P", L"1080N"}));
    EXPECT_EQ(Items(kSubRes), (std::vector<std::wstring>{L"QCIF", L"CIF", L"HD1", L"D1", L"960H", L"720P"}));
    EXPECT_EQ(SelText(kMainRes), L"720P");  // RESOLUTION 5
    EXPECT_EQ(SelText(kSubRes), L"HD1");    // SUBRESOLUTION 1
    EXPECT_EQ(page->RecPosition(5), 5);
    EXPECT_EQ(page->SubPosition(4), 2);
    // The 720P table at 25 fps, and no table for HD1.
    EXPECT_EQ(Items(kMainRate), Kbps({1024, 1536, 2048, 3072, 4096, 0}));
    EXPECT_EQ(SelText(kMainRate), L"1024 kbps");
    EXPECT_EQ(Items(kSubRate), Kbps({0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(page->ValueList(4).count, 5);  // D1 table read
    EXPECT_EQ(page->ValueList(7).count, 0);  // 1080P offered, never queried
    EXPECT_EQ(Items(kMainFps).size(), 9u);
    EXPECT_EQ(Items(kMainFps)[3], L"12 fps");
    EXPECT_EQ(Items(kMainQuality)[0], Lang(L"ChnConfig_SelQuality_newdev_0"));

    // Bit-rate type 0: the bit rate is chosen, the quality follows.
    EXPECT_FALSE(Combo(kMainQuality)->IsEnabled());
    EXPECT_TRUE(Combo(kMainRate)->IsEnabled());
    Choose(kMainRate, 2);
    EXPECT_EQ(Sel(kMainQuality), 3);
    // Bit-rate type 1: the quality is chosen, the bit rate follows.
    Choose(kMainBitType, 1);
    EXPECT_TRUE(Combo(kMainQuality)->IsEnabled());
    EXPECT_FALSE(Combo(kMainRate)->IsEnabled());
    Choose(kMainQuality, 0);
    EXPECT_EQ(Sel(kMainRate), 5);
    // Another frame rate computes the table again: 15 fps is 2707/4096 of it.
    Choose(kMainQuality, 4);
    EXPECT_EQ(Sel(kMainRate), 1);
    Choose(kMainFps, 2);
    EXPECT_EQ(Items(kMainRate), Kbps({676, 1015, 1353, 2030, 2707, 0}));
    EXPECT_EQ(Sel(kMainRate), 1);

    Click(L"ChnConfig_btn_ChnSave");
    WaitBoxes(boxes, 1);
    const auto writes = Writes("20001");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].second,
              "CHN:0 BITRATE:1015 STREAMTYPE:0 BITTYPE:1 PICQ:4 VIDEOFRAME:15 RESOLUTION:5 COPYTOCHN:0");
    ClickVehicle(L"江渡01号");
    EXPECT_EQ(SelText(kMainFps), L"15 fps");
    EXPECT_EQ(SelText(kMainRate), L"1015 kbps");
    EXPECT_EQ(Sel(kMainBitType), 1);

    // Without the device's resolutions the page says so and keeps its lists.
    sim::device::Faults faults;
    faults.silentParam.emplace("20001", "CMD:RESOLUTION");
    sim.SetFaults(faults);
    ClickVehicle(L"江渡01号");
    WaitBoxes(boxes, 2);
    EXPECT_EQ(boxes.texts[1], Lang(L"ChnConfig_newDev_getResolutionFailed"));
    EXPECT_EQ(Items(kMainRes).size(), 8u);
}
