// The remote-control page in Norvane against the simulated recorders: disk
// format runs one disk after the other with the device's progress, a run
// that belongs to one device, a device that stops answering; power cut and
// restore behind the operator's login with the device's real answer; the
// firmware update of one recorder to success and to failure, with forged
// events of another device; commands after a find act on the found vehicle.
#include <fstream>
#include <functional>

#include "devconfig/RemotePoweroff.h"
#include "devconfig/RemoteUpdate.h"
#include "dui/SystemDialogs.h"
#include "tests/devconfig/ConfigFixture.h"

using settingstest::BoxAnswerer;

namespace {

const char* kTwoDisks = "10003";  // 沪A-1003: hard disk 0 and card 1, 8 channels
const wchar_t* kTwoDisksName = L"沪A-1003";
const char* kRcBus = "10001";
const wchar_t* kRcBusName = L"Bus-101";

// Runs `step` every few milliseconds while a modal loop runs, as the
// operator acts in a window the code under test opened.
class ModalDriver {
public:
    explicit ModalDriver(std::function<void()> step) : step_(std::move(step)) {
        Instance() = this;
        timer_ = win::SetTimer(nullptr, 0, 5, &Tick);
    }
    ~ModalDriver() {
        win::KillTimer(nullptr, timer_);
        Instance() = nullptr;
    }

private:
    static ModalDriver*& Instance() {
        static ModalDriver* instance = nullptr;
        return instance;
    }
    static void Tick(HWND, UINT, UINT_PTR, DWORD) {
        ModalDriver* self = Instance();
        if (!self || self->busy_) return;
        self->busy_ = true;  // a box the step opens pumps this timer again
        self->step_();
        self->busy_ = false;
    }
    std::function<void()> step_;
    UINT_PTR timer_ = 0;
    bool busy_ = false;
};

}  // namespace

class RemoteControlTest : public ConfigTest {
protected:
    void OpenPage(const wchar_t* vehicle) {
        OpenConfig();
        Click(L"Config_Device_Control");
        page = device->GetRemoteControl();
        ASSERT_TRUE(page->IsShown());
        ClickVehicle(vehicle);
        WaitLoaded(page);
    }
    dui::CListUI* Disks() { return static_cast<dui::CListUI*>(Ctl(L"RemoteControl_List_Format")->GetInterface(L"List")); }
    dui::CControlUI* RowPart(int row, const wchar_t* name) {
        return Pm().FindSubControlByName(Disks()->GetItemAt(row), name);
    }
    int FormatBar(int row) {
        return static_cast<dui::CProgressUI*>(RowPart(row, L"RemoteFormat_Progress2")->GetInterface(L"Progress"))
            ->GetValue();
    }
    std::wstring Status(int row) { return RowPart(row, L"RemoteFormat_Label4")->GetText(); }
    void TickDisk(int row) {
        dui::CControlUI* box = RowPart(row, L"RemoteFormat_Option1");
        const RECT rc = box->GetPos();
        ASSERT_TRUE(dui::test::ClickAt(config->GetHWND(), POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}));
        dui::test::PumpPending();
        ASSERT_TRUE(static_cast<dui::COptionUI*>(box->GetInterface(L"Option"))->IsSelected());
    }
    bool RunOver() { return page->FormatDevice().empty(); }

    CRemoteControl* page = nullptr;
};

TEST_F(RemoteControlTest, FormatsTickedDisksOneAfterTheOther) {
    OpenPage(kTwoDisksName);
    ASSERT_EQ(Disks()->GetCount(), 2);
    EXPECT_EQ(std::wstring(RowPart(0, L"RemoteFormat_Label1")->GetText()), L"STORAGE_0");
    EXPECT_EQ(std::wstring(RowPart(0, L"RemoteFormat_Label2")->GetText()), L"541792M/953869M");
    EXPECT_EQ(std::wstring(RowPart(1, L"RemoteFormat_Label1")->GetText()), L"STORAGE_1");
    // Eight channels: all eight boxes; the select-all button ticks them.
    EXPECT_TRUE(Ctl(L"RemoteControl_Op_08")->IsVisible());

    BoxAnswerer boxes;
    TickDisk(0);
    TickDisk(1);
    // Disk 1 starts only once disk 0 is done: while 0 runs, 1 has no progress.
    bool overlapped = false;
    Click(L"RemoteControl_btn_format");
    WaitBoxes(boxes, 1);
    EXPECT_EQ(boxes.texts[0], CRemoteControl::VehicleText(kTwoDisksName, L"RemoteControl_msg_format"));
    ASSERT_TRUE(dui::test::PumpUntil([&] {
        if (FormatBar(0) > 0 && FormatBar(0) < 100 && FormatBar(1) > 0) overlapped = true;
        return RunOver();
    }, 20000));
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(Status(0), Lang(L"RemoteControl_text_format"));
    EXPECT_EQ(Status(1), Lang(L"RemoteControl_text_format"));
    EXPECT_EQ(FormatBar(0), 100);
    EXPECT_EQ(FormatBar(1), 100);
    EXPECT_TRUE(RowPart(1, L"RemoteFormat_Option1")->IsEnabled());
    // The formatted disks show their used space emptied at once.
    EXPECT_EQ(std::wstring(RowPart(0, L"RemoteFormat_Label2")->GetText()), L"0M/953869M");
    EXPECT_EQ(static_cast<dui::CProgressUI*>(RowPart(0, L"RemoteFormat_Progress"))->GetValue(), 0);

    // The recorder stops answering mid-format: the disk fails, and the
    // next ticked disk, which it no longer accepts, fails too: the run ends.
    sim::device::Faults faults;
    faults.offlineDuring[kTwoDisks] = "format";
    sim.SetFaults(faults);
    Click(L"RemoteControl_btn_format");
    WaitBoxes(boxes, 2);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return RunOver(); }, 20000));
    EXPECT_EQ(Status(0), Lang(L"RemoteControl_text_formaterror"));
    EXPECT_EQ(Status(1), Lang(L"RemoteControl_text_formaterror"));
    EXPECT_TRUE(RowPart(0, L"RemoteFormat_Option1")->IsEnabled());
    EXPECT_TRUE(RowPart(1, L"RemoteFormat_Option1")->IsEnabled());
}

TEST_F(RemoteControlTest, FormatResultsReachOnlyTheRunsDevice) {
    OpenPage(kTwoDisksName);
    BoxAnswerer boxes;
    TickDisk(0);
    Click(L"RemoteControl_btn_format");
    WaitBoxes(boxes, 1);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return FormatBar(0) > 0; }, 20000));

    // Another recorder with a disk 0 is chosen while the run goes on: the
    // rest of the run's results are dropped, its row stays untouched.
    ClickVehicle(kRcBusName);
    WaitLoaded(page);
    ASSERT_GE(Disks()->GetCount(), 1);
    EXPECT_TRUE(RunOver());
    // Forged results of disk 0, as the control posts them, change nothing.
    for (int percent : {40, 100}) {
        auto* r = new FormatResultRecord{0, 0, percent};
        win::PostMessage(main->GetHWND(), WM_FORMAT_RESULT, reinterpret_cast<WPARAM>(r), 0);
    }
    dui::test::PumpPending();
    dui::test::PumpUntil([] { return false; }, 400);
    EXPECT_EQ(FormatBar(0), 0);
    EXPECT_EQ(Status(0), L"");
}

TEST_F(RemoteControlTest, ManualRecordingAndCommands) {
    OpenPage(kRcBusName);
    BoxAnswerer boxes;
    // Four channels: boxes 5 to 8 hidden; select-all ticks 1 to 4.
    EXPECT_FALSE(Ctl(L"RemoteControl_Op_05")->IsVisible());
    Click(L"RemoteControl_btn_all");
    Click(L"RemoteControl_btn_set");
    WaitBoxes(boxes, 1);
    EXPECT_EQ(boxes.texts[0], Lang(L"RemoteControl_msg_setRecordSuccess"));
    EXPECT_EQ(sim.ReadParam(kRcBus, "MANUALRECORDSTATE"), "1&1&1&1");
    ClickVehicle(kRcBusName);
    WaitLoaded(page);
    EXPECT_TRUE(Checked(L"RemoteControl_Op_03"));

    Click(L"RemoteControl_btn_reset");
    WaitBoxes(boxes, 3);
    EXPECT_EQ(boxes.texts[1], CRemoteControl::VehicleText(kRcBusName, L"RemoteControl_msg_reset"));
    EXPECT_EQ(boxes.texts[2], Lang(L"PathConfig_Message_Rebootok"));
}

TEST_F(RemoteControlTest, PowerCutNeedsTheLoginAndReportsTheDevicesAnswer) {
    OpenPage(kRcBusName);
    BoxAnswerer boxes;
    sim::device::Faults faults;
    faults.refuseParam.emplace(kRcBus, "OILPOWERBREAK");
    sim.SetFaults(faults);

    int windows = 0;
    auto operatorTypes = [&](const std::wstring& password) {
        return [&, password] {
            CRemotePoweroff* wnd = page->GetPoweroff();
            if (!wnd || !wnd->m_PaintManager.GetRoot() || wnd->m_PaintManager.GetRoot()->GetPos().right <= 0) return;
            ++windows;
            auto& pm = wnd->m_PaintManager;
            // The user name is filled in; a wrong password is refused first.
            EXPECT_EQ(std::wstring(dui::test::Find(pm, L"RemotePoweroff_EtUserName")->GetText()), L"admin");
            dui::test::Find(pm, L"RemotePoweroff_EtPassWord")->SetText(L"ADMIN123");
            dui::test::Click(pm, L"RemotePoweroff_OK");
            dui::test::Find(pm, L"RemotePoweroff_EtPassWord")->SetText(password.c_str());
            dui::test::Click(pm, L"RemotePoweroff_OK");
        };
    };
    {
        ModalDriver driver(operatorTypes(L"admin123"));
        Click(L"RemoteControl_btn_dydd");
    }
    EXPECT_EQ(windows, 1);
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[0], Lang(L"RemoteControl_msg_PassWord"));
    EXPECT_EQ(boxes.texts[1], Lang(L"PathConfig_Message_dyddfailed"));
    auto writes = Writes(kRcBus);
    ASSERT_EQ(writes.size(), 1u);  // the wrong password sent nothing
    EXPECT_EQ(writes[0].second, "FLAG:1");
    EXPECT_EQ(sim.ReadParam(kRcBus, "OILPOWERBREAK"), "FLAG:0");

    sim.SetFaults({});
    {
        ModalDriver driver(operatorTypes(L"admin123"));
        Click(L"RemoteControl_btn_dydd");
    }
    ASSERT_EQ(boxes.texts.size(), 4u);
    EXPECT_EQ(boxes.texts[3], Lang(L"PathConfig_Message_dyddok"));
    EXPECT_EQ(sim.ReadParam(kRcBus, "OILPOWERBREAK"), "FLAG:1");
    {
        ModalDriver driver(operatorTypes(L"admin123"));
        Click(L"RemoteControl_btn_sysd");
    }
    ASSERT_EQ(boxes.texts.size(), 6u);
    EXPECT_EQ(boxes.texts[5], Lang(L"PathConfig_Message_sysdok"));
    EXPECT_EQ(sim.ReadParam(kRcBus, "OILPOWERBREAK"), "FLAG:0");
    EXPECT_EQ(page->GetPoweroff(), nullptr);
}

TEST_F(RemoteControlTest, UpdatesOneRecorderToSuccessAndToFailure) {
    OpenPage(kRcBusName);
    BoxAnswerer boxes;
    const fs::path firmware = folder / "NV-M4_2.2.0.bin";
    std::ofstream(firmware, std::ios::binary) << std::string(4096, '\x5a');

    auto run = [&](const wchar_t* outcome, int& loadBar, int& updateBar, bool silence = false) {
        int phase = 0;
        size_t boxesBefore = boxes.texts.size();
        ModalDriver driver([&] {
            CRemoteUpdate* wnd = page->GetRemoteUpdate();
            if (!wnd || !wnd->m_PaintManager.GetRoot() || wnd->m_PaintManager.GetRoot()->GetPos().right <= 0) return;
            auto& pm = wnd->m_PaintManager;
            auto bar = [&](const wchar_t* n) {
                return static_cast<dui::CProgressUI*>(dui::test::Find(pm, n)->GetInterface(L"Progress"))->GetValue();
            };
            if (phase == 0) {
                // Update without a file does nothing.
                dui::test::Click(pm, L"RemoteUpdate_Bt_Update");
                EXPECT_FALSE(wnd->IsRunning());
                dui::test::ScriptDialogAnswer(win::Utf8ToWide(firmware.string()));
                dui::test::Click(pm, L"RemoteUpdate_Bt_File");
                dui::test::Click(pm, L"RemoteUpdate_Bt_Update");
                EXPECT_TRUE(wnd->IsRunning());
                // Close does nothing while the update runs.
                dui::test::Click(pm, L"RemoteUpdate_Bt_Close");
                // Hostile events of another device, and one with a huge text.
                RemoteUpdateRecord forged{L"20001", 2, 0, 100, 100};
                win::SendMessage(main->GetHWND(), WM_REMOTE_UPDATE_EVENT, reinterpret_cast<WPARAM>(&forged), 0);
                forged.error = 1;
                win::SendMessage(main->GetHWND(), WM_REMOTE_UPDATE_EVENT, reinterpret_cast<WPARAM>(&forged), 0);
                RemoteUpdateRecord huge{std::wstring(100000, L'%'), 1, 0, 50, 100};
                win::SendMessage(main->GetHWND(), WM_REMOTE_UPDATE_EVENT, reinterpret_cast<WPARAM>(&huge), 0);
                EXPECT_TRUE(wnd->IsRunning());
                // The platform falls silent: the control's connection goes
                // and the rest of the update's events with it.
                if (silence) sim.DropConnections();
                phase = 1;
            } else if (phase == 1 && !wnd->IsRunning() && boxes.texts.size() > boxesBefore) {
                loadBar = bar(L"RemoteUpdate_Progress_Load");
                updateBar = bar(L"RemoteUpdate_Progress_Update");
                phase = 2;
                dui::test::Click(pm, L"RemoteUpdate_Bt_Close");
            }
        });
        Click(L"RemoteControl_btn_update");
        EXPECT_EQ(phase, 2);
        ASSERT_GT(boxes.texts.size(), boxesBefore);
        EXPECT_EQ(boxes.texts.back(), Lang(outcome));
    };
    int load = -1, update = -1;
    run(L"RemoteControl_msg_UpdateSuccess", load, update);
    EXPECT_EQ(load, 100);
    EXPECT_EQ(update, 100);
    EXPECT_EQ(page->GetRemoteUpdate(), nullptr);

    // The recorder drops off during the upgrade.
    sim::device::Faults faults;
    faults.offlineDuring[kRcBus] = "update";
    sim.SetFaults(faults);
    run(L"RemoteControl_msg_UpdateError", load, update);
    EXPECT_EQ(load, 0);
    EXPECT_EQ(update, 0);

    // No event for the stall time ends a silent update as failed.
    sim.SetFaults({});
    sim.SetOnline(kRcBus, true);
    ASSERT_TRUE(dui::test::PumpUntil([&] {
        CLockerGuard lock(device->IndexLock());
        return device->Vehicles().at(kRcBusName).node->state == 1;
    }, 10000));
    CRemoteUpdate::SetStallTimeout(1500);
    run(L"RemoteControl_msg_UpdateError", load, update, true);
    CRemoteUpdate::SetStallTimeout(CRemoteUpdate::kDefaultStallMs);
    EXPECT_EQ(update, 0);
}

// Bus-101 clicked, Bus-105 found with the search box: the tree highlights
// Bus-105 and every command goes to it, named in its confirmation.
TEST_F(RemoteControlTest, CommandsAfterAFindActOnTheFoundVehicle) {
    OpenPage(kRcBusName);
    const char* kFound = "10005";
    const wchar_t* kFoundName = L"Bus-105";
    BoxAnswerer boxes;
    SetText(L"Config_Edit_Search", kFoundName);
    Click(L"Config_BtPicFind");
    dui::CTreeListUI* tree = device->GetTree();
    dui::TreeListNode* found = nullptr;
    {
        CLockerGuard lock(device->IndexLock());
        found = device->Vehicles().at(kFoundName).node;
    }
    ASSERT_TRUE(dui::test::PumpUntil([&] { return tree->GetCurSel() == tree->GetItemIndex(found->row); }));
    // The page follows the highlighted row as after a click on it.
    EXPECT_EQ(page->CurrentDeviceId(), L"10005");
    WaitLoaded(page);

    int windows = 0;
    {
        ModalDriver driver([&] {
            CRemotePoweroff* wnd = page->GetPoweroff();
            if (!wnd || !wnd->m_PaintManager.GetRoot() || wnd->m_PaintManager.GetRoot()->GetPos().right <= 0) return;
            ++windows;
            auto& pm = wnd->m_PaintManager;
            EXPECT_EQ(std::wstring(dui::test::Find(pm, L"RemotePoweroff_Warn")->GetText()),
                      CRemoteControl::VehicleText(kFoundName, L"RemoteControl_msg_dydd"));
            dui::test::Find(pm, L"RemotePoweroff_EtPassWord")->SetText(L"admin123");
            dui::test::Click(pm, L"RemotePoweroff_OK");
        });
        Click(L"RemoteControl_btn_dydd");
    }
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(sim.ReadParam(kFound, "OILPOWERBREAK"), "FLAG:1");
    EXPECT_TRUE(Writes(kRcBus).empty()) << "the vehicle clicked before keeps its fuel";

    // Factory settings: confirmed by name; the found recorder forgets its
    // settings (the cut with them), the clicked one keeps its own.
    ASSERT_EQ(main->GetPreviewControl()->SetDeviceParam(L"10001", L"SYSTEMINFO", L"SWITCHTIME:60"), 0);
    Click(L"RemoteControl_btn_factorysetting");
    WaitBoxes(boxes, 3);
    EXPECT_EQ(boxes.texts[1], CRemoteControl::VehicleText(kFoundName, L"RemoteControl_msg_factorysetting"));
    EXPECT_EQ(boxes.texts[2], Lang(L"PathConfig_Message_factoryok"));
    EXPECT_EQ(sim.ReadParam(kFound, "OILPOWERBREAK"), "FLAG:0");
    EXPECT_NE(sim.ReadParam(kRcBus, "SYSTEMINFO").find("SWITCHTIME:60"), std::string::npos);
}
