/*
 * Opens popups for an owner control, fits them into the work area and pairs them with a layered
 * shadow window. Open stores owner, skin and anchor, then creates the window; PopupMessage builds
 * the skin during WM_CREATE and calls OnCreated, and WM_MOVE and WM_SIZE later carry the shadow
 * along. Popup and shadow point at each other, and whichever goes first clears both links before
 * it takes the other down. A choice hides the popup and reaches the owner control as a
 * notification. ShowMatches fills m_matches, from which the search list's rows and GetChosen are
 * read.
 */
#include "shell/ui/PopupWnd.h"

#include <algorithm>
#include <utility>

#include "dui/CairoRender.h"
#include "dui/ShadowBitmap.h"
#include "shell/SystemDep.h"
#include "win/Window.h"

namespace kvui {

namespace {
constexpr UINT kSwpMoveOnly = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE;
}  // namespace

// Bottom and right are fitted first, top and left last, so the top-left corner wins when both
// cannot hold. The size never changes. With a work area from 0 to 1040, a popup wanted at 1000
// with height 300 would end at 1300, so it moves up to 740..1040.
RECT KeepInsideWorkArea(const RECT& wanted, const RECT& work) {
    RECT rc = wanted;
    const LONG w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (rc.bottom > work.bottom) {
        // For a popup that is too tall, the check against work.top below still corrects the 0:
        // with an area starting at 30, the top ends at 30.
        rc.top = h > work.bottom - work.top ? 0 : work.bottom - h;
        rc.bottom = rc.top + h;
    }
    if (rc.right > work.right) {
        rc.left = w > work.right - work.left ? 0 : work.right - w;
        rc.right = rc.left + w;
    }
    // One opened above or left of its control may start before the area.
    if (rc.top < work.top) {
        rc.top = work.top;
        rc.bottom = rc.top + h;
    }
    if (rc.left < work.left) {
        rc.left = work.left;
        rc.right = rc.left + w;
    }
    return rc;
}

RECT WorkAreaOf(HWND hwnd) {
    MONITORINFO mi;
    HMONITOR mon = win::MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY);
    if (mon && win::GetMonitorInfo(mon, &mi)) return mi.rcWork;
    RECT work{};
    win::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// ---- shadow -------------------------------------------------------------------

CShadowWnd::CShadowWnd(const wchar_t* image) : m_sImage(image ? image : L"") {}
LPCTSTR CShadowWnd::GetWindowClassName() const { return L"UIShadow"; }
UINT CShadowWnd::GetClassStyle() const { return CS_HREDRAW | CS_VREDRAW; }

LRESULT CShadowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
        case WM_CREATE: win::SetTimer(m_hWnd, kTimerId, 10, nullptr); return 0;
        case WM_SIZE:
            // The redraw follows on the timer, which runs only while one waits.
            m_bRedraw = true;
            // Setting the timer again under the same id replaces the running one, so a quick run
            // of size changes ends in one drawing at the last size.
            win::SetTimer(m_hWnd, kTimerId, 10, nullptr);
            break;
        case WM_TIMER:
            if (wParam == kTimerId) {
                if (m_bRedraw && !win::IsIconic(m_hWnd)) {
                    // The frame behind the popup: the image over the whole
                    // window, on transparency (nothing for an empty image).
                    RECT rc{};
                    win::GetClientRect(m_hWnd, &rc);
                    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
                    dui::UpdateLayeredWindow(m_hWnd, dui::DrawImageBitmap(w, h, m_sImage));
                    m_bRedraw = false;
                }
                // A minimized window leaves m_bRedraw set, so the timer goes on and the drawing
                // happens once the window is restored.
                if (!m_bRedraw) win::KillTimer(m_hWnd, kTimerId);
                return 0;
            }
            break;
        case WM_CLOSE: win::KillTimer(m_hWnd, kTimerId); break;
        default: break;
    }
    return dui::CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CShadowWnd::OnFinalMessage(HWND hWnd) {
    dui::ForgetLayeredWindow(hWnd);
    // Both links are cut before the popup is destroyed: its OnFinalMessage calls DropShadow, which
    // then finds no shadow and leaves this object alone. When the popup went first, DropShadow has
    // already cleared m_pPopup.
    if (CPopupWnd* popup = std::exchange(m_pPopup, nullptr)) {
        popup->m_pShadow = nullptr;
        if (win::IsWindow(popup->GetHWND())) win::DestroyWindow(popup->GetHWND());
    }
    delete this;
}

// ---- popups --------------------------------------------------------------------

HWND CPopupWnd::GetShadowHWND() const { return m_pShadow ? m_pShadow->GetHWND() : nullptr; }
dui::CControlUI* CPopupWnd::GetOwnerControl() const { return m_pOwner; }
POINT CPopupWnd::GetAnchor() const { return m_pt; }

// Fails only without an owner or when the popup's window cannot be created. If just the shadow
// fails, m_pShadow stays null and the popup opens without one, so users of m_pShadow must test it.
bool CPopupWnd::Open(dui::CControlUI* owner, LPCTSTR skin, POINT pt, const wchar_t* shadowImage,
                     DWORD exStyle) {
    if (!owner) return false;
    // Set before Create, because WM_CREATE arrives inside that call: the skin is built from
    // m_sSkin and OnCreated places the window at m_pt.
    m_pOwner = owner;
    m_sSkin = skin;
    m_pt = pt;
    HWND ownerWnd = owner->GetManager() ? owner->GetManager()->GetPaintWindow() : nullptr;
    if (!Create(ownerWnd, L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, exStyle,
                0, 0, 0, 0)) {
        return false;
    }
    if (!m_pShadow) {
        m_pShadow = new CShadowWnd(shadowImage);
        // Owned by the popup, the shadow stays directly below it on every
        // desktop, and clicks go through it (a window manager that stacked a
        // clickable shadow above its popup took the popup's clicks).
        if (m_pShadow->Create(m_hWnd, L"", WS_POPUP,
                              WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | (exStyle & WS_EX_NOACTIVATE),
                              0, 0, 0, 0)) {
            m_pShadow->m_pPopup = this;
            dui::MarkLayeredFrame(*m_pShadow);
            // Moves and sizes during the popup's creation found no shadow to carry along, so its
            // place and size are copied here once.
            RECT rc{};
            win::GetWindowRect(m_hWnd, &rc);
            win::SetWindowPos(*m_pShadow, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                              SWP_NOZORDER | SWP_NOACTIVATE |
                                  (win::IsWindowVisible(m_hWnd) ? SWP_SHOWWINDOW : 0));
        } else {
            delete m_pShadow;
            m_pShadow = nullptr;
        }
    }
    return true;
}

// Leaves m_pt as the wanted point, so a later call starts from it again. The WM_MOVE and WM_SIZE
// that follow from SetWindowPos bring the shadow along.
void CPopupWnd::PlaceAt(SIZE size) {
    RECT wanted{m_pt.x, m_pt.y, m_pt.x + size.cx, m_pt.y + size.cy};
    RECT rc = KeepInsideWorkArea(wanted, WorkAreaOf(m_hWnd));
    win::SetWindowPos(m_hWnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                      SWP_NOZORDER | SWP_NOACTIVATE);
}

// m_pShadow is emptied first, so a second call does nothing: after WM_CLOSE has dropped the
// shadow, OnFinalMessage finds none. Clearing m_pPopup keeps the shadow's OnFinalMessage from
// destroying this popup in turn; the shadow deletes itself there.
void CPopupWnd::DropShadow(bool destroy) {
    CShadowWnd* shadow = std::exchange(m_pShadow, nullptr);
    if (!shadow) return;
    shadow->m_pPopup = nullptr;
    if (!win::IsWindow(shadow->GetHWND())) return;
    if (destroy) win::DestroyWindow(*shadow);
    else shadow->Close();
}

void CPopupWnd::HideWithShadow() {
    if (m_pShadow && win::IsWindow(m_pShadow->GetHWND())) win::ShowWindow(*m_pShadow, SW_HIDE);
    win::ShowWindow(m_hWnd, SW_HIDE);
}

// Branches that return have dealt with the message. Those that break reach the end, where handled
// goes back to false and the caller passes the message on to m_pm and the base class.
LRESULT CPopupWnd::PopupMessage(UINT uMsg, WPARAM wParam, LPARAM /*lParam*/, bool* handled) {
    *handled = true;
    switch (uMsg) {
        case WM_CREATE: {
            m_pm.Init(m_hWnd);
            dui::CDialogBuilder builder;
            // The dialog must be attached before OnCreated, which looks up controls and reads the
            // initial size. If the skin cannot be built, OnCreated still runs, so code there must
            // cope with missing controls.
            if (dui::CControlUI* root = builder.Create(m_sSkin.c_str(), nullptr, nullptr, &m_pm)) {
                m_pm.AttachDialog(root);
            }
            m_pm.AddNotifier(this);
            OnCreated();
            return 0;
        }
        case WM_MOVE:
            if (m_pShadow && win::IsWindow(m_pShadow->GetHWND())) {
                RECT rc{};
                win::GetWindowRect(m_hWnd, &rc);
                win::SetWindowPos(*m_pShadow, nullptr, rc.left, rc.top, 0, 0, kSwpMoveOnly);
            }
            break;
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED) {
                RECT rc{};
                win::GetWindowRect(m_hWnd, &rc);
                const int w = rc.right - rc.left, h = rc.bottom - rc.top;
                // The popup shows inside an 8-pixel margin that the shadow fills.
                win::SetWindowRgn(m_hWnd, win::CreateRectRgn(8, 8, w - 8, h - 8), TRUE);
                if (m_pShadow && win::IsWindow(m_pShadow->GetHWND())) {
                    win::SetWindowPos(*m_pShadow, nullptr, 0, 0, w, h,
                                      SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
                }
            }
            break;
        case WM_CLOSE: DropShadow(false); break;
        case WM_KEYDOWN:
            // Every key press ends here, so none reaches m_pm; only Esc has an effect, which
            // OnEscape decides for each kind of popup.
            if (wParam == VK_ESCAPE) OnEscape();
            return 0;
        case WM_MOUSEWHEEL: return 0;
        default: break;
    }
    *handled = false;
    return 0;
}

void CPopupWnd::OnFinalMessage(HWND) {
    // The shadow closes with the popup even when the popup was destroyed
    // without a close message.
    DropShadow(true);
    delete this;
}

// ---- menus ------------------------------------------------------------------------

LPCTSTR CKvMenuWnd::GetWindowClassName() const { return L"MenuWnd"; }

void CKvMenuWnd::Init(dui::CControlUI* owner, LPCTSTR skin, POINT pt) {
    if (!Open(owner, skin, pt, L"file='mainfrm_menu_bk.png' corner='40,8,8,8'", WS_EX_TOOLWINDOW)) {
        return;
    }
    ShowWindow(true);
    // The owner's caption stays active while the menu is open.
    HWND top = win::GetAncestor(owner->GetManager()->GetPaintWindow(), GA_ROOT);
    if (top) win::SendMessage(top, WM_NCACTIVATE, TRUE, 0);
}

void CKvMenuWnd::OnCreated() {
    m_pm.SetRoundCorner(3, 3);
    InitMenuText();
    AdjustPosition();
}

void CKvMenuWnd::AdjustPosition() {
    RECT rc{};
    win::GetWindowRect(m_hWnd, &rc);
    SIZE size{rc.right - rc.left, rc.bottom - rc.top};
    // The window is created at 0 by 0, so the call from OnCreated falls back on the skin's initial
    // size; later calls keep the size the window has.
    if (size.cx <= 0 || size.cy <= 0) size = m_pm.GetInitSize();
    PlaceAt(size);
}

LRESULT CKvMenuWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // wParam is the window that receives the focus. Null closes the menu too; only the menu's own
    // shadow is an exception, and the focus is taken back from it.
    if (uMsg == WM_KILLFOCUS) {
        HWND to = reinterpret_cast<HWND>(wParam);
        if (to && to == GetShadowHWND()) {
            win::SetFocus(m_hWnd);
        } else {
            Close();
        }
        return 0;
    }
    bool handled = false;
    LRESULT r = PopupMessage(uMsg, wParam, lParam, &handled);
    if (handled) return r;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, r)) return r;
    return dui::CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CKvMenuWnd::Notify(dui::TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
        Close();
    } else if (msg.sType == DUI_MSGTYPE_ITEMCLICK && msg.pSender) {
        HideWithShadow();
        if (m_pOwner && m_pOwner->GetManager()) {
            // The item's name goes out as the notification type with the owner control as sender,
            // so listeners tell the menu's commands apart by item name. Renaming an item in the
            // skin changes what they receive.
            m_pOwner->GetManager()->SendNotify(m_pOwner, msg.pSender->GetName().c_str(), 0, 0, true);
        }
    }
}

// ---- device search -----------------------------------------------------------------

LPCTSTR CSearchDeviceWnd::GetWindowClassName() const { return L"SearchDeviceWnd"; }

void CSearchDeviceWnd::Init(dui::CControlUI* owner, LPCTSTR skin, POINT pt) {
    // Set before Open, because OnCreated runs inside it and its AdjustPosition reads the flag.
    m_bFirstPlacement = true;
    if (!Open(owner, skin, pt, L"", WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE)) return;
    // m_pOwnerManager is also the mark that the filter is registered, so a repeated Init does not
    // add it twice.
    if (!m_pOwnerManager && (m_pOwnerManager = owner->GetManager())) m_pOwnerManager->AddPreMessageFilter(this);
    ShowWindow(true, false);
}

void CSearchDeviceWnd::OnFinalMessage(HWND hWnd) {
    // Owned windows go before their owner: its manager is still there.
    if (m_pOwnerManager) m_pOwnerManager->RemovePreMessageFilter(this);
    m_pOwnerManager = nullptr;
    CPopupWnd::OnFinalMessage(hWnd);
}

// Takes Down, Up and Return only while the popup shows and the owner control has the focus. For
// other messages bHandled stays false and they go on to the owner's window.
LRESULT CSearchDeviceWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
    bHandled = false;
    if (uMsg != WM_KEYDOWN || !m_pList || !m_pOwnerManager || m_pOwnerManager->GetFocus() != m_pOwner ||
        !win::IsWindowVisible(m_hWnd)) {
        return 0;
    }
    const int count = GetMatchCount(), current = m_pList->GetCurSel();
    if (count == 0) return 0;
    switch (wParam) {
        // With three matches, Down goes from -1 (none) to 0 and stops at 2; Up from -1 or 0 gives
        // 0. Notify takes an itemselect for a choice, so a move that raised one would hide the
        // popup.
        case VK_DOWN: m_pList->SelectItem(std::min(current + 1, count - 1), false, false); break;
        case VK_UP: m_pList->SelectItem(std::max(current - 1, 0), false, false); break;
        case VK_RETURN:
            // With nothing highlighted, Return is left to the owner's control.
            if (current < 0) return 0;
            Choose();
            break;
        default: return 0;
    }
    bHandled = true;
    return 0;
}

// Hiding keeps the selection, so the owner can read the match through GetChosen when the
// notification arrives, as long as ShowMatches has not run in between.
void CSearchDeviceWnd::Choose() {
    HideWithShadow();
    if (m_pOwner && m_pOwner->GetManager()) {
        m_pOwner->GetManager()->SendNotify(m_pOwner, DUI_MSGTYPE_ITEMSELECT, 0, 0, true);
    }
}

void CSearchDeviceWnd::OnCreated() {
    FindResultList();
    AdjustPosition();
}

void CSearchDeviceWnd::FindResultList() {
    dui::CControlUI* c = m_pm.FindControl(L"Mainfrm_SearchDevice_List");
    // Stays null when the skin lacks the list; ShowMatches then answers 0 and GetChosen nullptr.
    m_pList = c ? static_cast<dui::CListUI*>(c->GetInterface(L"List")) : nullptr;
    if (!m_pList) return;
    // Rows as high as the list's label rows: the font's line and 8 pixels.
    m_pList->SetVirtual(true, m_pm.GetFontInfo(m_pList->GetListInfo()->nFont).tmHeight + 8);
    m_pList->SetTextCallback(this);
}

dui::CListUI* CSearchDeviceWnd::GetResultList() const { return m_pList; }

void CSearchDeviceWnd::AdjustPosition() {
    if (m_bFirstPlacement) {
        // The first placement only remembers the skin's size; the popup shows
        // at full size once it has results.
        m_bFirstPlacement = false;
        RECT rc{};
        win::GetWindowRect(m_hWnd, &rc);
        m_nWidth = rc.right - rc.left;
        m_nHeight = rc.bottom - rc.top;
        // Nothing has normally sized the window yet, so the skin's initial size is what later
        // calls use.
        if (m_nWidth <= 0 || m_nHeight <= 0) {
            m_nWidth = m_pm.GetInitSize().cx;
            m_nHeight = m_pm.GetInitSize().cy;
        }
        PlaceAt(SIZE{1, 1});
        return;
    }
    PlaceAt(SIZE{m_nWidth, m_nHeight});
}

// The selection and the old indexes go before m_devices changes, since they refer to the old list,
// and the row count is set last, when the texts can be read. For cam-1, door, cam-2 and the
// pattern cam*, m_matches becomes 0, 2, so row 1 shows cam-2. A null list gives no matches.
int CSearchDeviceWnd::ShowMatches(std::shared_ptr<const DeviceList> devices, const std::wstring& patterns) {
    if (!m_pList) return 0;
    m_pList->SelectItem(-1, false, false);
    m_matches.clear();
    m_devices = std::move(devices);
    if (m_devices) {
        const DeviceList& all = *m_devices;
        for (size_t i = 0; i < all.size(); ++i)
            if (MatchWildcardList(patterns, all[i].name)) m_matches.push_back(i);
    }
    m_pList->SetVirtualItemCount(static_cast<int>(m_matches.size()));
    return static_cast<int>(m_matches.size());
}

int CSearchDeviceWnd::ShowMatches(DeviceList devices, const std::wstring& patterns) {
    return ShowMatches(std::make_shared<const DeviceList>(std::move(devices)), patterns);
}

int CSearchDeviceWnd::GetMatchCount() const { return static_cast<int>(m_matches.size()); }

// The pointer leads into the shared list, so do not keep it past the next ShowMatches, which may
// release that list. The -1 of an empty selection gives nullptr.
const CSearchDeviceWnd::Device* CSearchDeviceWnd::GetMatch(int index) const {
    if (index < 0 || index >= GetMatchCount() || !m_devices) return nullptr;
    return &(*m_devices)[m_matches[static_cast<size_t>(index)]];
}

const CSearchDeviceWnd::Device* CSearchDeviceWnd::GetChosen() const {
    return m_pList ? GetMatch(m_pList->GetCurSel()) : nullptr;
}

LPCTSTR CSearchDeviceWnd::GetItemText(dui::CControlUI*, int iItem, int) {
    const Device* d = GetMatch(iItem);
    return d ? d->name.c_str() : L"";
}

void CSearchDeviceWnd::ShowAt(POINT pt) {
    if (!m_hWnd) return;
    m_pt = pt;
    if (m_pShadow && win::IsWindow(m_pShadow->GetHWND())) win::ShowWindow(*m_pShadow, SW_SHOWNOACTIVATE);
    win::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
}

// Unlike a menu, this popup has no branch for losing the focus, which stays in the search box
// anyway.
LRESULT CSearchDeviceWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    bool handled = false;
    LRESULT r = PopupMessage(uMsg, wParam, lParam, &handled);
    if (handled) return r;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, r)) return r;
    return dui::CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CSearchDeviceWnd::Notify(dui::TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
        Choose();
    } else if (msg.sType == DUI_MSGTYPE_ITEMCLICK) {
        // A click on the match already highlighted (by Down) selects nothing
        // new, so no "itemselect" follows: it chooses that match here.
        auto* row = msg.pSender ? static_cast<dui::IListItemUI*>(msg.pSender->GetInterface(L"ListItem")) : nullptr;
        // A click that did not come from the highlighted row only hides the popup here, without
        // telling the owner.
        if (row && m_pList && row->GetIndex() == m_pList->GetCurSel()) Choose();
        else HideWithShadow();
    }
}

}  // namespace kvui
