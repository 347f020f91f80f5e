/*
 * Base behaviour for controls: state setters that request only the repaint or layout they need,
 * event handling, attribute parsing and painting. Layout changes go up through NeedParentUpdate,
 * because a control's place is decided by its parent, and come back down as a SetPos call that
 * stores the rectangle and clears the update flag. Painting starts in DoPaint, which stores the
 * clipped paint area that the later drawing steps read. Events that a control does not consume
 * climb the parent chain. The manager pointer may be null, so calls to it are guarded and a
 * detached control can still be configured.
 */
#include "dui/UIControl.h"

#include <algorithm>
#include <cwchar>

#include "dui/UIManager.h"
#include "win/Window.h"

namespace dui {

CControlUI::CControlUI() = default;

CControlUI::~CControlUI() {
    // Derived destructors have already finished here, so a virtual call made on this control from
    // ReapObjects reaches the CControlUI versions.
    if (m_pManager) m_pManager->ReapObjects(this);
}

CDuiString CControlUI::GetName() const { return m_sName; }

void CControlUI::SetName(LPCTSTR pstrName) {
    CDuiString name(pstrName);
    if (name == m_sName) return;
    CDuiString old = m_sName;
    // The new name is stored before the manager is told, so GetName already returns it during
    // RenameControl; the old name survives only in the argument.
    m_sName = name;
    if (m_pManager) m_pManager->RenameControl(this, old);
}

LPCTSTR CControlUI::GetClass() const { return L"ControlUI"; }

// The result is a CControlUI pointer passed as void, so callers must cast it back to exactly that
// type. This matters for classes with several bases, such as the containers, where another base
// can sit at a different address.
LPVOID CControlUI::GetInterface(LPCTSTR pstrName) {
    return CompareNoCase(pstrName, L"Control") == 0 ? this : nullptr;
}

UINT CControlUI::GetControlFlags() const { return 0; }

bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

CPaintManagerUI* CControlUI::GetManager() const { return m_pManager; }

void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    m_pManager = pManager;
    m_pParent = pParent;
    // Init runs after both pointers are stored, so it can use them. A control attached without a
    // parent, such as a root, gets no Init call from here.
    if (bInit && m_pParent) Init();
}

CControlUI* CControlUI::GetParent() const { return m_pParent; }

CDuiString CControlUI::GetText() const { return m_sText; }

void CControlUI::SetText(LPCTSTR pstrText) {
    // Null counts as empty text. Setting the same text again returns early and causes no repaint.
    const std::wstring_view text = pstrText ? pstrText : L"";
    if (m_sText == text) return;
    m_sText.assign(text.data(), text.size());
    Invalidate();
}

DWORD CControlUI::GetBkColor() const { return m_dwBackColor; }
void CControlUI::SetBkColor(DWORD c) {
    if (m_dwBackColor == c) return;
    m_dwBackColor = c;
    Invalidate();
}
DWORD CControlUI::GetBkColor2() const { return m_dwBackColor2; }
void CControlUI::SetBkColor2(DWORD c) {
    m_dwBackColor2 = c;
    Invalidate();
}
LPCTSTR CControlUI::GetBkImage() const { return m_sBkImage.c_str(); }
void CControlUI::SetBkImage(LPCTSTR pStrImage) {
    CDuiString image(pStrImage);
    if (m_sBkImage == image) return;
    m_sBkImage = image;
    Invalidate();
}
DWORD CControlUI::GetBorderColor() const { return m_dwBorderColor; }
void CControlUI::SetBorderColor(DWORD c) {
    m_dwBorderColor = c;
    Invalidate();
}
DWORD CControlUI::GetFocusBorderColor() const { return m_dwFocusBorderColor; }
void CControlUI::SetFocusBorderColor(DWORD c) {
    m_dwFocusBorderColor = c;
    Invalidate();
}
int CControlUI::GetBorderSize() const { return m_nBorderSize; }
void CControlUI::SetBorderSize(int nSize) {
    m_nBorderSize = nSize;
    Invalidate();
}
// Here the four fields are line widths for the individual sides, not coordinates. They are kept
// apart from the single width of the other overload, and PaintBorder chooses between the two.
void CControlUI::SetBorderSize(RECT rc) {
    m_rcBorderSize = rc;
    Invalidate();
}
SIZE CControlUI::GetBorderRound() const { return m_cxyBorderRound; }
void CControlUI::SetBorderRound(SIZE cxyRound) {
    m_cxyBorderRound = cxyRound;
    Invalidate();
}

// Draws with m_rcPaint, which DoPaint sets, so this belongs inside a paint pass. False means
// nothing was drawn by this call because of a missing engine, an empty string or a failed parse;
// otherwise the engine's own result is returned.
bool CControlUI::DrawImage(IRenderEngine* render, const CDuiString& image) {
    if (!render || image.empty()) return false;
    TDrawImage parsed;
    if (!TDrawImage::Parse(image, &parsed)) return false;
    return render->DrawImage(m_rcItem, m_rcPaint, parsed);
}

const RECT& CControlUI::GetPos() const { return m_rcItem; }

void CControlUI::SetPos(RECT rc, bool bNeedInvalidate) {
    // An inverted rectangle collapses to zero size at its left or top edge: left 50 and right 30
    // become 50 and 50. Width and height therefore do not turn negative.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    // The old rectangle is kept before it is overwritten, so that the place the control leaves is
    // repainted together with the new one.
    RECT invalidateRc = m_rcItem;
    if (win::IsRectEmpty(&invalidateRc)) invalidateRc = rc;
    if (m_bFloat && m_pParent) {
        // Float positions are relative to the parent's rectangle.
        RECT parent = m_pParent->GetPos();
        // With the parent at (100, 50), a float given 10,10,60,30 is stored as 110,60,160,80. From
        // then on m_rcItem is in the same coordinates as for other controls, so passing GetPos
        // back into SetPos would add the parent's origin twice.
        m_rcItem = RECT{parent.left + rc.left, parent.top + rc.top, parent.left + rc.right,
                        parent.top + rc.bottom};
    } else {
        m_rcItem = rc;
    }
    // Layout has now reached this control. The flag is cleared even when there is no manager or no
    // repaint was asked for.
    m_bUpdateNeeded = false;
    if (!m_pManager) return;
    if (bNeedInvalidate && IsVisible()) {
        win::UnionRect(&invalidateRc, &invalidateRc, &m_rcItem);
        m_pManager->Invalidate(invalidateRc);
    }
}

void CControlUI::Move(SIZE szOffset, bool bNeedInvalidate) {
    RECT rc = m_rcItem;
    win::OffsetRect(&rc, szOffset.cx, szOffset.cy);
    // Written directly instead of through SetPos, since the rectangle already includes the
    // parent's origin and a float would have it added again.
    m_rcItem = rc;
    if (bNeedInvalidate) Invalidate();
}

int CControlUI::GetWidth() const { return m_rcItem.right - m_rcItem.left; }
int CControlUI::GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
int CControlUI::GetX() const { return m_rcItem.left; }
int CControlUI::GetY() const { return m_rcItem.top; }
RECT CControlUI::GetPadding() const { return m_rcPadding; }
void CControlUI::SetPadding(RECT rc) {
    m_rcPadding = rc;
    // The parent reads padding when it places its children, so the parent needs a new layout, not
    // just this control a repaint. The size, position and float setters follow the same rule.
    NeedParentUpdate();
}
SIZE CControlUI::GetFixedXY() const { return m_cXY; }
void CControlUI::SetFixedXY(SIZE szXY) {
    m_cXY = szXY;
    NeedParentUpdate();
}
TPercentInfo CControlUI::GetFloatPercent() const { return m_piFloatPercent; }
void CControlUI::SetFloatPercent(TPercentInfo p) {
    m_piFloatPercent = p;
    NeedParentUpdate();
}
int CControlUI::GetFixedWidth() const { return m_cxyFixed.cx; }
void CControlUI::SetFixedWidth(int cx) {
    // A negative size is ignored and the previous value stays; the other size setters do the same.
    if (cx < 0) return;
    m_cxyFixed.cx = cx;
    NeedParentUpdate();
}
int CControlUI::GetFixedHeight() const { return m_cxyFixed.cy; }
void CControlUI::SetFixedHeight(int cy) {
    if (cy < 0) return;
    m_cxyFixed.cy = cy;
    NeedParentUpdate();
}
int CControlUI::GetMinWidth() const { return m_cxyMin.cx; }
void CControlUI::SetMinWidth(int cx) {
    if (cx < 0) return;
    m_cxyMin.cx = cx;
    NeedParentUpdate();
}
int CControlUI::GetMaxWidth() const { return m_cxyMax.cx; }
void CControlUI::SetMaxWidth(int cx) {
    if (cx < 0) return;
    m_cxyMax.cx = cx;
    NeedParentUpdate();
}
int CControlUI::GetMinHeight() const { return m_cxyMin.cy; }
void CControlUI::SetMinHeight(int cy) {
    if (cy < 0) return;
    m_cxyMin.cy = cy;
    NeedParentUpdate();
}
int CControlUI::GetMaxHeight() const { return m_cxyMax.cy; }
void CControlUI::SetMaxHeight(int cy) {
    if (cy < 0) return;
    m_cxyMax.cy = cy;
    NeedParentUpdate();
}

CDuiString CControlUI::GetToolTip() const { return m_sToolTip; }
void CControlUI::SetToolTip(LPCTSTR pstrText) { m_sToolTip = pstrText; }
void CControlUI::SetToolTipWidth(int nWidth) { m_nTooltipWidth = nWidth; }
int CControlUI::GetToolTipWidth() const { return m_nTooltipWidth; }
TCHAR CControlUI::GetShortcut() const { return m_chShortcut; }
void CControlUI::SetShortcut(TCHAR ch) { m_chShortcut = ch; }
bool CControlUI::IsContextMenuUsed() const { return m_bMenuUsed; }
void CControlUI::SetContextMenuUsed(bool b) { m_bMenuUsed = b; }
const CDuiString& CControlUI::GetUserData() const { return m_sUserData; }
void CControlUI::SetUserData(LPCTSTR pstrText) { m_sUserData = pstrText; }
UINT_PTR CControlUI::GetTag() const { return m_pTag; }
void CControlUI::SetTag(UINT_PTR pTag) { m_pTag = pTag; }

// Two independent switches, and both must be on. A control hidden through SetInternVisible stays
// hidden whatever SetVisible is told, and its own m_bVisible setting is still there when the other
// switch returns.
bool CControlUI::IsVisible() const { return m_bVisible && m_bInternVisible; }

void CControlUI::SetVisible(bool bVisible) {
    if (m_bVisible == bVisible) return;
    // Effective visibility is taken before the change, so layout is requested only if it really
    // flips. While m_bInternVisible is false, changing m_bVisible alters nothing on screen and
    // costs no layout.
    bool v = IsVisible();
    m_bVisible = bVisible;
    if (m_bFocused) m_bFocused = false;
    if (!bVisible && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
    if (IsVisible() != v) NeedParentUpdate();
}

// Unlike SetVisible, this requests neither layout nor repaint, so the caller has to arrange them.
// Focus is still given up when hiding.
void CControlUI::SetInternVisible(bool bVisible) {
    m_bInternVisible = bVisible;
    if (!bVisible && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
}

bool CControlUI::IsEnabled() const { return m_bEnabled; }
void CControlUI::SetEnabled(bool bEnabled) {
    if (m_bEnabled == bEnabled) return;
    m_bEnabled = bEnabled;
    Invalidate();
}
bool CControlUI::IsMouseEnabled() const { return m_bMouseEnabled; }
void CControlUI::SetMouseEnabled(bool b) { m_bMouseEnabled = b; }
bool CControlUI::IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
void CControlUI::SetKeyboardEnabled(bool b) { m_bKeyboardEnabled = b; }
bool CControlUI::IsFocused() const { return m_bFocused; }
void CControlUI::SetFocus() {
    // m_bFocused is not touched here; it turns true when UIEVENT_SETFOCUS arrives in DoEvent.
    if (m_pManager) m_pManager->SetFocus(this);
}
bool CControlUI::IsFloat() const { return m_bFloat; }
void CControlUI::SetFloat(bool bFloat) {
    if (m_bFloat == bFloat) return;
    m_bFloat = bFloat;
    NeedParentUpdate();
}

CControlUI* CControlUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    if ((uFlags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
    if ((uFlags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
    // With UIFIND_HITTEST set, pData must point to a POINT, and the same pointer is then handed to
    // Proc. Without that flag its type is a matter between the caller and Proc alone.
    if ((uFlags & UIFIND_HITTEST) &&
        (!m_bMouseEnabled || !win::PtInRect(&m_rcItem, *static_cast<POINT*>(pData)))) {
        return nullptr;
    }
    return Proc(this, pData);
}

void CControlUI::Invalidate() {
    if (!IsVisible() || !m_pManager) return;
    RECT rc = m_rcItem;
    // Only the part inside every container is seen.
    for (CControlUI* parent = m_pParent; parent; parent = parent->GetParent()) {
        RECT parentRc = parent->GetPos();
        // Each ancestor trims the area further: a control spanning x 80 to 120 in a parent ending
        // at 100 repaints only 80 to 100. Once nothing is left, the manager is not called.
        if (!win::IntersectRect(&rc, &rc, &parentRc)) return;
    }
    m_pManager->Invalidate(rc);
}

bool CControlUI::IsUpdateNeeded() const { return m_bUpdateNeeded; }

void CControlUI::NeedUpdate() {
    // A hidden control does not mark itself. For a visible one the flag stays set until the next
    // SetPos.
    if (!IsVisible()) return;
    m_bUpdateNeeded = true;
    Invalidate();
    if (m_pManager) m_pManager->NeedUpdate();
}

void CControlUI::NeedParentUpdate() {
    if (m_pParent) {
        m_pParent->NeedUpdate();
        m_pParent->Invalidate();
    } else {
        NeedUpdate();
    }
    // Repeated here because NeedUpdate returns early for a hidden control. Without this call,
    // hiding a control, or changing something under a hidden parent, would not reach the manager.
    if (m_pManager) m_pManager->NeedUpdate();
}

void CControlUI::Init() { DoInit(); }
void CControlUI::DoInit() {}

void CControlUI::Event(TEventUI& event) { DoEvent(event); }

// A return consumes the event, while a break passes it to the parent's DoEvent, and so on up to
// the root. Timer and mouse enter or leave events stop here even when there is no manager to
// notify.
void CControlUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_SETCURSOR: return;
        case UIEVENT_SETFOCUS:
            m_bFocused = true;
            Invalidate();
            return;
        case UIEVENT_KILLFOCUS:
            m_bFocused = false;
            Invalidate();
            return;
        case UIEVENT_TIMER:
            if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TIMER, event.wParam, event.lParam);
            return;
        case UIEVENT_MOUSEENTER:
            if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_MOUSEENTER, event.wParam, event.lParam);
            return;
        case UIEVENT_MOUSELEAVE:
            if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_MOUSELEAVE, event.wParam, event.lParam);
            return;
        case UIEVENT_CONTEXTMENU:
            // A control that does not use a context menu lets the event climb, so one ancestor
            // with the flag set can serve the menu for everything inside it.
            if (IsContextMenuUsed() && m_pManager) {
                m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
                return;
            }
            break;
        default: break;
    }
    if (m_pParent) m_pParent->DoEvent(event);
}

// Names must match exactly, including case. An unknown or null name is silently ignored.
void CControlUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring name(pstrName ? pstrName : L"");
    if (name == L"pos") {
        RECT rc = ParseRect(pstrValue);
        // A negative left or top selects the opposite edge as the position. Left -60 and right -10
        // give x = -10 with width 50; left 10 and right 60 give x = 10 with the same width.
        SIZE xy{rc.left >= 0 ? rc.left : rc.right, rc.top >= 0 ? rc.top : rc.bottom};
        SetFixedXY(xy);
        SetFixedWidth(rc.right - rc.left);
        SetFixedHeight(rc.bottom - rc.top);
    } else if (name == L"padding") {
        SetPadding(ParseRect(pstrValue));
    } else if (name == L"bkcolor" || name == L"bkcolor1") {
        SetBkColor(ParseColor(pstrValue));
    } else if (name == L"bkcolor2") {
        SetBkColor2(ParseColor(pstrValue));
    } else if (name == L"bordercolor") {
        SetBorderColor(ParseColor(pstrValue));
    } else if (name == L"focusbordercolor") {
        SetFocusBorderColor(ParseColor(pstrValue));
    } else if (name == L"bordersize") {
        std::wstring v(pstrValue ? pstrValue : L"");
        // The comma decides the meaning: "2" sets one width for the whole border, while four
        // values set each side separately.
        if (v.find(L',') == std::wstring::npos) {
            SetBorderSize(ParseInt(pstrValue));
        } else {
            SetBorderSize(ParseRect(pstrValue));
        }
    } else if (name == L"borderround") {
        SetBorderRound(ParseSize(pstrValue));
    } else if (name == L"bkimage") {
        SetBkImage(pstrValue);
    } else if (name == L"width") {
        SetFixedWidth(ParseInt(pstrValue));
    } else if (name == L"height") {
        SetFixedHeight(ParseInt(pstrValue));
    } else if (name == L"minwidth") {
        SetMinWidth(ParseInt(pstrValue));
    } else if (name == L"minheight") {
        SetMinHeight(ParseInt(pstrValue));
    } else if (name == L"maxwidth") {
        SetMaxWidth(ParseInt(pstrValue));
    } else if (name == L"maxheight") {
        SetMaxHeight(ParseInt(pstrValue));
    } else if (name == L"name") {
        SetName(pstrValue);
    } else if (name == L"text") {
        SetText(pstrValue);
    } else if (name == L"tooltip") {
        SetToolTip(pstrValue);
    } else if (name == L"userdata") {
        SetUserData(pstrValue);
    } else if (name == L"tag") {
        SetTag(static_cast<UINT_PTR>(ParseInt(pstrValue)));
    } else if (name == L"enabled") {
        SetEnabled(ParseBool(pstrValue));
    } else if (name == L"mouse") {
        SetMouseEnabled(ParseBool(pstrValue));
    } else if (name == L"keyboard") {
        SetKeyboardEnabled(ParseBool(pstrValue));
    } else if (name == L"visible") {
        SetVisible(ParseBool(pstrValue));
    } else if (name == L"float") {
        std::wstring v(pstrValue ? pstrValue : L"");
        if (v.find(L',') == std::wstring::npos) {
            SetFloat(ParseBool(pstrValue));
        } else {
            // "l,t,r,b" fractions of the parent's size anchor each edge
            TPercentInfo p;
            // Scanning stops at the first value that does not fit, and the remaining fields keep
            // what the TPercentInfo constructor gave them.
            std::swscanf(v.c_str(), L"%lf,%lf,%lf,%lf", &p.left, &p.top, &p.right, &p.bottom);
            SetFloatPercent(p);
            SetFloat(true);
        }
    } else if (name == L"shortcut") {
        SetShortcut(pstrValue ? pstrValue[0] : 0);
    } else if (name == L"menu") {
        SetContextMenuUsed(ParseBool(pstrValue));
    } else if (name == L"virtualwnd") {
        SetVirtualWnd(pstrValue);
    }
}

// Reads pairs such as width="20" text='a "b" c' and applies them in list order, so a later
// duplicate overrides an earlier one. The first malformed pair ends the loop, but attributes
// already applied stay in force. Returning this allows chained calls.
CControlUI* CControlUI::ApplyAttributeList(LPCTSTR pstrList) {
    std::wstring list(pstrList ? pstrList : L"");
    size_t p = 0;
    while (p < list.size()) {
        while (p < list.size() && (list[p] == L' ' || list[p] == L'\t' || list[p] == L'\n')) ++p;
        size_t eq = list.find(L'=', p);
        if (eq == std::wstring::npos || eq + 1 >= list.size()) break;
        std::wstring name = list.substr(p, eq - p);
        while (!name.empty() && name.back() == L' ') name.pop_back();
        size_t q = eq + 1;
        while (q < list.size() && list[q] == L' ') ++q;
        if (q >= list.size() || (list[q] != L'"' && list[q] != L'\'')) break;
        wchar_t quote = list[q];
        // Only the quote character that opened the value closes it, so the other kind may appear
        // inside. There is no escape for the opening kind.
        size_t end = list.find(quote, q + 1);
        if (end == std::wstring::npos) break;
        SetAttribute(name.c_str(), list.substr(q + 1, end - q - 1).c_str());
        p = end + 1;
    }
    return this;
}

// The available size is ignored and the fixed size is the answer; controls that measure their
// content need an override.
SIZE CControlUI::EstimateSize(SIZE) { return m_cxyFixed; }

void CControlUI::DoPaint(IRenderEngine* render, const RECT& rcPaint) {
    // Besides skipping controls outside the dirty area, this fills m_rcPaint, which DrawImage
    // needs, so it must come before the paint steps.
    if (!win::IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
    bool round = m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0;
    // The clip keeps background, images and text inside the rounded corners. It must be popped on
    // every way out, so a return added between here and PopClip would leave it active for whatever
    // is drawn next.
    if (round) render->PushClip(m_rcItem, m_cxyBorderRound.cx, m_cxyBorderRound.cy);
    PaintBkColor(render);
    PaintBkImage(render);
    PaintStatusImage(render);
    PaintText(render);
    // Painted last so that backgrounds and images do not cover the border.
    PaintBorder(render);
    if (round) render->PopClip();
}

void CControlUI::PaintBkColor(IRenderEngine* render) {
    // Zero means no background. The second colour counts only when the first is set, and turns the
    // plain fill into a gradient.
    if (m_dwBackColor == 0) return;
    if (m_dwBackColor2 != 0) {
        render->FillGradient(m_rcItem, m_dwBackColor, m_dwBackColor2, true);
    } else {
        render->FillRect(m_rcItem, m_dwBackColor);
    }
}

void CControlUI::PaintBkImage(IRenderEngine* render) {
    if (m_sBkImage.empty()) return;
    DrawImage(render, m_sBkImage);
}

void CControlUI::PaintStatusImage(IRenderEngine*) {}
void CControlUI::PaintText(IRenderEngine*) {}

void CControlUI::PaintBorder(IRenderEngine* render) {
    if (m_dwBorderColor == 0 && m_dwFocusBorderColor == 0) return;
    DWORD color = IsFocused() && m_dwFocusBorderColor != 0 ? m_dwFocusBorderColor : m_dwBorderColor;
    // The first matching style wins: a rounded outline, then separate side lines, then a plain
    // rectangle. Rounding without a positive m_nBorderSize falls through to the side lines.
    if (m_nBorderSize > 0 && (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0)) {
        render->DrawRoundRect(m_rcItem, m_nBorderSize, m_cxyBorderRound.cx, m_cxyBorderRound.cy,
                              color);
        return;
    }
    const RECT& b = m_rcBorderSize;
    if (b.left > 0 || b.top > 0 || b.right > 0 || b.bottom > 0) {
        const RECT& r = m_rcItem;
        // Lines are placed by their centre, so each is moved inward by half its width. For a width
        // of 3 on a control from 0 to 100, the left line is centred at 1 and the right one at 98.
        // The right and bottom sides round up because those edges are exclusive: a width of 1
        // gives 99, the last pixel inside.
        if (b.left > 0) render->DrawLine(RECT{r.left + b.left / 2, r.top, r.left + b.left / 2, r.bottom}, b.left, m_dwBorderColor);
        if (b.top > 0) render->DrawLine(RECT{r.left, r.top + b.top / 2, r.right, r.top + b.top / 2}, b.top, m_dwBorderColor);
        if (b.right > 0) render->DrawLine(RECT{r.right - (b.right + 1) / 2, r.top, r.right - (b.right + 1) / 2, r.bottom}, b.right, m_dwBorderColor);
        if (b.bottom > 0) render->DrawLine(RECT{r.left, r.bottom - (b.bottom + 1) / 2, r.right, r.bottom - (b.bottom + 1) / 2}, b.bottom, m_dwBorderColor);
    } else if (m_nBorderSize > 0) {
        render->DrawRect(m_rcItem, m_nBorderSize, color);
    }
}

void CControlUI::SetVirtualWnd(LPCTSTR pstrValue) {
    m_sVirtualWnd = pstrValue;
    if (m_pManager) m_pManager->UsedVirtualWnd(true);
}

CDuiString CControlUI::GetVirtualWnd() const {
    // The nearest non-empty value wins, starting with the control itself and then going up through
    // its parents. A value set on a container therefore covers its descendants until one sets its
    // own; with none set, the result is empty.
    if (!m_sVirtualWnd.empty()) return m_sVirtualWnd;
    return m_pParent ? m_pParent->GetVirtualWnd() : CDuiString();
}

CControlUI* FindByName(CControlUI* root, LPCTSTR name) {
    if (!root || !name) return nullptr;
    // The walk is left to the root's virtual FindControl; the base version tests only the root
    // itself. The name travels as the untyped data pointer, whose type forces the const_cast, and
    // the callback only reads it. It is not copied, so it has to stay valid just for this call.
    return root->FindControl(
        [](CControlUI* c, LPVOID data) -> CControlUI* {
            return c->GetName() == static_cast<LPCTSTR>(data) ? c : nullptr;
        },
        const_cast<wchar_t*>(name), UIFIND_ALL);
}

}  // namespace dui
