/*
 * Turns the messages of one window into events for a tree of controls and tells registered
 * notifiers what the controls report. MessageHandler asks the filters first, then sends mouse,
 * key, timer and size input to the hovered, pressed, focused or timer-owning control. Layout
 * changes are merely flagged; OnPaint lays the tree out, sends "windowinit" once for a newly
 * attached tree, settles a pending focus and then draws. Controls are held here as plain pointers
 * in several tables, and ReapObjects is what clears them out, so it has to run before a control's
 * memory goes. Handlers may remove controls or destroy the manager itself, hence the copied lists
 * and the m_alive checks after callbacks.
 */
#include "dui/UIManager.h"

#include <algorithm>
#include <mutex>

#include "win/Clock.h"
#include "win/Path.h"
#include "win/Window.h"

namespace dui {

namespace {

// Posted to the window to deliver asynchronous notifications and to free
// controls removed during their own events.
constexpr UINT kMsgAsync = WM_APP + 1;

// Guards the list answered by Managers(), which Init and the destructor change and
// TranslateMessage searches.
std::mutex managersMutex;
// The vector is allocated once and never deleted, so a manager destroyed late in program exit
// still finds a valid list to leave.
std::vector<CPaintManagerUI*>& Managers() {
    static auto* managers = new std::vector<CPaintManagerUI*>;
    return *managers;
}

HINSTANCE gInstance = nullptr;

// Default attribute lists are stored and looked up under this lower-case key, so the case of a
// class name does not matter.
std::wstring LowerKey(LPCTSTR s) {
    CDuiString k(s);
    k.MakeLower();
    return k;
}

// Keeps the order of adding, refuses null and duplicates with false, and takes no ownership of the
// item.
template <typename T>
bool AddUnique(std::vector<T*>& list, T* item) {
    if (!item || std::find(list.begin(), list.end(), item) != list.end()) return false;
    list.push_back(item);
    return true;
}

template <typename T>
bool RemoveItem(std::vector<T*>& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

// State of one FindControlFromTab walk. pFocus is where the search starts (null takes the first
// tab stop), pLast is the latest tab stop passed, and bNextIsIt is set once a forward walk has
// gone past pFocus.
struct TabInfo {
    CControlUI* pFocus = nullptr;
    CControlUI* pLast = nullptr;
    bool bForward = true;
    bool bNextIsIt = false;
};

}  // namespace

CPaintManagerUI::CPaintManagerUI() { SetDefaultFont(L"Sans", 12, false, false, false); }

// m_alive goes false first: SendNotify, ProcessAsync and OnPaint hold a copy of it, and a handler
// they called may be what destroys the manager.
CPaintManagerUI::~CPaintManagerUI() {
    *m_alive = false;
    RemoveAllTimers();
    for (CControlUI* c : m_aDelayedCleanup) delete c;
    m_aDelayedCleanup.clear();
    CControlUI* root = m_pRoot;
    // Cleared before the delete, so whatever the controls' destructors call here finds no root
    // instead of a half-destroyed one.
    m_pRoot = nullptr;
    delete root;
    std::lock_guard<std::mutex> lock(managersMutex);
    RemoveItem(Managers(), this);
}

// Registers the manager so that TranslateMessage can find it by window. A second call with the
// same window just changes the name.
void CPaintManagerUI::Init(HWND hWnd, LPCTSTR pstrName) {
    m_sName = pstrName;
    if (m_hWndPaint != hWnd) {
        m_hWndPaint = hWnd;
        std::lock_guard<std::mutex> lock(managersMutex);
        AddUnique(Managers(), this);
    }
}

bool CPaintManagerUI::IsUpdateNeeded() const { return m_bUpdateNeeded; }
// Sets a flag and nothing more: the layout runs in the next OnPaint, so a caller that wants it
// soon must also invalidate.
void CPaintManagerUI::NeedUpdate() { m_bUpdateNeeded = true; }
// Does nothing until Init has given the manager a window. The background is not erased, since
// OnPaint draws over it.
void CPaintManagerUI::Invalidate() {
    if (m_hWndPaint) win::InvalidateRect(m_hWndPaint, nullptr, FALSE);
}
void CPaintManagerUI::Invalidate(const RECT& rcItem) {
    if (m_hWndPaint) win::InvalidateRect(m_hWndPaint, &rcItem, FALSE);
}

LPCTSTR CPaintManagerUI::GetName() const { return m_sName.c_str(); }
HWND CPaintManagerUI::GetPaintWindow() const { return m_hWndPaint; }
POINT CPaintManagerUI::GetMousePos() const { return m_ptLastMousePos; }
SIZE CPaintManagerUI::GetClientSize() const {
    RECT rc;
    win::GetClientRect(m_hWndPaint, &rc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}
SIZE CPaintManagerUI::GetInitSize() const { return m_szInitWindowSize; }
// The window is resized at once just while no root is attached; after that the size is merely
// remembered for GetInitSize.
void CPaintManagerUI::SetInitSize(int cx, int cy) {
    m_szInitWindowSize = SIZE{cx, cy};
    if (!m_pRoot && m_hWndPaint) {
        win::SetWindowPos(m_hWndPaint, nullptr, 0, 0, cx, cy,
                          SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }
}
RECT CPaintManagerUI::GetSizeBox() const { return m_rcSizeBox; }
void CPaintManagerUI::SetSizeBox(const RECT& rc) { m_rcSizeBox = rc; }
RECT CPaintManagerUI::GetCaptionRect() const { return m_rcCaption; }
void CPaintManagerUI::SetCaptionRect(const RECT& rc) { m_rcCaption = rc; }
SIZE CPaintManagerUI::GetRoundCorner() const { return m_szRoundCorner; }
void CPaintManagerUI::SetRoundCorner(int cx, int cy) { m_szRoundCorner = SIZE{cx, cy}; }
SIZE CPaintManagerUI::GetMinInfo() const { return m_szMinWindow; }
void CPaintManagerUI::SetMinInfo(int cx, int cy) { m_szMinWindow = SIZE{cx, cy}; }
SIZE CPaintManagerUI::GetMaxInfo() const { return m_szMaxWindow; }
void CPaintManagerUI::SetMaxInfo(int cx, int cy) { m_szMaxWindow = SIZE{cx, cy}; }

HINSTANCE CPaintManagerUI::GetInstance() { return gInstance; }
void CPaintManagerUI::SetInstance(HINSTANCE hInst) { gInstance = hInst; }
CDuiString CPaintManagerUI::GetInstancePath() { return win::ProgramFolder(); }

DWORD CPaintManagerUI::GetDefaultFontColor() const { return m_dwDefaultFontColor; }
void CPaintManagerUI::SetDefaultFontColor(DWORD c) { m_dwDefaultFontColor = c; }
DWORD CPaintManagerUI::GetDefaultDisabledColor() const { return m_dwDefaultDisabledColor; }
void CPaintManagerUI::SetDefaultDisabledColor(DWORD c) { m_dwDefaultDisabledColor = c; }
const TFontInfo& CPaintManagerUI::GetDefaultFontInfo() const { return m_DefaultFontInfo; }

namespace {
// Measures "Ag", a capital and a letter with a descender, so tmHeight covers both. The constructor
// comes through here for the default font, so GetRenderBackend() must already work when a manager
// is created.
TFontInfo MakeFont(LPCTSTR name, int size, bool bold, bool underline, bool italic) {
    TFontInfo f;
    f.sFontName = name ? name : L"";
    f.iSize = size;
    f.bBold = bold;
    f.bUnderline = underline;
    f.bItalic = italic;
    f.tmHeight = GetRenderBackend().MeasureText(f, L"Ag", DT_SINGLELINE, 0).cy;
    return f;
}
}  // namespace

void CPaintManagerUI::SetDefaultFont(LPCTSTR name, int nSize, bool bBold, bool bUnderline,
                                     bool bItalic) {
    m_DefaultFontInfo = MakeFont(name, nSize, bBold, bUnderline, bItalic);
}

// An id used before gets the new font in place of the old one.
void CPaintManagerUI::AddFont(int id, LPCTSTR name, int nSize, bool bBold, bool bUnderline,
                              bool bItalic) {
    m_aCustomFonts[id] = MakeFont(name, nSize, bBold, bUnderline, bItalic);
}

// An unknown id, such as the -1 that a list's nFont starts with, gives the default font. The
// reference is to the stored entry, so a later AddFont with the same id changes what it shows.
const TFontInfo& CPaintManagerUI::GetFontInfo(int id) const {
    auto it = m_aCustomFonts.find(id);
    return it == m_aCustomFonts.end() ? m_DefaultFontInfo : it->second;
}

SIZE CPaintManagerUI::MeasureText(const CDuiString& text, int font, UINT style,
                                  int maxWidth) const {
    return GetRenderBackend().MeasureText(GetFontInfo(font), text, style, maxWidth);
}

// A null list is stored as an empty one, so the lookup then answers an empty string; null is kept
// for names that were never added.
void CPaintManagerUI::AddDefaultAttributeList(LPCTSTR name, LPCTSTR list) {
    m_DefaultAttrHash[LowerKey(name)] = list ? list : L"";
}

// The pointer leads into the stored string and must not be kept across a new
// AddDefaultAttributeList for the same name.
LPCTSTR CPaintManagerUI::GetDefaultAttributeList(LPCTSTR name) const {
    auto it = m_DefaultAttrHash.find(LowerKey(name));
    return it == m_DefaultAttrHash.end() ? nullptr : it->second.c_str();
}

// The focus is dropped first, while the old tree is still the root, so its focused control gets
// its KILLFOCUS event. Passing null detaches the old tree just the same and answers false. The
// three flags make the next OnPaint lay out, send "windowinit" and pick a first focus.
bool CPaintManagerUI::AttachDialog(CControlUI* pControl) {
    SetFocus(nullptr);
    m_pEventKey = m_pEventHover = m_pEventClick = nullptr;
    // The old tree may be running one of its own handlers: free it later.
    if (m_pRoot) AddDelayedCleanup(m_pRoot);
    m_pRoot = pControl;
    m_bUpdateNeeded = true;
    m_bFirstLayout = true;
    m_bFocusNeeded = true;
    Invalidate();
    return pControl ? InitControls(pControl) : false;
}

// With a null parent the control keeps the parent it has. The FindControl call is a walk and not a
// search: its callback always answers null, so every control in the subtree gets the chance to
// enter its name.
bool CPaintManagerUI::InitControls(CControlUI* pControl, CControlUI* pParent) {
    if (!pControl) return false;
    pControl->SetManager(this, pParent ? pParent : pControl->GetParent(), true);
    pControl->FindControl(FindControlFromNameHash, this, UIFIND_ALL);
    return true;
}

// Drops the manager's references to a control that is going away. The control must still be
// intact, because its name is read here. The focus is cleared without a KILLFOCUS event or
// notification.
void CPaintManagerUI::ReapObjects(CControlUI* pControl) {
    if (pControl == m_pEventKey) m_pEventKey = nullptr;
    if (pControl == m_pEventHover) m_pEventHover = nullptr;
    if (pControl == m_pEventClick) m_pEventClick = nullptr;
    if (pControl == m_pFocus) m_pFocus = nullptr;
    KillTimer(pControl);
    const CDuiString name = pControl->GetName();
    auto it = m_mNameHash.find(name);
    // The entry may belong to another control of the same name that was registered first; that one
    // must stay findable.
    if (it != m_mNameHash.end() && it->second == pControl) m_mNameHash.erase(it);
    for (auto& msg : m_aAsyncNotify) {
        // The queued notification is still delivered, so notifiers must be ready for a null
        // pSender on asynchronous messages.
        if (msg.pSender == pControl) msg.pSender = nullptr;
    }
    for (auto& [group, members] : m_mOptionGroup) RemoveItem(members, pControl);
}

// Call this after the control has taken its new name: the new one is read from the control, the
// old one is the argument. If another control already holds the new name, it keeps the entry.
void CPaintManagerUI::RenameControl(CControlUI* pControl, const CDuiString& oldName) {
    auto it = m_mNameHash.find(oldName);
    if (it != m_mNameHash.end() && it->second == pControl) m_mNameHash.erase(it);
    CDuiString name = pControl->GetName();
    if (!name.empty()) m_mNameHash.emplace(name, pControl);
}

// A null name means the group with the empty name. The group comes into being with its first use.
bool CPaintManagerUI::AddOptionGroup(LPCTSTR name, CControlUI* pControl) {
    return AddUnique(m_mOptionGroup[name ? name : L""], pControl);
}

// Answers the live member list, not a copy, so it changes as options join and leave.
// RemoveOptionGroup erases the group with its last member, which ends the pointer's life.
const std::vector<CControlUI*>* CPaintManagerUI::GetOptionGroup(LPCTSTR name) const {
    auto it = m_mOptionGroup.find(name ? name : L"");
    return it == m_mOptionGroup.end() ? nullptr : &it->second;
}

void CPaintManagerUI::RemoveOptionGroup(LPCTSTR name, CControlUI* pControl) {
    auto it = m_mOptionGroup.find(name ? name : L"");
    if (it == m_mOptionGroup.end()) return;
    RemoveItem(it->second, pControl);
    if (it->second.empty()) m_mOptionGroup.erase(it);
}

void CPaintManagerUI::RemoveAllOptionGroups() { m_mOptionGroup.clear(); }

CControlUI* CPaintManagerUI::GetFocus() const { return m_pFocus; }

// A no-activate window (a search box's popup) never takes the keyboard from
// the window the operator types in; its controls keep a focus of their own.
namespace {
bool TakesKeyboard(HWND hwnd) {
    return !(static_cast<DWORD>(win::GetWindowLongPtr(hwnd, GWL_EXSTYLE)) & WS_EX_NOACTIVATE);
}
}  // namespace

// The old control hears KILLFOCUS first, with the new control as the event's sender, then the new
// one hears SETFOCUS. The window itself takes the keyboard only when it is visible, allowed to
// activate and the focused control really changes.
void CPaintManagerUI::SetFocus(CControlUI* pControl) {
    if (win::GetFocus() != m_hWndPaint && pControl != m_pFocus && m_hWndPaint &&
        win::IsWindowVisible(m_hWndPaint) && TakesKeyboard(m_hWndPaint)) {
        win::SetFocus(m_hWndPaint);
    }
    if (pControl) m_bFocusNeeded = false;  // an explicit choice beats the tab order
    if (pControl == m_pFocus) return;
    if (m_pFocus) {
        CControlUI* old = m_pFocus;
        TEventUI event = MakeEvent(UIEVENT_KILLFOCUS, pControl, 0, 0);
        old->Event(event);
        // The handler may have moved the focus or caused the control's removal, in which case
        // ReapObjects has cleared m_pFocus. The old pointer is used again only if it is still the
        // focused one.
        if (m_pFocus == old) {
            m_pFocus = nullptr;
            SendNotify(old, DUI_MSGTYPE_KILLFOCUS);
        }
    }
    if (!pControl) return;
    // A control that is hidden, disabled or under another manager is refused. The old control has
    // already lost the focus by then, so no control has it.
    if (pControl->GetManager() == this && pControl->IsVisible() && pControl->IsEnabled()) {
        m_pFocus = pControl;
        TEventUI event = MakeEvent(UIEVENT_SETFOCUS, pControl, 0, 0);
        pControl->Event(event);
        if (m_pFocus == pControl) SendNotify(pControl, DUI_MSGTYPE_SETFOCUS);
    }
}

// Null leaves the choice to the tab order at the next OnPaint; a control is focused right away and
// cancels a pending choice.
void CPaintManagerUI::SetFocusNeeded(CControlUI* pControl) {
    if (pControl) SetFocus(pControl);
    m_bFocusNeeded = pControl == nullptr;
}

// Called for one control after another in tree order. With tab stops A, B, C and the focus on B, a
// forward walk passes A, sets bNextIsIt at B and answers C; a backward walk remembers A in pLast
// and answers it on reaching B.
CControlUI* CPaintManagerUI::FindControlFromTab(CControlUI* pThis, LPVOID pData) {
    auto* info = static_cast<TabInfo*>(pData);
    // Tested before the tab stop flag, so a focused control that is no tab stop still marks the
    // starting place.
    if (info->pFocus == pThis) {
        if (info->bForward) info->bNextIsIt = true;
        return info->bForward ? nullptr : info->pLast;
    }
    if (!(pThis->GetControlFlags() & UIFLAG_TABSTOP)) return nullptr;
    info->pLast = pThis;
    if (info->bNextIsIt) return pThis;
    if (!info->pFocus) return pThis;
    return nullptr;
}

// Answers false only when there is no root. A forward move waits for a pending layout, a backward
// move does not.
bool CPaintManagerUI::SetNextTabControl(bool bForward) {
    if (!m_pRoot) return false;
    if (m_bUpdateNeeded && bForward) {
        // The layout is changing: choose once it has settled.
        m_bFocusNeeded = true;
        Invalidate();
        return true;
    }
    m_bFocusNeeded = false;
    TabInfo info1;
    info1.pFocus = m_pFocus;
    info1.bForward = bForward;
    CControlUI* pControl =
        m_pRoot->FindControl(FindControlFromTab, &info1, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
    if (!pControl) {
        // Going forward past the last tab stop wraps round: a second walk without pFocus answers
        // the first one. Going backward from the first, the walk ran on to the end, so pLast
        // already holds the last tab stop.
        if (bForward) {
            TabInfo info2;
            info2.bForward = true;
            pControl = m_pRoot->FindControl(FindControlFromTab, &info2,
                                            UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
        } else {
            pControl = info1.pLast;
        }
    }
    if (pControl) SetFocus(pControl);
    // Handlers run by SetFocus may have asked for another focus choice; that request is dropped
    // here.
    m_bFocusNeeded = false;
    return true;
}

// Controls choose their own timer ids, so two of them may both use 1; each pair of control and
// local id gets its own window timer id. Setting an existing pair again restarts that timer with
// the new period instead of adding a second.
bool CPaintManagerUI::SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse) {
    if (!pControl || !m_hWndPaint) return false;
    for (auto& t : m_aTimers) {
        if (t.pSender == pControl && t.nLocalID == nTimerID) {
            return win::SetTimer(m_hWndPaint, t.uWinTimer, uElapse, nullptr) != 0;
        }
    }
    // The counter is not set back when timers are killed, so a WM_TIMER still waiting from a
    // killed timer does not match a newer one.
    UINT_PTR id = ++m_uTimerID;
    if (!win::SetTimer(m_hWndPaint, id, uElapse, nullptr)) return false;
    m_aTimers.push_back(TimerInfo{pControl, nTimerID, id});
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* pControl, UINT nTimerID) {
    for (auto it = m_aTimers.begin(); it != m_aTimers.end(); ++it) {
        if (it->pSender == pControl && it->nLocalID == nTimerID) {
            win::KillTimer(m_hWndPaint, it->uWinTimer);
            m_aTimers.erase(it);
            return true;
        }
    }
    return false;
}

// Ends every timer of the control; ReapObjects relies on this so that no WM_TIMER is sent to a
// control that is gone.
void CPaintManagerUI::KillTimer(CControlUI* pControl) {
    for (auto it = m_aTimers.begin(); it != m_aTimers.end();) {
        if (it->pSender == pControl) {
            win::KillTimer(m_hWndPaint, it->uWinTimer);
            // The iterator that erase answers is already the next entry; advancing as well would
            // skip one of two neighbouring timers.
            it = m_aTimers.erase(it);
        } else {
            ++it;
        }
    }
}

void CPaintManagerUI::RemoveAllTimers() {
    for (auto& t : m_aTimers) win::KillTimer(m_hWndPaint, t.uWinTimer);
    m_aTimers.clear();
}

// Capture keeps the mouse messages coming while a pressed button is dragged outside the window.
// RouteMouse takes it on a press and gives it back on release.
void CPaintManagerUI::SetCapture() {
    win::SetCapture(m_hWndPaint);
    m_bMouseCapture = true;
}

// Another window may have taken the capture meanwhile; it keeps it, and just the flag here is
// cleared.
void CPaintManagerUI::ReleaseCapture() {
    if (win::GetCapture() == m_hWndPaint) win::ReleaseCapture();
    m_bMouseCapture = false;
}

bool CPaintManagerUI::IsCaptured() const { return m_bMouseCapture; }

bool CPaintManagerUI::AddNotifier(INotifyUI* p) { return AddUnique(m_aNotifiers, p); }
bool CPaintManagerUI::RemoveNotifier(INotifyUI* p) { return RemoveItem(m_aNotifiers, p); }

// The mouse position and time are stamped now, so an asynchronous notification carries the moment
// it was queued, not the moment it is delivered. A synchronous one has reached the notifiers by
// the time this returns.
void CPaintManagerUI::SendNotify(TNotifyUI& Msg, bool bAsync) {
    Msg.ptMouse = m_ptLastMousePos;
    Msg.dwTimestamp = win::GetTickCount();
    if (m_bUsedVirtualWnd && Msg.pSender) Msg.sVirtualWnd = Msg.pSender->GetVirtualWnd();
    if (bAsync) {
        m_aAsyncNotify.push_back(Msg);
        // One posted message serves the whole queue. If there is no window or posting fails, the
        // flag stays false and the entry waits until a later call manages to post.
        if (!m_bAsyncPosted && m_hWndPaint) {
            m_bAsyncPosted = win::PostMessage(m_hWndPaint, kMsgAsync, 0, 0) != FALSE;
        }
        return;
    }
    // The loop runs over a copy because a notifier may add or remove notifiers, and holds m_alive
    // because it may destroy the manager.
    auto alive = m_alive;
    auto notifiers = m_aNotifiers;
    for (INotifyUI* n : notifiers) {
        if (!*alive) return;
        // A notifier removed by an earlier one in this round may already be deleted, so it is
        // skipped. One added during the round is first called for the next notification.
        if (std::find(m_aNotifiers.begin(), m_aNotifiers.end(), n) == m_aNotifiers.end()) continue;
        n->Notify(Msg);
    }
}

void CPaintManagerUI::SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam,
                                 LPARAM lParam, bool bAsync) {
    TNotifyUI msg;
    msg.pSender = pControl;
    msg.sType = pstrMessage;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg, bAsync);
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* p) { return AddUnique(m_aPreMessageFilters, p); }
bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* p) { return RemoveItem(m_aPreMessageFilters, p); }
bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* p) { return AddUnique(m_aMessageFilters, p); }
bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* p) { return RemoveItem(m_aMessageFilters, p); }
bool CPaintManagerUI::AddTranslateAccelerator(ITranslateAccelerator* p) {
    return AddUnique(m_aTranslateAccelerator, p);
}
bool CPaintManagerUI::RemoveTranslateAccelerator(ITranslateAccelerator* p) {
    return RemoveItem(m_aTranslateAccelerator, p);
}
// The first accelerator to answer 0 ends the search. The loop runs over a copy, so a handler may
// register or remove accelerators.
bool CPaintManagerUI::TranslateAccelerator(MSG* pMsg) {
    for (auto* t : std::vector<ITranslateAccelerator*>(m_aTranslateAccelerator)) {
        if (t->TranslateAccelerator(pMsg) == 0) return true;  // 0 (S_OK): handled
    }
    return false;
}

CControlUI* CPaintManagerUI::GetRoot() const { return m_pRoot; }

// The point is in client coordinates. The search goes from the top down, so of overlapping
// controls the upper one is found.
CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
    if (!m_pRoot) return nullptr;
    return m_pRoot->FindControl(FindControlFromPoint, &pt,
                                UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

// Looks in the name table, which InitControls and RenameControl fill; of several controls with one
// name it knows one. FindSubControlByName walks the tree instead and can be limited to a subtree.
CControlUI* CPaintManagerUI::FindControl(LPCTSTR pstrName) const {
    auto it = m_mNameHash.find(pstrName ? pstrName : L"");
    return it == m_mNameHash.end() ? nullptr : it->second;
}

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* pParent, POINT pt) const {
    if (!pParent) pParent = m_pRoot;
    if (!pParent) return nullptr;
    return pParent->FindControl(FindControlFromPoint, &pt,
                                UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const {
    if (!pParent) pParent = m_pRoot;
    if (!pParent || !pstrName) return nullptr;
    return pParent->FindControl(FindControlFromName, const_cast<LPTSTR>(pstrName), UIFIND_ALL);
}

namespace {
// One query for two uses: with `all` set every match is collected, otherwise `index` counts the
// matches down to the wanted one.
struct ClassQuery {
    LPCTSTR cls;
    int index;
    std::vector<CControlUI*>* all;
};
}  // namespace

// The index counts from 0 in walking order; a null parent means the whole tree.
CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* pParent, LPCTSTR pstrClass,
                                                   int iIndex) {
    if (!pParent) pParent = m_pRoot;
    if (!pParent) return nullptr;
    ClassQuery q{pstrClass, iIndex, nullptr};
    return pParent->FindControl(FindControlFromClass, &q, UIFIND_ALL);
}

std::vector<CControlUI*> CPaintManagerUI::FindSubControlsByClass(CControlUI* pParent,
                                                                 LPCTSTR pstrClass) {
    std::vector<CControlUI*> all;
    if (!pParent) pParent = m_pRoot;
    if (!pParent) return all;
    ClassQuery q{pstrClass, -1, &all};
    pParent->FindControl(FindControlFromClass, &q, UIFIND_ALL);
    return all;
}

void CPaintManagerUI::UsedVirtualWnd(bool bUsed) { m_bUsedVirtualWnd = bUsed; }

CControlUI* CPaintManagerUI::FindControlFromNameHash(CControlUI* pThis, LPVOID pData) {
    auto* manager = static_cast<CPaintManagerUI*>(pData);
    CDuiString name = pThis->GetName();
    if (!name.empty()) manager->m_mNameHash.emplace(name, pThis);  // the first of a name wins
    return nullptr;
}

CControlUI* CPaintManagerUI::FindControlFromCount(CControlUI*, LPVOID pData) {
    ++*static_cast<int*>(pData);
    return nullptr;
}

// The right and bottom edges count as outside, so two controls side by side do not both claim the
// pixel where they meet.
CControlUI* CPaintManagerUI::FindControlFromPoint(CControlUI* pThis, LPVOID pData) {
    return win::PtInRect(&pThis->GetPos(), *static_cast<POINT*>(pData)) ? pThis : nullptr;
}

// OnPaint repeats the search with this until no control asks for layout.
CControlUI* CPaintManagerUI::FindControlFromUpdate(CControlUI* pThis, LPVOID) {
    return pThis->IsUpdateNeeded() ? pThis : nullptr;
}

CControlUI* CPaintManagerUI::FindControlFromName(CControlUI* pThis, LPVOID pData) {
    return pThis->GetName() == static_cast<LPCTSTR>(pData) ? pThis : nullptr;
}

CControlUI* CPaintManagerUI::FindControlFromClass(CControlUI* pThis, LPVOID pData) {
    auto* q = static_cast<ClassQuery*>(pData);
    if (CompareNoCase(pThis->GetClass(), q->cls) != 0) return nullptr;
    if (q->all) {
        q->all->push_back(pThis);
        return nullptr;
    }
    // With index 2 the first match sees 2, the second 1 and the third 0, so the third is answered.
    return q->index-- == 0 ? pThis : nullptr;
}

// Runs until WM_QUIT makes GetMessage answer 0. A message that the manager handles is neither
// turned into characters nor dispatched to its window.
void CPaintManagerUI::MessageLoop() {
    MSG msg;
    while (win::GetMessage(&msg, nullptr, 0, 0)) {
        if (!TranslateMessage(&msg)) {
            win::TranslateMessage(&msg);
            win::DispatchMessage(&msg);
        }
    }
}

// A message for a child window, such as a native edit field, is looked up under its direct parent,
// so accelerators and the Tab key work there too.
bool CPaintManagerUI::TranslateMessage(const MSG* pMsg) {
    if (!pMsg || !pMsg->hwnd) return false;
    HWND target = pMsg->hwnd;
    if (win::GetWindowLongPtr(target, GWL_STYLE) & WS_CHILD) target = win::GetParent(target);
    CPaintManagerUI* manager = nullptr;
    {
        // The lock ends with this block, before any handler runs: a handler may create or destroy
        // a manager, which takes the same mutex and would otherwise deadlock.
        std::lock_guard<std::mutex> lock(managersMutex);
        for (auto* m : Managers()) {
            if (m->m_hWndPaint == target) {
                manager = m;
                break;
            }
        }
    }
    if (!manager) return false;
    // Accelerators get a copy they may change; the filters below still see the message as it came.
    MSG copy = *pMsg;
    if (manager->TranslateAccelerator(&copy)) return true;
    LRESULT lRes = 0;
    return manager->PreMessageHandler(pMsg->message, pMsg->wParam, pMsg->lParam, lRes);
}

void CPaintManagerUI::Term() {}

// Runs before the message is dispatched. Filters come first and can keep the Tab key for
// themselves; otherwise Tab moves the focus and its key-down never reaches the focused control.
bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    for (auto* f : std::vector<IMessageFilterUI*>(m_aPreMessageFilters)) {
        bool handled = false;
        LRESULT r = f->MessageHandler(uMsg, wParam, lParam, handled);
        if (handled) {
            lRes = r;
            return true;
        }
    }
    if (uMsg == WM_KEYDOWN && wParam == VK_TAB) {
        SetNextTabControl(true);
        return true;
    }
    return false;
}

// Fills in the last mouse position RouteMouse saw, also for events that do not come from the
// mouse. Key state and character are left for the caller to set.
TEventUI CPaintManagerUI::MakeEvent(int type, CControlUI* sender, WPARAM wParam,
                                    LPARAM lParam) const {
    TEventUI e;
    e.Type = type;
    e.pSender = sender;
    e.ptMouse = m_ptLastMousePos;
    e.dwTimestamp = win::GetTickCount();
    e.wParam = wParam;
    e.lParam = lParam;
    return e;
}

// From here the manager owns the control and deletes it in ProcessAsync or in its destructor, so
// the caller must neither delete it nor hand it over twice. The delay lets a handler of that
// control finish first.
void CPaintManagerUI::AddDelayedCleanup(CControlUI* pControl) {
    if (!pControl) return;
    pControl->SetManager(this, nullptr, false);
    m_aDelayedCleanup.push_back(pControl);
    if (!m_bAsyncPosted && m_hWndPaint) {
        m_bAsyncPosted = win::PostMessage(m_hWndPaint, kMsgAsync, 0, 0) != FALSE;
    }
}

void CPaintManagerUI::ProcessAsync() {
    // Reset before anything runs, so that work queued by the destructors or notifiers below posts
    // a new message.
    m_bAsyncPosted = false;
    // The list is moved out, so controls handed over during the deletions go to a fresh list and
    // wait for the next message.
    auto cleanup = std::move(m_aDelayedCleanup);
    m_aDelayedCleanup.clear();
    for (CControlUI* c : cleanup) delete c;
    // Taken after the deletions: a ReapObjects call made by them can still clear senders in
    // m_aAsyncNotify.
    auto pending = std::move(m_aAsyncNotify);
    m_aAsyncNotify.clear();
    auto alive = m_alive;
    for (auto& msg : pending) {
        auto notifiers = m_aNotifiers;
        for (INotifyUI* n : notifiers) {
            if (!*alive) return;
            if (std::find(m_aNotifiers.begin(), m_aNotifiers.end(), n) == m_aNotifiers.end()) continue;
            n->Notify(msg);
        }
    }
}

void CPaintManagerUI::OnPaint() {
    RECT rcPaint;
    if (!win::GetUpdateRect(m_hWndPaint, &rcPaint, FALSE)) return;
    // Validated before the layout, not after the drawing, so that areas invalidated by the layout
    // count as new and are picked up below. It also happens without a root, since an area left
    // invalid would bring WM_PAINT again and again.
    win::ValidateRect(m_hWndPaint, nullptr);
    if (!m_pRoot) return;
    auto alive = m_alive;
    HWND hwnd = m_hWndPaint;
    // Lay out; "windowinit" handlers may change the layout again.
    for (int pass = 0; pass < 4 && m_bUpdateNeeded; ++pass) {
        // Cleared before the layout so that a request made during it leads to another pass. After
        // four passes a request still open waits for the next paint.
        m_bUpdateNeeded = false;
        RECT rcClient;
        win::GetClientRect(hwnd, &rcClient);
        if (!win::IsRectEmpty(&rcClient) && m_pRoot) {
            // A root that needs layout takes the whole client area and passes it down. Otherwise
            // each control that asks is laid out again in the rectangle it has, and the guard ends
            // the loop if some control never stops asking.
            if (m_pRoot->IsUpdateNeeded()) {
                m_pRoot->SetPos(rcClient, true);
            } else {
                CControlUI* pControl;
                int guard = 0;
                while (guard++ < 10000 &&
                       (pControl = m_pRoot->FindControl(FindControlFromUpdate, nullptr,
                                                        UIFIND_VISIBLE | UIFIND_ME_FIRST))) {
                    pControl->SetPos(pControl->GetPos(), true);
                }
            }
        }
        if (m_bFirstLayout) {
            // Cleared before sending, so "windowinit" comes once for each attached tree even if
            // its handler causes another pass.
            m_bFirstLayout = false;
            SendNotify(m_pRoot, DUI_MSGTYPE_WINDOWINIT, 0, 0, false);
            // The handler may have closed the window or destroyed the manager, so the local copies
            // are checked before any member is read.
            if (!*alive || !win::IsWindow(hwnd)) return;
        }
    }
    // Done after the layout because the tab order passes over hidden and disabled controls, which
    // "windowinit" handlers may just have changed.
    if (m_bFocusNeeded) SetNextTabControl();
    if (!m_pRoot) return;
    RECT fresh;
    // The union is the rectangle around both areas: (0,0,10,10) and (20,20,30,30) give
    // (0,0,30,30), so what changed during the layout is drawn in this same paint.
    if (win::GetUpdateRect(hwnd, &fresh, FALSE)) win::UnionRect(&rcPaint, &rcPaint, &fresh);
    auto& backend = GetRenderBackend();
    auto engine = backend.BeginPaint(hwnd, this, rcPaint);
    if (engine) {
        m_pRoot->DoPaint(engine.get(), rcPaint);
        backend.EndPaint(hwnd, engine.get());
    }
}

void CPaintManagerUI::RouteMouse(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // These macros keep the sign. While the mouse is captured the pointer may be left of or above
    // the window, and -5 must not be read as 65531.
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // These two messages carry screen coordinates; the others handled here are in client
    // coordinates already.
    if (uMsg == WM_CONTEXTMENU || uMsg == WM_MOUSEWHEEL) win::ScreenToClient(m_hWndPaint, &pt);
    m_ptLastMousePos = pt;
    auto deliver = [&](CControlUI* c, int type, WPARAM w, LPARAM l) {
        TEventUI e = MakeEvent(type, c, w, l);
        // The key state is the low word of the window message's own wParam, even where the event
        // is given a different one, as for the wheel.
        e.wKeyState = static_cast<WORD>(wParam);
        c->Event(e);
    };
    switch (uMsg) {
        case WM_MOUSEMOVE: {
            CControlUI* pNewHover = FindControl(pt);
            if (pNewHover && pNewHover->GetManager() != this) return;
            if (pNewHover != m_pEventHover && m_pEventHover) {
                CControlUI* old = m_pEventHover;
                // Cleared before the event, so a handler that looks at the hover or causes another
                // mouse message does not make the control leave twice.
                m_pEventHover = nullptr;
                deliver(old, UIEVENT_MOUSELEAVE, wParam, lParam);
            }
            if (pNewHover != m_pEventHover && pNewHover) {
                m_pEventHover = pNewHover;
                deliver(pNewHover, UIEVENT_MOUSEENTER, wParam, lParam);
            }
            // While a control is pressed it gets the moves wherever the pointer is, which keeps a
            // drag going; enter and leave events still follow the pointer.
            if (m_pEventClick) {
                deliver(m_pEventClick, UIEVENT_MOUSEMOVE, wParam, lParam);
            } else if (m_pEventHover) {
                deliver(m_pEventHover, UIEVENT_MOUSEMOVE, wParam, lParam);
            }
            return;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN: {
            if (TakesKeyboard(m_hWndPaint)) win::SetFocus(m_hWndPaint);
            CControlUI* pControl = FindControl(pt);
            if (!pControl || pControl->GetManager() != this) return;
            // Recorded before the focus moves, because ReapObjects clears this field if the focus
            // handlers remove the control; the check after SetCapture depends on that.
            m_pEventClick = pControl;
            if (uMsg != WM_LBUTTONDBLCLK) pControl->SetFocus();
            SetCapture();
            if (m_pEventClick != pControl) return;  // the focus change removed it
            int type = uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN
                     : uMsg == WM_LBUTTONDBLCLK ? UIEVENT_DBLCLICK
                                                : UIEVENT_RBUTTONDOWN;
            deliver(pControl, type, wParam, lParam);
            return;
        }
        case WM_LBUTTONUP: {
            // The release goes to the control that was pressed, not to the one under the pointer.
            // A release without a recorded press is ignored.
            if (!m_pEventClick) return;
            ReleaseCapture();
            CControlUI* pClick = m_pEventClick;
            m_pEventClick = nullptr;
            deliver(pClick, UIEVENT_BUTTONUP, wParam, lParam);
            return;
        }
        case WM_CONTEXTMENU: {
            // Needs a press recorded earlier, normally the right button's, and ends it. The event
            // goes to that pressed control and carries its pointer as wParam.
            if (!m_pEventClick) return;
            ReleaseCapture();
            CControlUI* pClick = m_pEventClick;
            m_pEventClick = nullptr;
            deliver(pClick, UIEVENT_CONTEXTMENU, reinterpret_cast<WPARAM>(pClick), lParam);
            return;
        }
        case WM_MOUSEWHEEL: {
            CControlUI* pControl = FindControl(pt);
            if (!pControl || pControl->GetManager() != this) return;
            int zDelta = GET_WHEEL_DELTA_WPARAM(wParam);
            // Just the direction counts: a delta of 120 or 240 is one SB_LINEUP, -120 one
            // SB_LINEDOWN.
            deliver(pControl, UIEVENT_SCROLLWHEEL, MAKEWPARAM(zDelta < 0 ? SB_LINEDOWN : SB_LINEUP, 0),
                    lParam);
            // Scrolling can bring another control under a resting pointer; this move, in the
            // client coordinates already computed, brings the hover up to date.
            win::SendMessage(m_hWndPaint, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
            return;
        }
        default: return;
    }
}

// True means handled, with the answer in lRes. False leaves the message to the window's further
// handling, even when a control has already received an event for it, as with mouse and key input.
bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    if (!m_hWndPaint) return false;
    for (auto* f : std::vector<IMessageFilterUI*>(m_aMessageFilters)) {
        bool handled = false;
        LRESULT r = f->MessageHandler(uMsg, wParam, lParam, handled);
        if (handled) {
            lRes = r;
            return true;
        }
    }
    switch (uMsg) {
        case kMsgAsync:
            ProcessAsync();
            return true;
        case WM_CLOSE: {
            // Let the pressed and hovered controls see the end of their input.
            if (m_pEventHover) {
                CControlUI* hover = m_pEventHover;
                m_pEventHover = nullptr;
                TEventUI e = MakeEvent(UIEVENT_MOUSELEAVE, hover, 0, 0);
                hover->Event(e);
            }
            if (m_pEventClick) {
                CControlUI* click = m_pEventClick;
                m_pEventClick = nullptr;
                TEventUI e = MakeEvent(UIEVENT_BUTTONUP, click, 0, 0);
                click->Event(e);
            }
            SetFocus(nullptr);
            HWND owner = win::GetWindow(m_hWndPaint, GW_OWNER);
            // The owner gets the keyboard before this window goes away; the false below lets the
            // close itself proceed.
            if (owner) win::SetFocus(owner);
            return false;
        }
        case WM_ERASEBKGND:
            // Reports the background as erased, which avoids a flash before OnPaint draws over it.
            lRes = 1;
            return true;
        case WM_PAINT:
            OnPaint();
            return true;
        case WM_SIZE:
            if (m_pFocus) {
                TEventUI e = MakeEvent(UIEVENT_WINDOWSIZE, m_pFocus, 0, 0);
                m_pFocus->Event(e);
            }
            // The root is marked here and laid out in OnPaint, so several size changes before one
            // paint cost a single layout.
            if (m_pRoot) m_pRoot->NeedUpdate();
            return true;
        case WM_TIMER:
            for (const auto& t : m_aTimers) {
                if (t.uWinTimer == wParam) {
                    // The sender is copied and the loop left right after the event, because the
                    // handler may set or kill timers and so change m_aTimers.
                    CControlUI* sender = t.pSender;
                    TEventUI e = MakeEvent(UIEVENT_TIMER, sender, t.nLocalID, lParam);
                    sender->Event(e);
                    return true;
                }
            }
            return false;
        case WM_MOUSELEAVE:
            // A pressed control keeps the hover while the pointer is outside, until the button is
            // released.
            if (m_pEventHover && !m_pEventClick) {
                CControlUI* hover = m_pEventHover;
                m_pEventHover = nullptr;
                TEventUI e = MakeEvent(UIEVENT_MOUSELEAVE, hover, wParam, lParam);
                hover->Event(e);
            }
            return false;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_CONTEXTMENU:
        case WM_MOUSEWHEEL:
            RouteMouse(uMsg, wParam, lParam);
            return false;
        case WM_CHAR:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP: {
            // Keys pressed with Alt held (system keys) take the same path,
            // marked with MK_ALT; the window's default handling still runs.
            bool sys = uMsg == WM_SYSKEYDOWN || uMsg == WM_SYSKEYUP;
            bool down = uMsg == WM_KEYDOWN || uMsg == WM_SYSKEYDOWN;
            bool up = uMsg == WM_KEYUP || uMsg == WM_SYSKEYUP;
            // A key-up goes to the control that got the key-down, even if the focus has moved
            // since. Without a recorded key-down it is dropped.
            CControlUI* target = up ? m_pEventKey : m_pFocus;
            if (!target) return false;
            int type = uMsg == WM_CHAR ? UIEVENT_CHAR : down ? UIEVENT_KEYDOWN : UIEVENT_KEYUP;
            TEventUI e = MakeEvent(type, target, wParam, lParam);
            e.chKey = static_cast<TCHAR>(wParam);
            if (sys && (lParam & kAltDownFlag)) e.wKeyState |= MK_ALT;
            // Both assignments come before the event: if the handler removes the control,
            // ReapObjects can clear m_pEventKey, and nothing sets it again afterwards.
            if (down) m_pEventKey = target;
            if (up) m_pEventKey = nullptr;
            target->Event(e);
            return false;
        }
        default: return false;
    }
}

}  // namespace dui
