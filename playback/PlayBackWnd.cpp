/*
 * Builds the control bar from its skin and keeps pointers to the controls the page works with.
 * Create must run first: while the skin is being built, the factory at the end makes the player
 * window and hands it to the bar. InitControls then looks the controls up under the root and sets
 * their texts, tooltips and starting state. The speed steps work on counters owned by the caller,
 * so the bar itself holds no speed.
 */
#include "playback/PlayBackWnd.h"

#include "playback/KvPlayBack.h"
#include "playback/MyPlayerWnd.h"
#include "playback/PlayBackLoadFile.h"
#include "shell/SystemDep.h"

CPlayBackWnd::CPlayBackWnd(CKvPlayBack* owner, LPCTSTR skinFile, HWND parent)
    : m_hParent(parent), m_skinFile(skinFile ? skinFile : L""), m_pOwner(owner) {}

// Defined here, where MyPlayerWnd is a complete type, because the unique_ptr member must be able
// to delete it.
CPlayBackWnd::~CPlayBackWnd() = default;

bool CPlayBackWnd::Create() {
    CPlayBackWndBuilderCallbackEx factory(this, m_hParent);
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(m_skinFile.c_str(), nullptr, &factory);
    return m_pRoot != nullptr;
}

void CPlayBackWnd::InitControls() {
    if (!m_pRoot) return;
    // A control that is missing or of another class comes back as null, so the pointers are tested
    // before use.
    auto find = [this](LPCTSTR name) { return dynamic_cast<dui::CButtonUI*>(FindIn(m_pRoot, name)); };
    auto tip = [](dui::CControlUI* c, LPCTSTR id) {
        if (c) c->SetToolTip(GetLangText(id).c_str());
    };
    m_pSlider = dynamic_cast<dui::CSliderUI*>(FindIn(m_pRoot, L"playback_slider_wnd"));
    if (m_pSlider) {
        m_pSlider->SetMinValue(0);
        m_pSlider->SetMaxValue(1000);
        m_pSlider->SetValue(0);
    }
    tip(m_pBtOpenFile = find(L"playback_btopenfile"), L"PlayBackFrm_BtOpenfile");
    tip(m_pBtSound = find(L"playback_btsound"), L"PlayBackFrm_BtSound");
    tip(m_pBtPause = find(L"playback_btpause"), L"PlayBackFrm_BtPause");
    tip(m_pBtStop = find(L"playback_btstop"), L"PlayBackFrm_BtStop");
    tip(m_pBtSlower = find(L"playback_btlast"), L"PlayBackFrm_BtSlow");
    tip(m_pBtFaster = find(L"playback_btnext"), L"PlayBackFrm_BtFast");
    tip(m_pBtSnap = find(L"playback_btsnap"), L"PlayBackFrm_BtSnap");
    if ((m_pBtFullScreen = find(L"playback_btfullscreen"))) {
        m_pBtFullScreen->SetText(GetLangText(L"PlayBackFrm_BtFullScreen").c_str());
        m_pBtFullScreen->SetVisible(false);
    }
    if (m_pBtSlower) m_pBtSlower->SetVisible(false);
    if (m_pBtFaster) m_pBtFaster->SetVisible(false);
}

void CPlayBackWnd::ResetSpeedTips() {
    if (m_pBtFaster) m_pBtFaster->SetToolTip(GetLangText(L"PlayBackFrm_BtFast").c_str());
    if (m_pBtSlower) m_pBtSlower->SetToolTip(GetLangText(L"PlayBackFrm_BtSlow").c_str());
    if (m_pPlayerWnd) m_pPlayerWnd->GetControl().LocalPlayNormal();
}

namespace {

// Doubling changes only the counter and the tooltip, whose text id ends in the new value: 2
// becomes 4 and the id "PlayBackFrm_BtFast4". The player is touched only at 16, where it returns
// to normal speed, the counter to 1 and the tooltip to the id without a number.
void Step(int& counter, dui::CButtonUI* button, const std::wstring& tipBase, MyPlayerWnd* player) {
    if (counter >= 16) {
        if (player) player->GetControl().LocalPlayNormal();
        counter = 1;
        if (button) button->SetToolTip(GetLangText(tipBase).c_str());
        return;
    }
    counter *= 2;
    if (button) button->SetToolTip(GetLangText(tipBase + std::to_wstring(counter)).c_str());
}

}  // namespace

void CPlayBackWnd::StepSlower(int& counter) { Step(counter, m_pBtSlower, L"PlayBackFrm_BtSlow", m_pPlayerWnd.get()); }

void CPlayBackWnd::StepFaster(int& counter) { Step(counter, m_pBtFaster, L"PlayBackFrm_BtFast", m_pPlayerWnd.get()); }

dui::CControlUI* CPlayBackWndBuilderCallbackEx::CreateControl(LPCTSTR pstrClass) {
    if (!m_pBar || dui::CompareNoCase(pstrClass, L"VideoWnd") != 0) return nullptr;
    m_pBar->m_pPlayerWnd = std::make_unique<MyPlayerWnd>(m_pBar->m_pOwner);
    auto* host = new CPlayBackWndUI;
    // The host is returned even when the window cannot be created; it then has nothing attached,
    // while m_pPlayerWnd stays set.
    if (m_pBar->m_pPlayerWnd->Create(m_hParent)) host->Attach(m_pBar->m_pPlayerWnd->GetSafeHwnd());
    return host;
}
