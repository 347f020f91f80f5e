/*
 * Builds the two client settings pages inside one skin and switches between them by tab.
 * CreatePage parses the skin; when the builder meets the "ConfigClientChild" element, the callback
 * creates the container and calls CreatePages, so the page pointers are set while the parse is
 * still running. InitPage comes after that, since it looks up the tabs under the finished root,
 * and it leaves the path page hidden. From then on Notify swaps the pages on tab clicks and hands
 * other clicks and selections to the page in view.
 */
#include "devconfig/ClientConfig.h"

#include "devconfig/ConfigDlg.h"
#include "shell/SystemDep.h"
#include "shell/settings/NativeConfig.h"
#include "shell/settings/PathConfig.h"

namespace {

// Constructs and builds one settings page and adds its root to the
// container; null when it cannot be built.
template <class Page>
Page* MakeSettingsPage(const wchar_t* skin, ISettingsOwner* owner, dui::CPaintManagerUI* pm,
                       dui::CContainerUI* container) {
    auto* page = new Page(skin, owner);
    // Only the page's root control goes into the container; the page object stays with the caller,
    // which must delete it.
    if (!page->CreatePage(*pm) || !container->Add(page->GetRoot())) {
        delete page;
        return nullptr;
    }
    return page;
}

}  // namespace

dui::CControlUI* CConfigClientBuilderCallbackEx::CreateControl(LPCTSTR pstrClass) {
    const std::wstring name = pstrClass;
    if (name == L"AnimationTabLayout") return new dui::CAnimationTabLayoutUI;
    if (name != L"ConfigClientChild") return nullptr;
    auto* child = new CConfigClientChildPage;
    // The child is filled before it is returned, so the builder receives it with both page roots
    // already inside.
    m_pPart->CreatePages(child);
    return child;
}

CClientConfig::CClientConfig(std::wstring skinFile, ISettingsOwner* settingsOwner)
    : m_skinFile(std::move(skinFile)), m_pSettingsOwner(settingsOwner) {}

CClientConfig::~CClientConfig() {
    // Either pointer may be null after a failed build, which delete accepts.
    delete m_pNative;
    delete m_pPath;
}

bool CClientConfig::CreatePage(dui::CPaintManagerUI* pm) {
    // Must be set before Create, because CreatePages runs inside that call and dereferences m_pm.
    m_pm = pm;
    CConfigClientBuilderCallbackEx callback(this);
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(m_skinFile.c_str(), nullptr, &callback, pm);
    return m_pRoot != nullptr;
}

void CClientConfig::CreatePages(CConfigClientChildPage* container) {
    m_pNative = MakeSettingsPage<CNativeConfig>(L"NativeConfig.xml", m_pSettingsOwner, m_pm, container);
    m_pPath = MakeSettingsPage<CPathConfig>(L"PathConfig.xml", m_pSettingsOwner, m_pm, container);
}

void CClientConfig::InitPage(CConfigDlg* owner) {
    // Later calls do nothing, even with another owner, so the first owner's window handle stays in
    // use.
    if (m_bInit) return;
    for (const auto& [tab, id] : {std::pair{L"Config_Client_Native", L"ConfigClient_Local"},
                                  std::pair{L"Config_Client_Path", L"ConfigClient_Path"}}) {
        if (dui::CControlUI* c = m_pRoot ? m_pm->FindSubControlByName(m_pRoot, tab) : nullptr)
            c->SetText(GetLangText(id).c_str());
    }
    HWND hwnd = owner ? owner->GetHWND() : nullptr;
    if (m_pNative) m_pNative->InitPage(hwnd);
    if (m_pPath) {
        m_pPath->InitPage(hwnd);
        SetShown(m_pPath->GetRoot(), false);
    }
    m_bInit = true;
}

void CClientConfig::CheckTab(const wchar_t* name, bool checked) {
    dui::CControlUI* c = m_pRoot ? m_pm->FindSubControlByName(m_pRoot, name) : nullptr;
    // GetInterface yields null for a control that is not an option, so a skin with another control
    // under this name is ignored.
    if (auto* option = c ? static_cast<dui::COptionUI*>(c->GetInterface(L"Option")) : nullptr)
        option->Selected(checked);
}

void CClientConfig::ShowPathPage() {
    if (!m_pPath) return;
    if (m_pNative) SetShown(m_pNative->GetRoot(), false);
    SetShown(m_pPath->GetRoot(), true);
    // No tab was clicked on this path, so the tab marks have to be set by code to match the page
    // shown.
    CheckTab(L"Config_Client_Native", false);
    CheckTab(L"Config_Client_Path", true);
}

void CClientConfig::Notify(dui::TNotifyUI& msg) {
    const std::wstring type = msg.sType;
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (type == DUI_MSGTYPE_CLICK && name == L"Config_Client_Native") {
        // Switching needs both pages; if one failed to build, tab clicks leave the display as it
        // is.
        if (m_pNative && m_pPath && !IsShown(m_pNative->GetRoot())) {
            SetShown(m_pNative->GetRoot(), true);
            SetShown(m_pPath->GetRoot(), false);
        }
    } else if (type == DUI_MSGTYPE_CLICK && name == L"Config_Client_Path") {
        if (m_pNative && m_pPath && !IsShown(m_pPath->GetRoot())) {
            SetShown(m_pPath->GetRoot(), true);
            SetShown(m_pNative->GetRoot(), false);
        }
    } else if (type == DUI_MSGTYPE_CLICK || type == DUI_MSGTYPE_ITEMSELECT) {
        // Only the visible page is told, so a hidden page never reacts to these messages.
        if (m_pPath && IsShown(m_pPath->GetRoot())) {
            m_pPath->OnNotify(msg);
        } else if (m_pNative && IsShown(m_pNative->GetRoot())) {
            m_pNative->OnNotify(msg);
        }
    }
}
