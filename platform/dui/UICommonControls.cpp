/*
 * Implements the text and button controls of the UI layer, each built on the one before: label,
 * then text and button, then option, then check box. Skin attributes go to the most derived
 * SetAttribute, which handles its own names and passes the rest down to its base. Input events
 * change bits in m_uButtonState and invalidate the control; the paint methods later choose colours
 * and images from those bits. Clicks and selection changes leave through the manager's SendNotify,
 * and the manager also keeps the option groups through which selecting one option deselects the
 * others.
 */
#include "dui/UICommonControls.h"

#include "dui/UIManager.h"
#include "win/Window.h"

namespace dui {

// ---- label -------------------------------------------------------------

CLabelUI::CLabelUI() = default;

LPCTSTR CLabelUI::GetClass() const { return L"LabelUI"; }
// Each class answers to its own name, ignoring case, and asks its base otherwise, so a button can
// also be fetched as "Label". The cast fixes the pointer type before it becomes untyped; the
// caller must cast back to the class it named.
LPVOID CLabelUI::GetInterface(LPCTSTR pstrName) {
    if (CompareNoCase(pstrName, L"Label") == 0) return static_cast<CLabelUI*>(this);
    return CControlUI::GetInterface(pstrName);
}

void CLabelUI::SetTextStyle(UINT uStyle) {
    m_uTextStyle = uStyle;
    Invalidate();
}
UINT CLabelUI::GetTextStyle() const { return m_uTextStyle; }
void CLabelUI::SetTextColor(DWORD c) {
    m_dwTextColor = c;
    Invalidate();
}
DWORD CLabelUI::GetTextColor() const { return m_dwTextColor; }
void CLabelUI::SetDisabledTextColor(DWORD c) {
    m_dwDisabledTextColor = c;
    Invalidate();
}
DWORD CLabelUI::GetDisabledTextColor() const { return m_dwDisabledTextColor; }
void CLabelUI::SetFont(int index) {
    m_iFont = index;
    Invalidate();
}
int CLabelUI::GetFont() const { return m_iFont; }
RECT CLabelUI::GetTextPadding() const { return m_rcTextPadding; }
void CLabelUI::SetTextPadding(RECT rc) {
    m_rcTextPadding = rc;
    Invalidate();
}
bool CLabelUI::IsShowHtml() const { return m_bShowHtml; }
void CLabelUI::SetShowHtml(bool b) {
    m_bShowHtml = b;
    Invalidate();
}

SIZE CLabelUI::EstimateSize(SIZE szAvailable) {
    // Without a fixed height a label is as tall as its font plus 4: a font height of 16 gives 20.
    // The width is the fixed one, also when that is 0, as the text is not measured.
    if (m_cxyFixed.cy == 0 && m_pManager) {
        return SIZE{m_cxyFixed.cx, m_pManager->GetFontInfo(m_iFont).tmHeight + 4};
    }
    return CControlUI::EstimateSize(szAvailable);
}

void CLabelUI::DrawLabelText(IRenderEngine* render, DWORD color, UINT style) {
    if (m_sText.empty() || !m_pManager) return;
    // The padding shrinks the control's rectangle on each side, so the text style aligns within
    // what is left.
    RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
            m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
    render->DrawText(rc, m_sText, color, m_pManager->GetFontInfo(m_iFont), style);
}

// A colour of 0 means "not set" and falls back to the manager's default. The manager is used
// without a check here, so callers must have made sure there is one, as both PaintText methods do.
DWORD CLabelUI::PlainTextColor() const {
    if (IsEnabled()) return m_dwTextColor ? m_dwTextColor : m_pManager->GetDefaultFontColor();
    return m_dwDisabledTextColor ? m_dwDisabledTextColor : m_pManager->GetDefaultDisabledColor();
}

void CLabelUI::PaintText(IRenderEngine* render) {
    if (!m_pManager) return;
    // The single-line flag is added at every paint, whatever the wordbreak attribute did to the
    // stored style; CTextUI passes its style unchanged.
    DrawLabelText(render, PlainTextColor(), DT_SINGLELINE | m_uTextStyle);
}

void CLabelUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring name(pstrName ? pstrName : L"");
    std::wstring value(pstrValue ? pstrValue : L"");
    // The value is searched for words, so it can set both directions at once: "right bottom" first
    // replaces the horizontal flag, then the vertical one.
    if (name == L"align") {
        if (value.find(L"left") != std::wstring::npos) {
            // The rival flags must be cleared first: Windows defines DT_LEFT and DT_TOP as 0, so
            // setting those alone would change nothing.
            m_uTextStyle &= ~(DT_CENTER | DT_RIGHT);
            m_uTextStyle |= DT_LEFT;
        }
        if (value.find(L"center") != std::wstring::npos) {
            m_uTextStyle &= ~(DT_LEFT | DT_RIGHT);
            m_uTextStyle |= DT_CENTER;
        }
        if (value.find(L"right") != std::wstring::npos) {
            m_uTextStyle &= ~(DT_LEFT | DT_CENTER);
            m_uTextStyle |= DT_RIGHT;
        }
        if (value.find(L"top") != std::wstring::npos) {
            m_uTextStyle &= ~(DT_BOTTOM | DT_VCENTER);
            m_uTextStyle |= DT_TOP;
        }
        if (value.find(L"vcenter") != std::wstring::npos) {
            m_uTextStyle &= ~(DT_TOP | DT_BOTTOM);
            m_uTextStyle |= DT_VCENTER;
        }
        if (value.find(L"bottom") != std::wstring::npos) {
            m_uTextStyle &= ~(DT_TOP | DT_VCENTER);
            m_uTextStyle |= DT_BOTTOM;
        }
        Invalidate();
    } else if (name == L"valign") {
        m_uTextStyle &= ~(DT_TOP | DT_VCENTER | DT_BOTTOM);
        // Any value other than "top" and "bottom" centres vertically.
        m_uTextStyle |= value == L"top" ? DT_TOP : value == L"bottom" ? DT_BOTTOM : DT_VCENTER;
        Invalidate();
    } else if (name == L"endellipsis") {
        if (ParseBool(pstrValue)) {
            m_uTextStyle |= DT_END_ELLIPSIS;
        } else {
            m_uTextStyle &= ~DT_END_ELLIPSIS;
        }
    } else if (name == L"wordbreak") {
        if (ParseBool(pstrValue)) {
            // The two flags replace each other, since single-line drawing rules out wrapping.
            m_uTextStyle = (m_uTextStyle & ~DT_SINGLELINE) | DT_WORDBREAK;
        } else {
            m_uTextStyle = (m_uTextStyle & ~DT_WORDBREAK) | DT_SINGLELINE;
        }
    } else if (name == L"font") {
        SetFont(ParseInt(pstrValue));
    } else if (name == L"textcolor") {
        SetTextColor(ParseColor(pstrValue));
    } else if (name == L"disabledtextcolor") {
        SetDisabledTextColor(ParseColor(pstrValue));
    } else if (name == L"textpadding") {
        SetTextPadding(ParseRect(pstrValue));
    } else if (name == L"showhtml") {
        SetShowHtml(ParseBool(pstrValue));
    } else {
        CControlUI::SetAttribute(pstrName, pstrValue);
    }
}

// ---- text --------------------------------------------------------------

CTextUI::CTextUI() { m_uTextStyle = DT_WORDBREAK; }

LPCTSTR CTextUI::GetClass() const { return L"TextUI"; }
LPVOID CTextUI::GetInterface(LPCTSTR pstrName) {
    if (CompareNoCase(pstrName, L"Text") == 0) return static_cast<CTextUI*>(this);
    return CLabelUI::GetInterface(pstrName);
}
UINT CTextUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

// Measures the text wrapped at the width at hand, so the height follows from the number of lines.
SIZE CTextUI::EstimateSize(SIZE szAvailable) {
    if (!m_pManager) return m_cxyFixed;
    // Takes the larger of the offered and the fixed width, less the padding: 200 offered, none
    // fixed and 10 on either side leave 180 for the text.
    int width = std::max<LONG>(szAvailable.cx, m_cxyFixed.cx) - m_rcTextPadding.left -
                m_rcTextPadding.right;
    // The single-line flag is masked out so that the measurement wraps even if the style carries
    // it.
    SIZE text = m_pManager->MeasureText(m_sText, m_iFont, m_uTextStyle & ~DT_SINGLELINE, width);
    SIZE cXY{text.cx + m_rcTextPadding.left + m_rcTextPadding.right,
             text.cy + m_rcTextPadding.top + m_rcTextPadding.bottom};
    // A fixed size wins over the measured one, separately for width and height.
    if (m_cxyFixed.cx != 0) cXY.cx = m_cxyFixed.cx;
    if (m_cxyFixed.cy != 0) cXY.cy = m_cxyFixed.cy;
    return cXY;
}

void CTextUI::PaintText(IRenderEngine* render) {
    if (!m_pManager) return;
    DrawLabelText(render, PlainTextColor(), m_uTextStyle);
}

// ---- button ------------------------------------------------------------

CButtonUI::CButtonUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }

LPCTSTR CButtonUI::GetClass() const { return L"ButtonUI"; }
LPVOID CButtonUI::GetInterface(LPCTSTR pstrName) {
    if (CompareNoCase(pstrName, L"Button") == 0) return static_cast<CButtonUI*>(this);
    return CLabelUI::GetInterface(pstrName);
}

// The button can be reached by Tab only while keyboard input is enabled, and asks for cursor
// events only while it is enabled.
UINT CButtonUI::GetControlFlags() const {
    return (IsKeyboardEnabled() ? UIFLAG_TABSTOP : 0) | (IsEnabled() ? UIFLAG_SETCURSOR : 0);
}

// The shared end of mouse and keyboard clicks. When the base class refuses, no notification is
// sent, and false tells derived classes to stop as well.
bool CButtonUI::Activate() {
    if (!CControlUI::Activate()) return false;
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
    return true;
}

void CButtonUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    // Also drops the captured bit, so releasing the mouse after the button was disabled in
    // mid-press does not click.
    if (!IsEnabled()) m_uButtonState = 0;
}

void CButtonUI::DoEvent(TEventUI& event) {
    // With the mouse disabled the control lets mouse events through to its parent. The two bounds
    // are markers and not events themselves, hence the strict comparisons.
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_pParent) {
            m_pParent->DoEvent(event);
        } else {
            CLabelUI::DoEvent(event);
        }
        return;
    }
    switch (event.Type) {
        case UIEVENT_SETFOCUS:
        case UIEVENT_KILLFOCUS: Invalidate(); break;
        case UIEVENT_KEYDOWN:
            if (IsKeyboardEnabled() && IsEnabled() &&
                (event.chKey == VK_SPACE || event.chKey == VK_RETURN)) {
                // Space and Return click on key down and are used up here; other keys go on to the
                // base class.
                Activate();
                return;
            }
            break;
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            if (win::PtInRect(&m_rcItem, event.ptMouse) && IsEnabled()) {
                // Captured means the press began on this button and lasts until release; pushed
                // means it should look pressed right now.
                m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
                Invalidate();
            }
            return;
        case UIEVENT_MOUSEMOVE:
            // While captured, the pressed look follows the pointer: dragging off the button
            // releases it, dragging back presses it again.
            if (m_uButtonState & UISTATE_CAPTURED) {
                if (win::PtInRect(&m_rcItem, event.ptMouse)) {
                    m_uButtonState |= UISTATE_PUSHED;
                } else {
                    m_uButtonState &= ~UISTATE_PUSHED;
                }
                Invalidate();
            }
            return;
        case UIEVENT_BUTTONUP:
            if (m_uButtonState & UISTATE_CAPTURED) {
                // The bits are cleared before Activate, so a click handler already finds the
                // button released. Releasing outside the rectangle only ends the press, which lets
                // the user back out of a click.
                m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
                Invalidate();
                if (win::PtInRect(&m_rcItem, event.ptMouse) && IsEnabled()) Activate();
            }
            return;
        case UIEVENT_CONTEXTMENU:
            if (IsContextMenuUsed() && m_pManager) {
                m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
            }
            return;
        case UIEVENT_MOUSEENTER:
            if (IsEnabled()) {
                m_uButtonState |= UISTATE_HOT;
                Invalidate();
            }
            break;
        case UIEVENT_MOUSELEAVE:
            if (IsEnabled()) {
                m_uButtonState &= ~UISTATE_HOT;
                Invalidate();
            }
            break;
        case UIEVENT_SETCURSOR: return;
        default: break;
    }
    CLabelUI::DoEvent(event);
}

LPCTSTR CButtonUI::GetNormalImage() const { return m_sNormalImage.c_str(); }
void CButtonUI::SetNormalImage(LPCTSTR s) {
    m_sNormalImage = s;
    Invalidate();
}
LPCTSTR CButtonUI::GetHotImage() const { return m_sHotImage.c_str(); }
void CButtonUI::SetHotImage(LPCTSTR s) {
    m_sHotImage = s;
    Invalidate();
}
LPCTSTR CButtonUI::GetPushedImage() const { return m_sPushedImage.c_str(); }
void CButtonUI::SetPushedImage(LPCTSTR s) {
    m_sPushedImage = s;
    Invalidate();
}
LPCTSTR CButtonUI::GetFocusedImage() const { return m_sFocusedImage.c_str(); }
void CButtonUI::SetFocusedImage(LPCTSTR s) {
    m_sFocusedImage = s;
    Invalidate();
}
LPCTSTR CButtonUI::GetDisabledImage() const { return m_sDisabledImage.c_str(); }
void CButtonUI::SetDisabledImage(LPCTSTR s) {
    m_sDisabledImage = s;
    Invalidate();
}
LPCTSTR CButtonUI::GetForeImage() const { return m_sForeImage.c_str(); }
void CButtonUI::SetForeImage(LPCTSTR s) {
    m_sForeImage = s;
    Invalidate();
}
LPCTSTR CButtonUI::GetHotForeImage() const { return m_sHotForeImage.c_str(); }
void CButtonUI::SetHotForeImage(LPCTSTR s) {
    m_sHotForeImage = s;
    Invalidate();
}
void CButtonUI::SetHotTextColor(DWORD c) { m_dwHotTextColor = c; }
DWORD CButtonUI::GetHotTextColor() const { return m_dwHotTextColor; }
void CButtonUI::SetPushedTextColor(DWORD c) { m_dwPushedTextColor = c; }
DWORD CButtonUI::GetPushedTextColor() const { return m_dwPushedTextColor; }
void CButtonUI::SetFocusedTextColor(DWORD c) { m_dwFocusedTextColor = c; }
DWORD CButtonUI::GetFocusedTextColor() const { return m_dwFocusedTextColor; }
UINT CButtonUI::GetButtonState() const { return m_uButtonState; }

void CButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring name(pstrName ? pstrName : L"");
    if (name == L"normalimage") {
        SetNormalImage(pstrValue);
    } else if (name == L"hotimage") {
        SetHotImage(pstrValue);
    } else if (name == L"pushedimage") {
        SetPushedImage(pstrValue);
    } else if (name == L"focusedimage") {
        SetFocusedImage(pstrValue);
    } else if (name == L"disabledimage") {
        SetDisabledImage(pstrValue);
    } else if (name == L"foreimage") {
        SetForeImage(pstrValue);
    } else if (name == L"hotforeimage") {
        SetHotForeImage(pstrValue);
    } else if (name == L"pushedforeimage") {
        m_sPushedForeImage = pstrValue;
    } else if (name == L"hottextcolor") {
        SetHotTextColor(ParseColor(pstrValue));
    } else if (name == L"pushedtextcolor") {
        SetPushedTextColor(ParseColor(pstrValue));
    } else if (name == L"focusedtextcolor") {
        SetFocusedTextColor(ParseColor(pstrValue));
    } else if (name == L"hotbkcolor") {
        m_dwHotBkColor = ParseColor(pstrValue);
    } else {
        CLabelUI::SetAttribute(pstrName, pstrValue);
    }
}

// Focus and enabled state belong to the base control; their bits are refreshed from it before
// painting. The hot, pushed and captured bits come from events and are left alone.
void CButtonUI::SyncStateBits() {
    m_uButtonState = IsFocused() ? (m_uButtonState | UISTATE_FOCUSED) : (m_uButtonState & ~UISTATE_FOCUSED);
    m_uButtonState = IsEnabled() ? (m_uButtonState & ~UISTATE_DISABLED) : (m_uButtonState | UISTATE_DISABLED);
}

void CButtonUI::PaintBkColor(IRenderEngine* render) {
    // The hot background needs a colour other than 0 and an enabled button; otherwise the normal
    // background is painted.
    if ((m_uButtonState & UISTATE_HOT) && m_dwHotBkColor && IsEnabled()) {
        render->FillRect(m_rcItem, m_dwHotBkColor);
        return;
    }
    CLabelUI::PaintBkColor(render);
}

void CButtonUI::PaintText(IRenderEngine* render) {
    if (!m_pManager) return;
    SyncStateBits();
    DWORD color = m_dwTextColor ? m_dwTextColor : m_pManager->GetDefaultFontColor();
    // Pushed beats hot, and hot beats focused, but a state without a colour of its own is passed
    // over: a pushed button under the pointer with only a hot colour set uses the hot colour.
    if ((m_uButtonState & UISTATE_PUSHED) && m_dwPushedTextColor) {
        color = m_dwPushedTextColor;
    } else if ((m_uButtonState & UISTATE_HOT) && m_dwHotTextColor) {
        color = m_dwHotTextColor;
    } else if ((m_uButtonState & UISTATE_FOCUSED) && m_dwFocusedTextColor) {
        color = m_dwFocusedTextColor;
    }
    // Comes last so that a disabled button overrides whatever the state bits chose.
    if (!IsEnabled()) {
        color = m_dwDisabledTextColor ? m_dwDisabledTextColor : m_pManager->GetDefaultDisabledColor();
    }
    DrawLabelText(render, color, DT_SINGLELINE | m_uTextStyle);
}

// Draws the image and answers whether it did. A description that cannot be drawn is emptied, so
// later paints skip it and callers use their fallback; the matching getter then returns an empty
// string too.
bool CButtonUI::DrawStateImage(IRenderEngine* render, CDuiString& image) {
    if (image.empty()) return false;
    if (!DrawImage(render, image)) {
        image.Empty();
        return false;
    }
    return true;
}

void CButtonUI::PaintForeImage(IRenderEngine* render) {
    // Falls through step by step: pushed, then hot, then the plain foreground image.
    if ((m_uButtonState & UISTATE_PUSHED) && DrawStateImage(render, m_sPushedForeImage)) return;
    if ((m_uButtonState & UISTATE_HOT) && DrawStateImage(render, m_sHotForeImage)) return;
    DrawStateImage(render, m_sForeImage);
}

void CButtonUI::PaintStatusImage(IRenderEngine* render) {
    SyncStateBits();
    bool drawn = false;
    // Only the first matching state is tried, and without its image the normal one is used. A
    // pushed button under the pointer that has a hot image but no pushed image therefore shows the
    // normal image.
    if (m_uButtonState & UISTATE_DISABLED) {
        drawn = DrawStateImage(render, m_sDisabledImage);
    } else if (m_uButtonState & UISTATE_PUSHED) {
        drawn = DrawStateImage(render, m_sPushedImage);
    } else if (m_uButtonState & UISTATE_HOT) {
        drawn = DrawStateImage(render, m_sHotImage);
    } else if (m_uButtonState & UISTATE_FOCUSED) {
        drawn = DrawStateImage(render, m_sFocusedImage);
    }
    if (!drawn) DrawStateImage(render, m_sNormalImage);
    // Drawn after the status image, so it lies on top of it.
    PaintForeImage(render);
}

// ---- option and check box ------------------------------------------------

COptionUI::~COptionUI() {
    // The manager's groups hold plain pointers; leaving the group here keeps it from pointing at a
    // destroyed option.
    if (!m_sGroupName.empty() && m_pManager) m_pManager->RemoveOptionGroup(m_sGroupName.c_str(), this);
}

LPCTSTR COptionUI::GetClass() const { return L"OptionUI"; }
LPVOID COptionUI::GetInterface(LPCTSTR pstrName) {
    if (CompareNoCase(pstrName, L"Option") == 0) return static_cast<COptionUI*>(this);
    return CButtonUI::GetInterface(pstrName);
}

void COptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    CControlUI::SetManager(pManager, pParent, bInit);
    // Joins the group that was named before the control had a manager; SetGroup could only store
    // the name then.
    if (bInit && !m_sGroupName.empty() && m_pManager) {
        m_pManager->AddOptionGroup(m_sGroupName.c_str(), this);
    }
}

LPCTSTR COptionUI::GetGroup() const { return m_sGroupName.c_str(); }

void COptionUI::SetGroup(LPCTSTR pStrGroupName) {
    CDuiString group(pStrGroupName);
    if (group == m_sGroupName) return;
    // The old group must be left while m_sGroupName still holds its name, and the new one joined
    // after the name has changed.
    if (m_pManager && !m_sGroupName.empty()) m_pManager->RemoveOptionGroup(m_sGroupName.c_str(), this);
    m_sGroupName = group;
    if (m_pManager && !m_sGroupName.empty()) m_pManager->AddOptionGroup(m_sGroupName.c_str(), this);
    Selected(m_bSelected);
}

bool COptionUI::IsSelected() const { return m_bSelected; }

// Changes the selection and keeps at most one member of a group selected by deselecting the rest.
// In a group only the newly selected option notifies; the ones it deselects do so silently. An
// option without a group notifies on both changes.
void COptionUI::Selected(bool bSelected) {
    // Setting the present state again does nothing, so no second notification goes out.
    if (m_bSelected == bSelected) return;
    m_bSelected = bSelected;
    if (m_bSelected) {
        m_uButtonState |= UISTATE_SELECTED;
    } else {
        m_uButtonState &= ~UISTATE_SELECTED;
    }
    if (m_pManager) {
        if (!m_sGroupName.empty()) {
            if (m_bSelected) {
                if (const auto* group = m_pManager->GetOptionGroup(m_sGroupName.c_str())) {
                    auto members = *group;  // deselecting may not change our walk
                    for (CControlUI* c : members) {
                        // The cast relies on every member of an option group being a COptionUI.
                        // The nested call passes false and therefore does not walk the group
                        // again.
                        if (c != this) static_cast<COptionUI*>(c)->Selected(false);
                    }
                }
                m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
            }
        } else {
            m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
        }
    }
    Invalidate();
}

bool COptionUI::Activate() {
    // The click notification goes out first, so its handler still sees the old selection; the
    // selection change follows.
    if (!CButtonUI::Activate()) return false;
    if (!m_sGroupName.empty()) {
        // Clicking a grouped option that is already selected leaves it selected and only sends the
        // click. Without a group each click toggles.
        Selected(true);
    } else {
        Selected(!m_bSelected);
    }
    return true;
}

// Calls CControlUI directly, because the button's version would clear all state bits, including
// the selected one. Here the selection survives disabling, while hot, pushed and captured are
// dropped.
void COptionUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    if (!IsEnabled()) m_uButtonState = m_bSelected ? UISTATE_SELECTED : 0;
}

LPCTSTR COptionUI::GetSelectedImage() const { return m_sSelectedImage.c_str(); }
void COptionUI::SetSelectedImage(LPCTSTR s) {
    m_sSelectedImage = s;
    Invalidate();
}
LPCTSTR COptionUI::GetSelectedHotImage() const { return m_sSelectedHotImage.c_str(); }
void COptionUI::SetSelectedHotImage(LPCTSTR s) {
    m_sSelectedHotImage = s;
    Invalidate();
}
void COptionUI::SetSelectedTextColor(DWORD c) { m_dwSelectedTextColor = c; }
DWORD COptionUI::GetSelectedTextColor() const { return m_dwSelectedTextColor; }

void COptionUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring name(pstrName ? pstrName : L"");
    if (name == L"group") {
        SetGroup(pstrValue);
    } else if (name == L"selected") {
        Selected(ParseBool(pstrValue));
    } else if (name == L"selectedimage") {
        SetSelectedImage(pstrValue);
    } else if (name == L"selectedhotimage") {
        SetSelectedHotImage(pstrValue);
    } else if (name == L"selectedtextcolor") {
        SetSelectedTextColor(ParseColor(pstrValue));
    } else if (name == L"selectedbkcolor") {
        m_dwSelectedBkColor = ParseColor(pstrValue);
        Invalidate();
    } else {
        CButtonUI::SetAttribute(pstrName, pstrValue);
    }
}

// A selected option's own background colour wins over the hot one: its
// selected text colour is chosen to stand on it.
void COptionUI::PaintBkColor(IRenderEngine* render) {
    // Needs a colour other than 0; without one a selected option gets the same background as a
    // button.
    if (m_bSelected && m_dwSelectedBkColor) {
        render->FillRect(m_rcItem, m_dwSelectedBkColor);
        return;
    }
    CButtonUI::PaintBkColor(render);
}

void COptionUI::PaintStatusImage(IRenderEngine* render) {
    // An option is not drawn with the pushed images. The captured bit stays set, so the release
    // still counts as a click.
    m_uButtonState &= ~UISTATE_PUSHED;
    if (m_uButtonState & UISTATE_SELECTED) {
        // A selected option tries its selected hot image while under the pointer, then the plain
        // selected image. If neither can be drawn, it is painted like an unselected button.
        bool drawn = (m_uButtonState & UISTATE_HOT) && DrawStateImage(render, m_sSelectedHotImage);
        if (!drawn && DrawStateImage(render, m_sSelectedImage)) drawn = true;
        if (drawn) {
            PaintForeImage(render);
            return;
        }
    }
    CButtonUI::PaintStatusImage(render);
}

void COptionUI::PaintText(IRenderEngine* render) {
    // The selected colour goes before the pushed, hot and focused ones, but a disabled option
    // still gets the button's disabled colour.
    if ((m_uButtonState & UISTATE_SELECTED) && m_dwSelectedTextColor && m_pManager && IsEnabled()) {
        DrawLabelText(render, m_dwSelectedTextColor, DT_SINGLELINE | m_uTextStyle);
        return;
    }
    CButtonUI::PaintText(render);
}

LPCTSTR CCheckBoxUI::GetClass() const { return L"CheckBoxUI"; }
LPVOID CCheckBoxUI::GetInterface(LPCTSTR pstrName) {
    if (CompareNoCase(pstrName, L"CheckBox") == 0) return static_cast<CCheckBoxUI*>(this);
    return COptionUI::GetInterface(pstrName);
}
// A check is the option's selection, so this notifies, and within a group deselects the others,
// just as a click would; setting the present value does nothing.
void CCheckBoxUI::SetCheck(bool bCheck) { Selected(bCheck); }
bool CCheckBoxUI::GetCheck() const { return IsSelected(); }

}  // namespace dui
