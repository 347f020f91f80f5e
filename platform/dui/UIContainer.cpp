/*
 * Keeps an ordered list of child controls and gives them rectangles, paints them, searches them
 * and scrolls them. A layout pass starts in SetPos, which stores the container's own rectangle,
 * shrinks it by the inset and places the visible children; the layouts differ mainly in that step.
 * The vertical and horizontal ones share one routine that works along an abstract axis, and report
 * the space needed so that the scroll range can be derived. The tab layouts place one selected
 * page, and the animated one shifts that page on timer events. Changes to children or spacing
 * request a new layout through NeedUpdate.
 */
#include "dui/UIContainer.h"

#include <algorithm>
#include <functional>

#include "dui/UIManager.h"
#include "win/Window.h"

namespace dui {

namespace {
constexpr int kScrollLine = 8;

// The lower bound is applied last, so it wins when the bounds cross: Clamp(5, 10, 3) gives 10. The
// layouts therefore let a minimum size override a smaller maximum.
int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }
}  // namespace

CContainerUI::CContainerUI() = default;

// Delayed destruction is switched off first so that RemoveAll deletes the children at once instead
// of queueing them with the manager. With auto-destroy off they are left alone.
CContainerUI::~CContainerUI() {
    m_bDelayedDestroy = false;
    RemoveAll();
}

LPCTSTR CContainerUI::GetClass() const { return L"ContainerUI"; }

// The result is an untyped pointer, so a caller must cast it back to exactly the type named here.
// The casts matter because the IContainerUI part of the object may lie at another address than the
// object itself.
LPVOID CContainerUI::GetInterface(LPCTSTR pstrName) {
    if (CompareNoCase(pstrName, L"IContainer") == 0) return static_cast<IContainerUI*>(this);
    if (CompareNoCase(pstrName, L"Container") == 0) return static_cast<CContainerUI*>(this);
    return CControlUI::GetInterface(pstrName);
}

// Out-of-range indexes, including the -1 that stands for no selection, give null, so callers can
// pass an index they have not checked.
CControlUI* CContainerUI::GetItemAt(int iIndex) const {
    if (iIndex < 0 || iIndex >= static_cast<int>(m_items.size())) return nullptr;
    return m_items[static_cast<size_t>(iIndex)];
}

int CContainerUI::GetItemIndex(CControlUI* pControl) const {
    auto it = std::find(m_items.begin(), m_items.end(), pControl);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

// iIndex is the position the child has after the move, since it is taken out before it is put
// back. Moving A to 2 in A, B, C, D leaves B, C, D and then B, C, A, D. No pointer is created or
// destroyed.
bool CContainerUI::SetItemIndex(CControlUI* pControl, int iIndex) {
    int from = GetItemIndex(pControl);
    if (from < 0 || iIndex < 0 || iIndex >= GetCount()) return false;
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + iIndex, pControl);
    NeedUpdate();
    return true;
}

int CContainerUI::GetCount() const { return static_cast<int>(m_items.size()); }

bool CContainerUI::Add(CControlUI* pControl) {
    return AddAt(pControl, GetCount());
}

// An index equal to the count appends. The child gets its parent and manager before it enters the
// list; without a manager only the parent link is set, and a later SetManager on this container
// passes the manager down.
bool CContainerUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!pControl || iIndex < 0 || iIndex > GetCount()) return false;
    if (m_pManager) {
        m_pManager->InitControls(pControl, this);
    } else {
        pControl->SetManager(nullptr, this, false);
    }
    if (IsVisible()) {
        NeedUpdate();
    } else {
        // A child added to a hidden container has to take over that hidden state, because the
        // container passes its visibility down only when it changes.
        pControl->SetInternVisible(false);
    }
    m_items.insert(m_items.begin() + iIndex, pControl);
    return true;
}

bool CContainerUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    int index = GetItemIndex(pControl);
    if (index < 0) return false;
    return RemoveAt(index, bDoNotDestroy);
}

bool CContainerUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
    CControlUI* pControl = GetItemAt(iIndex);
    if (!pControl) return false;
    // The pointer leaves the list before the control is destroyed, so neither layout nor painting
    // can reach a dead child. If bDoNotDestroy is set or auto-destroy is off, the caller is left
    // holding the control.
    m_items.erase(m_items.begin() + iIndex);
    NeedUpdate();
    if (!bDoNotDestroy && m_bAutoDestroy) {
        // Handing the control to the manager instead of deleting it here lets a control be removed
        // while one of its own methods is still on the call stack. Without a manager there is no
        // queue, so it is deleted directly.
        if (m_bDelayedDestroy && m_pManager) {
            m_pManager->AddDelayedCleanup(pControl);
        } else {
            delete pControl;
        }
    }
    return true;
}

void CContainerUI::RemoveAll() {
    // The list is moved to a local first, so the container is already empty while the children are
    // destroyed and a call back into it finds no half-deleted list. The clear gives the moved-from
    // vector a defined state.
    auto items = std::move(m_items);
    m_items.clear();
    for (CControlUI* c : items) {
        if (!m_bAutoDestroy) continue;
        if (m_bDelayedDestroy && m_pManager) {
            m_pManager->AddDelayedCleanup(c);
        } else {
            delete c;
        }
    }
    m_szScrollPos = SIZE{};
    NeedUpdate();
}

void CContainerUI::DoEvent(TEventUI& event) {
    // The wheel is consumed only if vertical scrolling is on and the content is taller than the
    // view; otherwise the event goes to the base class. Any code other than SB_LINEUP scrolls
    // down.
    if (event.Type == UIEVENT_SCROLLWHEEL && m_bVScroll && m_szScrollRange.cy > 0) {
        if (LOWORD(event.wParam) == SB_LINEUP) {
            LineUp();
        } else {
            LineDown();
        }
        return;
    }
    CControlUI::DoEvent(event);
}

void CContainerUI::SetVisible(bool bVisible) {
    if (m_bVisible == bVisible) return;
    CControlUI::SetVisible(bVisible);
    // Children receive the result of IsVisible() and not the argument, so whatever else keeps this
    // container hidden reaches them too.
    for (CControlUI* c : m_items) c->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool bVisible) {
    CControlUI::SetInternVisible(bVisible);
    for (CControlUI* c : m_items) c->SetInternVisible(IsVisible());
}

void CContainerUI::SetMouseEnabled(bool bEnable) { CControlUI::SetMouseEnabled(bEnable); }

RECT CContainerUI::GetInset() const { return m_rcInset; }
void CContainerUI::SetInset(RECT rc) {
    m_rcInset = rc;
    NeedUpdate();
}
int CContainerUI::GetChildPadding() const { return m_iChildPadding; }
void CContainerUI::SetChildPadding(int p) {
    m_iChildPadding = p;
    NeedUpdate();
}
UINT CContainerUI::GetChildAlign() const { return m_iChildAlign; }
void CContainerUI::SetChildAlign(UINT a) {
    m_iChildAlign = a;
    NeedUpdate();
}
UINT CContainerUI::GetChildVAlign() const { return m_iChildVAlign; }
void CContainerUI::SetChildVAlign(UINT a) {
    m_iChildVAlign = a;
    NeedUpdate();
}
bool CContainerUI::IsAutoDestroy() const { return m_bAutoDestroy; }
void CContainerUI::SetAutoDestroy(bool b) { m_bAutoDestroy = b; }
bool CContainerUI::IsDelayedDestroy() const { return m_bDelayedDestroy; }
void CContainerUI::SetDelayedDestroy(bool b) { m_bDelayedDestroy = b; }
bool CContainerUI::IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
void CContainerUI::SetMouseChildEnabled(bool b) { m_bMouseChildEnabled = b; }

SIZE CContainerUI::GetScrollPos() const { return m_szScrollPos; }
SIZE CContainerUI::GetScrollRange() const { return m_szScrollRange; }

// Clamps to the range found by the last layout, then lays out again in the same rectangle, since
// scrolling works by giving the children shifted positions. With a range of 100, a line down from
// 96 asks for 104 and stops at 100; another one changes nothing and returns before the layout.
void CContainerUI::SetScrollPos(SIZE pos) {
    pos.cx = Clamp(pos.cx, 0, m_szScrollRange.cx);
    pos.cy = Clamp(pos.cy, 0, m_szScrollRange.cy);
    if (pos.cx == m_szScrollPos.cx && pos.cy == m_szScrollPos.cy) return;
    m_szScrollPos = pos;
    SetPos(m_rcItem, true);
    Invalidate();
}

void CContainerUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal) {
    m_bVScroll = bEnableVertical;
    m_bHScroll = bEnableHorizontal;
    NeedUpdate();
}

void CContainerUI::LineUp() { SetScrollPos(SIZE{m_szScrollPos.cx, m_szScrollPos.cy - kScrollLine}); }
void CContainerUI::LineDown() { SetScrollPos(SIZE{m_szScrollPos.cx, m_szScrollPos.cy + kScrollLine}); }

RECT CContainerUI::InsetRect() const {
    return RECT{m_rcItem.left + m_rcInset.left, m_rcItem.top + m_rcInset.top,
                m_rcItem.right - m_rcInset.right, m_rcItem.bottom - m_rcInset.bottom};
}

// The range is the part of the content that does not fit: 300 needed in a view 200 high gives 100.
// An axis whose scrolling is off gets 0, which also pulls its position back to 0. The position is
// clamped again because the content may have shrunk since it was set.
void CContainerUI::ProcessScrollBar(const RECT& rc, int cxRequired, int cyRequired) {
    m_szScrollRange.cx = m_bHScroll ? std::max(0, cxRequired - (rc.right - rc.left)) : 0;
    m_szScrollRange.cy = m_bVScroll ? std::max(0, cyRequired - (rc.bottom - rc.top)) : 0;
    m_szScrollPos.cx = Clamp(m_szScrollPos.cx, 0, m_szScrollRange.cx);
    m_szScrollPos.cy = Clamp(m_szScrollPos.cy, 0, m_szScrollRange.cy);
}

void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    if (m_items.empty()) return;
    RECT inner = InsetRect();
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = m_items[static_cast<size_t>(i)];
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            SetFloatPos(i);
        } else {
            // Every non-float child gets the whole inner rectangle, so the children lie on top of
            // each other in list order.
            c->SetPos(inner, false);
        }
    }
}

// Each edge is a fraction of the container's size plus the fixed offset, and the fixed size is
// added to the right and bottom edges only. In a container 400 wide, left and right fractions of
// 0.5, an offset of -50 and a width of 100 give 150 to 250, which is centred. Equal fractions keep
// the fixed size; different ones make the control stretch with the container.
void CContainerUI::SetFloatPos(int iIndex) {
    CControlUI* c = GetItemAt(iIndex);
    if (!c || !c->IsVisible() || !c->IsFloat()) return;
    SIZE xy = c->GetFixedXY();
    SIZE sz{c->GetFixedWidth(), c->GetFixedHeight()};
    TPercentInfo pct = c->GetFloatPercent();
    LONG width = m_rcItem.right - m_rcItem.left;
    LONG height = m_rcItem.bottom - m_rcItem.top;
    RECT rcCtrl;
    rcCtrl.left = static_cast<LONG>(width * pct.left) + xy.cx;
    rcCtrl.top = static_cast<LONG>(height * pct.top) + xy.cy;
    rcCtrl.right = static_cast<LONG>(width * pct.right) + xy.cx + sz.cx;
    rcCtrl.bottom = static_cast<LONG>(height * pct.bottom) + xy.cy + sz.cy;
    c->SetPos(rcCtrl, false);
}

// The container paints itself under a clip of its full rectangle, then the children in list order,
// so later ones end up on top. Each PushClip needs its PopClip on every path, which is why the
// second pop repeats the condition of the second push.
void CContainerUI::DoPaint(IRenderEngine* render, const RECT& rcPaint) {
    RECT rcTemp;
    if (!win::IntersectRect(&rcTemp, &rcPaint, &m_rcItem)) return;
    render->PushClip(rcTemp);
    CControlUI::DoPaint(render, rcPaint);
    RECT inner = InsetRect();
    RECT childArea;
    bool clipChildren = win::IntersectRect(&childArea, &rcPaint, &inner) != FALSE;
    if (clipChildren) render->PushClip(childArea);
    for (CControlUI* c : m_items) {
        if (!c->IsVisible()) continue;
        RECT pos = c->GetPos();
        if (!win::IntersectRect(&rcTemp, &rcPaint, &pos)) continue;
        // Float children may lie over the inset, so they are tested against the full rectangle;
        // the others must touch the inner one.
        if (c->IsFloat()) {
            if (!win::IntersectRect(&rcTemp, &m_rcItem, &pos)) continue;
        } else if (!clipChildren || !win::IntersectRect(&rcTemp, &inner, &pos)) {
            continue;
        }
        c->DoPaint(render, rcPaint);
    }
    if (clipChildren) render->PopClip();
    render->PopClip();
}

// Names are matched case-sensitively, and those not known here go to the base class. An unknown
// alignment value falls back to left or top. Each scroll bar attribute passes the current flag of
// the other axis along, so their order in the skin does not matter.
void CContainerUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring name(pstrName ? pstrName : L"");
    if (name == L"inset") {
        SetInset(ParseRect(pstrValue));
    } else if (name == L"mousechild") {
        SetMouseChildEnabled(ParseBool(pstrValue));
    } else if (name == L"childpadding") {
        SetChildPadding(ParseInt(pstrValue));
    } else if (name == L"childalign") {
        std::wstring v(pstrValue ? pstrValue : L"");
        SetChildAlign(v == L"center" ? DT_CENTER : v == L"right" ? DT_RIGHT : DT_LEFT);
    } else if (name == L"childvalign") {
        std::wstring v(pstrValue ? pstrValue : L"");
        SetChildVAlign(v == L"vcenter" ? DT_VCENTER : v == L"bottom" ? DT_BOTTOM : DT_TOP);
    } else if (name == L"vscrollbar") {
        EnableScrollBar(ParseBool(pstrValue), m_bHScroll);
    } else if (name == L"hscrollbar") {
        EnableScrollBar(m_bVScroll, ParseBool(pstrValue));
    } else {
        CControlUI::SetAttribute(pstrName, pstrValue);
    }
}

void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    for (CControlUI* c : m_items) c->SetManager(pManager, this, bInit);
    CControlUI::SetManager(pManager, pParent, bInit);
}

// Walks the subtree and returns the first control that Proc accepts. With UIFIND_HITTEST, pData
// must point to a POINT, as it is read as one here. A container that fails the visible, enabled or
// hit test hides its whole subtree from the search.
CControlUI* CContainerUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    if ((uFlags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
    if ((uFlags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
    if ((uFlags & UIFIND_HITTEST) && !win::PtInRect(&m_rcItem, *static_cast<POINT*>(pData))) {
        return nullptr;
    }
    // Here the callback works as a filter: a non-null answer for this container skips it and
    // everything below it.
    if ((uFlags & UIFIND_UPDATETEST) && Proc(this, pData)) return nullptr;
    CControlUI* pResult = nullptr;
    if ((uFlags & UIFIND_ME_FIRST) && (!(uFlags & UIFIND_HITTEST) || IsMouseEnabled())) {
        pResult = Proc(this, pData);
    }
    if (pResult) return pResult;
    // In a hit test the container and its children are switched separately: with the mouse
    // disabled a container can still yield a child, and with mouse children disabled it can only
    // yield itself.
    if (!(uFlags & UIFIND_HITTEST) || IsMouseChildEnabled()) {
        RECT inner = InsetRect();
        auto visit = [&](CControlUI* c) -> CControlUI* {
            CControlUI* r = c->FindControl(Proc, pData, uFlags);
            if (!r) return nullptr;
            // The check looks at the control that was found, which may lie several levels down. A
            // non-float hit in the inset is dropped because such children are not shown there.
            if ((uFlags & UIFIND_HITTEST) && !r->IsFloat() &&
                !win::PtInRect(&inner, *static_cast<POINT*>(pData))) {
                return nullptr;
            }
            return r;
        };
        // Copy: a visitor (name registration, class search) must not be upset
        // by a tree change, and the index stays valid.
        std::vector<CControlUI*> items = m_items;
        // Walking backwards visits the child painted last first, so a hit test finds the topmost
        // of overlapping children.
        if (uFlags & UIFIND_TOP_FIRST) {
            for (auto it = items.rbegin(); it != items.rend(); ++it) {
                if ((pResult = visit(*it))) return pResult;
            }
        } else {
            for (CControlUI* c : items) {
                if ((pResult = visit(c))) return pResult;
            }
        }
    }
    // Without UIFIND_ME_FIRST the container is asked only after its children, so a child under the
    // point wins over the container behind it.
    if (!(uFlags & UIFIND_ME_FIRST) && (!(uFlags & UIFIND_HITTEST) || IsMouseEnabled())) {
        pResult = Proc(this, pData);
    }
    return pResult;
}

bool CContainerUI::SetSubControlText(LPCTSTR name, LPCTSTR text) {
    CControlUI* c = FindSubControl(name);
    if (!c) return false;
    c->SetText(text);
    return true;
}

// The lookup goes through the manager, so a tree not yet attached to one finds nothing and
// SetSubControlText returns false.
CControlUI* CContainerUI::FindSubControl(LPCTSTR name) {
    return m_pManager ? m_pManager->FindSubControlByName(this, name) : nullptr;
}

// ---- vertical and horizontal layouts -----------------------------------

LPCTSTR CVerticalLayoutUI::GetClass() const { return L"VerticalLayoutUI"; }
LPVOID CVerticalLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (CompareNoCase(pstrName, L"VerticalLayout") == 0) return this;
    return CContainerUI::GetInterface(pstrName);
}

namespace {

// One axis of a box layout: "main" runs along the layout (height of a
// vertical layout), "cross" across it. Both layouts share the arithmetic.
struct Axis {
    bool vertical;
    LONG& MainStart(RECT& r) const { return vertical ? r.top : r.left; }
    int Main(SIZE s) const { return vertical ? s.cy : s.cx; }
    int Cross(SIZE s) const { return vertical ? s.cx : s.cy; }
    int MainPadLead(const RECT& p) const { return vertical ? p.top : p.left; }
    int MainPadTrail(const RECT& p) const { return vertical ? p.bottom : p.right; }
    int CrossPadLead(const RECT& p) const { return vertical ? p.left : p.top; }
    int CrossPadTrail(const RECT& p) const { return vertical ? p.right : p.bottom; }
    int MinMain(CControlUI* c) const { return vertical ? c->GetMinHeight() : c->GetMinWidth(); }
    int MaxMain(CControlUI* c) const { return vertical ? c->GetMaxHeight() : c->GetMaxWidth(); }
    int MinCross(CControlUI* c) const { return vertical ? c->GetMinWidth() : c->GetMinHeight(); }
    int MaxCross(CControlUI* c) const { return vertical ? c->GetMaxWidth() : c->GetMaxHeight(); }
    // The inverse of Main and Cross: it turns a pair of axis lengths back into a width and a
    // height.
    SIZE Make(int main, int cross) const { return vertical ? SIZE{cross, main} : SIZE{main, cross}; }
};

// What a child may use: the space left, less its padding, capped by its fixed
// or maximum size.
SIZE ChildAvailable(CControlUI* c, const Axis& ax, SIZE remaining) {
    // Only the padding across the axis is taken off here; LayoutBox subtracts the leading padding
    // along the axis from the remaining space before its second call. A fixed size above 0
    // replaces the maximum as the cap. Minimum sizes are left to the caller.
    RECT pad = c->GetPadding();
    int main = ax.Main(remaining);
    int cross = ax.Cross(remaining) - ax.CrossPadLead(pad) - ax.CrossPadTrail(pad);
    int maxW = c->GetFixedWidth() > 0 ? c->GetFixedWidth() : c->GetMaxWidth();
    int maxH = c->GetFixedHeight() > 0 ? c->GetFixedHeight() : c->GetMaxHeight();
    SIZE avail = ax.Make(main, cross);
    avail.cx = std::min<LONG>(avail.cx, maxW);
    avail.cy = std::min<LONG>(avail.cy, maxH);
    return avail;
}

}  // namespace

// Shared by both box layouts: fixed children keep their size, the others
// share what is left equally (the last one takes the rounding rest), padding
// and child spacing lie between them, float children are placed on their own.
static void LayoutBox(const std::vector<CControlUI*>& items, RECT rc,
                      int childPadding, UINT crossAlign, SIZE scroll, const Axis& ax,
                      int* mainNeeded, int* crossNeeded,
                      const std::function<void(int)>& setFloat) {
    // Two passes are needed: the first adds up what is claimed and counts the children without a
    // size of their own, the second places them. Hidden and float children take part in neither
    // the sums nor the spacing.
    SIZE szAvailable{rc.right - rc.left, rc.bottom - rc.top};
    int nAdjustables = 0, fixedMain = 0, nEstimate = 0;
    *crossNeeded = 0;
    for (CControlUI* c : items) {
        if (!c->IsVisible() || c->IsFloat()) continue;
        RECT pad = c->GetPadding();
        SIZE sz = c->EstimateSize(ChildAvailable(c, ax, szAvailable));
        int m = ax.Main(sz);
        // An estimate of 0 along the axis marks a child that shares the leftover space. It adds
        // only its padding to fixedMain, not its minimum size.
        if (m == 0) {
            ++nAdjustables;
        } else {
            m = Clamp(m, ax.MinMain(c), ax.MaxMain(c));
        }
        fixedMain += m + ax.MainPadLead(pad) + ax.MainPadTrail(pad);
        int x = Clamp(std::max(ax.Cross(sz), 0), ax.MinCross(c), ax.MaxCross(c));
        *crossNeeded = std::max(*crossNeeded, x + ax.CrossPadLead(pad) + ax.CrossPadTrail(pad));
        ++nEstimate;
    }
    fixedMain += std::max(nEstimate - 1, 0) * childPadding;

    // For a height of 301, spacing 10 and children of 100, 0 and 0, fixedMain is 120 and each
    // share is (301 - 120) / 2 = 90. When the fixed parts already fill the space, the share is 0
    // and only minimum sizes count.
    int expand = nAdjustables > 0 ? std::max(0, (ax.Main(szAvailable) - fixedMain) / nAdjustables) : 0;
    SIZE szRemaining = szAvailable;
    // Scrolling moves the origin back, so at a scroll position of 40 the first child starts 40
    // above the top. Both cross edges shift equally, which keeps the width used for alignment.
    int pos = ax.vertical ? rc.top - scroll.cy : rc.left - scroll.cx;
    int crossStart = ax.vertical ? rc.left - scroll.cx : rc.top - scroll.cy;
    int crossEnd = ax.vertical ? rc.right - scroll.cx : rc.bottom - scroll.cy;
    int iEstimate = 0, iAdjustable = 0, fixedRemaining = fixedMain;
    *mainNeeded = 0;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        CControlUI* c = items[static_cast<size_t>(i)];
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            setFloat(i);
            continue;
        }
        ++iEstimate;
        RECT pad = c->GetPadding();
        if (ax.vertical) {
            szRemaining.cy -= pad.top;
        } else {
            szRemaining.cx -= pad.left;
        }
        SIZE avail = ChildAvailable(c, ax, szRemaining);
        // fixedRemaining is what the children still to come claim in sizes, padding and spacing.
        // This child's padding and the gap before it are taken off now, as szRemaining has already
        // lost that gap.
        fixedRemaining -= ax.MainPadLead(pad) + ax.MainPadTrail(pad);
        if (iEstimate > 1) fixedRemaining -= childPadding;
        SIZE sz = c->EstimateSize(avail);
        int m = ax.Main(sz);
        if (m == 0) {
            ++iAdjustable;
            m = expand;
            if (iAdjustable == nAdjustables) {
                // The last sharing child takes all that later children do not claim. In the
                // example above it finds 91 left and nothing reserved, so it gets 91 against 90
                // for the other. It also absorbs what an earlier one gave up to its maximum: had
                // that one stopped at 50, this one would get 131.
                m = std::max(0, ax.Main(szRemaining) - ax.MainPadTrail(pad) - fixedRemaining);
            }
            m = Clamp(m, ax.MinMain(c), ax.MaxMain(c));
        } else {
            m = Clamp(m, ax.MinMain(c), ax.MaxMain(c));
            fixedRemaining -= m;
        }
        int x = std::max(ax.Cross(sz), 0);
        // A cross size of 0 means fill. The cap by available space and fixed or maximum size
        // follows, and the minimum comes last, so it can push a child past the edge of the layout.
        if (x == 0) x = ax.Cross(szAvailable) - ax.CrossPadLead(pad) - ax.CrossPadTrail(pad);
        x = std::min(x, ax.Cross(avail));
        x = std::max(x, ax.MinCross(c));

        int crossPos;
        // The vertical layout passes a horizontal alignment and the horizontal layout a vertical
        // one, so both names of each choice are accepted. Half the padding difference centres the
        // child between its paddings: in 0 to 200, a size of 80 with a leading padding of 20
        // starts at 100 - 40 + 10 = 70.
        if (crossAlign == DT_CENTER || crossAlign == DT_VCENTER) {
            int mid = (crossStart + crossEnd) / 2;
            crossPos = mid - x / 2 + (ax.CrossPadLead(pad) - ax.CrossPadTrail(pad)) / 2;
        } else if (crossAlign == DT_RIGHT || crossAlign == DT_BOTTOM) {
            crossPos = crossEnd - ax.CrossPadTrail(pad) - x;
        } else {
            crossPos = crossStart + ax.CrossPadLead(pad);
        }
        int mainPos = pos + ax.MainPadLead(pad);
        RECT rcCtrl = ax.vertical ? RECT{crossPos, mainPos, crossPos + x, mainPos + m}
                                  : RECT{mainPos, crossPos, mainPos + m, crossPos + x};
        c->SetPos(rcCtrl, false);

        // pos also moves on by the spacing after the last child, which places nothing. The total
        // therefore leaves spacing out here and adds it after the loop, once per gap.
        pos += m + childPadding + ax.MainPadLead(pad) + ax.MainPadTrail(pad);
        *mainNeeded += m + ax.MainPadLead(pad) + ax.MainPadTrail(pad);
        if (ax.vertical) {
            szRemaining.cy -= m + childPadding + pad.bottom;
        } else {
            szRemaining.cx -= m + childPadding + pad.right;
        }
    }
    *mainNeeded += std::max(nEstimate - 1, 0) * childPadding;
}

// Calls the CControlUI version and not that of CContainerUI, which would first stretch every child
// over the inner rectangle. The scroll range is set after the layout because it depends on the
// needed sizes; an empty layout resets it and the position to 0.
void CVerticalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    RECT inner = InsetRect();
    if (m_items.empty()) {
        ProcessScrollBar(inner, 0, 0);
        return;
    }
    int cyNeeded = 0, cxNeeded = 0;
    LayoutBox(m_items, inner, m_iChildPadding, m_iChildAlign, m_szScrollPos, Axis{true},
              &cyNeeded, &cxNeeded, [this](int i) { SetFloatPos(i); });
    ProcessScrollBar(inner, cxNeeded, cyNeeded);
}

LPCTSTR CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayoutUI"; }
LPVOID CHorizontalLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (CompareNoCase(pstrName, L"HorizontalLayout") == 0) return this;
    return CContainerUI::GetInterface(pstrName);
}

void CHorizontalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    RECT inner = InsetRect();
    if (m_items.empty()) {
        ProcessScrollBar(inner, 0, 0);
        return;
    }
    int cxNeeded = 0, cyNeeded = 0;
    // The needed sizes come back in the order main, cross, so the width is first here and the
    // height is first in the vertical layout.
    LayoutBox(m_items, inner, m_iChildPadding, m_iChildVAlign, m_szScrollPos, Axis{false},
              &cxNeeded, &cyNeeded, [this](int i) { SetFloatPos(i); });
    ProcessScrollBar(inner, cxNeeded, cyNeeded);
}

// ---- tab layouts -------------------------------------------------------

LPCTSTR CTabLayoutUI::GetClass() const { return L"TabLayoutUI"; }
LPVOID CTabLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (CompareNoCase(pstrName, L"TabLayout") == 0) return static_cast<CTabLayoutUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

bool CTabLayoutUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

// The first visible page added becomes the selected one, and every other page is hidden. Inserting
// at or before the selected page moves it up, so its index must follow: with 1 selected, an insert
// at 1 makes it 2.
bool CTabLayoutUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CContainerUI::AddAt(pControl, iIndex)) return false;
    if (m_iCurSel == -1 && pControl->IsVisible()) {
        m_iCurSel = iIndex;
    } else {
        if (m_iCurSel != -1 && iIndex <= m_iCurSel) ++m_iCurSel;
        pControl->SetVisible(false);
    }
    return true;
}

bool CTabLayoutUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    // The index is read before the removal, as the control cannot be found afterwards.
    int index = GetItemIndex(pControl);
    if (!CContainerUI::Remove(pControl, bDoNotDestroy)) return false;
    // When the selected page goes, page 0 takes its place without a tab-select notification.
    // Removing an earlier page only shifts the index down by one, with the same page still
    // showing.
    if (m_iCurSel == index) {
        if (GetCount() > 0) {
            m_iCurSel = 0;
            GetItemAt(0)->SetVisible(true);
        } else {
            m_iCurSel = -1;
        }
        NeedParentUpdate();
    } else if (m_iCurSel > index) {
        --m_iCurSel;
    }
    return true;
}

void CTabLayoutUI::RemoveAll() {
    m_iCurSel = -1;
    CContainerUI::RemoveAll();
    NeedParentUpdate();
}

int CTabLayoutUI::GetCurSel() const { return m_iCurSel; }

bool CTabLayoutUI::SelectItem(int iIndex) {
    if (iIndex < 0 || iIndex >= GetCount()) return false;
    if (iIndex == m_iCurSel) return true;
    int iOldSel = m_iCurSel;
    // The new index must be stored before the loop, because SetPos lays out only the page that
    // m_iCurSel names. Selecting the current page returns true earlier, without a notification.
    m_iCurSel = iIndex;
    for (int i = 0; i < GetCount(); ++i) {
        if (i == iIndex) {
            GetItemAt(i)->SetVisible(true);
            GetItemAt(i)->SetFocus();
            SetPos(m_rcItem);
        } else {
            GetItemAt(i)->SetVisible(false);
        }
    }
    NeedParentUpdate();
    if (m_pManager) {
        m_pManager->SetNextTabControl();
        // Sent last, when the pages are already switched and placed. It carries the new index in
        // wParam and the old one in lParam, which is -1 if nothing was selected.
        m_pManager->SendNotify(this, DUI_MSGTYPE_TABSELECT, static_cast<WPARAM>(m_iCurSel),
                               static_cast<LPARAM>(iOldSel));
    }
    return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* pControl) {
    int index = GetItemIndex(pControl);
    return index >= 0 && SelectItem(index);
}

void CTabLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    RECT inner = InsetRect();
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        if (i != m_iCurSel) continue;
        RECT pad = c->GetPadding();
        RECT r{inner.left + pad.left, inner.top + pad.top, inner.right - pad.right,
               inner.bottom - pad.bottom};
        SIZE avail{r.right - r.left, r.bottom - r.top};
        SIZE sz = c->EstimateSize(avail);
        // An estimate of 0 fills the space between the paddings, and the limits apply afterwards.
        // With 400 available, paddings of 10 and a maximum of 300, the width goes from 380 to 300,
        // and the page stays at the left.
        if (sz.cx == 0) sz.cx = std::max<LONG>(0, avail.cx);
        sz.cx = Clamp(sz.cx, c->GetMinWidth(), c->GetMaxWidth());
        if (sz.cy == 0) sz.cy = std::max<LONG>(0, avail.cy);
        sz.cy = Clamp(sz.cy, c->GetMinHeight(), c->GetMaxHeight());
        c->SetPos(RECT{r.left, r.top, r.left + sz.cx, r.top + sz.cy}, false);
    }
}

void CTabLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (CDuiString(pstrName) == L"selectedid") {
        // Takes effect only if the page already exists, since SelectItem rejects an index beyond
        // the current count.
        SelectItem(ParseInt(pstrValue));
    } else {
        CContainerUI::SetAttribute(pstrName, pstrValue);
    }
}

LPCTSTR CAnimationTabLayoutUI::GetClass() const { return L"AnimationTabLayoutUI"; }
LPVOID CAnimationTabLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (CompareNoCase(pstrName, L"AnimationTabLayout") == 0) return this;
    return CTabLayoutUI::GetInterface(pstrName);
}

bool CAnimationTabLayoutUI::SelectItem(int iIndex) {
    // The old index is saved because the base call overwrites it, and the direction is derived
    // from it. By the time the slide starts, the base call has already switched the page and sent
    // its notification.
    int old = m_iCurSel;
    if (iIndex == old) return true;
    if (!CTabLayoutUI::SelectItem(iIndex)) return false;
    if (!m_pManager || old < 0) return true;
    m_iDirection = iIndex > old ? 1 : -1;
    m_iFrame = 0;
    // If the timer cannot be started, the page simply stays where the base class put it. Going to
    // a higher index slides in from the right or bottom, to a lower one from the left or top.
    m_bAnimating = m_pManager->SetTimer(this, kTimerId, kFrameMs);
    if (m_bAnimating) SetPos(m_rcItem, true);
    return true;
}

void CAnimationTabLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CTabLayoutUI::SetPos(rc, bNeedInvalidate);
    CControlUI* current = GetItemAt(m_iCurSel);
    if (!m_bAnimating || !current) return;
    // The new page slides in from the side it comes from.
    int span = m_bVertical ? rc.bottom - rc.top : rc.right - rc.left;
    // Frame 0 gives the full span and the offset shrinks to 0 at kFrames: with a span of 400,
    // halfway through it is 200. Multiplying before dividing keeps the integer steps even. Each
    // frame starts from the resting place set by the base class, so the shifts do not add up.
    int offset = m_iDirection * span * (kFrames - m_iFrame) / kFrames;
    SIZE shift = m_bVertical ? SIZE{0, offset} : SIZE{offset, 0};
    current->Move(shift, false);
    if (auto* container = static_cast<CContainerUI*>(current->GetInterface(L"Container"))) {
        // keep the page's children with it
        container->SetPos(current->GetPos(), false);
    }
}

void CAnimationTabLayoutUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_TIMER && event.wParam == kTimerId) {
        if (++m_iFrame >= kFrames) {
            StopAnimation();
        } else {
            SetPos(m_rcItem, false);
            Invalidate();
        }
        return;
    }
    CTabLayoutUI::DoEvent(event);
}

void CAnimationTabLayoutUI::StopAnimation() {
    if (m_pManager) m_pManager->KillTimer(this, kTimerId);
    // Must be cleared before SetPos, which would otherwise shift the page again instead of leaving
    // it at its resting place.
    m_bAnimating = false;
    SetPos(m_rcItem, false);
    Invalidate();
}

bool CAnimationTabLayoutUI::IsAnimating() const { return m_bAnimating; }

void CAnimationTabLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (CDuiString(pstrName) == L"animation_direction") {
        // Only the exact word "vertical" selects vertical sliding; any other value means
        // horizontal.
        m_bVertical = CDuiString(pstrValue) == L"vertical";
    } else {
        CTabLayoutUI::SetAttribute(pstrName, pstrValue);
    }
}

}  // namespace dui
