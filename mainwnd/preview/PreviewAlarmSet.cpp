#include "preview/PreviewAlarmSet.h"

#include "preview/KvPreview.h"
#include "shell/ProgramState.h"
#include "shell/SystemDep.h"
#include "shell/ui/PopupWnd.h"
#include "win/Window.h"

namespace {

// Check box, its label, the label's language key and the tab header it shows.
struct OptionalTab {
    const wchar_t* box;
    const wchar_t* label;
    const wchar_t* key;
    const wchar_t* header;
};
constexpr OptionalTab kTabs[] = {
    {L"Preview_Set_CheHdd", L"Preview_Set_LabelHdd", L"PreView_BtAlarmHdd", L"Preview_HorizontalLayout13"},
    {L"Preview_Set_CheTyre", L"Preview_Set_LabelTyre", L"PreView_BtAlarmTyre", L"Preview_HorizontalLayout14"},
    {L"Preview_Set_CheOverspeed", L"Preview_Set_LabelOverspeed", L"PreView_BtAlarmOverspeed",
     L"Preview_HorizontalLayout10"},
    {L"Preview_Set_CheOnOffLine", L"Preview_Set_LabelOnOffLine", L"PreView_BtDevOnOffLine",
     L"Preview_HorizontalLayout12"},
};

}  // namespace

LRESULT CPreviewAlarmSet::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
    LONG style = win::GetWindowLong(m_hWnd, GWL_STYLE);
    win::SetWindowLong(m_hWnd, GWL_STYLE, (style & static_cast<LONG>(0xFF3FFFFF)) | static_cast<LONG>(0x06000000));
    m_PaintManager.Init(m_hWnd);
    win::SetProp(m_hWnd, program::kInstanceMarkerProperty, reinterpret_cast<HANDLE>(1));
    dui::CDialogBuilder builder;
    dui::CControlUI* root = builder.Create(L"Preview_Alarm_Set.xml", nullptr, nullptr, &m_PaintManager);
    if (!root) return -1;
    m_PaintManager.AttachDialog(root);
    m_PaintManager.AddNotifier(this);
    return 0;
}

void CPreviewAlarmSet::InitWindow() {
    for (const OptionalTab& tab : kTabs)
        if (dui::CControlUI* label = m_PaintManager.FindControl(tab.label))
            label->SetText(GetLangText(tab.key).c_str());
}

LRESULT CPreviewAlarmSet::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // Hidden, not destroyed: the next click shows the boxes as they were.
    ShowWindow(false, false);
    bHandled = FALSE;
    return 0;
}

void CPreviewAlarmSet::Notify(dui::TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        InitWindow();
        return;
    }
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender || !m_pPage) return;
    for (const OptionalTab& tab : kTabs) {
        if (msg.pSender->GetName() != tab.box) continue;
        // The click is told before the box changes: unchecked now means shown next.
        auto* box = static_cast<dui::COptionUI*>(msg.pSender->GetInterface(L"Option"));
        const bool wasChecked = box && box->IsSelected();
        m_pPage->SetControlVisible(!wasChecked, tab.header);
        return;
    }
}

void CPreviewAlarmSet::PlaceAbove(HWND hwnd, int left, int top, int right, int bottom) {
    (void)right;
    (void)bottom;
    RECT rc{};
    if (!win::GetWindowRect(hwnd, &rc)) return;
    const int width = rc.right - rc.left, height = rc.bottom - rc.top;
    // A button at the screen's edge would push the popup off it: it moves
    // in so that all of it shows.
    const RECT wanted{left, top - height, left + width, top};
    const RECT placed = kvui::KeepInsideWorkArea(wanted, kvui::WorkAreaOf(hwnd));
    win::SetWindowPos(hwnd, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
