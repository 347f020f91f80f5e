// Answers every message box the code under test opens with OK, from inside
// the box's modal loop, and keeps the texts the boxes showed.
#pragma once

#include <string>
#include <vector>

#include "dui/UIlib.h"
#include "dui/test/DuiTest.h"
#include "shell/ui/MessageDialog.h"
#include "win/Window.h"

namespace testsupport {

class BoxAnswerer {
public:
    BoxAnswerer() {
        Instance() = this;
        timer_ = win::SetTimer(nullptr, 0, 5, &Tick);
    }
    ~BoxAnswerer() {
        win::KillTimer(nullptr, timer_);
        Instance() = nullptr;
    }
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;
    std::vector<std::wstring> texts;

private:
    static BoxAnswerer*& Instance() {
        static BoxAnswerer* instance = nullptr;
        return instance;
    }
    static void Tick(HWND, UINT, UINT_PTR, DWORD) {
        HWND h = win::FindWindow(L"UIMessageDialog", nullptr);
        if (!h || !Instance() || h == Instance()->last_) return;
        Instance()->last_ = h;
        auto* box = dynamic_cast<kvui::CMessageDialog*>(
            reinterpret_cast<dui::CWindowWnd*>(win::GetWindowLongPtr(h, GWLP_USERDATA)));
        if (!box) return;
        dui::test::PumpPending();
        if (dui::CControlUI* text = box->m_pm.FindControl(L"text")) Instance()->texts.push_back(text->GetText());
        dui::test::Click(box->m_pm, L"MessageBox_OK");
    }
    UINT_PTR timer_ = 0;
    HWND last_ = nullptr;
};

}  // namespace testsupport
