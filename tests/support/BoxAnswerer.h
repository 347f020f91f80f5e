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
        // A modal box is the active window of this process; looking for it
        // among every window of the user would read the other processes'
        // windows at every tick.
        HWND h = win::GetActiveWindow();
        if (!h || win::GetClassName(h) != L"UIMessageDialog") return;
        BoxAnswerer* self = Instance();
        if (!h || !self || h == self->last_ || self->busy_) return;
        auto* box = dynamic_cast<kvui::CMessageDialog*>(
            reinterpret_cast<dui::CWindowWnd*>(win::GetWindowLongPtr(h, GWLP_USERDATA)));
        if (!box) return;
        self->busy_ = true;  // the pump below runs this timer again
        dui::test::PumpPending();
        dui::CControlUI* text = box->m_pm.FindControl(L"text");
        const std::wstring shown = text ? std::wstring(text->GetText()) : std::wstring();
        // A box not laid out yet is answered at a later tick.
        if (dui::test::Click(box->m_pm, L"MessageBox_OK")) {
            self->last_ = h;
            self->texts.push_back(shown);
        }
        self->busy_ = false;
    }
    UINT_PTR timer_ = 0;
    HWND last_ = nullptr;
    bool busy_ = false;
};

}  // namespace testsupport
