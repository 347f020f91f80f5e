// Norvane's fence page in the main window against the simulated platform:
// the device service for the login, the trees and the fence commands, the
// data service for the fences on the server, and fake web views for the
// fence map (a test calls the map's callback as the page would).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <memory>
#include <string>

#include "core/Scenario.h"
#include "data/DataService.h"
#include "fences/KvRegion.h"
#include "fences/RegionAddDlg.h"
#include "fences/RegionGlobals.h"
#include "fences/RegionListCtrlWnd.h"
#include "fences/UIProcessThread.h"
#include "quillet/Quillet.h"
#include "shell/ProgramState.h"
#include "tests/mainwnd/MainFrmFixture.h"
#include "tests/support/ModalWindows.h"
#include "wke/FakeWebView.h"

class FencePageTest : public MainFrmTest {
protected:
    void SetUp() override {
        views_ = std::make_unique<wke::FakeViews>();
        win::SetScreen({0, 0, 1600, 1000}, {0, 0, 1600, 960});
        MainFrmTest::SetUp();
        // The grids' check-box bitmap lies beside the program.
        const char* run = std::getenv("NORVANE_RUN_DIR");
        ASSERT_NE(run, nullptr);
        fs::create_directories(folder / "Skin");
        fs::copy_file(fs::path(run) / "Skin/checkboxes.bmp", folder / "Skin/checkboxes.bmp");
        SetLangIndex(2);
        std::string error;
        ASSERT_TRUE(sim::LoadScenario(std::string(NORVANE_SIM_SCENARIOS) + "/default.ini", scenario_, error)) << error;
        data_ = std::make_unique<sim::DataService>(scenario_);
        ASSERT_TRUE(data_->Start(sim::ServiceOptions{}));
        LoginAndShow();
        program::SetWebServiceAddress(L"127.0.0.1:" + std::to_wstring(data_->Port()));
        ASSERT_TRUE(dui::test::Click(pm(), L"Preview_BtRegion"));
        dui::test::PumpPending();
        const std::string hostPort = "127.0.0.1:" + std::to_string(data_->Port());
        ASSERT_EQ(server_.InitQuillet(("http://" + hostPort + "//DataService//DataService.asmx").c_str(),
                                      hostPort.c_str(), "DataService"),
                  0);
    }
    void TearDown() override {
        dui::test::PumpUntil([] { return false; }, 100);
        MainFrmTest::TearDown();
        if (data_) data_->Stop();
        views_.reset();
        wke::UnbindAll();
    }

    dui::CPaintManagerUI& pm() { return main->m_PaintManager; }
    CKvRegion* Page() { return main->GetRegion(); }

    // The fake view that loaded the fence map.
    wke::FakeWebView* MapView() {
        for (wke::FakeWebView* v : views_->views)
            for (const std::wstring& url : v->loads)
                if (url == L"map\\amapMap.html") return v;
        return nullptr;
    }

    std::wstring NoticeText() {
        CUIProcessThread* notice = FenceNoticeThread.load();
        return notice ? notice->CurrentText() : L"<no notice window>";
    }

    // The grid row showing `name`, or -1.
    static int RowOf(gridctrl::CXListCtrl* grid, const std::wstring& name) {
        for (int row = 0; row < grid->GetItemCount(); ++row)
            if (grid->GetItemText(row, 0) == name) return row;
        return -1;
    }
    // A click in the middle of a cell (at `dx` from its left edge when given),
    // through the window layer's input path.
    static bool ClickCell(gridctrl::CXListCtrl* grid, int row, int column, int dx = -1) {
        grid->EnsureVisible(row);
        dui::test::PumpPending();
        RECT rc{};
        if (!grid->GetCellRect(row, column, rc)) return false;
        const POINT pt{dx >= 0 ? rc.left + dx : (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        return dui::test::ClickAt(grid->GetSafeHwnd(), pt);
    }

    // Fences of the server named `title`, with their vehicles.
    bool ServerFence(const std::string& title, ef_info_t& found, std::list<efcar_info_t>& cars) {
        std::list<ef_info_t> efs;
        server_.GetEf(efs, "0");
        for (const ef_info_t& ef : efs) {
            if (ef.Title != title) continue;
            found = ef;
            cars.clear();
            server_.GetEfCar(ef.RegionID.c_str(), cars, "1");
            return true;
        }
        return false;
    }

    sim::Scenario scenario_;
    std::unique_ptr<sim::DataService> data_;
    std::unique_ptr<wke::FakeViews> views_;
    CQuillet server_;
};
