// Input and value controls: edit, rich edit, progress, slider, scroll bar
// and date-time picker. Typing reaches edits as the paint manager's key
// events; every change notifies the window as the pages expect.
//
// Threads: UI thread of the owning window only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "dui/UICommonControls.h"

namespace dui {

class INativeEntry;

// Single-line text entry. Characters are inserted at the caret; Back and
// Delete remove, Left/Right/Home/End move the caret. Every change notifies
// "textchanged", Return notifies "return"; the manager notifies "killfocus".
// On a display back end with native entries, a native entry lies over the
// text while the edit has the focus and text is typed there (password, number
// only, read-only and the maximum length hold there too); its changes come
// back with the same notifications.
class CEditUI : public CLabelUI {
public:
    CEditUI();
    ~CEditUI() override;
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;

    void SetText(LPCTSTR pstrText) override;
    void SetMaxChar(UINT uMax);
    UINT GetMaxChar() const;
    void SetReadOnly(bool bReadOnly);
    bool IsReadOnly() const;
    void SetPasswordMode(bool bPasswordMode);
    bool IsPasswordMode() const;
    void SetPasswordChar(TCHAR cPasswordChar);
    TCHAR GetPasswordChar() const;
    void SetNumberOnly(bool bNumberOnly);
    bool IsNumberOnly() const;
    void SetNativeEditBkColor(DWORD dwBkColor);
    DWORD GetNativeEditBkColor() const;
    void SetSel(long nStartChar, long nEndChar);
    void SetSelAll();
    int GetCaret() const;
    // What the control shows: the text, or password characters.
    CDuiString GetDisplayText() const;

    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintStatusImage(IRenderEngine* render) override;
    void PaintText(IRenderEngine* render) override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;

protected:
    // Inserts over the selection; false when nothing could be inserted.
    bool Insert(const std::wstring& s);
    void Changed();
    // Multi-line edits keep typing through the window.
    virtual bool UsesNativeEntry() const { return true; }
    void OpenNativeEntry();
    void CloseNativeEntry();

    std::unique_ptr<INativeEntry> m_pNative;

    UINT m_uMaxChar = 255;
    bool m_bReadOnly = false;
    bool m_bPasswordMode = false;
    bool m_bNumberOnly = false;
    TCHAR m_cPasswordChar = L'*';
    DWORD m_dwEditbkColor = 0xFFFFFFFF;
    int m_iCaret = 0;
    int m_iSelStart = 0;  // selection is [m_iSelStart, m_iCaret) when they differ
    CDuiString m_sNormalImage, m_sHotImage, m_sFocusedImage, m_sDisabledImage;
    bool m_bHot = false;
};

// Multi-line text; read-only logs append lines at the end.
class CRichEditUI : public CEditUI {
public:
    CRichEditUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;
    // Appends a text at the end (a new line starts with "\n").
    void AppendText(LPCTSTR pstrText);
    int GetLineCount() const;
    CDuiString GetLine(int index) const;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoEvent(TEventUI& event) override;
    void PaintText(IRenderEngine* render) override;

protected:
    bool UsesNativeEntry() const override { return false; }
    bool m_bWantReturn = true;
};

class CProgressUI : public CLabelUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    bool IsHorizontal() const;
    void SetHorizontal(bool bHorizontal = true);
    int GetMinValue() const;
    void SetMinValue(int nMin);
    int GetMaxValue() const;
    void SetMaxValue(int nMax);
    int GetValue() const;
    // Clamped into the range.
    void SetValue(int nValue);
    LPCTSTR GetForeImage() const;
    void SetForeImage(LPCTSTR pStrImage);
    // The part of the control the value covers.
    RECT GetValueRect() const;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintStatusImage(IRenderEngine* render) override;

protected:
    bool m_bHorizontal = true;
    int m_nMin = 0;
    int m_nMax = 100;
    int m_nValue = 0;
    CDuiString m_sForeImage;
};

// A progress the user drags: button down and moves set the value, the
// button up notifies "valuechanged"; the wheel steps by the step size.
class CSliderUI : public CProgressUI {
public:
    CSliderUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;
    void SetEnabled(bool bEnable = true) override;
    int GetChangeStep() const;
    void SetChangeStep(int step);
    SIZE GetThumbSize() const;
    void SetThumbSize(SIZE szXY);
    RECT GetThumbRect() const;
    void SetThumbImage(LPCTSTR pStrImage);
    void SetThumbHotImage(LPCTSTR pStrImage);
    void SetThumbPushedImage(LPCTSTR pStrImage);
    // The value a point of the control stands for.
    int ValueAt(POINT pt) const;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintStatusImage(IRenderEngine* render) override;

protected:
    int m_nStep = 1;
    SIZE m_szThumb{10, 10};
    UINT m_uButtonState = 0;
    CDuiString m_sThumbImage, m_sThumbHotImage, m_sThumbPushedImage;
};

// A scroll bar: two buttons, a thumb and a rail, each with images by state.
// The owner (a list or container) is told of every position change.
class CScrollBarUI : public CControlUI {
public:
    CScrollBarUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    CControlUI* GetOwner() const;
    // `onScroll` runs with the new position on every change.
    void SetOwner(CControlUI* pOwner, std::function<void(int)> onScroll = nullptr);
    bool IsHorizontal() const;
    void SetHorizontal(bool bHorizontal = true);
    int GetScrollRange() const;
    void SetScrollRange(int nRange);
    int GetScrollPos() const;
    void SetScrollPos(int nPos);
    int GetLineSize() const;
    void SetLineSize(int nSize);
    void PageUp();
    void PageDown();

    // Image attribute names as skins spell them: button1normalimage,
    // button1hotimage, button1pushedimage, button1disabledimage, button2…,
    // thumbnormalimage, thumbhotimage, thumbpushedimage, thumbdisabledimage,
    // railnormalimage…, bknormalimage…
    LPCTSTR GetImage(LPCTSTR attribute) const;
    void SetImage(LPCTSTR attribute, LPCTSTR pStrImage);
    RECT GetThumbRect() const;
    RECT GetButton1Rect() const;
    RECT GetButton2Rect() const;

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoPaint(IRenderEngine* render, const RECT& rcPaint) override;

protected:
    void Layout();
    int ThumbLength(int rail, int page, int thickness) const;
    int ThumbOffset(int free) const;
    void SetHotPart(POINT pt);
    void PaintPart(IRenderEngine* render, const RECT& rc, const wchar_t* part, UINT state);

    CControlUI* m_pOwner = nullptr;
    std::function<void(int)> m_onScroll;
    bool m_bHorizontal = false;
    int m_nRange = 100;
    int m_nScrollPos = 0;
    int m_nLineSize = 8;
    bool m_bShowButton1 = true;
    bool m_bShowButton2 = true;
    RECT m_rcButton1{}, m_rcButton2{}, m_rcThumb{};
    UINT m_uButton1State = 0, m_uButton2State = 0, m_uThumbState = 0;
    POINT m_ptLastMouse{};
    int m_nLastScrollPos = 0;
    std::vector<std::pair<std::wstring, std::wstring>> m_images;
};

// Date and time of a SYSTEMTIME, shown by a format: 0 date ("2026-12-17"),
// 1 date and time ("2026-12-17 08:30:00"), 2 time ("08:30:00"). Typing
// digits over the text and then Return or leaving the box parse it; a
// changed time notifies "textchanged", a text that is no time keeps the
// time and posts "timeinvalid". On a display back end with native entries the text is
// edited in a native entry while the picker has the focus; Return parses it
// the same way.
class CDateTimeUI : public CLabelUI {
public:
    CDateTimeUI();
    ~CDateTimeUI() override;
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;

    SYSTEMTIME& GetTime();
    void SetTime(SYSTEMTIME* pst);
    void SetReadOnly(bool bReadOnly);
    bool IsReadOnly() const;
    // `bSpin` keeps the up-down style of time pickers; it does not change the text.
    void SetFormat(int format, bool bSpin = false);
    int GetFormat() const;
    // The text of a time in a format.
    static CDuiString FormatTime(const SYSTEMTIME& st, int format);
    // Reads a text of the format; false (time untouched) on a malformed or
    // impossible date.
    static bool ParseTime(const CDuiString& text, int format, SYSTEMTIME* st);
    void UpdateText();
    // The last typed text that was refused.
    const CDuiString& RefusedText() const { return m_sRefused; }

    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;

protected:
    // Parses the typed text; a new time notifies "textchanged".
    void CommitTyped();
    std::unique_ptr<INativeEntry> m_pNative;
    SYSTEMTIME m_sysTime;
    int m_nFormat = 0;
    bool m_bSpin = false;
    bool m_bReadOnly = false;
    CDuiString m_sTyped;
    CDuiString m_sRefused;
};

// Day of the week of a date (0 Sunday), for SYSTEMTIME values.
int DayOfWeek(int year, int month, int day);

}  // namespace dui
