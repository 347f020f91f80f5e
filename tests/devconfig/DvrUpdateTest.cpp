// The batch firmware update window in Norvane against the simulated platform
// (device service and data service in this process): a task made for three
// ticked recorders, followed per recorder through the hidden control
// instance, listed by the data service and deleted; the update log and its
// workbook read by an independent reader; the task lists' separator; hostile
// event texts of the hidden instance; an upload that fails or falls silent.
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "core/Scenario.h"
#include "core/UpdateBook.h"
#include "data/DataService.h"
#include "devconfig/KvDvrUpdate.h"
#include "devconfig/KvDvrUpdateWorkParam.h"
#include "devconfig/RemoteUpdate.h"
#include "devconfig/UpdateDlgChoose.h"
#include "devconfig/UpdateDlgHistroy.h"
#include "dui/SystemDialogs.h"
#include "shell/ProgramState.h"
#include "tests/devconfig/ConfigFixture.h"
#include "tests/platform/office/XlrdDump.h"

using settingstest::BoxAnswerer;

namespace {

const wchar_t* const kRecorders[] = {L"Bus-101", L"沪A-1002", L"沪A-1003"};
const char* const kRecorderIds[] = {"10001", "10002", "10003"};

}  // namespace

class DvrUpdateTest : public ConfigTest {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        sim::UpdateBook::Shared().Clear();
        ConfigTest::SetUp();
        if (HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(sim::LoadScenario(std::string(NORVANE_SIM_SCENARIOS) + "/default.ini", scenario_, error)) << error;
        data_ = std::make_unique<sim::DataService>(scenario_);
        ASSERT_TRUE(data_->Start(sim::ServiceOptions{}));
        program::SetWebServiceAddress(L"127.0.0.1:" + std::to_wstring(data_->Port()));
    }
    void TearDown() override {
        dui::test::PumpUntil([] { return false; }, 100);
        ConfigTest::TearDown();
        if (data_) data_->Stop();
        sim::UpdateBook::Shared().Clear();
    }

    static bool Laid(dui::WindowImplBase* w) {
        return w && w->m_PaintManager.GetRoot() && w->m_PaintManager.GetRoot()->GetPos().right > 0;
    }
    void OpenUpdateWindow() {
        ASSERT_TRUE(dui::test::Click(main->m_PaintManager, L"Preview_BtDvrUpdate"));
        ASSERT_NE(main->GetDvrUpdate(), nullptr);
        dlg = main->GetDvrUpdate()->GetDlg();
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(dui::test::PumpUntil([&] { return Laid(dlg) && dlg->GetChoosePage(); }));
        dui::test::PumpPending();
        page = dlg->GetChoosePage();
    }
    void ClickIn(dui::WindowImplBase* w, const wchar_t* name) {
        dui::test::PumpPending();
        ASSERT_TRUE(dui::test::Click(w->m_PaintManager, name)) << std::string(name, name + wcslen(name));
        dui::test::PumpPending();
    }
    void Refresh() {
        ClickIn(dlg, L"updatedlg_btnrefresh");
        ASSERT_TRUE(dui::test::PumpUntil([&] { return !dlg->IsLoading(); }, 20000));
        dui::test::PumpPending();
    }
    // Rows of the task list whose update file is `file`, by device name.
    std::map<std::wstring, int> RowsOf(const std::wstring& file) {
        std::map<std::wstring, int> rows;
        for (int i = 0; i < page->RowCount(); ++i) {
            auto texts = page->RowTexts(i);
            if (texts.size() == 8 && texts[3] == file) rows[texts[0]] = i;
        }
        return rows;
    }
    // The first row of a device: the one its state events reach.
    int FirstRowOf(const std::wstring& name) {
        for (int i = 0; i < page->RowCount(); ++i)
            if (page->RowTexts(i)[0] == name) return i;
        return -1;
    }
    // Ticks a vehicle in the work-parameter window's tree by its check box.
    void TickInTree(CKvDvrUpdateWorkParam* wp, const std::wstring& name) {
        dui::CTreeListUI* tree = wp->GetTree();
        dui::TreeListNode* node = nullptr;
        tree->ForEachNode([&](dui::TreeListNode* n) {
            if (!node && n->kind == dui::TREENODE_VEHICLE && std::wstring(n->text) == name) node = n;
        });
        ASSERT_NE(node, nullptr);
        std::vector<dui::TreeListNode*> closed;
        for (dui::TreeListNode* p = node->parent; p && p != tree->GetRoot(); p = p->parent)
            if (!p->expanded) closed.push_back(p);
        for (auto it = closed.rbegin(); it != closed.rend(); ++it) tree->ExpandNode(*it, true);
        dui::test::PumpPending();
        tree->EnsureVisible(tree->GetItemIndex(node->row));
        dui::test::PumpPending();
        const RECT rc = node->row->GetPos();
        const dui::TreeListRange box = tree->GetCheckBoxRange(node);
        const POINT at{rc.left + (box.left + box.right) / 2, (rc.top + rc.bottom) / 2};
        ASSERT_EQ(wp->m_PaintManager.FindControl(at), node->row) << rc.top << " " << rc.bottom;
        ASSERT_TRUE(dui::test::ClickAt(wp->GetHWND(), POINT{rc.left + (box.left + box.right) / 2, (rc.top + rc.bottom) / 2}));
        dui::test::PumpPending();
        ASSERT_TRUE(node->checked);
    }

    sim::Scenario scenario_;
    std::unique_ptr<sim::DataService> data_;
    CKvDvrUpdateDlg* dlg = nullptr;
    CUpdateDlgChoose* page = nullptr;
};

TEST_F(DvrUpdateTest, TaskForThreeRecordersIsFollowedListedAndDeleted) {
    OpenUpdateWindow();
    BoxAnswerer boxes;
    // The recorders' older tasks are listed first: their rows follow the new task.
    Refresh();
    for (const wchar_t* name : kRecorders) ASSERT_GE(FirstRowOf(name), 0);

    ClickIn(dlg, L"updatedlg_btnupgradconfig");
    CKvDvrUpdateWorkParam* wp = page->GetWorkParam();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return win::IsWindowVisible(wp->GetHWND()) && Laid(wp); }));
    for (const wchar_t* name : kRecorders) TickInTree(wp, name);

    const std::wstring file = L"NV-ALL_9.0.0.bin";
    const fs::path firmware = folder / "NV-ALL_9.0.0.bin";
    std::ofstream(firmware, std::ios::binary) << std::string(8192, '\x11');
    dui::test::ScriptDialogAnswer(win::Utf8ToWide(firmware.string()));
    ClickIn(wp, L"updatedlg_btnview");
    ClickIn(wp, L"updatedlg_request");
    WaitBoxes(boxes, 2);
    EXPECT_EQ(boxes.texts[0], Lang(L"DvrUpdate_UploadSuccess"));
    EXPECT_EQ(boxes.texts[1], Lang(L"DvrUpdate_ConfigSuccess"));
    EXPECT_TRUE(wp->UploadFinished());
    EXPECT_EQ(wp->CheckedDevices(), (std::set<std::wstring>{L"10001", L"10002", L"10003"}));
    auto tasks = sim::UpdateBook::Shared().Tasks();
    ASSERT_EQ(tasks.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tasks[i].deviceId, kRecorderIds[i]);
        EXPECT_EQ(tasks[i].file, "NV-ALL_9.0.0.bin");
        EXPECT_EQ(tasks[i].fileLength, 8192);
    }

    // Each recorder's state follows in its row until it reports success.
    ASSERT_TRUE(dui::test::PumpUntil([&] {
        for (const wchar_t* name : kRecorders)
            if (page->RowTexts(FirstRowOf(name))[7] != Lang(L"DvrUpdate_success")) return false;
        return true;
    }, 20000));

    // Closing the work window re-arms the next upload; the ticks stay.
    ClickIn(wp, L"updatedlg_btnclose");
    EXPECT_FALSE(win::IsWindowVisible(wp->GetHWND()));
    EXPECT_FALSE(wp->UploadFinished());

    // The data service lists the new tasks, done.
    Refresh();
    auto rows = RowsOf(file);
    ASSERT_EQ(rows.size(), 3u);
    for (const wchar_t* name : kRecorders) {
        ASSERT_TRUE(rows.count(name));
        EXPECT_EQ(page->RowTexts(rows[name])[6], Lang(L"DvrUpdate_UpdateType0"));
        EXPECT_EQ(page->RowTexts(rows[name])[7], Lang(L"DvrUpdate_UploadUpdateok"));
    }

    // Delete with nothing ticked tells the operator.
    ClickIn(dlg, L"updatedlg_btnchoose");
    WaitBoxes(boxes, 3);
    EXPECT_EQ(boxes.texts[2], Lang(L"DvrUpdate_UpdateDelTaskNotice"));
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !dlg->IsDeleting(); }, 20000));

    // Tick the three new rows and delete them.
    for (const auto& [name, row] : rows) {
        dui::CControlUI* element = static_cast<dui::CListUI*>(
            dlg->m_PaintManager.FindControl(L"updatedlg_userlist")->GetInterface(L"List"))->GetItemAt(row);
        static_cast<dui::COptionUI*>(dlg->m_PaintManager.FindSubControlByName(element, L"updatedlg_itemcheck")
                                         ->GetInterface(L"Option"))->Selected(true);
    }
    const int before = page->RowCount();
    ClickIn(dlg, L"updatedlg_btnchoose");
    WaitBoxes(boxes, 4);
    EXPECT_EQ(boxes.texts[3], Lang(L"DvrUpdate_DELUploadConfigSuccess"));
    EXPECT_EQ(page->RowCount(), before - 3);
    EXPECT_TRUE(sim::UpdateBook::Shared().Tasks().empty());
    ASSERT_TRUE(dui::test::PumpUntil([&] { return !dlg->IsDeleting(); }, 20000));
    Refresh();
    EXPECT_TRUE(RowsOf(file).empty());
}

// A file named for one model goes to the ticked recorders of that model
// only; the others are named. The task list shows the file's model and
// version.
TEST_F(DvrUpdateTest, AFileForOneModelBecomesTasksOnlyForThatModel) {
    OpenUpdateWindow();
    BoxAnswerer boxes;
    ClickIn(dlg, L"updatedlg_btnupgradconfig");
    CKvDvrUpdateWorkParam* wp = page->GetWorkParam();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return win::IsWindowVisible(wp->GetHWND()) && Laid(wp); }));
    TickInTree(wp, L"Bus-101");   // NV-M4
    TickInTree(wp, L"沪A-1003");  // NV-M8
    const fs::path firmware = folder / "NV-M4_2.3.0.bin";
    std::ofstream(firmware, std::ios::binary) << std::string(4096, '\x33');
    dui::test::ScriptDialogAnswer(win::Utf8ToWide(firmware.string()));
    ClickIn(wp, L"updatedlg_btnview");
    ClickIn(wp, L"updatedlg_request");
    WaitBoxes(boxes, 2);
    EXPECT_EQ(boxes.texts[1], Lang(L"DvrUpdate_ConfigSuccess") + L"\n" + Lang(L"DvrUpdate_OtherModel") + L" 沪A-1003");
    const auto tasks = sim::UpdateBook::Shared().Tasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].deviceId, "10001");
    EXPECT_EQ(tasks[0].fileModel, "NV-M4");
    EXPECT_EQ(tasks[0].fileVersion, "2.3.0");

    ClickIn(wp, L"updatedlg_btnclose");
    Refresh();
    auto rows = RowsOf(L"NV-M4_2.3.0.bin");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows.count(L"Bus-101"));
    EXPECT_EQ(page->RowTexts(rows[L"Bus-101"])[4], L"NV-M4");
    EXPECT_EQ(page->RowTexts(rows[L"Bus-101"])[5], L"2.3.0");
}

TEST_F(DvrUpdateTest, LogIsListedInLocalTimeAndExported) {
    setenv("TZ", "CST-8", 1);
    tzset();
    sim::UpdateBook::Shared().Log({"10001", "fw_a.bin", "NV-M4", "2.1.0", 1504224307, 2});  // 2017-9-1 0:5:7 UTC
    sim::UpdateBook::Shared().Log({"10002", "fw_b.bin", "NV-M6", "2.3.1", 1504224307, 3});
    OpenUpdateWindow();
    dui::test::Click(dlg->m_PaintManager, L"udpatedlg_histroy");
    dui::test::PumpPending();
    CUpdateDlgHistroy* log = dlg->GetHistoryPage();
    ASSERT_TRUE(log->GetRoot()->IsVisible());

    // Exporting with no rows writes only the header row.
    const std::string empty = (folder / "empty.xls").string();
    dui::test::ScriptDialogAnswer(win::Utf8ToWide(empty));
    ClickIn(dlg, L"updatedlg_out");
    testing_xlrd::XBook book = testing_xlrd::ReadWithXlrd(empty);
    ASSERT_TRUE(book.ok) << book.error;
    ASSERT_EQ(book.sheets.size(), 1u);
    EXPECT_EQ(book.sheets[0].name, "UpdateLog");
    EXPECT_EQ(book.sheets[0].cells.size(), 4u);

    ClickIn(dlg, L"updatedlg_request");
    const size_t rows = log->RowCount();
    ASSERT_GE(rows, 2u);
    dui::CListUI* list = static_cast<dui::CListUI*>(
        dlg->m_PaintManager.FindSubControlByName(log->GetRoot(), L"updatedlg_userlist")->GetInterface(L"List"));
    EXPECT_EQ(list->GetCount(), static_cast<int>(rows));
    const int a = static_cast<int>(rows) - 2, b = static_cast<int>(rows) - 1;
    EXPECT_EQ(std::wstring(log->GetItemText(list, a, 0)), L"10001");
    EXPECT_EQ(std::wstring(log->GetItemText(list, a, 1)), L"2017-09-01 08:05:07");
    EXPECT_EQ(std::wstring(log->GetItemText(list, a, 2)), L"fw_a.bin");
    EXPECT_EQ(std::wstring(log->GetItemText(list, a, 3)), Lang(L"DvrUpdate_updateOk"));
    EXPECT_EQ(std::wstring(log->GetItemText(list, b, 3)), Lang(L"DvrUpdate_error"));
    EXPECT_EQ(std::wstring(log->GetItemText(list, static_cast<int>(rows), 0)), L"");

    const std::string xls = (folder / "log.xls").string();
    dui::test::ScriptDialogAnswer(win::Utf8ToWide(xls));
    ClickIn(dlg, L"updatedlg_out");
    book = testing_xlrd::ReadWithXlrd(xls);
    ASSERT_TRUE(book.ok) << book.error;
    ASSERT_EQ(book.sheets.size(), 1u);
    auto cell = [&](int r, int c) {
        auto it = book.sheets[0].cells.find({r, c});
        return it == book.sheets[0].cells.end() ? std::string() : it->second.value;
    };
    EXPECT_EQ(cell(0, 0), win::WideToUtf8(Lang(L"DvrUpdate_devname")));
    EXPECT_EQ(cell(0, 3), win::WideToUtf8(Lang(L"DvrUpdate_updatestate")));
    EXPECT_EQ(cell(a + 1, 1), "2017-09-01 08:05:07");
    EXPECT_EQ(cell(a + 1, 2), "fw_a.bin");
    EXPECT_EQ(cell(a + 1, 3), win::WideToUtf8(Lang(L"DvrUpdate_updateOk")));
    // A failed update is an empty cell in the workbook.
    EXPECT_EQ(cell(b + 1, 3), "");
    EXPECT_EQ(cell(b + 1, 2), "fw_b.bin");
}

TEST_F(DvrUpdateTest, HiddenInstanceEventsAndListSeparator) {
    OpenUpdateWindow();
    BoxAnswerer boxes;
    Refresh();
    const int row = FirstRowOf(L"Bus-101");
    ASSERT_GE(row, 0);
    struct Case {
        short stage;
        long value;
        std::wstring shown;
    };
    const Case cases[] = {{0, 40, L"40%,0%"},
                          {1, 30, L"100%,30%"},
                          {1, 100, Lang(L"DvrUpdate_success")},
                          {2, 120, Lang(L"DvrUpdate_error")}};
    for (const Case& c : cases) {
        dravlink::Args args{dravlink::Value::Text(L"Bus-101"), dravlink::Value::Short(c.stage),
                            dravlink::Value::Long(static_cast<std::int32_t>(c.value)), dravlink::Value::Long(0)};
        page->GetOcx()->OnControlEvent(dravlink::ev::UpgradeState, args);
        EXPECT_EQ(page->RowTexts(row)[7], c.shown) << c.stage << " " << c.value;
    }
    // Hostile texts: an unknown or huge device name, a format-like text, a
    // short argument list, a malformed device text: nothing breaks or changes.
    const std::wstring before = page->RowTexts(row)[7];
    for (const std::wstring& text : {std::wstring(200000, L'B'), std::wstring(L"%s%n%d"), std::wstring()}) {
        page->GetOcx()->OnControlEvent(dravlink::ev::UpgradeState, {dravlink::Value::Text(text)});
        page->GetOcx()->OnControlEvent(dravlink::ev::DeviceInfo, {dravlink::Value::Text(text)});
        page->GetOcx()->OnControlEvent(dravlink::ev::DeviceInfo,
                                       {dravlink::Value::Text(L"DEVICEID:" + text + L" DEVICENAME:" + text + L" STATE:")});
    }
    EXPECT_EQ(page->RowTexts(row)[7], before);

    // A device id holding the separator never reaches a task's list.
    std::vector<std::wstring> refused;
    EXPECT_EQ(CUpdateDlgChoose::JoinTaskList({L"10001", L"10002,10003", L"", L"10004"}, &refused), L"10001,10004");
    EXPECT_EQ(refused, (std::vector<std::wstring>{L"10002,10003", L""}));
}

TEST_F(DvrUpdateTest, WorkTreeTakesPartInTheSelectionSync) {
    OpenUpdateWindow();
    ClickIn(dlg, L"updatedlg_btnupgradconfig");
    CKvDvrUpdateWorkParam* wp = page->GetWorkParam();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return Laid(wp); }));
    auto selected = [](dui::CTreeListUI* tree) {
        dui::TreeListNode* node = tree && tree->GetCurSel() >= 0 ? dui::CTreeListUI::NodeOf(tree->GetItemAt(tree->GetCurSel())) : nullptr;
        return node ? std::wstring(node->text) : std::wstring();
    };
    // A vehicle chosen in the main window's tree is selected here too.
    SelectDeviceInTrees(L"沪A-1002", main->GetMainTree());
    EXPECT_TRUE(dui::test::PumpUntil([&] { return selected(wp->GetTree()) == L"沪A-1002"; }, 5000));
    // A vehicle clicked here is selected in the main window's trees, unticked.
    TickInTree(wp, L"Bus-101");
    EXPECT_TRUE(dui::test::PumpUntil([&] { return selected(main->GetMainTree()) == L"Bus-101"; }, 5000));
    EXPECT_EQ(selected(main->GetMultiSelectTree()), L"Bus-101");
}

// After an upload error, and after an upload that falls silent for the
// single-device update's stall time, the operator can choose a file again.
TEST_F(DvrUpdateTest, AFailedOrSilentUploadGivesTheFileButtonBack) {
    OpenUpdateWindow();
    BoxAnswerer boxes;
    ClickIn(dlg, L"updatedlg_btnupgradconfig");
    CKvDvrUpdateWorkParam* wp = page->GetWorkParam();
    ASSERT_TRUE(dui::test::PumpUntil([&] { return win::IsWindowVisible(wp->GetHWND()) && Laid(wp); }));
    TickInTree(wp, L"Bus-101");
    auto fileButtonOn = [&] { return wp->m_PaintManager.FindControl(L"updatedlg_btnview")->IsEnabled(); };
    auto upload = [&](const char* name, std::size_t bytes) {
        const fs::path firmware = folder / name;
        std::ofstream(firmware, std::ios::binary) << std::string(bytes, '\x22');
        dui::test::ScriptDialogAnswer(win::Utf8ToWide(firmware.string()));
        ClickIn(wp, L"updatedlg_btnview");
        ClickIn(wp, L"updatedlg_request");
    };

    // An empty image is refused before anything is sent, and said so.
    upload("empty.bin", 0);
    WaitBoxes(boxes, 1);
    EXPECT_EQ(boxes.texts[0], Lang(L"DvrUpdate_FileEmpty"));
    EXPECT_TRUE(fileButtonOn());
    EXPECT_FALSE(wp->IsUploading());

    // The platform falls silent mid-upload: the stall time ends it as failed.
    CRemoteUpdate::SetStallTimeout(1500);
    upload("NV-M4_2.3.0.bin", 4096);
    EXPECT_FALSE(fileButtonOn());
    sim.DropConnections();
    WaitBoxes(boxes, 2);
    CRemoteUpdate::SetStallTimeout(CRemoteUpdate::kDefaultStallMs);
    EXPECT_EQ(boxes.texts[1], Lang(L"DvrUpdate_UploadError"));
    EXPECT_TRUE(fileButtonOn());
    EXPECT_FALSE(wp->IsUploading());
    EXPECT_TRUE(sim::UpdateBook::Shared().Tasks().empty()) << "no task without a whole upload";
}
