// The tool's main window headless against the simulated upload service: the
// device list in chunks, the search box and find button, tree checks, the
// information log, the close button and the show request.
#include <cstring>

#include "KvFtpFixture.h"
#include "kvftpclient/KvFTPMessageIds.h"

namespace {

using dui::TreeListNode;

// The main window with each chunk it takes counted.
class CountingMainDlg : public CKvFTPMainDlg {
public:
    using CKvFTPMainDlg::CKvFTPMainDlg;
    std::vector<int> rowsAfterChunk;

protected:
    void OnDeviceListChunk(WPARAM wParam) override {
        CKvFTPMainDlg::OnDeviceListChunk(wParam);
        int rows = 0;
        if (GetUserNode())
            for (TreeListNode* child : GetUserNode()->children) rows += child->kind == dui::TREENODE_VEHICLE;
        rowsAfterChunk.push_back(rows);
    }
};

class MainWindowTest : public KvFtpTest {
protected:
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
        dui::CListUI* list = dlg->GetSearchMenu()->GetResultList();
        for (int i = 0; i < list->GetCount(); ++i) out.emplace_back(list->GetItemAt(i)->GetText());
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

TEST_F(MainWindowTest, FortySixDevicesArriveInTwoChunks) {
    CountingMainDlg* main = OpenCounting();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return main->rowsAfterChunk.size() == 2; }, 8000));
    EXPECT_EQ(main->rowsAfterChunk, (std::vector<int>{45, 46}));
    EXPECT_EQ(Seen().deviceListRequests, 1);
    EXPECT_EQ(std::wstring(main->GetUserNode()->text), L"admin");
    EXPECT_TRUE(main->GetUserNode()->expanded);
    TreeListNode* node = DeviceNode(45);
    ASSERT_TRUE(node);
    EXPECT_EQ(std::wstring(node->key), win::Utf8ToWide(DeviceId(45)));
    EXPECT_EQ(node->kind, dui::TREENODE_VEHICLE);

    // A list the tool did not ask for adds rows again; a remainder under a
    // record is ignored, and an empty list changes nothing.
    auto list = [](std::size_t bodySize, const char* id, const char* name) {
        ServerMsgHeader h;
        h.type = ServerMsgHeader::kReply;
        h.command = CmdClientLogon;
        std::vector<std::uint8_t> body(bodySize);
        if (bodySize >= DeviceListRecord::kSize) DeviceListRecord{id, name, "", 4}.Encode(body.data());
        return upload::BuildMessage(h, body.data(), body.size());
    };
    service.SendRaw(list(0, "", ""));
    service.SendRaw(list(200, "X1", "Extra"));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return main->rowsAfterChunk.size() == 3; }, 8000));
    dui::test::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(main->rowsAfterChunk, (std::vector<int>{45, 46, 47}));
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
