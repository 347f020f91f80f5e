// Lists and the combo box. A list is a header (columns) over a body of rows;
// rows are list elements: label rows (one text, markup when the list shows
// html), text rows (a text per column, or the list's text callback) and
// container rows built from XML. A virtual list holds only the rows that fit
// on screen and asks its callback for the texts of the row indexes shown.
// Clicking a row selects it ("itemselect" and "itemclick"), a double click
// notifies "itemactivate", a header item click "headerclick" (sorting is the
// window's business).
//
// Threads: UI thread of the owning window only.
#pragma once

#include <vector>

#include "dui/UICommonControls.h"
#include "dui/UIContainer.h"
#include "dui/UIInputControls.h"
#include "dui/UIMarkup.h"

namespace dui {

constexpr int UILIST_MAX_COLUMNS = 32;

struct TListInfoUI {
    int nColumns = 0;
    RECT rcColumn[UILIST_MAX_COLUMNS]{};
    int nFont = -1;
    UINT uTextStyle = DT_VCENTER | DT_SINGLELINE;
    RECT rcTextPadding{};
    DWORD dwTextColor = 0;
    DWORD dwBkColor = 0;
    DWORD dwSelectedTextColor = 0;
    DWORD dwSelectedBkColor = 0;
    DWORD dwHotTextColor = 0;
    DWORD dwHotBkColor = 0;
    DWORD dwDisabledTextColor = 0;
    DWORD dwLineColor = 0;
    CDuiString sBkImage, sSelectedImage, sHotImage;
    bool bShowHtml = false;
};

class IListOwnerUI {
public:
    virtual ~IListOwnerUI() = default;
    virtual TListInfoUI* GetListInfo() = 0;
    virtual int GetCurSel() const = 0;
    // Selects a row; with bTriggerEvent the owner notifies "itemselect".
    virtual bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) = 0;
    virtual IListCallbackUI* GetTextCallback() const = 0;
    virtual void DoEvent(TEventUI& event) = 0;
};

class IListItemUI {
public:
    virtual ~IListItemUI() = default;
    virtual int GetIndex() const = 0;
    virtual void SetIndex(int iIndex) = 0;
    virtual IListOwnerUI* GetOwner() = 0;
    virtual void SetOwner(CControlUI* pOwner) = 0;
    virtual bool IsSelected() const = 0;
    virtual bool Select(bool bSelect = true, bool bTriggerEvent = true) = 0;
};

class CListElementUI : public CControlUI, public IListItemUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;
    int GetIndex() const override;
    void SetIndex(int iIndex) override;
    IListOwnerUI* GetOwner() override;
    void SetOwner(CControlUI* pOwner) override;
    bool IsSelected() const override;
    bool Select(bool bSelect = true, bool bTriggerEvent = true) override;
    void SetVisible(bool bVisible = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintBkColor(IRenderEngine* render) override;

protected:
    int m_iIndex = -1;
    bool m_bSelected = false;
    bool m_bHot = false;
    IListOwnerUI* m_pOwner = nullptr;
};

// A row with one text: markup when the owner shows html. Clicking a link of
// the markup notifies "link" with the link's index as wParam.
class CListLabelElementUI : public CListElementUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    SIZE EstimateSize(SIZE szAvailable) override;
    void DoEvent(TEventUI& event) override;
    void DoPaint(IRenderEngine* render, const RECT& rcPaint) override;
    // The laid-out markup of the row's text (links and runs placed in the row).
    TMarkupLayout LayoutText(const RECT& rc) const;

protected:
    // Draws in `style`, or the owner's item text style when it is 0.
    void DrawItemText(IRenderEngine* render, const RECT& rc, const CDuiString& text, UINT style = 0);
};

// A row with a text per column; without own texts the owner's text callback
// is asked for (row index, column).
class CListTextElementUI : public CListLabelElementUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    LPCTSTR GetText(int iIndex) const;
    void SetText(int iIndex, LPCTSTR pstrText);
    using CListLabelElementUI::GetText;
    using CListLabelElementUI::SetText;
    // A column's own text style (DT_*); 0, the default, takes the owner's
    // item text style.
    void SetTextStyle(int iIndex, UINT uStyle);
    UINT GetTextStyle(int iIndex) const;
    void DoPaint(IRenderEngine* render, const RECT& rcPaint) override;

protected:
    std::vector<CDuiString> m_aTexts;
    std::vector<UINT> m_aTextStyles;
    mutable CDuiString m_sCallbackText;
};

// A row holding controls laid out horizontally (built from XML).
class CListContainerElementUI : public CHorizontalLayoutUI, public IListItemUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;
    int GetIndex() const override;
    void SetIndex(int iIndex) override;
    IListOwnerUI* GetOwner() override;
    void SetOwner(CControlUI* pOwner) override;
    bool IsSelected() const override;
    bool Select(bool bSelect = true, bool bTriggerEvent = true) override;
    void DoEvent(TEventUI& event) override;
    void PaintBkColor(IRenderEngine* render) override;

protected:
    int m_iIndex = -1;
    bool m_bSelected = false;
    IListOwnerUI* m_pOwner = nullptr;
};

class CListHeaderItemUI : public CLabelUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;
    bool IsDragable() const;
    void SetDragable(bool bDragable);
    int GetSepWidth() const;
    void SetSepWidth(int w);
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    SIZE EstimateSize(SIZE szAvailable) override;

protected:
    bool m_bDragable = true;
    int m_iSepWidth = 4;
    bool m_bDragging = false;
    POINT m_ptLast{};
};

class CListHeaderUI : public CHorizontalLayoutUI {
public:
    CListHeaderUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    SIZE EstimateSize(SIZE szAvailable) override;
};

class CListUI;

class CListBodyUI : public CVerticalLayoutUI {
public:
    explicit CListBodyUI(CListUI* pOwner);
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoEvent(TEventUI& event) override;

private:
    friend class CListUI;
    // The rows [from, from + count) give way to `rows` in one move.
    void SpliceRows(int from, int count, const std::vector<CControlUI*>& rows);
    // Takes the rows [from, from + count) out and destroys them.
    void DestroyRows(int from, int count);

    CListUI* m_pOwner;
};

class CListUI : public CVerticalLayoutUI, public IListOwnerUI {
public:
    CListUI();
    ~CListUI() override;
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;

    CListHeaderUI* GetHeader() const;
    CContainerUI* GetList() const;
    CScrollBarUI* GetVerticalScrollBar() const;
    CScrollBarUI* GetHorizontalScrollBar() const;
    // The vertical bar ("vscrollbar", off by default) is shown at the right
    // of the rows while they do not fit; the rows then end at its left edge.
    // Wheel and keys scroll the rows with or without it. The horizontal bar
    // ("hscrollbar", off by default) is shown under the rows while the
    // header's columns are wider than the list; header and rows move
    // together with it.
    void EnableScrollBar(bool bEnableVertical = true, bool bEnableHorizontal = false) override;
    bool IsVerticalScrollBarShown() const;
    bool IsHorizontalScrollBarShown() const;

    // Rows (header items added go to the header).
    CControlUI* GetItemAt(int iIndex) const override;
    int GetItemIndex(CControlUI* pControl) const override;
    bool SetItemIndex(CControlUI* pControl, int iIndex) override;
    int GetCount() const override;
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
    void RemoveAll() override;
    // Changes of many rows at once, each one pass over the list however many
    // rows it moves: the rows [from, from + count) give way to `rows`, which
    // holds every one of them (anywhere) and rows new to the list; and the
    // removal of a range of rows. The selection stays with its row.
    bool ReplaceRows(int from, int count, const std::vector<CControlUI*>& rows);
    bool RemoveRows(int from, int count);

    TListInfoUI* GetListInfo() override;
    int GetCurSel() const override;
    bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override;
    IListCallbackUI* GetTextCallback() const override;
    void SetTextCallback(IListCallbackUI* pCallback);
    void EnsureVisible(int iIndex);

    // Virtual rows: `count` rows of `itemHeight` pixels whose texts come from
    // the text callback; only the rows on screen exist as controls.
    void SetVirtual(bool bVirtual, int itemHeight = 24);
    bool IsVirtual() const;
    void SetVirtualItemCount(int count);
    int GetVirtualItemCount() const;
    int GetVirtualItemHeight() const;
    // Index of the first row shown (virtual lists).
    int GetTopIndex() const;

    SIZE GetScrollPos() const override;
    SIZE GetScrollRange() const override;
    void SetScrollPos(SIZE szPos) override;
    void LineUp() override;
    void LineDown() override;
    void PageUp();
    void PageDown();

    void SetItemFont(int iFont);
    void SetItemTextStyle(UINT uStyle);
    void SetItemTextColor(DWORD dwTextColor);
    void SetSelectedItemBkColor(DWORD dwBkColor);
    void SetItemShowHtml(bool bShowHtml = true);
    bool IsItemShowHtml() const;

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    void DoPaint(IRenderEngine* render, const RECT& rcPaint) override;
    CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;

protected:
    friend class CListBodyUI;
    void Reindex(int from);
    // Rows one line moves (the bar's buttons, keys, wheel).
    int LineStep() const;
    // Virtual rows: creates the rows that fit and gives them their indexes.
    void LayoutVirtualRows(const RECT& rc);
    // The width of the header's columns together.
    int ColumnsWidth() const;
    // Lays the header and the body `width` wide from the list's left less
    // the horizontal position, the bar under the rows when it shows.
    void LayoutHorizontal(const RECT& rc, int vbarWidth);

    CListHeaderUI* m_pHeader = nullptr;
    CListBodyUI* m_pList = nullptr;
    CScrollBarUI* m_pVerticalScrollBar = nullptr;
    CScrollBarUI* m_pHorizontalScrollBar = nullptr;
    TListInfoUI m_ListInfo;
    IListCallbackUI* m_pCallback = nullptr;
    int m_iCurSel = -1;
    bool m_bVirtual = false;
    int m_nVirtualCount = 0;
    int m_nVirtualItemHeight = 24;
    bool m_bVScrollEnabled = false;
    bool m_bVScrollShown = false;
    bool m_bHScrollEnabled = false;
    bool m_bHScrollShown = false;
    int m_nScrollX = 0;
    int m_nScrollRangeX = 0;
    bool m_bLayingOut = false;
};

class CComboWnd;

// A drop-down list: items are list label rows (name, text, tag). Selecting
// an item sets the combo's text and notifies "itemselect"; opening notifies
// "dropdown" and shows the items in a popup window under the combo. Selecting
// from code works without focus and still raises the item's events.
class CComboUI : public CContainerUI, public IListOwnerUI {
public:
    CComboUI();
    ~CComboUI() override;
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;

    CDuiString GetText() const override;
    void SetEnabled(bool bEnable = true) override;
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
    void RemoveAll() override;
    // Adds a label item and answers its index.
    int AddItem(LPCTSTR name, LPCTSTR text, UINT_PTR tag = 0);

    bool Activate() override;
    bool IsDropped() const;
    void CloseDrop();
    // The open drop-down window and its paint manager (null when closed).
    HWND GetDropWindow() const;
    CPaintManagerUI* GetDropManager() const;
    SIZE GetDropBoxSize() const;

    TListInfoUI* GetListInfo() override;
    int GetCurSel() const override;
    bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override;
    IListCallbackUI* GetTextCallback() const override;

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoPaint(IRenderEngine* render, const RECT& rcPaint) override;

protected:
    TListInfoUI m_ListInfo;
    int m_iCurSel = -1;
    bool m_bDropped = false;
    CComboWnd* m_pWindow = nullptr;
    SIZE m_szDropBox{0, 150};
    CDuiString m_sDropBoxAttributes;
    RECT m_rcTextPadding{};
    CDuiString m_sNormalImage, m_sHotImage, m_sPushedImage, m_sDisabledImage;

    friend class CComboWnd;
};

}  // namespace dui
