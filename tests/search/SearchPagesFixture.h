// The search pages in the main window against the simulated platform: the
// device service for the login and the trees, the data service for the
// queries (answering from its history or from scripted documents), and fake
// web views for the geocoding. Times are UTC in these tests.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "core/Scenario.h"
#include "data/DataService.h"
#include "dui/SystemDialogs.h"
#include "dui/test/DuiTest.h"
#include "search/KvSearch.h"
#include "search/SearchAlarm.h"
#include "search/SearchGPS.h"
#include "shell/ProgramState.h"
#include "shell/ui/MessageDialog.h"
#include "tests/mainwnd/MainFrmFixture.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/TestTimes.h"
#include "win/Clock.h"
#include "wke/FakeWebView.h"

// An export's file held up where it is put in place, as a writer held up by
// a slow disk or share would be: the rename onto the path waits until
// Release() (StalledRename.cpp stands in for the C library's rename).
class StalledExportFile {
public:
    explicit StalledExportFile(std::string path);
    ~StalledExportFile();
    const std::string& Path() const { return path_; }
    // Some thread of the process waits to put the file in place.
    static bool WriterWaiting();
    void Release();

private:
    std::string path_;
};

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class SearchPagesTest : public MainFrmTest {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        views_ = std::make_unique<wke::FakeViews>();
        win::SetScreen({0, 0, 1600, 1000}, {0, 0, 1600, 960});
        MainFrmTest::SetUp();
        SetLangIndex(2);
        std::string error;
        ASSERT_TRUE(sim::LoadScenario(std::string(NORVANE_SIM_SCENARIOS) + "/default.ini", scenario_, error)) << error;
        data_ = std::make_unique<sim::DataService>(scenario_);
        ASSERT_TRUE(data_->Start(sim::ServiceOptions{}));
        LoginAndShow();
        program::SetWebServiceAddress(L"127.0.0.1:" + std::to_wstring(data_->Port()));
        program::SpeedInMiles = false;
        ASSERT_TRUE(dui::test::Click(pm(), L"Preview_BtSearch"));
        dui::test::PumpPending();
    }
    void TearDown() override {
        // Rows still posted reach their lists before the window goes.
        dui::test::PumpUntil([] { return false; }, 100);
        MainFrmTest::TearDown();
        data_->Stop();
        views_.reset();
        program::SpeedInMiles = false;
        dui::test::ClearDialogScript();
    }

    dui::CPaintManagerUI& pm() { return main->m_PaintManager; }
    CSearchAlarm* Alarm() { return main->GetSearch()->GetSearchDlg()->GetAlarmPage(); }
    CSearchGPS* Gps() { return main->GetSearch()->GetSearchDlg()->GetGpsPage(); }
    std::wstring Text(const wchar_t* name) { return dui::test::Find(pm(), name)->GetText(); }
    dui::CListUI* List(const wchar_t* name) {
        return static_cast<dui::CListUI*>(dui::test::Find(pm(), name)->GetInterface(L"List"));
    }
    // A cell as the list draws it.
    std::wstring Cell(const wchar_t* list, int row, int column) {
        auto* element = static_cast<dui::CListTextElementUI*>(List(list)->GetItemAt(row));
        return element ? element->GetText(column) : L"<no row>";
    }

    // Ticks a vehicle's box in the multi-select tree with a click on it.
    void Tick(const wchar_t* name) {
        dui::CTreeListUI* multi = main->GetMultiSelectTree();
        TreeItemData* v = Vehicle(main->MultiVehicles(), name);
        ASSERT_NE(v, nullptr) << win::WideToUtf8(name);
        dui::TreeListNode* node = v->deviceNode;
        std::vector<dui::TreeListNode*> up;
        for (dui::TreeListNode* p = node->parent; p; p = p->parent) up.insert(up.begin(), p);
        for (dui::TreeListNode* p : up)
            if (p->row && !p->expanded) multi->ExpandNode(p, true);
        multi->EnsureVisible(multi->GetItemIndex(node->row));
        dui::test::PumpPending();
        const RECT rc = node->row->GetPos();
        const dui::TreeListRange box = multi->GetCheckBoxRange(node);
        ASSERT_TRUE(dui::test::ClickAt(main->GetHWND(), POINT{rc.left + (box.left + box.right) / 2, (rc.top + rc.bottom) / 2}));
        ASSERT_TRUE(node->checked) << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom << " box "
                                   << box.left << "-" << box.right << " visible " << node->row->IsVisible()
                                   << " tree " << multi->IsVisible();
        // A click on a vehicle selects it in the main tree too, about 100 ms
        // later and taking the focus: a menu opened before then would close.
        TreeItemData* m = Vehicle(main->MainVehicles(), name);
        dui::CTreeListUI* tree = main->GetMainTree();
        if (m && m->deviceNode && m->deviceNode->row && tree) {
            const int row = tree->GetItemIndex(m->deviceNode->row);
            ASSERT_TRUE(dui::test::PumpUntil([&] { return tree->GetCurSel() == row; }, 15000))
                << win::WideToUtf8(name) << " never selected in the main tree";
        }
    }
    void SetPicker(const wchar_t* name, int y, int mo, int d, int h, int mi, int s) {
        testsupport::SetPickerTime(dui::test::Find(pm(), name), y, mo, d, h, mi, s);
    }
    // Pumps until the page's search button is enabled again and `done` holds.
    bool WaitFor(const std::function<bool()>& done, std::uint64_t ms = 15000) {
        return dui::test::PumpUntil(done, ms);
    }

    // Exports the page's rows into a file whose writer is held up in its
    // open: meanwhile the page's lock is free and `readCells` reads the list.
    void ExpectListFreeWhileExportStalls(const wchar_t* exportButton, std::mutex& pageLock,
                                         const std::function<void()>& readCells) {
        StalledExportFile file((folder / "stalled.csv").string());
        dui::test::ScriptDialogAnswer(win::Utf8ToWide(file.Path()));
        NextMessage done;
        ASSERT_TRUE(dui::test::Click(pm(), exportButton));
        ASSERT_TRUE(WaitFor([] { return StalledExportFile::WriterWaiting(); }));
        const bool free = pageLock.try_lock();
        if (free) pageLock.unlock();
        EXPECT_TRUE(free) << "the export holds the page's lock while its file is written";
        if (free) readCells();
        file.Release();
        ASSERT_TRUE(WaitFor([&] { return done.Shown() && dui::test::Find(pm(), exportButton)->IsEnabled(); }));
    }

    // Scripted answers of the data service.
    static std::string Envelope(const std::string& inner) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
               "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
               "<XResponse xmlns=\"urn:x\"><XResult>" + inner + "</XResult></XResponse></soap:Body></soap:Envelope>";
    }
    void Answer(const std::string& inner) { data_->Script({sim::Fault::Document, Envelope(inner)}); }
    static std::string Row(const char* element, const std::vector<std::pair<const char*, std::string>>& fields) {
        std::string xml = std::string("<") + element + ">";
        for (const auto& [name, value] : fields) xml += std::string("<") + name + ">" + value + "</" + name + ">";
        return xml + "</" + element + ">";
    }

    sim::Scenario scenario_;
    std::unique_ptr<sim::DataService> data_;
    std::unique_ptr<wke::FakeViews> views_;
};
