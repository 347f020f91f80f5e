// The configuration window's test fixture: Norvane's main window logged in
// to the simulated platform (tests/mainwnd/MainFrmFixture.h), its
// configuration window shown, helpers that click rows and controls through
// the input path, and an answerer of the message boxes. The upload tool's
// show-request block is named per process: test processes run side by side.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "devconfig/ChnConfig.h"
#include "devconfig/ConfigDlg.h"
#include "devconfig/DeviceConfig.h"
#include "devconfig/DeviceInfo.h"
#include "devconfig/FtpUploadConfig.h"
#include "devconfig/IOWarningDlg.h"
#include "devconfig/InnertimeConfig.h"
#include "devconfig/KvConfig.h"
#include "devconfig/NetWorkConfig.h"
#include "devconfig/RemoteControl.h"
#include "control/Dravlink.h"
#include "devconfig/SystemConfig.h"
#include "tests/mainwnd/MainFrmFixture.h"
#include "tests/shell/settings/SettingsFixture.h"

class ConfigTest : public MainFrmTest {
protected:
    static std::wstring ToolBlockName() { return L"KvFTPProcess-test-" + std::to_wstring(::getpid()); }

    // The upload tool's request block; tests with the real tool use its own name.
    virtual std::wstring ToolBlock() const { return ToolBlockName(); }

    void SetUp() override {
        CDeviceConfig::SetToolBlockName(ToolBlock());
        MainFrmTest::SetUp();
        if (HasFatalFailure()) return;
        LoginAndShow();
        ASSERT_NE(main->GetConfig(), nullptr);
        config = main->GetConfig()->GetConfigDlg();
        ASSERT_NE(config, nullptr);
        device = config->GetDeviceConfig();
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->IsInitialised());
    }

    // Opens the window as the operator does, with the main window's button.
    void OpenConfig() {
        ASSERT_TRUE(dui::test::Click(main->m_PaintManager, L"Preview_BtConfig"));
        ASSERT_TRUE(dui::test::PumpUntil([&] { return win::IsWindowVisible(config->GetHWND()) && Laid(); }, 20000));
        dui::test::PumpPending();
    }
    bool Laid() { return config->m_PaintManager.GetRoot() && config->m_PaintManager.GetRoot()->GetPos().right > 0; }

    dui::CPaintManagerUI& Pm() { return config->m_PaintManager; }
    // Pages share some control names: the one on the page shown counts.
    dui::CControlUI* Ctl(const wchar_t* name) {
        dui::CControlUI* first = nullptr;
        dui::CControlUI* shown = Shown(Pm().GetRoot(), name, true, first);
        return shown ? shown : first;
    }
    static dui::CControlUI* Shown(dui::CControlUI* c, const wchar_t* name, bool visible, dui::CControlUI*& first) {
        if (!c) return nullptr;
        visible = visible && c->IsVisible();
        if (c->GetName() == name) {
            if (!first) first = c;
            if (visible) return c;
        }
        if (auto* box = static_cast<dui::IContainerUI*>(c->GetInterface(L"IContainer"))) {
            for (int i = 0; i < box->GetCount(); ++i)
                if (dui::CControlUI* found = Shown(box->GetItemAt(i), name, visible, first)) return found;
        }
        return nullptr;
    }
    std::wstring Text(const wchar_t* name) { return Ctl(name) ? std::wstring(Ctl(name)->GetText()) : L"<missing>"; }
    void SetText(const wchar_t* name, const std::wstring& text) { Ctl(name)->SetText(text.c_str()); }
    dui::COptionUI* Option(const wchar_t* name) {
        return static_cast<dui::COptionUI*>(Ctl(name)->GetInterface(L"Option"));
    }
    bool Checked(const wchar_t* name) { return Option(name)->IsSelected(); }
    dui::CComboUI* Combo(const wchar_t* name) { return static_cast<dui::CComboUI*>(Ctl(name)->GetInterface(L"Combo")); }
    int Sel(const wchar_t* name) { return Combo(name)->GetCurSel(); }
    std::wstring SelText(const wchar_t* name) {
        const int sel = Sel(name);
        return sel < 0 ? L"" : std::wstring(Combo(name)->GetItemAt(sel)->GetText());
    }
    std::vector<std::wstring> Items(const wchar_t* name) {
        std::vector<std::wstring> out;
        for (int i = 0; i < Combo(name)->GetCount(); ++i) out.emplace_back(Combo(name)->GetItemAt(i)->GetText());
        return out;
    }
    std::vector<UINT_PTR> Tags(const wchar_t* name) {
        std::vector<UINT_PTR> out;
        for (int i = 0; i < Combo(name)->GetCount(); ++i) out.push_back(Combo(name)->GetItemAt(i)->GetTag());
        return out;
    }
    // Chooses an item the way the operator does: opens the drop-down and
    // clicks the item in it.
    void Choose(const wchar_t* name, int index) {
        dui::CComboUI* combo = Combo(name);
        Click(name);
        ASSERT_NE(combo->GetDropWindow(), nullptr);
        dui::test::PumpPending();
        const RECT rc = combo->GetItemAt(index)->GetPos();
        ASSERT_TRUE(dui::test::ClickAt(combo->GetDropWindow(), POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}));
        dui::test::PumpPending();
        ASSERT_EQ(combo->GetCurSel(), index);
    }
    void Click(const wchar_t* name) {
        dui::test::PumpPending();
        dui::CControlUI* c = Ctl(name);
        ASSERT_NE(c, nullptr);
        const RECT rc = c->GetPos();
        ASSERT_FALSE(win::IsRectEmpty(&rc));
        const POINT centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        // The control must be the one the operator reaches there.
        ASSERT_EQ(Pm().FindControl(centre), c) << std::string(name, name + wcslen(name));
        ASSERT_TRUE(dui::test::ClickAt(config->GetHWND(), centre));
        dui::test::PumpPending();
    }

    // Clicks the vehicle's row in the single-select tree (its groups are
    // opened first, as the operator would).
    void ClickVehicle(const std::wstring& name, bool multi = false) {
        dui::CTreeListUI* tree = multi ? device->GetMultiTree() : device->GetTree();
        dui::TreeListNode* node = nullptr;
        {
            CLockerGuard lock(device->IndexLock());
            auto& index = multi ? device->MultiVehicles() : device->Vehicles();
            auto it = index.find(name);
            ASSERT_NE(it, index.end());
            node = it->second.node;
        }
        std::vector<dui::TreeListNode*> closed;
        for (dui::TreeListNode* p = node->parent; p && p != tree->GetRoot(); p = p->parent)
            if (!p->expanded) closed.push_back(p);
        for (auto it = closed.rbegin(); it != closed.rend(); ++it) tree->ExpandNode(*it, true);
        tree->EnsureVisible(tree->GetItemIndex(node->row));
        dui::test::PumpPending();
        const RECT rc = node->row->GetPos();
        ASSERT_TRUE(dui::test::ClickAt(config->GetHWND(), POINT{rc.left + 90, (rc.top + rc.bottom) / 2}));
        dui::test::PumpPending();
    }

    // Waits until a device page has its values.
    template <class Page>
    void WaitLoaded(Page* page) {
        ASSERT_TRUE(dui::test::PumpUntil([&] { return !page->IsLoading(); }, 20000));
        dui::test::PumpPending();
    }

    // The writes the simulated device received since `from`.
    std::vector<std::pair<std::string, std::string>> Writes(const std::string& id, size_t from = 0) {
        auto all = sim.ParamWrites(id);
        return std::vector<std::pair<std::string, std::string>>(all.begin() + std::min(from, all.size()), all.end());
    }
    // Presses a page's save button, waits for the answerer's `boxCount`th box
    // and answers the writes device `id` received meanwhile.
    std::vector<std::pair<std::string, std::string>> SaveAndWrites(const wchar_t* save,
                                                                   settingstest::BoxAnswerer& boxes, size_t boxCount,
                                                                   const std::string& id) {
        const size_t before = Writes(id).size();
        Click(save);
        WaitBoxes(boxes, boxCount);
        return Writes(id, before);
    }
    std::wstring Lang(const wchar_t* id) { return GetLangText(id); }
    // Waits until the answerer has seen `count` boxes.
    void WaitBoxes(settingstest::BoxAnswerer& boxes, size_t count) {
        const bool shown = dui::test::PumpUntil([&] { return boxes.texts.size() >= count; }, 20000);
        EXPECT_TRUE(shown) << count << " boxes";
        // The checks that follow read the texts: missing boxes read as "".
        while (boxes.texts.size() < count) boxes.texts.emplace_back();
    }

    CConfigDlg* config = nullptr;
    CDeviceConfig* device = nullptr;
};
