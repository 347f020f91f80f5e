/*
 * Turns mouse, key and focus events and skin attributes into the state of the text, rich text,
 * progress, slider, scroll bar and date controls, and draws that state. While focused, the text
 * and date controls can lay a native entry over themselves whose callbacks write into the control;
 * without an entry, UIEVENT_CHAR and UIEVENT_KEYDOWN do the editing. User edits of text end in
 * Changed() and typed dates in CommitTyped(), which notify the paint manager. The slider adds
 * mouse handling to the progress bar's range and value. The scroll bar reports to its owner
 * through a callback instead, and its cached part rectangles must be rebuilt by Layout() after a
 * change of rectangle, range or position.
 */
#include "dui/UIInputControls.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <cwctype>

#include "dui/NativeEntry.h"
#include "dui/UIManager.h"
#include "win/Window.h"

namespace dui {

namespace {

// Where a native entry lies: the control less its text padding left and
// right, inside a one-pixel border all round.
RECT EntryRect(const RECT& item, const RECT& padding) {
    // Top and bottom padding are not used. An item of 0,0,100,24 with padding 4,3,4,3 gives
    // 4,1,96,23.
    LONG left = item.left + std::max<LONG>(padding.left, 1);
    // The std::max calls keep the result at least one pixel wide and high, so a control squeezed
    // to nothing still yields a valid rectangle.
    return RECT{left, item.top + 1, std::max(left + 1, item.right - std::max<LONG>(padding.right, 1)),
                std::max(item.top + 2, item.bottom - 1)};
}

// A native entry over `rc` of the control's window showing `text`; null
// where the back end has none.
std::unique_ptr<INativeEntry> OpenEntry(CPaintManagerUI* pm, const RECT& rc, int font,
                                        DWORD textColor, DWORD bkColor, const std::wstring& text,
                                        NativeEntryCallbacks cb) {
    // Without a manager there is no window to place the entry on and no font to look up.
    if (!pm) return nullptr;
    auto entry = CreateNativeEntry(pm->GetPaintWindow(), rc, std::move(cb));
    if (!entry) return nullptr;
    // Font and colours go in before the text, so the entry has its final look when the text
    // appears.
    entry->SetFont(pm->GetFontInfo(font));
    entry->SetColors(textColor, bkColor);
    entry->SetText(text);
    return entry;
}

// Escape typed in an entry reaches the window as it would without one.
void PassEscape() {
    // Both halves of the key press are sent, so code that acts on the key going down and code that
    // acts on its release both see it.
    win::InjectKey(WM_KEYDOWN, VK_ESCAPE);
    win::InjectKey(WM_KEYUP, VK_ESCAPE);
}

}  // namespace

// ---- edit ----------------------------------------------------------------

CEditUI::CEditUI() {
    m_uTextStyle = DT_SINGLELINE | DT_VCENTER;
    SetTextPadding(RECT{4, 3, 4, 3});
    SetBkColor(0xFFFFFFFF);
}

// Defined here, where NativeEntry.h makes INativeEntry a complete type; destroying the entry held
// by m_pNative needs that.
CEditUI::~CEditUI() = default;

LPCTSTR CEditUI::GetClass() const { return L"EditUI"; }
// Finds a control type by name without RTTI. Each class tests its own name and then asks its base,
// so a rich edit also answers to "Edit".
LPVOID CEditUI::GetInterface(LPCTSTR pstrName) {
    if (EqualNoCase(pstrName, L"Edit")) return static_cast<CEditUI*>(this);
    return CLabelUI::GetInterface(pstrName);
}
// A disabled box reports no flags, which takes it out of the tab order and leaves the cursor
// alone.
UINT CEditUI::GetControlFlags() const {
    return IsEnabled() ? UIFLAG_SETCURSOR | UIFLAG_TABSTOP : 0;
}

// Null counts as empty text, and text beyond m_uMaxChar is cut off. The caret goes to the end with
// nothing selected. No DUI_MSGTYPE_TEXTCHANGED is sent from here; that is kept for Changed(), so
// code setting the text does not trigger its own handler.
void CEditUI::SetText(LPCTSTR pstrText) {
    // The copy must come before m_sText is assigned: SetMaxChar passes m_sText's own buffer in.
    std::wstring s(pstrText ? pstrText : L"");
    if (s.size() > m_uMaxChar) s.resize(m_uMaxChar);
    m_sText = s;
    m_iCaret = m_iSelStart = static_cast<int>(m_sText.size());
    if (m_pNative) m_pNative->SetText(m_sText);
    Invalidate();
}
// Text that is already longer than the new limit is shortened through SetText, which also updates
// an open entry. The entry itself gets at most 65535 as its limit, even when m_uMaxChar is larger.
void CEditUI::SetMaxChar(UINT uMax) {
    m_uMaxChar = uMax;
    if (m_pNative) m_pNative->SetMaxChars(static_cast<int>(std::min(uMax, 65535u)));
    if (m_sText.size() > uMax) SetText(m_sText.c_str());
}
UINT CEditUI::GetMaxChar() const { return m_uMaxChar; }
void CEditUI::SetReadOnly(bool b) {
    m_bReadOnly = b;
    if (m_pNative) m_pNative->SetReadOnly(b);
    Invalidate();
}
bool CEditUI::IsReadOnly() const { return m_bReadOnly; }
void CEditUI::SetPasswordMode(bool b) {
    m_bPasswordMode = b;
    if (m_pNative) m_pNative->SetPassword(b, m_cPasswordChar);
    Invalidate();
}
bool CEditUI::IsPasswordMode() const { return m_bPasswordMode; }
void CEditUI::SetPasswordChar(TCHAR c) { m_cPasswordChar = c; }
TCHAR CEditUI::GetPasswordChar() const { return m_cPasswordChar; }
// Applies to what is typed from now on; text already in the box is not filtered.
void CEditUI::SetNumberOnly(bool b) {
    m_bNumberOnly = b;
    if (m_pNative) m_pNative->SetNumberOnly(b);
}
bool CEditUI::IsNumberOnly() const { return m_bNumberOnly; }
void CEditUI::SetNativeEditBkColor(DWORD c) { m_dwEditbkColor = c; }
DWORD CEditUI::GetNativeEditBkColor() const { return m_dwEditbkColor; }

// m_iSelStart is the fixed end of the selection and m_iCaret the other; equal values mean no
// selection. A negative or too large end means the end of the text, so SetSel(0, -1) on five
// characters gives start 0 and caret 5.
void CEditUI::SetSel(long nStartChar, long nEndChar) {
    int len = static_cast<int>(m_sText.size());
    if (nEndChar < 0 || nEndChar > len) nEndChar = len;
    m_iSelStart = std::clamp(static_cast<int>(nStartChar), 0, len);
    m_iCaret = static_cast<int>(nEndChar);
    // A selection of the whole text is the one kind passed on to an open entry; a partial one
    // stays in this control's own fields.
    if (m_pNative && m_iSelStart == 0 && m_iCaret == len) m_pNative->SelectAll();
}
void CEditUI::SetSelAll() { SetSel(0, -1); }
int CEditUI::GetCaret() const { return m_iCaret; }

// In password mode there is one mask character for each character of the text, so the length still
// shows but the content does not.
CDuiString CEditUI::GetDisplayText() const {
    if (m_bPasswordMode) return CDuiString(std::wstring(m_sText.size(), m_cPasswordChar));
    return m_sText;
}

// Last step of every user edit, whether it came from the native entry or from Insert(). Call it
// after m_sText and the caret are up to date, since the handler of the notice may read them.
void CEditUI::Changed() {
    // Text typed through the window (the test driver) shows in the entry too.
    if (m_pNative && m_pNative->GetText() != m_sText) m_pNative->SetText(m_sText);
    // By now the entry and m_sText agree, so a handler that looks at the screen or at GetText
    // finds the same text.
    Invalidate();
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
}

// Called when the box gets the focus. It does nothing when an entry is already open, the box is
// disabled or the class does not use entries. If the back end has none, m_pNative stays null and
// DoEvent goes on editing m_sText itself.
void CEditUI::OpenNativeEntry() {
    if (m_pNative || !IsEnabled() || !UsesNativeEntry()) return;
    NativeEntryCallbacks cb;
    // The callbacks hold a bare this. The entry they belong to is owned by m_pNative, so it is
    // closed along with the control.
    cb.onChanged = [this](const std::wstring& text) {
        // Writing to the entry may be reported back as a change. Text equal to m_sText is dropped
        // here, so such an echo neither moves the caret nor sends a second notice.
        if (text == m_sText) return;
        m_sText = text;
        // The entry reports its text but not its caret, so the control's own caret is put at the
        // end.
        m_iCaret = m_iSelStart = static_cast<int>(m_sText.size());
        Changed();
    };
    cb.onReturn = [this] {
        if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
    };
    cb.onEscape = PassEscape;
    // Opened empty on purpose of order: limit, mask and modes are set below, and the real text
    // follows last, so a password arrives when the mask is already on.
    m_pNative = OpenEntry(m_pManager, EntryRect(m_rcItem, m_rcTextPadding), m_iFont,
                          PlainTextColor(), m_dwEditbkColor, L"", std::move(cb));
    // A null here is a normal outcome, not an error; the settings below would have nothing to act
    // on.
    if (!m_pNative) return;
    m_pNative->SetMaxChars(static_cast<int>(std::min(m_uMaxChar, 65535u)));
    m_pNative->SetPassword(m_bPasswordMode, m_cPasswordChar);
    m_pNative->SetReadOnly(m_bReadOnly);
    m_pNative->SetNumberOnly(m_bNumberOnly);
    m_pNative->SetText(m_sText);
}

void CEditUI::CloseNativeEntry() { m_pNative.reset(); }

// The entry has a rectangle of its own and must be moved whenever the control is, or it would stay
// behind when the layout changes. The base call comes first because EntryRect reads the new
// m_rcItem.
void CEditUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CLabelUI::SetPos(rc, bNeedInvalidate);
    if (m_pNative) m_pNative->SetRect(EntryRect(m_rcItem, m_rcTextPadding));
}

// A native entry does not vanish with the control it covers, so it is closed as soon as
// IsVisible() turns false. Showing the control again does not reopen it; that happens on the next
// UIEVENT_SETFOCUS.
void CEditUI::SetVisible(bool bVisible) {
    CLabelUI::SetVisible(bVisible);
    if (!IsVisible()) CloseNativeEntry();
}

// Same rule as in SetVisible, for visibility that is switched from inside the layer, such as by a
// container.
void CEditUI::SetInternVisible(bool bVisible) {
    CLabelUI::SetInternVisible(bVisible);
    if (!IsVisible()) CloseNativeEntry();
}

// Replaces the selection with the characters that pass the number filter and fit the limit.
// Deleting is the same operation with empty input. The result is false when there was nothing to
// insert and nothing selected, and callers then skip Changed().
bool CEditUI::Insert(const std::wstring& in) {
    std::wstring s;
    for (wchar_t c : in) {
        if (m_bNumberOnly && !(c >= L'0' && c <= L'9')) continue;
        s += c;
    }
    // The caret may lie before or after m_iSelStart, so both ends are sorted before use.
    int a = std::min(m_iSelStart, m_iCaret), b = std::max(m_iSelStart, m_iCaret);
    // The selected characters are about to go, so their space counts as free. With "abcd",
    // characters 1 to 3 selected and a limit of 5, room is 5 - (4 - 2) = 3; inserting "wxyz" gives
    // "awxyd" with the caret at 4.
    size_t room = m_uMaxChar - (m_sText.size() - static_cast<size_t>(b - a));
    if (s.size() > room) s.resize(room);
    if (s.empty() && a == b) return false;
    m_sText.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), s);
    m_iCaret = m_iSelStart = a + static_cast<int>(s.size());
    return true;
}

void CEditUI::DoEvent(TEventUI& event) {
    // A control that takes no mouse input hands mouse events to its parent, so a click acts on
    // what lies behind it. Focus and key events are still handled below.
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_pParent) m_pParent->DoEvent(event);
        return;
    }
    const int len = static_cast<int>(m_sText.size());
    switch (event.Type) {
        case UIEVENT_SETFOCUS:
            OpenNativeEntry();
            Invalidate();
            return;
        case UIEVENT_KILLFOCUS:
            CloseNativeEntry();
            Invalidate();
            return;
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            if (IsEnabled()) {
                // The focus comes first, so an entry opened by it is there when SetSelAll wants to
                // select its text.
                SetFocus();
                if (event.Type == UIEVENT_DBLCLICK) SetSelAll();
            }
            return;
        case UIEVENT_MOUSEENTER: m_bHot = true; Invalidate(); return;
        case UIEVENT_MOUSELEAVE: m_bHot = false; Invalidate(); return;
        case UIEVENT_CHAR:
            if (!IsEnabled()) return;
            // Backspace arrives as a character below the space, so it has to be tested before the
            // filter for control characters.
            if (event.chKey == VK_BACK) {
                if (m_bReadOnly) return;
                // With no selection, the character before the caret is selected and Insert(L"")
                // removes it: in "abc" with the caret at 3 the start becomes 2, leaving "ab". At
                // position 0 the range stays empty, so nothing changes and no notice is sent.
                if (m_iSelStart == m_iCaret && m_iCaret > 0) --m_iSelStart;
                if (Insert(L"")) Changed();
                return;
            }
            // Drops control characters such as Return and Tab; Return has its own case under
            // UIEVENT_KEYDOWN.
            if (event.chKey < L' ' || m_bReadOnly) return;
            if (Insert(std::wstring(1, event.chKey))) Changed();
            return;
        case UIEVENT_KEYDOWN:
            if (!IsEnabled()) return;
            switch (event.chKey) {
                case VK_RETURN:
                    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
                    return;
                case VK_DELETE:
                    if (m_bReadOnly) return;
                    // The mirror image of Backspace: the selection is stretched over the character
                    // after the caret, and at the end of the text it stays empty.
                    if (m_iSelStart == m_iCaret && m_iCaret < len) ++m_iSelStart;
                    if (Insert(L"")) Changed();
                    return;
                // Moving the caret sets both ends, which drops the selection. No repaint is asked
                // for, since PaintText draws neither caret nor selection.
                case VK_LEFT: m_iCaret = m_iSelStart = std::max(0, m_iCaret - 1); return;
                case VK_RIGHT: m_iCaret = m_iSelStart = std::min(len, m_iCaret + 1); return;
                case VK_HOME: m_iCaret = m_iSelStart = 0; return;
                case VK_END: m_iCaret = m_iSelStart = len; return;
                // Keys not used here leave the inner switch and reach CLabelUI::DoEvent, so the
                // base class still gets its turn.
                default: break;
            }
            break;
        default: break;
    }
    CLabelUI::DoEvent(event);
}

// Attributes act in the order they come: maxchar also cuts text that is already set. A negative
// maxchar becomes 0, and an empty passwordchar becomes an asterisk.
void CEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (EqualNoCase(pstrName, L"readonly")) SetReadOnly(ParseBool(pstrValue));
    else if (EqualNoCase(pstrName, L"numberonly")) SetNumberOnly(ParseBool(pstrValue));
    else if (EqualNoCase(pstrName, L"password")) SetPasswordMode(ParseBool(pstrValue));
    else if (EqualNoCase(pstrName, L"passwordchar")) SetPasswordChar(pstrValue && *pstrValue ? *pstrValue : L'*');
    else if (EqualNoCase(pstrName, L"maxchar")) SetMaxChar(static_cast<UINT>(std::max(0, ParseInt(pstrValue))));
    else if (EqualNoCase(pstrName, L"nativebkcolor")) SetNativeEditBkColor(ParseColor(pstrValue));
    else if (EqualNoCase(pstrName, L"normalimage")) m_sNormalImage = pstrValue;
    else if (EqualNoCase(pstrName, L"hotimage")) m_sHotImage = pstrValue;
    else if (EqualNoCase(pstrName, L"focusedimage")) m_sFocusedImage = pstrValue;
    else if (EqualNoCase(pstrName, L"disabledimage")) m_sDisabledImage = pstrValue;
    else CLabelUI::SetAttribute(pstrName, pstrValue);
}

// One state wins at a time: disabled, then focused, then hot, then normal. A state without an
// image of its own falls back to the normal image, so a skin can define that one alone.
void CEditUI::PaintStatusImage(IRenderEngine* render) {
    const CDuiString& img = !IsEnabled() ? m_sDisabledImage
                            : IsFocused() ? m_sFocusedImage
                            : m_bHot      ? m_sHotImage
                                          : m_sNormalImage;
    if (!img.empty()) DrawImage(render, img);
    else if (!m_sNormalImage.empty()) DrawImage(render, m_sNormalImage);
}

// Draws GetDisplayText() rather than m_sText, which keeps a password masked. DT_SINGLELINE is
// added whatever m_uTextStyle says.
void CEditUI::PaintText(IRenderEngine* render) {
    if (!m_pManager) return;
    CDuiString shown = GetDisplayText();
    if (shown.empty()) return;
    RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
            m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
    render->DrawText(rc, shown, PlainTextColor(), m_pManager->GetFontInfo(m_iFont),
                     DT_SINGLELINE | m_uTextStyle);
}

// ---- rich edit -------------------------------------------------------------

CRichEditUI::CRichEditUI() {
    // The CEditUI constructor has already run; this replaces its single-line, vertically centred
    // style with word wrapping.
    m_uTextStyle = DT_WORDBREAK;
    // The largest 32-bit int, since caret and selection are kept as int.
    m_uMaxChar = 0x7FFFFFFF;
}
LPCTSTR CRichEditUI::GetClass() const { return L"RichEditUI"; }
LPVOID CRichEditUI::GetInterface(LPCTSTR pstrName) {
    if (EqualNoCase(pstrName, L"RichEdit")) return static_cast<CRichEditUI*>(this);
    return CEditUI::GetInterface(pstrName);
}
UINT CRichEditUI::GetControlFlags() const {
    return CEditUI::GetControlFlags() | (m_bWantReturn ? UIFLAG_WANTRETURN : 0);
}

// Keeps the present text, treats null as nothing to add and leaves the caret behind the new text.
// Like SetText it sends no change notice.
void CRichEditUI::AppendText(LPCTSTR pstrText) {
    m_sText.append(pstrText ? pstrText : L"");
    m_iCaret = m_iSelStart = static_cast<int>(m_sText.size());
    Invalidate();
}

// Counts line feeds, not the lines that word wrapping produces on screen. Empty text has one line,
// and "a\nb\n" has three, the last of them empty.
int CRichEditUI::GetLineCount() const {
    return static_cast<int>(std::count(m_sText.begin(), m_sText.end(), L'\n')) + 1;
}

// The index counts from 0 and the line comes back without its line feed. In "ab\ncd", index 1
// moves start to 3 and returns "cd"; index 2 finds no further line feed and returns an empty
// string.
CDuiString CRichEditUI::GetLine(int index) const {
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        start = m_sText.find(L'\n', start);
        if (start == std::wstring::npos) return CDuiString();
        ++start;
    }
    size_t end = m_sText.find(L'\n', start);
    // start may equal the length when the text ends in a line feed; substr allows that and returns
    // an empty string.
    return CDuiString(m_sText.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
}

void CRichEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (EqualNoCase(pstrName, L"wantreturn")) m_bWantReturn = ParseBool(pstrValue);
    else if (EqualNoCase(pstrName, L"multiline")) {
        if (!ParseBool(pstrValue)) m_uTextStyle |= DT_SINGLELINE;
    } else CEditUI::SetAttribute(pstrName, pstrValue);
}

void CRichEditUI::DoEvent(TEventUI& event) {
    // With wantreturn set, Return becomes a line feed instead of the DUI_MSGTYPE_RETURN notice the
    // base class sends. A read-only box swallows the key without either.
    if (event.Type == UIEVENT_KEYDOWN && event.chKey == VK_RETURN && m_bWantReturn && IsEnabled()) {
        if (!m_bReadOnly && Insert(L"\n")) Changed();
        return;
    }
    // The wheel goes to the parent, so a scrolling container keeps moving while the mouse is over
    // the box.
    if (event.Type == UIEVENT_SCROLLWHEEL) {
        if (m_pParent) m_pParent->DoEvent(event);
        return;
    }
    CEditUI::DoEvent(event);
}

void CRichEditUI::PaintText(IRenderEngine* render) {
    if (!m_pManager || m_sText.empty()) return;
    RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
            m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
    render->DrawText(rc, GetDisplayText(), PlainTextColor(), m_pManager->GetFontInfo(m_iFont),
                     m_uTextStyle & ~DT_SINGLELINE);
}

// ---- progress ---------------------------------------------------------------

LPCTSTR CProgressUI::GetClass() const { return L"ProgressUI"; }
LPVOID CProgressUI::GetInterface(LPCTSTR pstrName) {
    if (EqualNoCase(pstrName, L"Progress")) return static_cast<CProgressUI*>(this);
    return CLabelUI::GetInterface(pstrName);
}
bool CProgressUI::IsHorizontal() const { return m_bHorizontal; }
void CProgressUI::SetHorizontal(bool b) {
    m_bHorizontal = b;
    Invalidate();
}
int CProgressUI::GetMinValue() const { return m_nMin; }
// Raises the maximum along with the minimum when needed, because std::clamp in SetValue requires
// min <= max. With 0 to 100 and value 30, SetMinValue(120) makes all three 120.
void CProgressUI::SetMinValue(int n) {
    m_nMin = n;
    if (m_nMax < m_nMin) m_nMax = m_nMin;
    SetValue(m_nValue);
}
int CProgressUI::GetMaxValue() const { return m_nMax; }
// A maximum below the minimum is lifted to the minimum; SetValue then pulls the present value into
// the new range.
void CProgressUI::SetMaxValue(int n) {
    m_nMax = std::max(n, m_nMin);
    SetValue(m_nValue);
}
int CProgressUI::GetValue() const { return m_nValue; }
// Values outside the range are clamped, not refused. No notice is sent from here; the slider adds
// its own for user input.
void CProgressUI::SetValue(int n) {
    m_nValue = std::clamp(n, m_nMin, m_nMax);
    Invalidate();
}
LPCTSTR CProgressUI::GetForeImage() const { return m_sForeImage.c_str(); }
void CProgressUI::SetForeImage(LPCTSTR s) {
    m_sForeImage = s;
    Invalidate();
}

// The part of the bar that the value covers, in the same coordinates as m_rcItem. On a horizontal
// bar 200 pixels wide with range 0 to 100, value 25 gives f = 0.25 and a width of 50. A vertical
// bar fills from the bottom up.
RECT CProgressUI::GetValueRect() const {
    RECT rc = m_rcItem;
    // An empty range would divide by zero below. The zero-sized rectangle makes PaintStatusImage
    // draw nothing.
    if (m_nMax <= m_nMin) return RECT{rc.left, rc.top, rc.left, rc.top};
    double f = double(m_nValue - m_nMin) / double(m_nMax - m_nMin);
    if (m_bHorizontal) rc.right = rc.left + static_cast<LONG>((rc.right - rc.left) * f);
    else rc.top = rc.bottom - static_cast<LONG>((rc.bottom - rc.top) * f);
    return rc;
}

// Attributes act in the order they come, so min and max belong before value: a value of 150 given
// while the maximum is still 100 is clamped to 100 and stays there when max becomes 200.
void CProgressUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (EqualNoCase(pstrName, L"foreimage")) SetForeImage(pstrValue);
    else if (EqualNoCase(pstrName, L"hor")) SetHorizontal(ParseBool(pstrValue));
    else if (EqualNoCase(pstrName, L"min")) SetMinValue(ParseInt(pstrValue));
    else if (EqualNoCase(pstrName, L"max")) SetMaxValue(ParseInt(pstrValue));
    else if (EqualNoCase(pstrName, L"value")) SetValue(ParseInt(pstrValue));
    else CLabelUI::SetAttribute(pstrName, pstrValue);
}

void CProgressUI::PaintStatusImage(IRenderEngine* render) {
    if (m_sForeImage.empty()) return;
    RECT v = GetValueRect();
    if (v.right <= v.left || v.bottom <= v.top) return;
    TDrawImage img;
    if (!TDrawImage::Parse(m_sForeImage, &img)) return;
    // The covered part of the image is drawn over the covered part of the bar.
    RECT dest{v.left - m_rcItem.left, v.top - m_rcItem.top, v.right - m_rcItem.left,
              v.bottom - m_rcItem.top};
    // The destination counts from the control's top left corner, which is why m_rcItem's origin
    // was subtracted above.
    img.hasDest = true;
    img.rcDest = dest;
    render->DrawImage(m_rcItem, m_rcPaint, img);
}

// ---- slider -----------------------------------------------------------------

CSliderUI::CSliderUI() = default;
LPCTSTR CSliderUI::GetClass() const { return L"SliderUI"; }
LPVOID CSliderUI::GetInterface(LPCTSTR pstrName) {
    if (EqualNoCase(pstrName, L"Slider")) return static_cast<CSliderUI*>(this);
    return CProgressUI::GetInterface(pstrName);
}
UINT CSliderUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }
// Disabling in the middle of a drag ends it: with the captured bit gone, later move and button-up
// events change nothing and send no notice.
void CSliderUI::SetEnabled(bool b) {
    CControlUI::SetEnabled(b);
    if (!b) m_uButtonState = 0;
}
int CSliderUI::GetChangeStep() const { return m_nStep; }
// At least 1, since a step of 0 would make the wheel do nothing and a negative one would reverse
// it.
void CSliderUI::SetChangeStep(int step) { m_nStep = std::max(1, step); }
SIZE CSliderUI::GetThumbSize() const { return m_szThumb; }
void CSliderUI::SetThumbSize(SIZE sz) { m_szThumb = sz; }
void CSliderUI::SetThumbImage(LPCTSTR s) { m_sThumbImage = s; }
void CSliderUI::SetThumbHotImage(LPCTSTR s) { m_sThumbHotImage = s; }
void CSliderUI::SetThumbPushedImage(LPCTSTR s) { m_sThumbPushedImage = s; }

// The thumb travels over the control's length less its own, so it stays inside at both ends. With
// a width of 110, a thumb of 10 and value 25 of 0 to 100, left is 100 * 0.25 = 25. Across the bar
// it is centred.
RECT CSliderUI::GetThumbRect() const {
    // An empty range puts the thumb at the low end instead of dividing by zero.
    double f = m_nMax > m_nMin ? double(m_nValue - m_nMin) / double(m_nMax - m_nMin) : 0;
    if (m_bHorizontal) {
        int left = m_rcItem.left +
                   static_cast<int>((m_rcItem.right - m_rcItem.left - m_szThumb.cx) * f);
        int top = (m_rcItem.bottom + m_rcItem.top - m_szThumb.cy) / 2;
        return RECT{left, top, left + m_szThumb.cx, top + m_szThumb.cy};
    }
    int left = (m_rcItem.right + m_rcItem.left - m_szThumb.cx) / 2;
    // Vertical sliders have their minimum at the bottom, matching the way GetValueRect fills.
    int top = m_rcItem.bottom - m_szThumb.cy -
              static_cast<int>((m_rcItem.bottom - m_rcItem.top - m_szThumb.cy) * f);
    return RECT{left, top, left + m_szThumb.cx, top + m_szThumb.cy};
}

// The reverse of GetThumbRect, taking the mouse as the centre of the thumb. With a width of 110, a
// thumb of 10 and the range 0 to 100, x = 30 gives (30 - 5) / 100 = 0.25 and so value 25.
int CSliderUI::ValueAt(POINT pt) const {
    double f;
    if (m_bHorizontal) {
        int span = m_rcItem.right - m_rcItem.left - m_szThumb.cx;
        f = span > 0 ? double(pt.x - m_rcItem.left - m_szThumb.cx / 2) / span : 0;
    } else {
        int span = m_rcItem.bottom - m_rcItem.top - m_szThumb.cy;
        f = span > 0 ? double(m_rcItem.bottom - pt.y - m_szThumb.cy / 2) / span : 0;
    }
    // A drag may run past either end of the control; clamping turns that into the minimum or
    // maximum. It also keeps f from being negative, so adding 0.5 and truncating rounds to the
    // nearest value.
    f = std::clamp(f, 0.0, 1.0);
    return m_nMin + static_cast<int>(f * (m_nMax - m_nMin) + 0.5);
}

void CSliderUI::DoEvent(TEventUI& event) {
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_pParent) m_pParent->DoEvent(event);
        return;
    }
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            if (IsEnabled()) {
                // A press anywhere on the bar jumps to that value and starts a drag. The captured
                // bit tells a drag from a mouse that merely passes over.
                m_uButtonState |= UISTATE_CAPTURED;
                SetValue(ValueAt(event.ptMouse));
            }
            return;
        case UIEVENT_MOUSEMOVE:
            // The value follows the mouse without a notice, so listeners hear once per drag, on
            // release.
            if (m_uButtonState & UISTATE_CAPTURED) SetValue(ValueAt(event.ptMouse));
            return;
        case UIEVENT_BUTTONUP:
            if (m_uButtonState & UISTATE_CAPTURED) {
                // A release counts when the press began on this slider; the final position is
                // taken before the notice goes out.
                m_uButtonState &= ~UISTATE_CAPTURED;
                SetValue(ValueAt(event.ptMouse));
                if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED);
            }
            return;
        case UIEVENT_SCROLLWHEEL:
            if (IsEnabled()) {
                // SetValue clamps, so a wheel turn at the end of the range may change nothing;
                // comparing with the old value avoids an empty notice.
                int before = m_nValue;
                // wParam carries SB_LINEUP (0) for wheel up, as the manager sends it.
                SetValue(m_nValue + (LOWORD(event.wParam) == SB_LINEUP ? m_nStep : -m_nStep));
                if (before != m_nValue && m_pManager) {
                    m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED);
                }
            }
            return;
        default: break;
    }
    CProgressUI::DoEvent(event);
}

void CSliderUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (EqualNoCase(pstrName, L"thumbimage")) SetThumbImage(pstrValue);
    else if (EqualNoCase(pstrName, L"thumbhotimage")) SetThumbHotImage(pstrValue);
    else if (EqualNoCase(pstrName, L"thumbpushedimage")) SetThumbPushedImage(pstrValue);
    else if (EqualNoCase(pstrName, L"thumbsize")) SetThumbSize(ParseSize(pstrValue));
    else if (EqualNoCase(pstrName, L"step")) SetChangeStep(ParseInt(pstrValue));
    else CProgressUI::SetAttribute(pstrName, pstrValue);
}

// The bar is painted first so that the thumb lies on top of it. During a drag the pushed image is
// used if there is one, otherwise the plain thumb image.
void CSliderUI::PaintStatusImage(IRenderEngine* render) {
    CProgressUI::PaintStatusImage(render);
    const CDuiString& img = (m_uButtonState & UISTATE_CAPTURED) && !m_sThumbPushedImage.empty()
                                ? m_sThumbPushedImage
                                : m_sThumbImage;
    TDrawImage di;
    // If the image description does not parse, the bar is left without a visible thumb; the mouse
    // still works, as it does not depend on the image.
    if (!TDrawImage::Parse(img, &di)) return;
    RECT t = GetThumbRect();
    di.hasDest = true;
    di.rcDest = RECT{t.left - m_rcItem.left, t.top - m_rcItem.top, t.right - m_rcItem.left,
                     t.bottom - m_rcItem.top};
    render->DrawImage(m_rcItem, m_rcPaint, di);
}

// ---- scroll bar -------------------------------------------------------------

CScrollBarUI::CScrollBarUI() { m_cxyFixed = SIZE{16, 0}; }
LPCTSTR CScrollBarUI::GetClass() const { return L"ScrollBarUI"; }
LPVOID CScrollBarUI::GetInterface(LPCTSTR pstrName) {
    if (EqualNoCase(pstrName, L"ScrollBar")) return static_cast<CScrollBarUI*>(this);
    return CControlUI::GetInterface(pstrName);
}
CControlUI* CScrollBarUI::GetOwner() const { return m_pOwner; }
// onScroll is called with the new position on each change made through SetScrollPos. DoEvent
// passes wheel and key events to pOwner, so the owner has to outlive the bar or be replaced first.
void CScrollBarUI::SetOwner(CControlUI* pOwner, std::function<void(int)> onScroll) {
    m_pOwner = pOwner;
    m_onScroll = std::move(onScroll);
}
bool CScrollBarUI::IsHorizontal() const { return m_bHorizontal; }
// Turns the bar by moving its thickness to the other dimension: a fixed size of 16,0 becomes 0,16.
// A thickness already set for the new direction is kept.
void CScrollBarUI::SetHorizontal(bool b) {
    if (m_bHorizontal == b) return;
    m_bHorizontal = b;
    // A bar is as thick as its buttons and stretches along its length.
    if (b) {
        if (m_cxyFixed.cy == 0) m_cxyFixed.cy = m_cxyFixed.cx;
        m_cxyFixed.cx = 0;
    } else {
        if (m_cxyFixed.cx == 0) m_cxyFixed.cx = m_cxyFixed.cy;
        m_cxyFixed.cy = 0;
    }
    NeedParentUpdate();
}
int CScrollBarUI::GetScrollRange() const { return m_nRange; }
// The range is the highest scroll position, not the content length; below 0 it becomes 0. A
// position beyond the new range is pulled in without calling m_onScroll, so an owner that shrinks
// the range should read GetScrollPos afterwards.
void CScrollBarUI::SetScrollRange(int n) {
    m_nRange = std::max(0, n);
    m_nScrollPos = std::clamp(m_nScrollPos, 0, m_nRange);
    Layout();
}
int CScrollBarUI::GetScrollPos() const { return m_nScrollPos; }
// Buttons, paging, dragging and attributes all move the bar through here, so clamping and the
// callback apply to each of them.
void CScrollBarUI::SetScrollPos(int n) {
    n = std::clamp(n, 0, m_nRange);
    // Besides saving work, this ends the loop when an owner answers the callback by setting the
    // same position again.
    if (n == m_nScrollPos) return;
    m_nScrollPos = n;
    Layout();
    Invalidate();
    // Called last, when the position and the thumb rectangle already agree, because the owner may
    // query or move the bar from inside the callback.
    if (m_onScroll) m_onScroll(n);
}
int CScrollBarUI::GetLineSize() const { return m_nLineSize; }
void CScrollBarUI::SetLineSize(int n) { m_nLineSize = std::max(1, n); }
// A page is the full length of the bar, end buttons included, the same measure Layout uses for the
// thumb. It is never less than one line, so a bar with no size yet still moves.
void CScrollBarUI::PageUp() {
    int page = m_bHorizontal ? m_rcItem.right - m_rcItem.left : m_rcItem.bottom - m_rcItem.top;
    SetScrollPos(m_nScrollPos - std::max(page, m_nLineSize));
}
void CScrollBarUI::PageDown() {
    int page = m_bHorizontal ? m_rcItem.right - m_rcItem.left : m_rcItem.bottom - m_rcItem.top;
    SetScrollPos(m_nScrollPos + std::max(page, m_nLineSize));
}

// The pointer leads into m_images and may dangle after the next SetImage, so copy the text if it
// is to be kept. A name that was not set gives an empty string.
LPCTSTR CScrollBarUI::GetImage(LPCTSTR attribute) const {
    for (const auto& [k, v] : m_images) {
        if (EqualNoCase(k.c_str(), attribute)) return v.c_str();
    }
    return L"";
}
// Overwrites an entry whose name matches without regard to case, so each name is stored once and
// GetImage has one answer. A null image is stored as empty, which brings back the fallback
// drawing.
void CScrollBarUI::SetImage(LPCTSTR attribute, LPCTSTR image) {
    for (auto& [k, v] : m_images) {
        if (EqualNoCase(k.c_str(), attribute)) {
            v = image ? image : L"";
            Invalidate();
            return;
        }
    }
    m_images.emplace_back(attribute, image ? image : L"");
    Invalidate();
}
RECT CScrollBarUI::GetThumbRect() const { return m_rcThumb; }
RECT CScrollBarUI::GetButton1Rect() const { return m_rcButton1; }
RECT CScrollBarUI::GetButton2Rect() const { return m_rcButton2; }

void CScrollBarUI::SetPos(RECT rc, bool bNeedInvalidate) {
    // The base class stores the rectangle that Layout then divides up, so the order matters.
    CControlUI::SetPos(rc, bNeedInvalidate);
    Layout();
}

// The thumb is the visible fraction of the rail, never shorter than the bar
// is thick. 64-bit arithmetic: ranges of long virtual lists times rail
// lengths overflow 32 bits.
int CScrollBarUI::ThumbLength(int rail, int page, int thickness) const {
    if (rail <= 0) return 0;
    // The range is what lies beyond the visible page, so the whole content is range plus page.
    std::int64_t total = std::int64_t(m_nRange) + page;
    // With a rail of 168, a page of 200 and a range of 800 this is 168 * 200 / 1000 = 33. At a
    // range of 9800 it would be 3, and the next line lifts it to the bar's thickness.
    int thumb = total > 0 ? static_cast<int>(std::int64_t(rail) * page / total) : rail;
    // The rail limit is applied last, so on a very short bar the thumb shrinks below the thickness
    // rather than covering the buttons.
    return std::min(std::max(thumb, thickness), rail);
}

// Maps the position onto the part of the rail the thumb leaves free: with 135 pixels free and a
// range of 800, position 400 gives 135 * 400 / 800 = 67. At the full range the result equals free,
// which puts the thumb against the second button.
int CScrollBarUI::ThumbOffset(int free) const {
    if (m_nRange <= 0 || free <= 0) return 0;
    return static_cast<int>(std::int64_t(free) * m_nScrollPos / m_nRange);
}

// Rebuilds the three rectangles that painting and hit testing share. The end buttons are squares
// as large as the bar is thick, and a hidden one gets no length, which goes to the rail. A
// vertical bar 16 wide and 200 high has a rail of 168; with a thumb of 33 at offset 67 the thumb
// runs from 83 to 116.
void CScrollBarUI::Layout() {
    RECT rc = m_rcItem;
    if (m_bHorizontal) {
        int h = rc.bottom - rc.top;
        int b1 = m_bShowButton1 ? h : 0, b2 = m_bShowButton2 ? h : 0;
        m_rcButton1 = RECT{rc.left, rc.top, rc.left + b1, rc.bottom};
        m_rcButton2 = RECT{rc.right - b2, rc.top, rc.right, rc.bottom};
        int rail = rc.right - rc.left - b1 - b2;
        int page = rc.right - rc.left;
        int thumb = ThumbLength(rail, page, h);
        int left = rc.left + b1 + ThumbOffset(rail - thumb);
        m_rcThumb = RECT{left, rc.top, left + thumb, rc.bottom};
    } else {
        int w = rc.right - rc.left;
        int b1 = m_bShowButton1 ? w : 0, b2 = m_bShowButton2 ? w : 0;
        m_rcButton1 = RECT{rc.left, rc.top, rc.right, rc.top + b1};
        m_rcButton2 = RECT{rc.left, rc.bottom - b2, rc.right, rc.bottom};
        int rail = rc.bottom - rc.top - b1 - b2;
        int page = rc.bottom - rc.top;
        int thumb = ThumbLength(rail, page, w);
        int top = rc.top + b1 + ThumbOffset(rail - thumb);
        m_rcThumb = RECT{rc.left, top, rc.right, top + thumb};
    }
}

void CScrollBarUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            if (!IsEnabled()) return;
            if (win::PtInRect(&m_rcButton1, event.ptMouse)) {
                m_uButton1State |= UISTATE_PUSHED;
                SetScrollPos(m_nScrollPos - m_nLineSize);
            } else if (win::PtInRect(&m_rcButton2, event.ptMouse)) {
                m_uButton2State |= UISTATE_PUSHED;
                SetScrollPos(m_nScrollPos + m_nLineSize);
            } else if (win::PtInRect(&m_rcThumb, event.ptMouse)) {
                // Start point and start position are both kept, and each move is computed from
                // them. Adding up single moves would add up their rounding errors as well.
                m_uThumbState |= UISTATE_CAPTURED | UISTATE_PUSHED;
                m_ptLastMouse = event.ptMouse;
                m_nLastScrollPos = m_nScrollPos;
            } else {
                // The press hit the rail, so the bar moves one page towards the mouse, depending
                // on which side of the thumb it lies.
                bool before = m_bHorizontal ? event.ptMouse.x < m_rcThumb.left
                                            : event.ptMouse.y < m_rcThumb.top;
                if (before) PageUp();
                else PageDown();
            }
            // Needed even when the position did not change, for instance at the end of the range,
            // because the pressed part now looks different.
            Invalidate();
            return;
        case UIEVENT_MOUSELEAVE:
            // A point just outside the bar lies in none of the parts, so SetHotPart clears all the
            // hot bits.
            SetHotPart(POINT{m_rcItem.left - 1, m_rcItem.top - 1});
            return;
        case UIEVENT_MOUSEMOVE:
            // During a drag the mouse may leave the thumb; the hot part is left as it was until
            // the button is released.
            if (!(m_uThumbState & UISTATE_CAPTURED)) SetHotPart(event.ptMouse);
            if (m_uThumbState & UISTATE_CAPTURED) {
                // The distance the thumb can travel: the space between the buttons less the thumb
                // itself, the same length ThumbOffset works with.
                int rail = m_bHorizontal ? (m_rcButton2.left - m_rcButton1.right) -
                                               (m_rcThumb.right - m_rcThumb.left)
                                         : (m_rcButton2.top - m_rcButton1.bottom) -
                                               (m_rcThumb.bottom - m_rcThumb.top);
                int moved = m_bHorizontal ? event.ptMouse.x - m_ptLastMouse.x
                                          : event.ptMouse.y - m_ptLastMouse.y;
                if (rail > 0) {
                    // Scales pixels to positions: with 135 pixels of travel and a range of 800,
                    // moving 27 pixels scrolls by 27 * 800 / 135 = 160. The 64-bit product is
                    // clamped before it is narrowed to int.
                    std::int64_t pos = m_nLastScrollPos + std::int64_t(moved) * m_nRange / rail;
                    SetScrollPos(static_cast<int>(std::clamp<std::int64_t>(pos, 0, m_nRange)));
                }
            }
            return;
        // All the pressed bits are cleared wherever the mouse is, since the release may come
        // outside the part that was pressed.
        case UIEVENT_BUTTONUP:
            m_uButton1State &= ~UISTATE_PUSHED;
            m_uButton2State &= ~UISTATE_PUSHED;
            m_uThumbState &= ~(UISTATE_CAPTURED | UISTATE_PUSHED);
            Invalidate();
            return;
        case UIEVENT_SCROLLWHEEL:
        case UIEVENT_KEYDOWN:
        case UIEVENT_KEYUP:
        case UIEVENT_CHAR:
            // The owner scrolls as it does for its own wheel and keys (the
            // bar takes the focus when clicked).
            if (m_pOwner) {
                m_pOwner->DoEvent(event);
                return;
            }
            if (event.Type == UIEVENT_SCROLLWHEEL) {
                // Without an owner the bar scrolls itself by one line. Wheel up goes towards 0
                // here, whereas on a slider it raises the value.
                SetScrollPos(m_nScrollPos + (LOWORD(event.wParam) == SB_LINEUP ? -m_nLineSize
                                                                              : m_nLineSize));
                return;
            }
            break;
        default: break;
    }
    CControlUI::DoEvent(event);
}

// The part under the mouse shows its hot image.
void CScrollBarUI::SetHotPart(POINT pt) {
    UINT* states[] = {&m_uButton1State, &m_uButton2State, &m_uThumbState};
    const RECT* rects[] = {&m_rcButton1, &m_rcButton2, &m_rcThumb};
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        UINT hot = win::PtInRect(rects[i], pt) ? UISTATE_HOT : 0;
        // Parts whose hot bit is already right are skipped, so moving the mouse within one part
        // causes no repaint.
        if ((*states[i] & UISTATE_HOT) == hot) continue;
        *states[i] = (*states[i] & ~UISTATE_HOT) | hot;
        changed = true;
    }
    if (changed) Invalidate();
}

void CScrollBarUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring n(pstrName ? pstrName : L"");
    // Any name with something before "image" is stored as it stands, and PaintPart looks it up
    // later. The length test also keeps size() - 5 from wrapping around on short names.
    if (n.size() > 5 && CompareNoCase(n.substr(n.size() - 5).c_str(), L"image") == 0) {
        SetImage(pstrName, pstrValue);
    } else if (EqualNoCase(pstrName, L"hor")) SetHorizontal(ParseBool(pstrValue));
    else if (EqualNoCase(pstrName, L"linesize")) SetLineSize(ParseInt(pstrValue));
    else if (EqualNoCase(pstrName, L"range")) SetScrollRange(ParseInt(pstrValue));
    else if (EqualNoCase(pstrName, L"value")) SetScrollPos(ParseInt(pstrValue));
    else if (EqualNoCase(pstrName, L"showbutton1")) m_bShowButton1 = ParseBool(pstrValue);
    else if (EqualNoCase(pstrName, L"showbutton2")) m_bShowButton2 = ParseBool(pstrValue);
    else CControlUI::SetAttribute(pstrName, pstrValue);
}

// Picks the image by name, made of the part and its state: a hot thumb asks for "thumbhotimage"
// and, if that is empty, "thumbnormalimage". Disabled comes before pushed, and pushed before hot.
void CScrollBarUI::PaintPart(IRenderEngine* render, const RECT& rc, const wchar_t* part,
                             UINT state) {
    // Hidden buttons and a bar that has not been laid out have empty rectangles and end here.
    if (rc.right <= rc.left || rc.bottom <= rc.top) return;
    std::wstring base(part);
    std::wstring name = !IsEnabled()                ? base + L"disabledimage"
                        : (state & UISTATE_PUSHED) ? base + L"pushedimage"
                        : (state & UISTATE_HOT)    ? base + L"hotimage"
                                                   : base + L"normalimage";
    std::wstring img = GetImage(name.c_str());
    if (img.empty()) img = GetImage((base + L"normalimage").c_str());
    TDrawImage di;
    if (!TDrawImage::Parse(img, &di)) {
        // A bar without skin images still shows: plain rail, buttons and thumb.
        if (base == L"rail") return;
        DWORD color = base == L"bk"                 ? 0xFFF0F2F4
                      : (state & UISTATE_PUSHED)    ? 0xFF8A949E
                      : (state & UISTATE_HOT)       ? 0xFFA8B0B8
                      : base == L"thumb"            ? 0xFFC2C8CE
                                                    : 0xFFE0E4E8;
        if (!IsEnabled()) color = 0xFFE8E8E8;
        RECT r = rc;
        // Buttons and thumb are drawn one pixel smaller on each side, so the background shows
        // around them and keeps them apart.
        if (base != L"bk") win::InflateRect(&r, -1, -1);
        render->FillRect(r, color);
        return;
    }
    // As with the progress bar, the destination is relative to the control's own corner.
    di.hasDest = true;
    di.rcDest = RECT{rc.left - m_rcItem.left, rc.top - m_rcItem.top, rc.right - m_rcItem.left,
                     rc.bottom - m_rcItem.top};
    render->DrawImage(m_rcItem, m_rcPaint, di);
}

void CScrollBarUI::DoPaint(IRenderEngine* render, const RECT& rcPaint) {
    // Kept first because PaintPart hands m_rcPaint to the render engine with every image.
    m_rcPaint = rcPaint;
    PaintPart(render, m_rcItem, L"bk", 0);
    if (m_bShowButton1) PaintPart(render, m_rcButton1, L"button1", m_uButton1State);
    if (m_bShowButton2) PaintPart(render, m_rcButton2, L"button2", m_uButton2State);
    // With a range of 0 there is nothing to scroll, so no thumb is shown. The rail image uses the
    // thumb's rectangle and is drawn over it.
    if (m_nRange > 0) {
        PaintPart(render, m_rcThumb, L"thumb", m_uThumbState);
        PaintPart(render, m_rcThumb, L"rail", m_uThumbState);
    }
}

// ---- date and time -----------------------------------------------------------

int DayOfWeek(int y, int m, int d) {
    // Returns 0 for Sunday to 6 for Saturday, the numbering that tm_wday and wDayOfWeek use.
    // Months count from 1.
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // A leap day comes after January and February, so these two months count with the year before
    // and do not get its extra day.
    if (m < 3) y -= 1;
    // For y = 2000, m = 3, d = 1 the sum is 2000 + 500 - 20 + 5 + 2 + 1 = 2488, and 2488 % 7 = 3,
    // a Wednesday.
    return (y + y / 4 - y / 100 + y / 400 + t[(m - 1) % 12] + d) % 7;
}

// Gregorian leap years: February has 29 days in 2000, which divides by 400, but 28 in 1900.
static int DaysIn(int y, int m) {
    static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return d[(m - 1) % 12];
}

// Starts with the current local time. struct tm counts years from 1900 and months from 0, hence
// the offsets.
CDateTimeUI::CDateTimeUI() {
    m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    m_sysTime.wYear = static_cast<WORD>(tm.tm_year + 1900);
    m_sysTime.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    m_sysTime.wDay = static_cast<WORD>(tm.tm_mday);
    m_sysTime.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    m_sysTime.wHour = static_cast<WORD>(tm.tm_hour);
    m_sysTime.wMinute = static_cast<WORD>(tm.tm_min);
    // tm_sec can be 60 in a leap second, which ParseTime would refuse when the shown text is typed
    // back in.
    m_sysTime.wSecond = static_cast<WORD>(std::min(tm.tm_sec, 59));
    UpdateText();
}
CDateTimeUI::~CDateTimeUI() = default;
LPCTSTR CDateTimeUI::GetClass() const { return L"DateTimeUI"; }
LPVOID CDateTimeUI::GetInterface(LPCTSTR pstrName) {
    if (EqualNoCase(pstrName, L"DateTime")) return static_cast<CDateTimeUI*>(this);
    return CLabelUI::GetInterface(pstrName);
}
UINT CDateTimeUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_TABSTOP : 0; }

// Writing through this reference changes neither the shown text nor the weekday; SetTime keeps all
// of them in step.
SYSTEMTIME& CDateTimeUI::GetTime() { return m_sysTime; }
// The weekday is worked out from the date, so the caller need not fill in wDayOfWeek. Null is
// ignored, and no notice is sent.
void CDateTimeUI::SetTime(SYSTEMTIME* pst) {
    if (!pst) return;
    m_sysTime = *pst;
    m_sysTime.wDayOfWeek = static_cast<WORD>(DayOfWeek(pst->wYear, pst->wMonth, pst->wDay));
    UpdateText();
}
void CDateTimeUI::SetReadOnly(bool b) { m_bReadOnly = b; }
bool CDateTimeUI::IsReadOnly() const { return m_bReadOnly; }
// Format 0 shows the date, 1 date and time, 2 the time; other numbers are clamped to these.
// m_sysTime keeps all its fields, so switching the format loses nothing.
void CDateTimeUI::SetFormat(int format, bool bSpin) {
    m_nFormat = std::clamp(format, 0, 2);
    m_bSpin = bSpin;
    UpdateText();
}
int CDateTimeUI::GetFormat() const { return m_nFormat; }

// Fields are padded with zeros to a fixed width, and ParseTime reads the same layouts back.
CDuiString CDateTimeUI::FormatTime(const SYSTEMTIME& st, int format) {
    wchar_t buf[64];
    if (format == 2) {
        swprintf(buf, 64, L"%02u:%02u:%02u", st.wHour, st.wMinute, st.wSecond);
    } else if (format == 1) {
        swprintf(buf, 64, L"%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour,
                 st.wMinute, st.wSecond);
    } else {
        swprintf(buf, 64, L"%04u-%02u-%02u", st.wYear, st.wMonth, st.wDay);
    }
    return CDuiString(buf);
}

// st is both input and output: fields the format does not show are taken from it, so typing a time
// keeps the date and typing a date keeps the time. On failure it is left unchanged.
bool CDateTimeUI::ParseTime(const CDuiString& text, int format, SYSTEMTIME* st) {
    int y = st->wYear, mo = st->wMonth, d = st->wDay, h = 0, mi = 0, s = 0;
    wchar_t tail = 0;
    int n;
    if (format == 2) {
        // The extra %lc catches anything after the last number: "10:20:30x" fills four fields
        // instead of three and is refused, as is a trailing space.
        n = swscanf(text.c_str(), L"%d:%d:%d%lc", &h, &mi, &s, &tail);
        if (n != 3) return false;
    } else if (format == 1) {
        n = swscanf(text.c_str(), L"%d-%d-%d %d:%d:%d%lc", &y, &mo, &d, &h, &mi, &s, &tail);
        if (n != 6) return false;
    } else {
        n = swscanf(text.c_str(), L"%d-%d-%d%lc", &y, &mo, &d, &tail);
        if (n != 3) return false;
        h = st->wHour, mi = st->wMinute, s = st->wSecond;
    }
    // The year limits are those of SYSTEMTIME. The month is tested before DaysIn is called with
    // it, and a 30 February is refused rather than moved into March.
    if (y < 1601 || y > 30827 || mo < 1 || mo > 12 || d < 1 || d > DaysIn(y, mo) || h < 0 ||
        h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) {
        return false;
    }
    // Nothing is written until every field has passed, so a refused text cannot leave a
    // half-changed time.
    st->wYear = static_cast<WORD>(y);
    st->wMonth = static_cast<WORD>(mo);
    st->wDay = static_cast<WORD>(d);
    st->wHour = static_cast<WORD>(h);
    st->wMinute = static_cast<WORD>(mi);
    st->wSecond = static_cast<WORD>(s);
    st->wDayOfWeek = static_cast<WORD>(DayOfWeek(y, mo, d));
    return true;
}

// m_sText is always derived from m_sysTime here, so call this after any change to the time or the
// format.
void CDateTimeUI::UpdateText() {
    m_sText = FormatTime(m_sysTime, m_nFormat);
    if (m_pNative) m_pNative->SetText(m_sText);
    Invalidate();
}

// Turns m_sTyped into the new time. Refused text is kept in m_sRefused, the old time is shown
// again and DUI_MSGTYPE_TIMEINVALID goes out.
void CDateTimeUI::CommitTyped() {
    SYSTEMTIME st = m_sysTime;
    bool ok = ParseTime(m_sTyped, m_nFormat, &st);
    if (!ok) m_sRefused = m_sTyped;
    // Cleared before any notice is sent: if a handler moves the focus, UIEVENT_KILLFOCUS finds
    // nothing typed and does not commit a second time.
    m_sTyped.clear();
    if (!ok) {
        if (m_pNative) m_pNative->SetText(m_sText);  // back to the time it keeps
        Invalidate();
        if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TIMEINVALID, 0, 0, true);
        return;
    }
    // Compared in format 1, which has both date and time, whatever format is shown. Typing the
    // same time again therefore sends no notice.
    const bool changed = FormatTime(st, 1) != FormatTime(m_sysTime, 1);
    // The new time is stored before the notice, so a handler calling GetTime reads it.
    m_sysTime = st;
    UpdateText();
    if (changed && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
}

void CDateTimeUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CLabelUI::SetPos(rc, bNeedInvalidate);
    if (m_pNative) m_pNative->SetRect(EntryRect(m_rcItem, m_rcTextPadding));
}

void CDateTimeUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_SETFOCUS:
            // With an entry open, its callback replaces m_sTyped with the whole text on each
            // change; without one, UIEVENT_CHAR below builds it up character by character. Either
            // way the time itself stays as it is until CommitTyped.
            if (!m_pNative && IsEnabled() && !m_bReadOnly) {
                NativeEntryCallbacks cb;
                cb.onChanged = [this](const std::wstring& text) { m_sTyped = text; };
                cb.onReturn = [this] {
                    if (!m_sTyped.empty()) CommitTyped();
                };
                cb.onEscape = PassEscape;
                // A background colour of 0 counts as not set and gives an opaque white entry.
                m_pNative = OpenEntry(m_pManager, EntryRect(m_rcItem, m_rcTextPadding), m_iFont,
                                      PlainTextColor(), GetBkColor() ? GetBkColor() : 0xFFFFFFFF,
                                      m_sText, std::move(cb));
            }
            break;
        case UIEVENT_BUTTONDOWN:
            if (IsEnabled()) SetFocus();
            return;
        case UIEVENT_CHAR:
            if (!IsEnabled() || m_bReadOnly) return;
            if (event.chKey == VK_BACK) {
                if (!m_sTyped.empty()) m_sTyped.pop_back();
            } else if (event.chKey >= L' ') {
                m_sTyped += event.chKey;
            }
            return;
        case UIEVENT_KEYDOWN:
            // With nothing typed there is nothing to commit, and Return goes on to the base class
            // like other keys.
            if (event.chKey == VK_RETURN && !m_sTyped.empty()) {
                CommitTyped();
                return;
            }
            break;
        case UIEVENT_KILLFOCUS:
            // Leaving the box takes what was typed, as Return does: a click
            // elsewhere (the search button too) sees the new time.
            if (!m_sTyped.empty()) CommitTyped();
            // Closed after the commit, since CommitTyped still writes the resulting text into the
            // entry.
            m_pNative.reset();
            break;
        default: break;
    }
    CLabelUI::DoEvent(event);
}

// The format attribute passes the present m_bSpin along, because SetFormat sets both at once.
void CDateTimeUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (EqualNoCase(pstrName, L"format")) SetFormat(ParseInt(pstrValue), m_bSpin);
    else if (EqualNoCase(pstrName, L"readonly")) SetReadOnly(ParseBool(pstrValue));
    else CLabelUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace dui
