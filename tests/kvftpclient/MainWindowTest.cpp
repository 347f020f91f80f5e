// The tool's main window headless against the simulated upload service: the
// device list in chunks, the search box and find button, tree checks, the
// information log, the close button and the show request.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "KvFtpFixture.h"
#include "kvftpclient/KvFTPMessageIds.h"
#include "tests/support/TestProcess.h"

namespace {

using dui::TreeListNode;

using testsupport::PeakMiB;

// The main window with the device rows that each message it handles adds
// counted: the device-list messages and the slices of its timer.
class CountingMainDlg : public CKvFTPMainDlg {
public:
    using CKvFTPMainDlg::CKvFTPMainDlg;
    int listMessages = 0;
    int slices = 0;
    int mostAddedAtOnce = 0;

protected:
    void OnDeviceListChunk(WPARAM wParam) override {
        ++listMessages;
        Counted([&] { CKvFTPMainDlg::OnDeviceListChunk(wParam); });
    }
    LRESULT OnTimer(UINT_PTR id) override {
        if (id != TIMER_DEVICE_SLICE) return CKvFTPMainDlg::OnTimer(id);
        ++slices;
        LRESULT r = 0;
        Counted([&] { r = CKvFTPMainDlg::OnTimer(id); });
        return r;
    }

private:
    int Rows() const { return GetUserNode() ? static_cast<int>(GetUserNode()->children.size()) : 0; }
    void Counted(const std::function<void()>& handle) {
        const int before = Rows();
        handle();
        mostAddedAtOnce = std::max(mostAddedAtOnce, Rows() - before);
    }
};

class MainWindowTest : public KvFtpTest {
protected:
    // A device-list message (command 40003) of the devices {id, name}, and
    // `extra` bytes after the last record.
    static std::vector<std::uint8_t> DeviceList(const std::vector<std::pair<std::string, std::string>>& devices,
                                                std::size_t extra = 0) {
        ServerMsgHeader h;
        h.type = ServerMsgHeader::kReply;
        h.command = CmdClientLogon;
        std::vector<std::uint8_t> body(devices.size() * DeviceListRecord::kSize + extra);
        for (std::size_t i = 0; i < devices.size(); ++i)
            DeviceListRecord{devices[i].first, devices[i].second, "", 4}.Encode(body.data() + i * DeviceListRecord::kSize);
        return upload::BuildMessage(h, body.data(), body.size());
    }

    CountingMainDlg* OpenCounting() {
        auto* counting = new CountingMainDlg(HandOverName(), ShowRequestName());
        dlg = counting;
        counting->ConnectServer();
        EXPECT_TRUE(counting->Create(nullptr, L"FTPWnd", 5, WS_EX_WINDOWEDGE));
        counting->ShowWindow(true);
        return counting;
    }

    std::wstring Cell(dui::CControlUI* list, int row, int column) {
        return dlg->GetItemText(list, row, column);
    }

    std::vector<std::wstring> DropDownTexts() {
        std::vector<std::wstring> out;
        CDeviceSearchMenu* menu = dlg->GetSearchMenu();
        for (int i = 0; i < menu->GetMatchCount(); ++i) out.push_back(menu->GetMatch(i)->name);
        return out;
    }

    void TypeInSearchBox(const std::wstring& text) {
        dui::CPaintManagerUI& pm = dlg->m_PaintManager;
        ASSERT_TRUE(dui::test::Click(pm, L"FTP_Main_Edit_Search"));
        dui::test::Find(pm, L"FTP_Main_Edit_Search")->SetText(L"");
        ASSERT_TRUE(dui::test::Type(pm, text));
        dui::test::PumpPending();
    }
};

TEST_F(MainWindowTest, DevicesArriveAndAListSentUnaskedReplacesThem) {
    CountingMainDlg* main = OpenCounting();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return DeviceRows() == kFleetSize; }, 8000));
    EXPECT_EQ(Seen().deviceListRequests, 1);
    EXPECT_EQ(std::wstring(main->GetUserNode()->text), L"admin");
    EXPECT_TRUE(main->GetUserNode()->expanded);
    TreeListNode* node = DeviceNode(45);
    ASSERT_TRUE(node);
    EXPECT_EQ(std::wstring(node->key), win::Utf8ToWide(DeviceId(45)));
    EXPECT_EQ(node->kind, dui::TREENODE_VEHICLE);
    // The rules page holds a checked device until the list goes.
    const dui::TreeListRange box = main->GetTree()->GetCheckBoxRange(DeviceNode(2));
    ASSERT_TRUE(ClickRow(DeviceNode(2), (box.left + box.right) / 2));
    ASSERT_EQ(g_ParameterConfig.CheckedDevices().size(), 1u);

    // An empty list changes nothing; a list the tool did not ask for replaces
    // the devices, an id it repeats shows once, and a remainder under a
    // record is ignored.
    service.SendRaw(DeviceList({}));
    service.SendRaw(DeviceList({{"X1", "Extra"}, {"X1", "Again"}, {"X2", "Second"}}, 32));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return DeviceRows() == 2; }, 8000));
    dui::test::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(DeviceRows(), 2);
    EXPECT_EQ(std::wstring(main->GetUserNode()->children[0]->text), L"Extra");
    EXPECT_EQ(std::wstring(main->GetUserNode()->children[1]->key), L"X2");
    EXPECT_TRUE(g_ParameterConfig.CheckedDevices().empty());
    EXPECT_EQ(main->FindDevice(DeviceName(2)), 0);
    EXPECT_GT(main->FindDevice(L"Second"), 0);
    // Neither list was cut.
    for (const auto& [time, text] : main->LogEntries())
        EXPECT_EQ(text.find(GetLangText(L"FTPClient_Msg_DeviceLimit")), std::wstring::npos);
}

// A service that sends device lists unasked, three of 200,000 devices each:
// the tool keeps one list of at most kMaxDevices, builds its tree in slices
// between which the window answers, says that the list was cut, and its
// memory stays bounded.
TEST_F(MainWindowTest, UnaskedListsOfTwoHundredThousandDevicesStayBoundedAndTheWindowAnswers) {
    constexpr int kLists = 3;
    constexpr std::size_t kDevices = 200000;
    win::SetClock(&clock);  // slices run on the window's timer: one per step
    CountingMainDlg* main = OpenCounting();
    ASSERT_TRUE(Advance([&] { dui::test::PumpPending(); return DeviceRows() == kFleetSize; }, 10));
    testsupport::ResetPeakMemory();
    const long before = PeakMiB();

    std::atomic<int> sent{0};
    std::thread sender([&] {
        ServerMsgHeader h;
        h.type = ServerMsgHeader::kReply;
        h.command = CmdClientLogon;
        std::vector<std::uint8_t> body(kDevices * DeviceListRecord::kSize);
        for (int list = 1; list <= kLists; ++list) {
            for (std::size_t i = 0; i < kDevices; ++i)
                DeviceListRecord{"L" + std::to_string(list) + "-" + std::to_string(i), "Bus " + std::to_string(i), "", 4}
                    .Encode(body.data() + i * DeviceListRecord::kSize);
            service.SendRaw(upload::BuildMessage(h, body.data(), body.size()));
            ++sent;
        }
    });
    // While the lists stream in, the window keeps taking messages: each
    // message or tick adds one slice at most.
    const auto done = [&] {
        return sent == kLists && DeviceRows() == static_cast<int>(CKvFTPMainDlg::kMaxDevices) &&
               std::wstring(main->GetUserNode()->children.back()->key).rfind(L"L3-", 0) == 0;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (!done() && std::chrono::steady_clock::now() < end) {
        dui::test::PumpPending();
        clock.Advance(CKvFTPMainDlg::kSliceMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sender.join();
    ASSERT_TRUE(done()) << DeviceRows();
    dui::test::PumpPending();
    EXPECT_LE(main->mostAddedAtOnce, static_cast<int>(CKvFTPMainDlg::kSliceDevices));
    EXPECT_GE(main->slices, static_cast<int>(CKvFTPMainDlg::kMaxDevices / CKvFTPMainDlg::kSliceDevices) - 1);
    // One message brings many chunks: never one per chunk.
    EXPECT_LT(main->listMessages, 100);
    // Each device once, the first kMaxDevices of the last list.
    EXPECT_EQ(std::wstring(main->GetUserNode()->children.front()->key), L"L3-0");
    EXPECT_EQ(main->FindDevice(L"Bus 99999"), static_cast<int>(CKvFTPMainDlg::kMaxDevices) + 1);
    EXPECT_EQ(main->FindDevice(L"Bus 100000"), 0);
    int limitRows = 0;
    for (const auto& [time, text] : main->LogEntries())
        limitRows += text == GetLangText(L"FTPClient_Msg_DeviceLimit") + L" " +
                                 std::to_wstring(CKvFTPMainDlg::kMaxDevices);
    EXPECT_GE(limitRows, 1);
    EXPECT_TRUE(main->IsLinkUp());
    // Three lists of 200,000 are 100 MB on the wire; the tool holds one tree
    // of the bound and the queue of one list.
    RecordProperty("peak_growth_mib", static_cast<int>(PeakMiB() - before));
    EXPECT_LT(PeakMiB() - before, 1024);
}

TEST_F(MainWindowTest, SearchBoxListsMatchesAndTheFindButtonRevealsTheDevice) {
    OpenWindow();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return DeviceRows() == kFleetSize; }, 8000));

    TypeInSearchBox(L"bU");
    EXPECT_EQ(DropDownTexts(), (std::vector<std::wstring>{L"Bus,5"}));
    // "45|Bus" is *45 or Bus*.
    TypeInSearchBox(L"45|Bus");
    EXPECT_EQ(DropDownTexts(), (std::vector<std::wstring>{L"Bus,5", L"车辆-145"}));

    // Choosing an item puts its name into the box without a new search.
    dui::CListUI* list = dlg->GetSearchMenu()->GetResultList();
    ASSERT_TRUE(list->SelectItem(1, false, true));
    dui::test::PumpPending();
    EXPECT_EQ(std::wstring(dui::test::Find(dlg->m_PaintManager, L"FTP_Main_Edit_Search")->GetText()), L"车辆-145");
    EXPECT_EQ(DropDownTexts().size(), 2u);

    // The find button opens the collapsed user row and selects the device.
    dlg->GetTree()->ExpandNode(dlg->GetUserNode(), false);
    ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"FTP_Main_BtPicFind"));
    EXPECT_TRUE(dlg->GetUserNode()->expanded);
    EXPECT_EQ(dlg->SelectedDeviceName(), L"车辆-145");
    // Esc hides the drop-down; the box keeps it and the next key shows it again.
    win::SendMessage(dlg->GetSearchMenu()->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0);
    dui::test::PumpPending();
    ASSERT_NE(dlg->GetSearchMenu(), nullptr);
    EXPECT_FALSE(win::IsWindowVisible(dlg->GetSearchMenu()->GetHWND()));
    TypeInSearchBox(L"bu");
    EXPECT_TRUE(win::IsWindowVisible(dlg->GetSearchMenu()->GetHWND()));
    EXPECT_EQ(DropDownTexts(), (std::vector<std::wstring>{L"Bus,5"}));
    // A name that is not found selects the root row.
    dui::test::Find(dlg->m_PaintManager, L"FTP_Main_Edit_Search")->SetText(L"nothing");
    ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"FTP_Main_BtPicFind"));
    EXPECT_EQ(dlg->GetTree()->GetCurSel(), 0);
}

TEST_F(MainWindowTest, CheckingTheUserRowChecksEveryDeviceForTheRulesPage) {
    OpenWindow();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return DeviceRows() == kFleetSize; }, 8000));
    TreeListNode* first = DeviceNode(0);
    const dui::TreeListRange firstBox = dlg->GetTree()->GetCheckBoxRange(first);
    ASSERT_TRUE(ClickRow(first, (firstBox.left + firstBox.right) / 2));
    EXPECT_TRUE(first->checked);
    EXPECT_EQ(g_ParameterConfig.CheckedDevices(), (std::vector<std::wstring>{DeviceName(0)}));

    TreeListNode* user = dlg->GetUserNode();
    const dui::TreeListRange userBox = dlg->GetTree()->GetCheckBoxRange(user);
    ASSERT_TRUE(ClickRow(user, (userBox.left + userBox.right) / 2));
    EXPECT_TRUE(user->checked);
    EXPECT_EQ(g_ParameterConfig.CheckedDevices().size(), static_cast<std::size_t>(kFleetSize));
    ASSERT_TRUE(ClickRow(user, (userBox.left + userBox.right) / 2));
    EXPECT_TRUE(g_ParameterConfig.CheckedDevices().empty());
    EXPECT_FALSE(first->checked);
}

TEST_F(MainWindowTest, TheFiveHundredAndFirstLogRowEmptiesTheLog) {
    OpenWindow();
    auto* list = static_cast<dui::CListUI*>(dui::test::Find(dlg->m_PaintManager, L"FTP_List_Info"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetCount(), 1);  // the login's row
    EXPECT_EQ(Cell(list, 0, 1), GetLangText(L"FTPClient_Msg_LogOn"));
    for (int i = 2; i <= 500; ++i) dlg->AddInfoRow(L"row " + std::to_wstring(i));
    EXPECT_EQ(Cell(list, 0, 1), L"row 500");
    EXPECT_EQ(Cell(list, 499, 1), GetLangText(L"FTPClient_Msg_LogOn"));
    dlg->AddInfoRow(L"row 501");
    EXPECT_EQ(list->GetCount(), 501);
    EXPECT_EQ(Cell(list, 0, 1), L"");
    dlg->AddInfoRow(L"row 502");
    EXPECT_EQ(list->GetCount(), 502);
    EXPECT_EQ(Cell(list, 0, 1), L"row 502");
    EXPECT_EQ(Cell(list, 0, 0).size(), 19u);
}

TEST_F(MainWindowTest, CloseHidesTheWindowAndTheShowRequestBringsItBack) {
    OpenWindow();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return DeviceRows() == kFleetSize; }, 8000));
    SharedBlock request(ShowRequestName());
    ASSERT_TRUE(request.Open());
    auto value = [&] {
        std::int32_t v = 0;
        std::memcpy(&v, request.Data(), sizeof v);
        return v;
    };
    auto write = [&](std::int32_t v) { std::memcpy(request.Data(), &v, sizeof v); };

    ASSERT_TRUE(dui::test::Click(dlg->m_PaintManager, L"FTP_Main_Close"));
    EXPECT_FALSE(win::IsWindowVisible(dlg->GetHWND()));
    // Another value is neither answered nor reset.
    write(2);
    dui::test::PumpUntil([] { return false; }, 400);
    EXPECT_FALSE(win::IsWindowVisible(dlg->GetHWND()));
    EXPECT_EQ(value(), 2);
    write(1);
    ASSERT_TRUE(dui::test::PumpUntil([&] { return win::IsWindowVisible(dlg->GetHWND()); }, 2000));
    EXPECT_EQ(value(), 0);
    EXPECT_EQ(DeviceRows(), kFleetSize);
    EXPECT_TRUE(dlg->IsLinkUp());

    // Esc hides it as well: the tool keeps running.
    ASSERT_TRUE(dui::test::PressKey(dlg->m_PaintManager, VK_ESCAPE));
    EXPECT_FALSE(win::IsWindowVisible(dlg->GetHWND()));
    EXPECT_TRUE(win::IsWindow(dlg->GetHWND()));
}

// A rules message for the device that is selected is shown; one for another
// device is only stored.
TEST_F(MainWindowTest, ClickingADeviceAsksForItsRulesOnce) {
    OpenWindow();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return DeviceRows() == kFleetSize; }, 8000));
    TreeListNode* node = DeviceNode(3);
    ASSERT_TRUE(ClickRow(node, 150));
    EXPECT_EQ(dlg->SelectedDeviceName(), DeviceName(3));
    auto* record = static_cast<dui::CCheckBoxUI*>(dui::test::Find(dlg->m_PaintManager, L"FTPConfig_Chk_1"));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return record->GetCheck(); }, 8000));
    EXPECT_EQ(Seen().ruleRequests, 1);
    // Device 3 has 7 channels: the service's default rule names them all.
    EXPECT_EQ(std::wstring(dui::test::Find(dlg->m_PaintManager, L"FTPConfig_Lab_SetChnRecord")->GetText()),
              GetLangText(L"FTPRecord_Chn") + L"1,2,3,4,5,6,7");
    EXPECT_EQ(std::wstring(dui::test::Find(dlg->m_PaintManager, L"FTPConfig_Lab_SetNetRecord")->GetText()), L"WIFI");
    EXPECT_TRUE(dui::test::Find(dlg->m_PaintManager, L"FTPConfig_Bt_SetRecord")->IsEnabled());

    dlg->RequestUploadRule(win::Utf8ToWide(DeviceId(4)));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !g_ParameterConfig.StoredRules(DeviceName(4)).empty(); }, 8000));
    dui::test::PumpPending();
    EXPECT_EQ(dlg->SelectedDeviceName(), DeviceName(3));
    EXPECT_EQ(std::wstring(dui::test::Find(dlg->m_PaintManager, L"FTPConfig_Lab_SetChnRecord")->GetText()),
              GetLangText(L"FTPRecord_Chn") + L"1,2,3,4,5,6,7");

    ASSERT_TRUE(ClickRow(node, 150));
    EXPECT_EQ(Seen().ruleRequests, 2);
}

// The device-list request that cannot be sent is sent again after the next
// login; the heartbeat thread goes on.
TEST_F(MainWindowTest, AFailedDeviceListRequestIsSentAgainAfterTheNextLogin) {
    // The receive thread rests 15 s after the loss: the clock runs ahead.
    win::SetClock(&clock);
    dlg = new CKvFTPMainDlg(HandOverName(), ShowRequestName());
    ASSERT_EQ(dlg->ConnectServer(), 1);
    const int fd = ToolSocket();
    ASSERT_GE(fd, 0);
    ::shutdown(fd, SHUT_WR);
    ASSERT_TRUE(dlg->Create(nullptr, L"FTPWnd", 5, WS_EX_WINDOWEDGE));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return DeviceRows() == kFleetSize; }, 60000));
    EXPECT_EQ(Seen().acceptedLogins, 2);
    EXPECT_EQ(Seen().deviceListRequests, 1);
    EXPECT_TRUE(LogHas(L"FTPClient_Msg_ConnectError"));
}

}  // namespace
