/*
 * Implements the list with its rows, header and scroll bars, and the combo box with its drop-down
 * window. Rows handle their own clicks and painting but take colours, columns and current index
 * from an owner, the list or the combo. A click runs through the row's Select to the owner's
 * SelectItem, which clears the old row; the owner stores the new index first, so calls back from
 * rows end at once. The list passes rows on to an inner body and renumbers them after changes,
 * while a virtual list reuses a few text rows. A dropped combo lends its items to the drop-down,
 * which hands them back on closing.
 */
#include "dui/UIList.h"

#include <algorithm>

#include "dui/CairoRender.h"
#include "dui/UIBase.h"
#include "dui/UIManager.h"
#include "win/Window.h"

namespace dui {

namespace {

// The rows turn themselves into an IListItemUI pointer before GetInterface hands it out as a void
// pointer, so the cast back has to name that same type. With several base classes the interface
// need not sit at the address of the CControlUI part. Callers test the result for null.
IListItemUI* AsItem(CControlUI* c) {
    return c ? static_cast<IListItemUI*>(c->GetInterface(L"ListItem")) : nullptr;
}

// A row whose owner offers no IListOwner gets a null owner. The row code takes that as having no
// owner: it keeps its selected flag to itself and draws its text with default looks.
IListOwnerUI* OwnerOf(CControlUI* c) {
    return c ? static_cast<IListOwnerUI*>(c->GetInterface(L"IListOwner")) : nullptr;
}

// Shared by every row kind: stores the state and tells the owner.
bool SelectRow(CControlUI* row, int index, bool* selected, IListOwnerUI* owner, bool bSelect,
               bool bTriggerEvent) {
    if (!row->IsEnabled()) return false;
    // Nothing to do when the flag already has the wanted value, except when the row is marked
    // while the owner's current row is another: then the call goes on so that the owner catches
    // up.
    if (bSelect == *selected && (!owner || !bSelect || owner->GetCurSel() == index)) return true;
    *selected = bSelect;
    // The flag is stored first because SelectItem checks IsSelected on the new row and would call
    // Select on it once more if the flag were still clear. Only selecting is passed on; when an
    // owner deselects a row it has already moved its own index.
    if (bSelect && owner) owner->SelectItem(index, false, bTriggerEvent);
    row->Invalidate();
    return true;
}

// The selection and hot colours of a row.
void PaintRowBk(IRenderEngine* render, CControlUI* row, IListOwnerUI* owner, bool selected,
                bool hot) {
    if (!owner) return;
    TListInfoUI* info = owner->GetListInfo();
    // Selected wins over hot, and hot over the plain look. A colour of 0 means none and leaves
    // what the row painted before. A selected row without a selected colour does not fall back to
    // the hot or plain one.
    DWORD color = selected ? info->dwSelectedBkColor : hot ? info->dwHotBkColor : info->dwBkColor;
    if (color) render->FillRect(row->GetPos(), color);
    const CDuiString& img = selected ? info->sSelectedImage : hot ? info->sHotImage : info->sBkImage;
    if (!img.empty()) row->DrawImage(render, img);
    if (info->dwLineColor) {
        RECT rc = row->GetPos();
        // The bottom edge is exclusive, so the line sits one pixel above it: a row from 100 to 124
        // gets its line at y 123.
        render->DrawLine(RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom - 1}, 1, info->dwLineColor);
    }
}

// Row clicks: select, notify "itemclick" (a right click then "itemrclick",
// for the row's context menu); double click "itemactivate".
bool HandleRowEvent(CControlUI* row, IListItemUI* item, TEventUI& event) {
    CPaintManagerUI* pm = row->GetManager();
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_RBUTTONDOWN:
            // A press on a disabled row still counts as handled, so it ends here and the base
            // class does not see it.
            if (!row->IsEnabled()) return true;
            // The order matters to handlers: at "itemclick" the owner still has the former
            // selection, then Select changes it and may send "itemselect", and at "itemrclick" the
            // clicked row is the selected one, so a context menu acts on the right row.
            if (pm) pm->SendNotify(row, DUI_MSGTYPE_ITEMCLICK);
            item->Select(true);
            if (event.Type == UIEVENT_RBUTTONDOWN && pm) pm->SendNotify(row, DUI_MSGTYPE_ITEMRCLICK);
            return true;
        case UIEVENT_DBLCLICK:
            // Nothing is selected here, as the press that came before the double click has done
            // that.
            if (row->IsEnabled() && pm) pm->SendNotify(row, DUI_MSGTYPE_ITEMACTIVATE);
            return true;
        case UIEVENT_KEYDOWN:
        case UIEVENT_SCROLLWHEEL:
            // A row does not act on keys or the wheel itself; the owner moves its selection or
            // scrolls. Without an owner the event is left to the caller's base class.
            if (item->GetOwner()) {
                item->GetOwner()->DoEvent(event);
                return true;
            }
            return false;
        default: return false;
    }
}

}  // namespace

// ---- list element -------------------------------------------------------------

LPCTSTR CListElementUI::GetClass() const { return L"ListElementUI"; }
LPVOID CListElementUI::GetInterface(LPCTSTR pstrName) {
    if (EqualNoCase(pstrName, L"ListItem")) return static_cast<IListItemUI*>(this);
    if (EqualNoCase(pstrName, L"ListElement")) return static_cast<CListElementUI*>(this);
    return CControlUI::GetInterface(pstrName);
}
UINT CListElementUI::GetControlFlags() const { return UIFLAG_WANTRETURN; }
int CListElementUI::GetIndex() const { return m_iIndex; }
void CListElementUI::SetIndex(int i) { m_iIndex = i; }
IListOwnerUI* CListElementUI::GetOwner() { return m_pOwner; }
void CListElementUI::SetOwner(CControlUI* pOwner) { m_pOwner = OwnerOf(pOwner); }
bool CListElementUI::IsSelected() const { return m_bSelected; }
bool CListElementUI::Select(bool bSelect, bool bTriggerEvent) {
    return SelectRow(this, m_iIndex, &m_bSelected, m_pOwner, bSelect, bTriggerEvent);
}
// A hidden row may not stay selected. The flag is cleared before SelectItem(-1), so the owner
// finds the row deselected already, and no "itemselect" is sent. The index is compared first
// because a reused row of a virtual list can still carry the flag of an item it no longer shows.
void CListElementUI::SetVisible(bool bVisible) {
    CControlUI::SetVisible(bVisible);
    if (!IsVisible() && m_bSelected) {
        m_bSelected = false;
        if (m_pOwner && m_pOwner->GetCurSel() == m_iIndex) m_pOwner->SelectItem(-1, false, false);
    }
}
void CListElementUI::DoEvent(TEventUI& event) {
    // A row that ignores the mouse passes mouse events straight to its owner rather than to its
    // parent, which is the list's inner body or the layout of a drop-down.
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_pOwner) m_pOwner->DoEvent(event);
        else CControlUI::DoEvent(event);
        return;
    }
    if (event.Type == UIEVENT_MOUSEENTER || event.Type == UIEVENT_MOUSELEAVE) {
        m_bHot = event.Type == UIEVENT_MOUSEENTER;
        Invalidate();
    }
    // HandleRowEvent does not consume enter and leave, so the base class gets them too, after
    // m_bHot has been updated.
    if (HandleRowEvent(this, this, event)) return;
    CControlUI::DoEvent(event);
}
void CListElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    // Marking a row from a skin passes false for the event, so it sends no "itemselect".
    if (EqualNoCase(pstrName, L"selected")) Select(ParseBool(pstrValue), false);
    else CControlUI::SetAttribute(pstrName, pstrValue);
}
void CListElementUI::PaintBkColor(IRenderEngine* render) {
    CControlUI::PaintBkColor(render);
    // The state colours go over the row's own background colour, so an opaque selection or hot
    // colour covers it.
    PaintRowBk(render, this, m_pOwner, m_bSelected, m_bHot);
}

// ---- label row ----------------------------------------------------------------

LPCTSTR CListLabelElementUI::GetClass() const { return L"ListLabelElementUI"; }
LPVOID CListLabelElementUI::GetInterface(LPCTSTR pstrName) {
    if (EqualNoCase(pstrName, L"ListLabelElement")) return static_cast<CListLabelElementUI*>(this);
    return CListElementUI::GetInterface(pstrName);
}

SIZE CListLabelElementUI::EstimateSize(SIZE /*szAvailable*/) {
    // Without a fixed height the row is as high as the owner's item font plus 8: a font 16 high
    // gives 24.
    if (m_cxyFixed.cy == 0 && m_pManager) {
        int font = m_pOwner ? m_pOwner->GetListInfo()->nFont : -1;
        return SIZE{m_cxyFixed.cx, m_pManager->GetFontInfo(font).tmHeight + 8};
    }
    return m_cxyFixed;
}

// Lays m_sText out as markup inside rc. A run that names no font (f below 0) takes the owner's
// item font. Without a manager texts measure as zero and the line height is 16, so the call works
// before the row is attached to a window.
TMarkupLayout CListLabelElementUI::LayoutText(const RECT& rc) const {
    int font = m_pOwner ? m_pOwner->GetListInfo()->nFont : -1;
    CPaintManagerUI* pm = m_pManager;
    int line = pm ? pm->GetFontInfo(font).tmHeight : 16;
    TMarkupLayout lay = LayoutMarkup(
        m_sText, rc,
        [pm, font](const std::wstring& t, int f, bool) {
            return pm ? pm->MeasureText(t, f >= 0 ? f : font) : SIZE{0, 0};
        },
        // Icons take the size of one picture of their file; a missing file
        // keeps a square of the line height so the text stays in place.
        [line](const std::wstring& file, int count) {
            SIZE sz;
            if (!SkinImageSize(file, &sz)) return SIZE{line, line};
            // A file may hold several pictures side by side: 64 by 16 with a count of 4 gives one
            // picture of 16 by 16. A count below 1 is taken as 1, which avoids a division by zero.
            return SIZE{sz.cx / std::max(1, count), sz.cy};
        },
        line);
    // Runs are centred vertically in the row as single-line texts are.
    int shift = ((rc.bottom - rc.top) - lay.size.cy) / 2;
    // A layout 20 high in a row 30 high moves down by 5. One that is higher than the row stays at
    // the top. The link rectangles have to move with the runs, because clicks are tested against
    // them.
    if (shift > 0) {
        for (auto& r : lay.runs) win::OffsetRect(&r.rc, 0, shift);
        for (auto& r : lay.linkRects) win::OffsetRect(&r, 0, shift);
    }
    return lay;
}

void CListLabelElementUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_BUTTONUP && m_pOwner && m_pOwner->GetListInfo()->bShowHtml &&
        IsEnabled()) {
        TMarkupLayout lay = LayoutText(m_rcItem);
        for (size_t i = 0; i < lay.linkRects.size(); ++i) {
            if (win::PtInRect(&lay.linkRects[i], event.ptMouse) && m_pManager) {
                // The number sent along counts the links of the row's markup from 0, so the
                // receiver can tell which one was hit. The return keeps the release from the base
                // classes.
                m_pManager->SendNotify(this, DUI_MSGTYPE_LINK, i);
                return;
            }
        }
    }
    CListElementUI::DoEvent(event);
}

void CListLabelElementUI::DrawItemText(IRenderEngine* render, const RECT& rcItem,
                                       const CDuiString& text, UINT style) {
    if (text.empty() || !m_pManager) return;
    TListInfoUI def;
    TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : &def;
    // A colour of 0 counts as not set. A selected row without a selected colour takes the hot
    // colour if it is hot, else the normal one. A disabled row without a disabled colour goes
    // straight to the manager's default below.
    DWORD color = !IsEnabled() ? info->dwDisabledTextColor
                  : m_bSelected && info->dwSelectedTextColor ? info->dwSelectedTextColor
                  : m_bHot && info->dwHotTextColor           ? info->dwHotTextColor
                                                             : info->dwTextColor;
    if (!color) color = m_pManager->GetDefaultFontColor();
    RECT rc{rcItem.left + info->rcTextPadding.left, rcItem.top + info->rcTextPadding.top,
            rcItem.right - info->rcTextPadding.right, rcItem.bottom - info->rcTextPadding.bottom};
    if (info->bShowHtml) {
        // LayoutText reads m_sText, but a text row draws one column at a time, so the column's
        // text takes its place for the call and the row's own text is put back. The label row
        // passes m_sText itself as the text; the copy and the two assignments leave it unchanged
        // then.
        CDuiString saved = m_sText;
        m_sText = text;
        TMarkupLayout lay = LayoutText(rc);
        m_sText = saved;
        PaintMarkup(render, lay, color, m_pManager->GetFontInfo(info->nFont));
    } else {
        // A style of 0 stands for the owner's item style; text rows pass the style of the column.
        // The markup branch does not use the style.
        render->DrawText(rc, text, color, m_pManager->GetFontInfo(info->nFont), style ? style : info->uTextStyle);
    }
}

void CListLabelElementUI::DoPaint(IRenderEngine* render, const RECT& rcPaint) {
    m_rcPaint = rcPaint;
    // The selection and hot colours come with PaintBkColor, so it has to run before the text; the
    // border goes last, over everything.
    PaintBkColor(render);
    PaintBkImage(render);
    DrawItemText(render, m_rcItem, m_sText);
    PaintBorder(render);
}

// ---- text row ------------------------------------------------------------------

LPCTSTR CListTextElementUI::GetClass() const { return L"ListTextElementUI"; }
LPVOID CListTextElementUI::GetInterface(LPCTSTR pstrName) {
    if (EqualNoCase(pstrName, L"ListTextElement")) return static_cast<CListTextElementUI*>(this);
    return CListLabelElementUI::GetInterface(pstrName);
}
// With a callback the stored texts are ignored and the text of item m_iIndex is asked for, so a
// reused row of a virtual list shows other data as soon as its index changes. The pointer returned
// then leads into m_sCallbackText and holds only until the next call on this row; copy the text
// before asking for another column.
LPCTSTR CListTextElementUI::GetText(int i) const {
    IListOwnerUI* owner = m_pOwner;
    IListCallbackUI* cb = owner ? owner->GetTextCallback() : nullptr;
    if (cb) {
        LPCTSTR t = cb->GetItemText(const_cast<CListTextElementUI*>(this), m_iIndex, i);
        m_sCallbackText = t ? t : L"";
        return m_sCallbackText.c_str();
    }
    if (i < 0 || i >= static_cast<int>(m_aTexts.size())) return L"";
    return m_aTexts[static_cast<size_t>(i)].c_str();
}
// The row grows to reach the column: setting text 3 on a row with one text makes four, with 1 and
// 2 empty. An index outside 0 to UILIST_MAX_COLUMNS - 1 is ignored, and null is stored as an empty
// text.
void CListTextElementUI::SetText(int i, LPCTSTR t) {
    if (i < 0 || i >= UILIST_MAX_COLUMNS) return;
    if (static_cast<int>(m_aTexts.size()) <= i) m_aTexts.resize(static_cast<size_t>(i) + 1);
    m_aTexts[static_cast<size_t>(i)] = t ? t : L"";
    Invalidate();
}
void CListTextElementUI::SetTextStyle(int i, UINT style) {
    if (i < 0 || i >= UILIST_MAX_COLUMNS) return;
    // Columns skipped over are filled with 0, which DrawItemText reads as the owner's item style.
    // GetTextStyle gives the same 0 for a column that was not set.
    if (static_cast<int>(m_aTextStyles.size()) <= i) m_aTextStyles.resize(static_cast<size_t>(i) + 1, 0);
    m_aTextStyles[static_cast<size_t>(i)] = style;
    Invalidate();
}
UINT CListTextElementUI::GetTextStyle(int i) const {
    return i >= 0 && i < static_cast<int>(m_aTextStyles.size()) ? m_aTextStyles[static_cast<size_t>(i)] : 0;
}
void CListTextElementUI::DoPaint(IRenderEngine* render, const RECT& rcPaint) {
    m_rcPaint = rcPaint;
    PaintBkColor(render);
    PaintBkImage(render);
    TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
    // Without columns, as in a combo or under an empty header, text 0 has the whole row. Otherwise
    // left and right of each cell come from the header's last layout, and top and bottom from the
    // row, which keeps the texts under their headers.
    if (!info || info->nColumns == 0) {
        DrawItemText(render, m_rcItem, GetText(0));
    } else {
        for (int i = 0; i < info->nColumns; ++i) {
            RECT rc{info->rcColumn[i].left, m_rcItem.top, info->rcColumn[i].right, m_rcItem.bottom};
            DrawItemText(render, rc, CDuiString(GetText(i)), GetTextStyle(i));
        }
    }
    PaintBorder(render);
}

// ---- container row ----------------------------------------------------------------

LPCTSTR CListContainerElementUI::GetClass() const { return L"ListContainerElementUI"; }
LPVOID CListContainerElementUI::GetInterface(LPCTSTR pstrName) {
    // This row is a layout and not a CListElementUI, so it hands out its own IListItemUI part. The
    // list finds rows by this name; without it the control would get no owner or index and could
    // not be selected.
    if (EqualNoCase(pstrName, L"ListItem")) return static_cast<IListItemUI*>(this);
    if (EqualNoCase(pstrName, L"ListContainerElement")) return static_cast<CListContainerElementUI*>(this);
    return CHorizontalLayoutUI::GetInterface(pstrName);
}
UINT CListContainerElementUI::GetControlFlags() const { return UIFLAG_WANTRETURN; }
int CListContainerElementUI::GetIndex() const { return m_iIndex; }
void CListContainerElementUI::SetIndex(int i) { m_iIndex = i; }
IListOwnerUI* CListContainerElementUI::GetOwner() { return m_pOwner; }
void CListContainerElementUI::SetOwner(CControlUI* pOwner) { m_pOwner = OwnerOf(pOwner); }
bool CListContainerElementUI::IsSelected() const { return m_bSelected; }
bool CListContainerElementUI::Select(bool bSelect, bool bTriggerEvent) {
    return SelectRow(this, m_iIndex, &m_bSelected, m_pOwner, bSelect, bTriggerEvent);
}
void CListContainerElementUI::DoEvent(TEventUI& event) {
    // Presses and double clicks end here, and so do keys and the wheel when there is an owner. The
    // layout's own handling sees the rest.
    if (HandleRowEvent(this, this, event)) return;
    CHorizontalLayoutUI::DoEvent(event);
}
void CListContainerElementUI::PaintBkColor(IRenderEngine* render) {
    CControlUI::PaintBkColor(render);
    PaintRowBk(render, this, m_pOwner, m_bSelected, false);
}

// ---- header ---------------------------------------------------------------------

LPCTSTR CListHeaderItemUI::GetClass() const { return L"ListHeaderItemUI"; }
LPVOID CListHeaderItemUI::GetInterface(LPCTSTR pstrName) {
    if (EqualNoCase(pstrName, L"ListHeaderItem")) return static_cast<CListHeaderItemUI*>(this);
    return CLabelUI::GetInterface(pstrName);
}
UINT CListHeaderItemUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }
bool CListHeaderItemUI::IsDragable() const { return m_bDragable; }
void CListHeaderItemUI::SetDragable(bool b) { m_bDragable = b; }
int CListHeaderItemUI::GetSepWidth() const { return m_iSepWidth; }
void CListHeaderItemUI::SetSepWidth(int w) { m_iSepWidth = w; }

void CListHeaderItemUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK: {
            if (!IsEnabled()) return;
            // The separator at the right edge resizes the column when allowed.
            if (m_bDragable && event.ptMouse.x >= m_rcItem.right - m_iSepWidth) {
                // With the right edge at 200 and a separator 4 wide, a press at x 196 or beyond
                // starts a drag, and no "headerclick" is sent for it.
                m_bDragging = true;
                m_ptLast = event.ptMouse;
                return;
            }
            if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_HEADERCLICK);
            return;
        }
        case UIEVENT_MOUSEMOVE:
            if (m_bDragging) {
                // Each move adds just the step since the last one, which is why m_ptLast moves
                // along: a column 100 wide, dragged from x 300 to 310, becomes 110. The lower
                // limit of 16 keeps a column from shrinking to nothing, where its separator could
                // not be caught again.
                int w = std::max<LONG>(16, m_rcItem.right - m_rcItem.left + event.ptMouse.x - m_ptLast.x);
                m_ptLast = event.ptMouse;
                SetFixedWidth(w);
                // The fixed width alone moves nothing on screen; the parent has to lay out again
                // so that the other columns and the cells of the rows follow.
                NeedParentUpdate();
            }
            return;
        case UIEVENT_BUTTONUP: m_bDragging = false; return;
        default: break;
    }
    CLabelUI::DoEvent(event);
}
void CListHeaderItemUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (EqualNoCase(pstrName, L"dragable")) SetDragable(ParseBool(pstrValue));
    else if (EqualNoCase(pstrName, L"sepwidth")) SetSepWidth(ParseInt(pstrValue));
    else if (EqualNoCase(pstrName, L"normalimage") || EqualNoCase(pstrName, L"sepimage") ||
             EqualNoCase(pstrName, L"hotimage") || EqualNoCase(pstrName, L"pushedimage")) {
        if (EqualNoCase(pstrName, L"normalimage")) SetBkImage(pstrValue);
    } else CLabelUI::SetAttribute(pstrName, pstrValue);
}
SIZE CListHeaderItemUI::EstimateSize(SIZE szAvailable) {
    if (m_cxyFixed.cy == 0 && m_pManager) {
        // Without a fixed height a column is its font's height plus 14, so a font 16 high gives
        // 30.
        return SIZE{m_cxyFixed.cx, m_pManager->GetFontInfo(m_iFont).tmHeight + 14};
    }
    return CControlUI::EstimateSize(szAvailable);
}

CListHeaderUI::CListHeaderUI() = default;
LPCTSTR CListHeaderUI::GetClass() const { return L"ListHeaderUI"; }
LPVOID CListHeaderUI::GetInterface(LPCTSTR pstrName) {
    if (EqualNoCase(pstrName, L"ListHeader")) return static_cast<CListHeaderUI*>(this);
    return CHorizontalLayoutUI::GetInterface(pstrName);
}
SIZE CListHeaderUI::EstimateSize(SIZE szAvailable) {
    SIZE sz = m_cxyFixed;
    if (sz.cy == 0) {
        // The highest column sets the height of a header that has no fixed one; without columns it
        // stays 0.
        for (CControlUI* c : m_items) sz.cy = std::max(sz.cy, c->EstimateSize(szAvailable).cy);
    }
    return sz;
}

// ---- body -------------------------------------------------------------------------

CListBodyUI::CListBodyUI(CListUI* pOwner) : m_pOwner(pOwner) {}

// A virtual list bypasses the vertical layout, since LayoutVirtualRows places the rows from the
// scroll position. In both modes the body owns the vertical range and position, and the list's bar
// gets a copy after each layout, the range first so that the position is set against the new one.
void CListBodyUI::SetPos(RECT rc, bool bNeedInvalidate) {
    if (m_pOwner->m_bVirtual) {
        CControlUI::SetPos(rc, bNeedInvalidate);
        m_pOwner->LayoutVirtualRows(rc);
    } else {
        CVerticalLayoutUI::SetPos(rc, bNeedInvalidate);
    }
    CScrollBarUI* bar = m_pOwner->m_pVerticalScrollBar;
    bar->SetLineSize(m_pOwner->LineStep());
    bar->SetScrollRange(m_szScrollRange.cy);
    bar->SetScrollPos(m_szScrollPos.cy);
    // Rows added or removed can make the bar appear or go: the list lays the
    // body out again beside it.
    if (!m_pOwner->m_bLayingOut &&
        (m_pOwner->m_bVScrollEnabled && m_szScrollRange.cy > 0) != m_pOwner->m_bVScrollShown) {
        // While CListUI::SetPos runs, m_bLayingOut holds this request back: the body is placed
        // more than once there, and m_bVScrollShown is not settled yet.
        m_pOwner->NeedUpdate();
    }
}

void CListBodyUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_SCROLLWHEEL || event.Type == UIEVENT_KEYDOWN) {
        // The list handles these because the selection, the line step and the scroll position of
        // both axes are reached through it.
        m_pOwner->DoEvent(event);
        return;
    }
    CVerticalLayoutUI::DoEvent(event);
}

// Exchanges pointers only: the rows taken out are not deleted and are the caller's business
// afterwards. Equal numbers are overwritten in place; otherwise the rows behind shift, so
// replacing 1 row at 2 by 3 rows turns 5 rows into 7. The range is not checked here, as
// ReplaceRows has done that.
void CListBodyUI::SpliceRows(int from, int count, const std::vector<CControlUI*>& rows) {
    const auto at = m_items.begin() + from;
    if (static_cast<size_t>(count) == rows.size()) {
        std::copy(rows.begin(), rows.end(), at);
    } else {
        m_items.insert(m_items.erase(at, at + count), rows.begin(), rows.end());
    }
    NeedUpdate();
}

void CListBodyUI::DestroyRows(int from, int count) {
    const auto at = m_items.begin() + from;
    // The pointers are copied and the rows leave m_items before any of them is deleted, so the
    // body holds no pointer to a dead row meanwhile. A single erase also shifts the rows behind
    // once instead of once for each row removed.
    std::vector<CControlUI*> gone(at, at + count);
    m_items.erase(at, at + count);
    NeedUpdate();
    // Without automatic destruction the rows just leave the body and live on. With delayed
    // destruction the manager deletes them later, so a row can be removed from within its own
    // event handling.
    if (!m_bAutoDestroy) return;
    for (CControlUI* c : gone) {
        if (m_bDelayedDestroy && m_pManager) m_pManager->AddDelayedCleanup(c);
        else delete c;
    }
}

// ---- list ---------------------------------------------------------------------------

CListUI::CListUI() {
    m_pHeader = new CListHeaderUI;
    m_pList = new CListBodyUI(this);
    m_pList->EnableScrollBar(true, false);
    // Header and body are the layout's own children; the container calls
    // of the list reach the rows.
    for (CControlUI* c : {static_cast<CControlUI*>(m_pHeader), static_cast<CControlUI*>(m_pList)}) {
        c->SetManager(nullptr, this, false);
        // Stored directly because the list's own Add sends rows to the body and takes a header as
        // a replacement. The header has to be in slot 0, where AddAt later puts a header that
        // comes from a skin.
        m_items.push_back(c);
    }
    // The bars are not in m_items, so the list itself has to place, paint and hit-test them, give
    // them the manager and delete them. Each bar's callback changes its own axis and passes the
    // current position of the other one through.
    m_pVerticalScrollBar = new CScrollBarUI;
    m_pVerticalScrollBar->SetOwner(this, [this](int pos) {
        SetScrollPos(SIZE{GetScrollPos().cx, pos});
    });
    m_pHorizontalScrollBar = new CScrollBarUI;
    m_pHorizontalScrollBar->SetHorizontal(true);
    m_pHorizontalScrollBar->SetLineSize(24);
    m_pHorizontalScrollBar->SetOwner(this, [this](int pos) {
        SetScrollPos(SIZE{pos, GetScrollPos().cy});
    });
}

CListUI::~CListUI() {
    delete m_pVerticalScrollBar;
    delete m_pHorizontalScrollBar;
}

LPCTSTR CListUI::GetClass() const { return L"ListUI"; }
LPVOID CListUI::GetInterface(LPCTSTR pstrName) {
    if (EqualNoCase(pstrName, L"List")) return static_cast<CListUI*>(this);
    if (EqualNoCase(pstrName, L"IListOwner")) return static_cast<IListOwnerUI*>(this);
    return CVerticalLayoutUI::GetInterface(pstrName);
}
UINT CListUI::GetControlFlags() const { return UIFLAG_TABSTOP; }

CListHeaderUI* CListUI::GetHeader() const { return m_pHeader; }
CContainerUI* CListUI::GetList() const { return m_pList; }
CScrollBarUI* CListUI::GetVerticalScrollBar() const { return m_pVerticalScrollBar; }
CScrollBarUI* CListUI::GetHorizontalScrollBar() const { return m_pHorizontalScrollBar; }
bool CListUI::IsVerticalScrollBarShown() const { return m_bVScrollShown; }
bool CListUI::IsHorizontalScrollBarShown() const { return m_bHScrollShown; }
void CListUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal) {
    m_bVScrollEnabled = bEnableVertical;
    m_bHScrollEnabled = bEnableHorizontal;
    NeedUpdate();
}
int CListUI::LineStep() const { return m_bVirtual ? m_nVirtualItemHeight : 24; }

CControlUI* CListUI::GetItemAt(int i) const { return m_pList->GetItemAt(i); }
// Rows carry their index, which Reindex keeps up to date; searching the
// whole list made every lookup in a large list (tree fills) linear.
int CListUI::GetItemIndex(CControlUI* c) const {
    if (!c) return -1;
    if (IListItemUI* item = AsItem(c)) {
        const int i = item->GetIndex();
        // The stored index counts only if that place really holds c. A row of another list, or one
        // whose number is out of date, falls through to the search.
        if (m_pList->GetItemAt(i) == c) return i;
    }
    return m_pList->GetItemIndex(c);
}
bool CListUI::SetItemIndex(CControlUI* c, int i) {
    int old = m_pList->GetItemIndex(c);
    if (!m_pList->SetItemIndex(c, i)) return false;
    Reindex(std::min(old, i));
    return true;
}
int CListUI::GetCount() const { return m_pList->GetCount(); }

bool CListUI::Add(CControlUI* c) { return AddAt(c, GetCount()); }

bool CListUI::AddAt(CControlUI* c, int i) {
    if (!c) return false;
    // Rows first: a list of a whole fleet adds hundreds of thousands of them.
    if (IListItemUI* item = AsItem(c)) {
        if (i < 0 || i > GetCount() || !m_pList->AddAt(c, i)) return false;
        item->SetOwner(this);
        // A row put in at or before the current one pushes it down: with row 4 selected, an insert
        // at 2 makes it 5. No selection is -1 and stays so, as i is at least 0.
        if (m_iCurSel >= i) ++m_iCurSel;
        item->SetIndex(i);
        // For a row added at the end nothing is left to renumber, so filling a list from its end
        // does not get slower per row here. An insert at the front renumbers all rows behind it.
        Reindex(i + 1);
        return true;
    }
    if (c->GetInterface(L"ListHeader")) {
        // A header from the skin replaces the built-in one, keeping the slot.
        CControlUI* old = m_pHeader;
        m_pHeader = static_cast<CListHeaderUI*>(c->GetInterface(L"ListHeader"));
        if (m_pManager) m_pManager->InitControls(c, this);
        else c->SetManager(nullptr, this, false);
        m_items[0] = c;
        // Columns already added to the old header move over.
        auto* oldHeader = static_cast<CListHeaderUI*>(old);
        while (oldHeader->GetCount() > 0) {
            CControlUI* col = oldHeader->GetItemAt(0);
            // The second argument keeps the column alive while it changes headers. Taking slot 0
            // each time keeps the columns in order, and the old header is empty by the time it is
            // deleted, so no moved column goes with it.
            oldHeader->RemoveAt(0, true);
            m_pHeader->Add(col);
        }
        if (m_pManager) m_pManager->ReapObjects(old);
        delete old;
        NeedUpdate();
        return true;
    }
    // The index is not used for a column: i counts rows, and the column goes to the end of the
    // header.
    if (c->GetInterface(L"ListHeaderItem")) return m_pHeader->Add(c);
    if (i < 0 || i > GetCount()) return false;
    return m_pList->AddAt(c, i);
}

bool CListUI::Remove(CControlUI* c, bool bDoNotDestroy) {
    int i = m_pList->GetItemIndex(c);
    // What is not in the body may be a column, so the header gets the request. The qualified call
    // below runs the list's own RemoveAt even when a subclass overrides it.
    if (i < 0) return m_pHeader->Remove(c, bDoNotDestroy);
    return CListUI::RemoveAt(i, bDoNotDestroy);
}

bool CListUI::RemoveAt(int i, bool bDoNotDestroy) {
    if (!m_pList->RemoveAt(i, bDoNotDestroy)) return false;
    // With row 5 selected, removing row 2 makes it 4. Removing the selected row leaves no
    // selection, and no "itemselect" tells of it.
    if (m_iCurSel == i) m_iCurSel = -1;
    else if (m_iCurSel > i) --m_iCurSel;
    Reindex(i);
    return true;
}

void CListUI::RemoveAll() {
    m_iCurSel = -1;
    m_pList->RemoveAll();
}

bool CListUI::ReplaceRows(int from, int count, const std::vector<CControlUI*>& rows) {
    // Written as a subtraction so that from + count cannot overflow. A count of 0 is allowed and
    // only inserts; with from equal to the number of rows it appends.
    if (from < 0 || count < 0 || from > GetCount() - count) return false;
    // Every new row is checked before anything changes, so a refused call leaves the list as it
    // was.
    for (CControlUI* c : rows)
        if (!AsItem(c)) return false;
    // The selection follows the row and not its number: the pointer is kept across the splice and
    // the index read back after Reindex. With row 6 selected, 5 rows in place of the 2 rows at 1
    // make it 9.
    CControlUI* selected = m_iCurSel >= 0 ? GetItemAt(m_iCurSel) : nullptr;
    for (CControlUI* c : rows) {
        if (c->GetParent() == m_pList) continue;  // a row the list holds already
        // These rows do not pass through AddAt, so what a new child needs is done here: the
        // manager and parent, the hidden state of the body, and the owner.
        if (m_pManager) m_pManager->InitControls(c, m_pList);
        else c->SetManager(nullptr, m_pList, false);
        if (!m_pList->IsVisible()) c->SetInternVisible(false);
        AsItem(c)->SetOwner(this);
    }
    m_pList->SpliceRows(from, count, rows);
    Reindex(from);
    if (selected) m_iCurSel = AsItem(selected)->GetIndex();
    return true;
}

bool CListUI::RemoveRows(int from, int count) {
    if (from < 0 || count < 0 || from > GetCount() - count) return false;
    if (count == 0) return true;
    // Removing 3 rows from 3 on turns a selection of 7 into 4, clears one of 4 and leaves one of 2
    // alone. This happens before the rows are destroyed, and no "itemselect" is sent.
    if (m_iCurSel >= from + count) m_iCurSel -= count;
    else if (m_iCurSel >= from) m_iCurSel = -1;
    m_pList->DestroyRows(from, count);
    Reindex(from);
    return true;
}

void CListUI::Reindex(int from) {
    // k is the place among all children of the body, so a child that is no row uses up a number
    // too, and a row's index stays equal to its place.
    for (int k = std::max(0, from); k < m_pList->GetCount(); ++k) {
        if (IListItemUI* item = AsItem(m_pList->GetItemAt(k))) item->SetIndex(k);
    }
}

TListInfoUI* CListUI::GetListInfo() { return &m_ListInfo; }
int CListUI::GetCurSel() const { return m_iCurSel; }
IListCallbackUI* CListUI::GetTextCallback() const { return m_pCallback; }
void CListUI::SetTextCallback(IListCallbackUI* cb) {
    m_pCallback = cb;
    Invalidate();
}

// A negative index clears the selection, and one past the end is refused; in virtual mode the
// limit is the number of items, not of the few rows in the body. m_iCurSel is set before the rows
// are touched, because selecting a row calls back into this method and has to find its index
// current already.
bool CListUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
    int count = m_bVirtual ? m_nVirtualCount : GetCount();
    if (iIndex >= count) return false;
    if (iIndex == m_iCurSel) return true;
    int old = m_iCurSel;
    m_iCurSel = iIndex < 0 ? -1 : iIndex;
    // Rows other than the new one lose their selection. Rows change their
    // selection only through the list, so in a list of rows only the old and
    // the new one change; a virtual list's few rows are all looked at.
    auto update = [this](CControlUI* c) {
        IListItemUI* item = AsItem(c);
        if (!item) return;
        const bool sel = item->GetIndex() == m_iCurSel && m_iCurSel >= 0;
        if (item->IsSelected() != sel) item->Select(sel, false);
    };
    if (m_bVirtual) {
        for (int k = 0; k < m_pList->GetCount(); ++k) update(m_pList->GetItemAt(k));
    } else {
        update(m_pList->GetItemAt(old));
        update(m_pList->GetItemAt(m_iCurSel));
    }
    // Clearing ends here, without scrolling, focus or "itemselect". Otherwise the notification
    // goes last and carries the new and the old index, so a handler finds the rows, the scroll
    // position and the focus already changed.
    if (m_iCurSel < 0) return true;
    EnsureVisible(m_iCurSel);
    if (bTakeFocus) SetFocus();
    if (bTriggerEvent && m_pManager) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, m_iCurSel, old);
    }
    return true;
}

void CListUI::EnsureVisible(int iIndex) {
    if (iIndex < 0) return;
    RECT body = m_pList->GetPos();
    int h = body.bottom - body.top;
    // Before the first layout the body has no height, and there is nothing to scroll against.
    if (h <= 0) return;
    SIZE pos = GetScrollPos();
    int top, bottom;
    if (m_bVirtual) {
        top = iIndex * m_nVirtualItemHeight;
        bottom = top + m_nVirtualItemHeight;
    } else {
        CControlUI* c = m_pList->GetItemAt(iIndex);
        if (!c) return;
        RECT rc = c->GetPos();
        // Row positions have the scrolling taken off already, so it is added back to compare them
        // with the scroll position. With the body at 100, scrolled by 48, a row at 76 lies at 76 -
        // 100 + 48 = 24 in the content; that is less than 48, so the list scrolls up to 24.
        top = rc.top - body.top + pos.cy;
        bottom = rc.bottom - body.top + pos.cy;
    }
    // Scrolls no further than needed: a row above ends at the top edge, a row below at the bottom
    // edge. A bottom of 300 in a body 240 high gives a position of 60. A row in full view moves
    // nothing.
    if (top < pos.cy) SetScrollPos(SIZE{pos.cx, top});
    else if (bottom > pos.cy + h) SetScrollPos(SIZE{pos.cx, bottom - h});
}

void CListUI::SetVirtual(bool bVirtual, int itemHeight) {
    m_bVirtual = bVirtual;
    // At least 1, because the layout and GetTopIndex divide by this height.
    m_nVirtualItemHeight = std::max(1, itemHeight);
    // Rows from before have to go, since LayoutVirtualRows casts each child of the body to
    // CListTextElementUI, and rows added by hand can be of another kind. The "virtualitemheight"
    // attribute comes through here as well and so empties the body too.
    m_pList->RemoveAll();
    NeedUpdate();
}
bool CListUI::IsVirtual() const { return m_bVirtual; }
void CListUI::SetVirtualItemCount(int count) {
    m_nVirtualCount = std::max(0, count);
    // A selection past the new end is dropped without a notification. The rows themselves are
    // adjusted by the layout that NeedUpdate asks for.
    if (m_iCurSel >= m_nVirtualCount) m_iCurSel = -1;
    NeedUpdate();
}
int CListUI::GetVirtualItemCount() const { return m_nVirtualCount; }
int CListUI::GetVirtualItemHeight() const { return m_nVirtualItemHeight; }
int CListUI::GetTopIndex() const {
    // Meaningful for a virtual list only; a normal one answers 0 wherever it is scrolled.
    return m_bVirtual ? GetScrollPos().cy / m_nVirtualItemHeight : 0;
}

void CListUI::LayoutVirtualRows(const RECT& rc) {
    const int h = m_nVirtualItemHeight;
    const int height = std::max<LONG>(0, rc.bottom - rc.top);
    m_pList->m_szScrollRange.cx = 0;
    // The range is the part that does not fit: 100 items of 24 in a height of 240 give 2400 - 240
    // = 2160. The position is then clamped, since fewer items or a taller body may have shrunk the
    // range below it.
    m_pList->m_szScrollRange.cy = std::max(0, m_nVirtualCount * h - height);
    m_pList->m_szScrollPos.cy = std::clamp<LONG>(m_pList->m_szScrollPos.cy, 0, m_pList->m_szScrollRange.cy);
    const int pos = m_pList->m_szScrollPos.cy;
    // Two more than fit whole, for the rows cut off at both edges. A height of 100 with rows of
    // 24, scrolled by 23, shows 23 to 123 of the content, which touches rows 0 to 5; 100 / 24 + 2
    // is 6.
    const int rows = std::min(m_nVirtualCount, height / h + 2);
    while (m_pList->GetCount() < rows) {
        auto* row = new CListTextElementUI;
        // The row goes directly into the body, past CListUI::AddAt, so the owner has to be set
        // here.
        row->SetOwner(this);
        m_pList->Add(row);
    }
    while (m_pList->GetCount() > rows) m_pList->RemoveAt(m_pList->GetCount() - 1);
    const int first = pos / h;
    for (int k = 0; k < rows; ++k) {
        auto* row = static_cast<CListTextElementUI*>(m_pList->GetItemAt(k));
        int index = first + k;
        // The index has to be set before the visibility: hiding a row clears the list's selection
        // when the row's index is the current one, which the index from the last layout could be.
        // Rows do run past the end: with 100 items of 24 in a height of 240 there are 12 rows, and
        // at position 2160 they stand for 90 to 101, so the last two are hidden.
        row->SetIndex(index);
        row->SetVisible(index < m_nVirtualCount);
        bool sel = index == m_iCurSel;
        // The flag on a reused row belongs to the item it showed before, so it is matched to
        // m_iCurSel on each layout, without an event.
        if (row->IsSelected() != sel) row->Select(sel, false);
        // The remainder moves the rows up by the hidden part of the first one: at position 50 with
        // rows of 24 the first index is 2 and the rows start 2 pixels above the body's top.
        int top = rc.top + k * h - pos % h;
        row->SetPos(RECT{rc.left, top, rc.right, top + h}, false);
        row->Invalidate();
    }
}

SIZE CListUI::GetScrollPos() const { return SIZE{m_nScrollX, m_pList->GetScrollPos().cy}; }
SIZE CListUI::GetScrollRange() const { return SIZE{m_nScrollRangeX, m_pList->GetScrollRange().cy}; }
void CListUI::SetScrollPos(SIZE sz) {
    // The vertical position is kept by the body, the horizontal one by the list, since header and
    // body move sideways together. The body's own horizontal position is passed back unchanged.
    m_pList->SetScrollPos(SIZE{m_pList->GetScrollPos().cx, sz.cy});
    const int x = std::clamp<int>(sz.cx, 0, m_nScrollRangeX);
    if (x == m_nScrollX) return;
    // Stored before the bar is told: if the bar reports the change through its callback, that call
    // finds the same x above and returns.
    m_nScrollX = x;
    m_pHorizontalScrollBar->SetScrollPos(x);
    NeedUpdate();
}
void CListUI::LineUp() { SetScrollPos(SIZE{GetScrollPos().cx, GetScrollPos().cy - LineStep()}); }
void CListUI::LineDown() { SetScrollPos(SIZE{GetScrollPos().cx, GetScrollPos().cy + LineStep()}); }
void CListUI::PageUp() {
    RECT rc = m_pList->GetPos();
    SetScrollPos(SIZE{GetScrollPos().cx, GetScrollPos().cy - (rc.bottom - rc.top)});
}
void CListUI::PageDown() {
    RECT rc = m_pList->GetPos();
    SetScrollPos(SIZE{GetScrollPos().cx, GetScrollPos().cy + (rc.bottom - rc.top)});
}

void CListUI::SetItemFont(int f) { m_ListInfo.nFont = f; }
void CListUI::SetItemTextStyle(UINT s) { m_ListInfo.uTextStyle = s; }
void CListUI::SetItemTextColor(DWORD c) { m_ListInfo.dwTextColor = c; }
void CListUI::SetSelectedItemBkColor(DWORD c) { m_ListInfo.dwSelectedBkColor = c; }
void CListUI::SetItemShowHtml(bool b) {
    m_ListInfo.bShowHtml = b;
    Invalidate();
}
bool CListUI::IsItemShowHtml() const { return m_ListInfo.bShowHtml; }

void CListUI::SetPos(RECT rc, bool bNeedInvalidate) {
    // A header without columns (the device tree's) takes no room: the layout
    // would otherwise give it a share of the list's height above the rows.
    m_pHeader->SetInternVisible(IsVisible() && m_pHeader->GetCount() > 0);
    m_bLayingOut = true;
    CVerticalLayoutUI::SetPos(rc, bNeedInvalidate);
    // Text rows paint their cells from these rectangles, so they are copied once the header has
    // been placed. Columns past UILIST_MAX_COLUMNS are not drawn in the rows.
    m_ListInfo.nColumns = std::min(m_pHeader->GetCount(), UILIST_MAX_COLUMNS);
    for (int i = 0; i < m_ListInfo.nColumns; ++i) {
        m_ListInfo.rcColumn[i] = m_pHeader->GetItemAt(i)->GetPos();
    }
    // The vertical bar takes its width from the rows' right side while they
    // overflow, the horizontal one its height from their bottom while the
    // columns do; either can make the other needed.
    const RECT body = m_pList->GetPos();
    const int w = std::clamp<LONG>(m_pVerticalScrollBar->GetFixedWidth(), 0, body.right - body.left);
    const int h = std::clamp<LONG>(m_pHorizontalScrollBar->GetFixedHeight(), 0, body.bottom - body.top);
    const int columns = ColumnsWidth();
    m_bHScrollShown = false;
    // One bar can make the other needed. Take a body of 300 by 200, bars 10 thick, columns 320
    // wide and rows 195 high: the rows fit at first, but the columns need the horizontal bar,
    // which cuts the height to 190. Now the rows overflow, and the second pass shows the vertical
    // bar too. Two passes are enough, as a vertical bar only makes the width tighter and the
    // horizontal one stays.
    for (int pass = 0; pass < 2; ++pass) {
        m_bVScrollShown = IsVisible() && m_bVScrollEnabled && m_pList->m_szScrollRange.cy > 0 && w > 0;
        const int avail = body.right - body.left - (m_bVScrollShown ? w : 0);
        const bool wide = IsVisible() && m_bHScrollEnabled && h > 0 && columns > avail;
        if (wide == m_bHScrollShown) break;
        m_bHScrollShown = wide;
        // The rows' height changed: their vertical range with it.
        m_pList->SetPos(RECT{body.left, body.top, body.right, body.bottom - (wide ? h : 0)}, false);
    }
    LayoutHorizontal(body, m_bVScrollShown ? w : 0);
    m_bLayingOut = false;
}

int CListUI::ColumnsWidth() const {
    int width = 0, shown = 0;
    for (int i = 0; i < m_pHeader->GetCount(); ++i) {
        CControlUI* c = m_pHeader->GetItemAt(i);
        if (!c->IsVisible()) continue;
        width += c->GetFixedWidth();
        ++shown;
    }
    // Padding lies between visible columns only: widths of 100, 80 and 120 with a padding of 2
    // give 304.
    return shown > 1 ? width + (shown - 1) * m_pHeader->GetChildPadding() : width;
}

void CListUI::LayoutHorizontal(const RECT& body, int vbarWidth) {
    const int h = m_bHScrollShown ? static_cast<int>(m_pHorizontalScrollBar->GetFixedHeight()) : 0;
    const RECT rows{body.left, body.top, body.right - vbarWidth, body.bottom - h};
    const int avail = rows.right - rows.left;
    m_nScrollRangeX = m_bHScrollShown ? std::max(0, ColumnsWidth() - avail) : 0;
    // Without the horizontal bar the range is 0, so this also brings the columns back to the left
    // edge.
    m_nScrollX = std::clamp(m_nScrollX, 0, m_nScrollRangeX);
    m_pHorizontalScrollBar->SetInternVisible(m_bHScrollShown);
    m_pVerticalScrollBar->SetInternVisible(m_bVScrollShown);
    if (m_bHScrollShown) {
        // Header and rows are as wide as the columns, moved left by the
        // position; the list clips them to its own rectangle.
        const int left = rows.left - m_nScrollX, right = left + std::max(avail, ColumnsWidth());
        RECT header = m_pHeader->GetPos();
        // Header and rows get the same left and right so that they stay in line. With the rows'
        // area starting at 10 and 290 wide, and columns of 400, the range is 110; at position 50
        // both run from -40 to 360.
        m_pHeader->SetPos(RECT{left, header.top, right, header.bottom}, false);
        m_pList->SetPos(RECT{left, rows.top, right, rows.bottom}, false);
        m_pHorizontalScrollBar->SetScrollRange(m_nScrollRangeX);
        m_pHorizontalScrollBar->SetScrollPos(m_nScrollX);
        m_pHorizontalScrollBar->SetPos(RECT{rows.left, rows.bottom, rows.right, body.bottom}, false);
        // The header has just moved, so the rectangles copied in SetPos no longer match it.
        for (int i = 0; i < m_ListInfo.nColumns; ++i) m_ListInfo.rcColumn[i] = m_pHeader->GetItemAt(i)->GetPos();
    } else if (m_bVScrollShown) {
        // With the vertical bar alone nothing scrolls sideways; the rows only give up the bar's
        // width.
        m_pList->SetPos(rows, false);
    }
    if (m_bVScrollShown)
        m_pVerticalScrollBar->SetPos(RECT{rows.right, rows.top, body.right, rows.bottom}, false);
}

void CListUI::DoPaint(IRenderEngine* render, const RECT& rcPaint) {
    CVerticalLayoutUI::DoPaint(render, rcPaint);
    // The bars are painted after the children, so they lie on top, each clipped to the part of
    // itself that needs painting.
    for (auto [bar, shown] : {std::pair{m_pVerticalScrollBar, m_bVScrollShown},
                              std::pair{m_pHorizontalScrollBar, m_bHScrollShown}}) {
        RECT pos = bar->GetPos(), clip;
        if (!shown || !win::IntersectRect(&clip, &rcPaint, &pos)) continue;
        render->PushClip(clip);
        bar->DoPaint(render, rcPaint);
        render->PopClip();
    }
}

CControlUI* CListUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    // The container's search covers its children and would miss the bars, so they are tried first.
    // The flag has to be tested before pData is read, because it holds a point only in a hit test.
    if ((uFlags & UIFIND_HITTEST) && IsVisible() && (!(uFlags & UIFIND_ENABLED) || IsEnabled()) &&
        IsMouseChildEnabled()) {
        for (auto [bar, shown] : {std::pair{m_pVerticalScrollBar, m_bVScrollShown},
                                  std::pair{m_pHorizontalScrollBar, m_bHScrollShown}}) {
            RECT pos = bar->GetPos();
            if (shown && win::PtInRect(&pos, *static_cast<POINT*>(pData))) return bar->FindControl(Proc, pData, uFlags);
        }
    }
    return CVerticalLayoutUI::FindControl(Proc, pData, uFlags);
}

void CListUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_KEYDOWN: {
            int count = m_bVirtual ? m_nVirtualCount : GetCount();
            switch (event.chKey) {
                case VK_UP: if (m_iCurSel > 0) SelectItem(m_iCurSel - 1, true); return;
                // With nothing selected, -1 + 1 makes Down choose the first row, while Up does
                // nothing. At the last row Down stays where it is.
                case VK_DOWN: if (m_iCurSel + 1 < count) SelectItem(m_iCurSel + 1, true); return;
                case VK_PRIOR: PageUp(); return;
                case VK_NEXT: PageDown(); return;
                case VK_HOME: if (count > 0) SelectItem(0, true); return;
                case VK_END: if (count > 0) SelectItem(count - 1, true); return;
                case VK_RETURN:
                    if (m_iCurSel >= 0 && m_pManager) {
                        // Rows of a virtual list are reused and do not stand for one item, so
                        // there the list itself is the sender and GetCurSel names the item.
                        CControlUI* row = m_bVirtual ? nullptr : GetItemAt(m_iCurSel);
                        m_pManager->SendNotify(row ? row : this, DUI_MSGTYPE_ITEMACTIVATE);
                    }
                    return;
                default: break;
            }
            break;
        }
        case UIEVENT_SCROLLWHEEL:
            if (LOWORD(event.wParam) == SB_LINEUP) LineUp();
            else LineDown();
            return;
        default: break;
    }
    CVerticalLayoutUI::DoEvent(event);
}

void CListUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    TListInfoUI& li = m_ListInfo;
    if (EqualNoCase(pstrName, L"header")) m_pHeader->SetVisible(!EqualNoCase(pstrValue, L"hidden"));
    else if (EqualNoCase(pstrName, L"headerbkimage")) m_pHeader->SetBkImage(pstrValue);
    else if (EqualNoCase(pstrName, L"itemfont")) li.nFont = ParseInt(pstrValue);
    else if (EqualNoCase(pstrName, L"itemalign")) {
        std::wstring v(pstrValue ? pstrValue : L"");
        // Both bits are cleared first so that a new value replaces the former one; a value that
        // names neither leaves the text at the left.
        li.uTextStyle &= ~(DT_CENTER | DT_RIGHT);
        if (v.find(L"center") != std::wstring::npos) li.uTextStyle |= DT_CENTER;
        if (v.find(L"right") != std::wstring::npos) li.uTextStyle |= DT_RIGHT;
    } else if (EqualNoCase(pstrName, L"itemtextpadding")) li.rcTextPadding = ParseRect(pstrValue);
    else if (EqualNoCase(pstrName, L"itemtextcolor")) li.dwTextColor = ParseColor(pstrValue);
    else if (EqualNoCase(pstrName, L"itembkcolor")) li.dwBkColor = ParseColor(pstrValue);
    else if (EqualNoCase(pstrName, L"itembkimage")) li.sBkImage = pstrValue;
    else if (EqualNoCase(pstrName, L"itemselectedtextcolor")) li.dwSelectedTextColor = ParseColor(pstrValue);
    else if (EqualNoCase(pstrName, L"itemselectedbkcolor")) li.dwSelectedBkColor = ParseColor(pstrValue);
    else if (EqualNoCase(pstrName, L"itemselectedimage")) li.sSelectedImage = pstrValue;
    else if (EqualNoCase(pstrName, L"itemhottextcolor")) li.dwHotTextColor = ParseColor(pstrValue);
    else if (EqualNoCase(pstrName, L"itemhotbkcolor")) li.dwHotBkColor = ParseColor(pstrValue);
    else if (EqualNoCase(pstrName, L"itemhotimage")) li.sHotImage = pstrValue;
    else if (EqualNoCase(pstrName, L"itemdisabledtextcolor")) li.dwDisabledTextColor = ParseColor(pstrValue);
    else if (EqualNoCase(pstrName, L"itemlinecolor")) li.dwLineColor = ParseColor(pstrValue);
    else if (EqualNoCase(pstrName, L"itemshowhtml")) SetItemShowHtml(ParseBool(pstrValue));
    else if (EqualNoCase(pstrName, L"vscrollbar")) EnableScrollBar(ParseBool(pstrValue), m_bHScrollEnabled);
    // The list's own bars: the container's handling would switch the
    // vertical one off again.
    else if (EqualNoCase(pstrName, L"hscrollbar")) EnableScrollBar(m_bVScrollEnabled, ParseBool(pstrValue));
    else if (EqualNoCase(pstrName, L"vscrollbarstyle")) m_pVerticalScrollBar->ApplyAttributeList(pstrValue);
    else if (EqualNoCase(pstrName, L"hscrollbarstyle")) m_pHorizontalScrollBar->ApplyAttributeList(pstrValue);
    else if (EqualNoCase(pstrName, L"virtualitemheight")) SetVirtual(m_bVirtual, ParseInt(pstrValue));
    else if (EqualNoCase(pstrName, L"virtual")) SetVirtual(ParseBool(pstrValue), m_nVirtualItemHeight);
    else CVerticalLayoutUI::SetAttribute(pstrName, pstrValue);
}

void CListUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    CVerticalLayoutUI::SetManager(pManager, pParent, bInit);
    m_pVerticalScrollBar->SetManager(pManager, this, bInit);
    m_pHorizontalScrollBar->SetManager(pManager, this, bInit);
}

// ---- combo drop-down window ------------------------------------------------------

// A tool window owned by the combo's window. While it is open the combo's
// items live in its list (the list does not own them); closing hands them back.
class CComboWnd : public CWindowWnd {
public:
    bool Open(CComboUI* owner);
    CPaintManagerUI& Manager() { return m_pm; }

protected:
    LPCTSTR GetWindowClassName() const override { return L"ComboWnd"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND) override;

private:
    void GiveItemsBack();

    CComboUI* m_pOwner = nullptr;
    // Set while the combo's items are in this window: null before WM_CREATE and again after
    // GiveItemsBack, which relies on that to do its work once.
    CVerticalLayoutUI* m_pLayout = nullptr;
    CPaintManagerUI m_pm;
};

namespace {
constexpr int kDefaultDropItemHeight = 24;
constexpr DWORD kDropBoxBackColor = 0xFFFFFFFF;
constexpr DWORD kDropBoxBorderColor = 0xFFC6C7D2;

// Under the anchor when it fits in the work area, else above it. Its left
// edge at the anchor's; a box wider than its anchor that would then leave
// the window (the narrow drop button beside an edit) ends at the anchor's
// right edge instead, under the edit. Then shifted or pinned to stay inside
// the work area.
RECT PlaceDropBox(const RECT& anchor, SIZE size, const RECT& work, const RECT& window) {
    LONG left = anchor.left;
    // Example: a button from 380 to 400 with a box 150 wide in a window that ends at 420. Starting
    // at 380 the box would reach 530, so it starts at 400 - 150 = 250, provided that is not left
    // of the window.
    if (left + size.cx > window.right && anchor.right - size.cx >= window.left) left = anchor.right - size.cx;
    RECT rc{left, anchor.bottom, left + size.cx, anchor.bottom + size.cy};
    if (rc.bottom > work.bottom) {
        if (anchor.top - size.cy >= work.top) {
            rc.top = anchor.top - size.cy;
        } else {
            // It fits neither below nor above, so it is pinned to the bottom of the work area but
            // not above its top. A box 700 high for an anchor at 500 in a work area from 0 to 1000
            // starts at 300 and covers the anchor.
            rc.top = std::max(work.top, work.bottom - size.cy);
        }
        rc.bottom = rc.top + size.cy;
    }
    if (rc.right > work.right) rc.left = std::max(work.left, work.right - size.cx);
    if (rc.left < work.left) rc.left = work.left;
    rc.right = rc.left + size.cx;
    return rc;
}
}  // namespace

bool CComboWnd::Open(CComboUI* owner) {
    // Set before Create, because WM_CREATE arrives during that call and reads the combo's items
    // and attributes through m_pOwner.
    m_pOwner = owner;
    CPaintManagerUI* ownerPm = owner->GetManager();
    HWND ownerWnd = ownerPm->GetPaintWindow();
    // Height: the items' heights and the border, up to the drop box's height.
    int items = 2;
    // The starting 2 allows for one border pixel above and below, as the inset set in WM_CREATE
    // does: three items of 24 give 74. Hidden items take no room.
    for (int i = 0; i < owner->GetCount(); ++i) {
        CControlUI* c = owner->GetItemAt(i);
        if (!c->IsVisible()) continue;
        items += c->GetFixedHeight() > 0 ? c->GetFixedHeight() : kDefaultDropItemHeight;
    }
    SIZE drop = owner->m_szDropBox;
    RECT pos = owner->GetPos();
    // A drop box size of 0 means not set: the width is then the combo's and the height that of the
    // items. A height that is set is only an upper limit, so 74 stays 74 under a limit of 200.
    SIZE size{drop.cx > 0 ? drop.cx : pos.right - pos.left,
              drop.cy > 0 ? std::min<LONG>(items, drop.cy) : items};
    if (size.cy <= 0) size.cy = kDefaultDropItemHeight;
    POINT tl{pos.left, pos.top}, br{pos.right, pos.bottom};
    win::ClientToScreen(ownerWnd, &tl);
    win::ClientToScreen(ownerWnd, &br);
    RECT work{};
    MONITORINFO mi;
    HMONITOR mon = win::MonitorFromWindow(ownerWnd, MONITOR_DEFAULTTOPRIMARY);
    if (mon && win::GetMonitorInfo(mon, &mi)) {
        work = mi.rcWork;
    } else {
        win::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    }
    RECT window{};
    win::GetWindowRect(win::GetAncestor(ownerWnd, GA_ROOT), &window);
    RECT rc = PlaceDropBox(RECT{tl.x, tl.y, br.x, br.y}, size, work, window);
    if (!Create(ownerWnd, L"", WS_POPUP, WS_EX_TOOLWINDOW, rc)) return false;
    ShowWindow(true);
    // The owner's caption stays active while the list is open.
    if (HWND top = win::GetAncestor(ownerWnd, GA_ROOT)) win::SendMessage(top, WM_NCACTIVATE, TRUE, 0);
    return true;
}

void CComboWnd::GiveItemsBack() {
    // WM_CLOSE, WM_DESTROY and OnFinalMessage all lead here; the first one does the work, and
    // later calls stop at this test.
    if (!m_pLayout || !m_pOwner) return;
    m_pLayout->RemoveAll();
    m_pLayout = nullptr;
    // Adding the items to the layout tied them to it and to m_pm, which both end with this window.
    // Setting the combo's own manager and parent again ties its items back to the combo; without
    // it they would keep pointers into a deleted window.
    m_pOwner->SetManager(m_pOwner->GetManager(), m_pOwner->GetParent(), false);
    m_pOwner->SetPos(m_pOwner->GetPos(), false);
    // The window deletes itself after this, so the combo must drop its pointer now, or CloseDrop
    // would later call into a dead object.
    m_pOwner->m_pWindow = nullptr;
    m_pOwner->m_bDropped = false;
    m_pOwner->Invalidate();
}

LRESULT CComboWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
        case WM_CREATE: {
            m_pm.Init(m_hWnd);
            m_pLayout = new CVerticalLayoutUI;
            // The items still belong to the combo, so neither RemoveAll nor the end of the layout
            // may delete them.
            m_pLayout->SetAutoDestroy(false);
            m_pLayout->EnableScrollBar();
            // A white sheet with a thin border, unless the skin's "dropbox"
            // attributes say otherwise; the items keep off the border.
            m_pLayout->SetBkColor(kDropBoxBackColor);
            m_pLayout->SetBorderColor(kDropBoxBorderColor);
            m_pLayout->SetBorderSize(1);
            m_pLayout->SetInset(RECT{1, 1, 1, 1});
            if (!m_pOwner->m_sDropBoxAttributes.empty()) {
                m_pLayout->ApplyAttributeList(m_pOwner->m_sDropBoxAttributes.c_str());
            }
            m_pm.AttachDialog(m_pLayout);
            for (int i = 0; i < m_pOwner->GetCount(); ++i) m_pLayout->Add(m_pOwner->GetItemAt(i));
            return 0;
        }
        case WM_KEYDOWN:
            switch (wParam) {
                case VK_ESCAPE:
                case VK_F4:
                // Return has nothing to choose, since the arrow keys have changed the combo's
                // selection already.
                case VK_RETURN: Close(); return 0;
                case VK_UP:
                case VK_DOWN: {
                    TEventUI ev{};
                    ev.Type = UIEVENT_KEYDOWN;
                    ev.chKey = static_cast<TCHAR>(wParam);
                    ev.pSender = m_pOwner;
                    // Moving the selection here keeps the list open.
                    m_pOwner->m_pWindow = nullptr;
                    // The combo's SelectItem ends in CloseDrop, which would close this window
                    // through m_pWindow. With that pointer null only m_bDropped is cleared, and
                    // both are put back afterwards.
                    m_pOwner->DoEvent(ev);
                    m_pOwner->m_pWindow = this;
                    m_pOwner->m_bDropped = true;
                    return 0;
                }
                default: break;
            }
            break;
        case WM_KILLFOCUS:
            // wParam names the window that receives the focus; any window but this one closes the
            // list.
            if (reinterpret_cast<HWND>(wParam) != m_hWnd) Close();
            return 0;
        case WM_CLOSE:
        // The items go back before the default handling destroys the window, and the break lets
        // that handling run.
        case WM_DESTROY: GiveItemsBack(); break;
        default: break;
    }
    LRESULT r = 0;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, r)) return r;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CComboWnd::OnFinalMessage(HWND) {
    GiveItemsBack();
    // A window that was created frees itself at its last message. That is why Activate deletes the
    // object only when Open has failed.
    delete this;
}

// ---- combo -------------------------------------------------------------------------

CComboUI::CComboUI() {
    m_rcTextPadding = RECT{4, 0, 4, 0};
    m_ListInfo.uTextStyle = DT_VCENTER | DT_SINGLELINE;
}
CComboUI::~CComboUI() {
    // The drop-down holds the items: close it before they go.
    if (m_pWindow && win::IsWindow(m_pWindow->GetHWND())) win::DestroyWindow(m_pWindow->GetHWND());
    m_pWindow = nullptr;
}
LPCTSTR CComboUI::GetClass() const { return L"ComboUI"; }
LPVOID CComboUI::GetInterface(LPCTSTR pstrName) {
    if (EqualNoCase(pstrName, L"Combo")) return static_cast<CComboUI*>(this);
    if (EqualNoCase(pstrName, L"IListOwner")) return static_cast<IListOwnerUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}
UINT CComboUI::GetControlFlags() const { return UIFLAG_TABSTOP; }

CDuiString CComboUI::GetText() const {
    CControlUI* c = m_iCurSel >= 0 ? GetItemAt(m_iCurSel) : nullptr;
    // Without a current item the combo shows its own text.
    return c ? c->GetText() : CDuiString(m_sText);
}

void CComboUI::SetEnabled(bool b) {
    CContainerUI::SetEnabled(b);
    if (!b) CloseDrop();
}

bool CComboUI::Add(CControlUI* c) { return AddAt(c, GetCount()); }
bool CComboUI::AddAt(CControlUI* c, int i) {
    if (!CContainerUI::AddAt(c, i)) return false;
    if (IListItemUI* item = AsItem(c)) item->SetOwner(this);
    // As in the list, an item added at or before the current one pushes the selection down by one,
    // and the items from there on are renumbered below.
    if (m_iCurSel >= i) ++m_iCurSel;
    for (int k = i; k < GetCount(); ++k) {
        if (IListItemUI* it = AsItem(GetItemAt(k))) it->SetIndex(k);
    }
    return true;
}
bool CComboUI::Remove(CControlUI* c, bool bDoNotDestroy) {
    int i = GetItemIndex(c);
    return i >= 0 && RemoveAt(i, bDoNotDestroy);
}
bool CComboUI::RemoveAt(int i, bool bDoNotDestroy) {
    if (!CContainerUI::RemoveAt(i, bDoNotDestroy)) return false;
    if (m_iCurSel == i) m_iCurSel = -1;
    else if (m_iCurSel > i) --m_iCurSel;
    for (int k = i; k < GetCount(); ++k) {
        if (IListItemUI* it = AsItem(GetItemAt(k))) it->SetIndex(k);
    }
    Invalidate();
    return true;
}
void CComboUI::RemoveAll() {
    m_iCurSel = -1;
    CContainerUI::RemoveAll();
}

int CComboUI::AddItem(LPCTSTR name, LPCTSTR text, UINT_PTR tag) {
    auto* e = new CListLabelElementUI;
    e->SetName(name);
    e->SetText(text);
    e->SetTag(tag);
    if (!Add(e)) {
        // The combo did not take the item, so it is still owned here.
        delete e;
        return -1;
    }
    return GetCount() - 1;
}

bool CComboUI::Activate() {
    if (!IsEnabled()) return false;
    if (m_bDropped) {
        CloseDrop();
        return true;
    }
    m_bDropped = true;
    // Without a window (a combo driven from code) the state alone changes.
    if (m_pManager && m_pManager->GetPaintWindow()) {
        auto* wnd = new CComboWnd;
        // Set before Open: the combo may lose the focus while the window is shown, and its
        // killfocus handling closes the drop-down when m_pWindow is null.
        m_pWindow = wnd;
        if (!wnd->Open(this)) {
            m_pWindow = nullptr;
            delete wnd;
        }
    }
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_DROPDOWN);
    Invalidate();
    return true;
}
bool CComboUI::IsDropped() const { return m_bDropped; }
// Also called by each successful SelectItem, whether the list is open or not. m_pWindow is not
// cleared here; the window does that in GiveItemsBack when it closes. Without a window only the
// state changes.
void CComboUI::CloseDrop() {
    m_bDropped = false;
    if (m_pWindow) m_pWindow->Close();
    Invalidate();
}
HWND CComboUI::GetDropWindow() const { return m_pWindow ? m_pWindow->GetHWND() : nullptr; }
CPaintManagerUI* CComboUI::GetDropManager() const {
    return m_pWindow ? &m_pWindow->Manager() : nullptr;
}
SIZE CComboUI::GetDropBoxSize() const { return m_szDropBox; }

TListInfoUI* CComboUI::GetListInfo() { return &m_ListInfo; }
int CComboUI::GetCurSel() const { return m_iCurSel; }
// With no callback, text rows inside a combo show their own stored texts.
IListCallbackUI* CComboUI::GetTextCallback() const { return nullptr; }

bool CComboUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
    if (iIndex >= GetCount()) return false;
    // Choosing the current item closes the list without an "itemselect". This test also ends the
    // call that a row's Select makes back into this method from further down, where m_iCurSel
    // already holds the new index.
    if (iIndex == m_iCurSel) {
        CloseDrop();
        return true;
    }
    int old = m_iCurSel;
    if (old >= 0) {
        if (IListItemUI* it = AsItem(GetItemAt(old))) {
            // Cleared first, so that the combo does not name a row as current while that row is
            // being deselected.
            m_iCurSel = -1;
            it->Select(false, false);
        }
    }
    m_iCurSel = iIndex < 0 ? -1 : iIndex;
    if (m_iCurSel >= 0) {
        if (IListItemUI* it = AsItem(GetItemAt(m_iCurSel))) it->Select(true, false);
    }
    // Closing comes before the notification, so IsDropped is already false when a handler of
    // "itemselect" runs.
    CloseDrop();
    if (bTakeFocus) SetFocus();
    if (m_iCurSel >= 0 && bTriggerEvent && m_pManager) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, m_iCurSel, old);
    }
    return true;
}

void CComboUI::SetPos(RECT rc, bool bNeedInvalidate) {
    // Items live in the drop-down, not inside the combo box.
    CControlUI::SetPos(rc, bNeedInvalidate);
    for (CControlUI* c : m_items) c->SetPos(RECT{0, 0, 0, 0}, false);
}

void CComboUI::DoEvent(TEventUI& event) {
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_pParent) m_pParent->DoEvent(event);
        return;
    }
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
            if (IsEnabled()) {
                // The focus is taken before the drop-down opens. Taken afterwards, it could pull
                // the focus out of the new window, which closes as soon as it loses it.
                SetFocus();
                Activate();
            }
            return;
        case UIEVENT_KEYDOWN:
            if (!IsEnabled()) return;
            switch (event.chKey) {
                case VK_UP: if (m_iCurSel > 0) SelectItem(m_iCurSel - 1); return;
                case VK_DOWN:
                    // Alt+Down opens the drop-down as F4 does.
                    if (event.wKeyState & MK_ALT) Activate();
                    else if (m_iCurSel + 1 < GetCount()) SelectItem(m_iCurSel + 1);
                    return;
                case VK_F4: Activate(); return;
                case VK_RETURN:
                case VK_ESCAPE: CloseDrop(); return;
                default: break;
            }
            break;
        case UIEVENT_SCROLLWHEEL:
            if (!IsEnabled()) return;
            // The wheel changes the selection by one item and sends the same notification as the
            // arrow keys; at either end it does nothing.
            if (LOWORD(event.wParam) == SB_LINEUP) {
                if (m_iCurSel > 0) SelectItem(m_iCurSel - 1);
            } else if (m_iCurSel + 1 < GetCount()) {
                SelectItem(m_iCurSel + 1);
            }
            return;
        // With the drop-down open the focus is in its window, which closes
        // itself when it loses the focus.
        case UIEVENT_KILLFOCUS:
            if (!m_pWindow) CloseDrop();
            break;
        default: break;
    }
    CControlUI::DoEvent(event);
}

void CComboUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (EqualNoCase(pstrName, L"textpadding")) m_rcTextPadding = ParseRect(pstrValue);
    else if (EqualNoCase(pstrName, L"normalimage")) m_sNormalImage = pstrValue;
    else if (EqualNoCase(pstrName, L"hotimage")) m_sHotImage = pstrValue;
    else if (EqualNoCase(pstrName, L"pushedimage")) m_sPushedImage = pstrValue;
    else if (EqualNoCase(pstrName, L"disabledimage")) m_sDisabledImage = pstrValue;
    else if (EqualNoCase(pstrName, L"itemfont")) m_ListInfo.nFont = ParseInt(pstrValue);
    else if (EqualNoCase(pstrName, L"itemtextcolor")) m_ListInfo.dwTextColor = ParseColor(pstrValue);
    else if (EqualNoCase(pstrName, L"itemselectedbkcolor")) m_ListInfo.dwSelectedBkColor = ParseColor(pstrValue);
    else if (EqualNoCase(pstrName, L"itemhotbkcolor")) m_ListInfo.dwHotBkColor = ParseColor(pstrValue);
    else if (EqualNoCase(pstrName, L"itemshowhtml")) m_ListInfo.bShowHtml = ParseBool(pstrValue);
    else if (EqualNoCase(pstrName, L"dropboxsize")) m_szDropBox = ParseSize(pstrValue);
    else if (EqualNoCase(pstrName, L"dropbox")) m_sDropBoxAttributes = pstrValue;
    else if (EqualNoCase(pstrName, L"itemtextpadding") || EqualNoCase(pstrName, L"itemalign")) {
        // Drop-down box looks, used by display back ends.
    } else CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CComboUI::DoPaint(IRenderEngine* render, const RECT& rcPaint) {
    m_rcPaint = rcPaint;
    PaintBkColor(render);
    PaintBkImage(render);
    // The first image that is set wins, in the order disabled, pushed while dropped, normal. A
    // disabled combo without a disabled image therefore falls back to one of the other two.
    const CDuiString& img = !IsEnabled() && !m_sDisabledImage.empty() ? m_sDisabledImage
                            : m_bDropped && !m_sPushedImage.empty()   ? m_sPushedImage
                                                                      : m_sNormalImage;
    if (!img.empty()) DrawImage(render, img);
    CDuiString text = GetText();
    if (!text.empty() && m_pManager) {
        RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
                m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
        // The item text colour applies to an enabled combo only, with 0 meaning the manager's
        // default; a disabled one takes the manager's disabled colour.
        DWORD color = IsEnabled() ? (m_ListInfo.dwTextColor ? m_ListInfo.dwTextColor
                                                            : m_pManager->GetDefaultFontColor())
                                  : m_pManager->GetDefaultDisabledColor();
        render->DrawText(rc, text, color, m_pManager->GetFontInfo(m_ListInfo.nFont),
                         m_ListInfo.uTextStyle);
    }
    PaintBorder(render);
}

}  // namespace dui
