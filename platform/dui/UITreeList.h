// CTreeListUI: the device tree drawn as a list. A tree of TreeListNode
// objects sits beside the list's flat rows; a node gets its label row, whose
// markup text is built from indentation, expander, check-box prefix, icon
// and text, the first time it shows (its branch expanded): a fleet's tree of
// hundreds of thousands of nodes holds rows only for what has been opened.
// A row stays, hidden, when its branch collapses again; rows are in tree
// order. Owners turn row clicks into check and expand actions by
// comparing the click's x with GetCheckBoxRange / GetExpanderRange; what
// concerns every node (search, checks, counts) walks the nodes, not rows.
//
// Threads: UI thread of the owning window only.
#pragma once

#include <functional>
#include <vector>

#include "dui/UIList.h"

namespace dui {

class CTreeListUI;

// Node kinds the owners give.
constexpr int TREENODE_ROOTROW = 0;
constexpr int TREENODE_GROUP = 1;
constexpr int TREENODE_VEHICLE = 2;
constexpr int TREENODE_CHANNEL = 3;

// Check-box prefixes of rows.
#define TREELIST_CHECKED L"{x 1}{i mainfrm_treechecked_hot.png 1 0}{x 1}"
#define TREELIST_UNCHECKED L"{x 1}{i mainfrm_treechecked_normal.png 1 0}{x 1}"

// A markup text that many nodes share (an icon, a check box): kept once for
// the whole program, each node holds a pointer to it. A fleet's tree has
// hundreds of thousands of nodes and a handful of icons. Any thread.
class SharedMarkup {
public:
    SharedMarkup();
    SharedMarkup(LPCTSTR markup);
    SharedMarkup(const std::wstring& markup);
    SharedMarkup& operator=(LPCTSTR markup) { return *this = SharedMarkup(markup); }
    SharedMarkup& operator=(const std::wstring& markup) { return *this = SharedMarkup(markup); }
    operator const CDuiString&() const { return *m_text; }
    const CDuiString& str() const { return *m_text; }
    size_t size() const { return m_text->size(); }
    bool empty() const { return m_text->empty(); }
    LPCTSTR c_str() const { return m_text->c_str(); }
    friend bool operator==(const SharedMarkup& a, const SharedMarkup& b) { return a.m_text == b.m_text; }
    friend bool operator==(const SharedMarkup& a, LPCTSTR b) { return *a.m_text == (b ? b : L""); }
    friend bool operator==(const SharedMarkup& a, const std::wstring& b) { return *a.m_text == b; }

private:
    const CDuiString* m_text;
};

struct TreeListNode {
    // Pointers, texts, numbers, then flags: a fleet's trees hold hundreds of
    // thousands of nodes, and this order leaves no padding between fields.
    std::vector<TreeListNode*> children;
    TreeListNode* parent = nullptr;
    // Where the display text (prefix + icon + text + suffix, without
    // indentation and expander) starts in the row's markup; see DisplayText.
    size_t displayStart = 0;
    SharedMarkup icon;
    SharedMarkup prefix;
    // Null until the node first shows.
    CListLabelElementUI* row = nullptr;
    CDuiString key;
    CDuiString text;
    // Markup the owner puts after the text (the voice-talk icon); the text
    // itself stays the plain name.
    CDuiString suffix;
    CDuiString extraText = L"0";
    int level = -1;
    int kind = 0;
    int value = 0;
    int channelCount = 0;
    int paneIndex = -1;
    int state = 0;
    bool expanded = false;
    bool videoOpen = false;
    bool talking = false;
    bool checked = false;
    bool flashOn = false;
    bool recording = false;
    // Set by AddNode for a parent; an owner that adds a node's children only
    // when it opens (SetExpandCallback) sets it itself.
    bool hasExpander = false;

    // The row's markup: indentation, expander, prefix, icon, text, suffix.
    CDuiString RowMarkup() const;
    // Prefix, icon, text and suffix as markup: the row's markup without indentation
    // and expander. Kept once, in the row, not beside it: a fleet's trees
    // hold hundreds of thousands of rows.
    CDuiString DisplayText() const;
    // Sets the row's text from the node.
    void Rebuild();
    void ToggleCheck(LPCTSTR prefixMarkup);
    void SetIcon(LPCTSTR iconMarkup);
    void SetText(LPCTSTR text);
    void SetSuffix(LPCTSTR suffixMarkup);
};

struct TreeListRange {
    int left = 0;
    int right = 0;
};

class CTreeListUI : public CListUI {
public:
    static constexpr UINT kSmoothTimer = 10;
    static constexpr UINT kSmoothMs = 50;

    CTreeListUI();
    ~CTreeListUI() override;
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    TreeListNode* GetRoot() const;
    TreeListNode* AddNode(LPCTSTR icon, LPCTSTR text, int kind, int value,
                          TreeListNode* parent = nullptr, LPCTSTR prefix = L"");
    void RemoveNode(TreeListNode* node);
    void ExpandNode(TreeListNode* node, bool expand);
    void SetSubtreeCheck(TreeListNode* node, bool checked);
    // Called with every vehicle row (kind 2) whose check ToggleNodeCheck or
    // SetSubtreeCheck set, once its state is final; none by default.
    void SetCheckCallback(std::function<void(TreeListNode*)> callback);
    // Called with a node about to open, before its rows show: an owner that
    // leaves a node's children for later adds them here. None by default.
    void SetExpandCallback(std::function<void(TreeListNode*)> callback);
    // TreeListNode::ToggleCheck, then the check callback.
    void ToggleNodeCheck(TreeListNode* node, LPCTSTR prefixMarkup);
    TreeListRange GetCheckBoxRange(TreeListNode* node) const;
    TreeListRange GetExpanderRange(TreeListNode* node) const;
    static TreeListNode* LastDescendant(TreeListNode* node);
    // Whether the node's row shows: every node above it is expanded.
    bool IsNodeShown(const TreeListNode* node) const;
    // Every node but the hidden root, each before its children, in tree
    // order (the order of the rows).
    void ForEachNode(const std::function<void(TreeListNode*)>& visit) const;
    // The node of a row (its tag), or null.
    static TreeListNode* NodeOf(CControlUI* row);

    // The voice-talk node; set and cleared by the voice-talk owner.
    TreeListNode* GetTalkingNode() const;
    void SetTalkingNode(TreeListNode* node);
    // Smooth wheel scrolling state (pixels per step, steps).
    int GetSmoothDelta() const;
    UINT GetSmoothSteps() const;
    UINT GetSmoothLeft() const;

    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
    void RemoveAll() override;
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    void DoEvent(TEventUI& event) override;

private:
    static void DeleteTree(TreeListNode* node);
    static void ForEachBelow(TreeListNode* node, const std::function<void(TreeListNode*)>& visit);
    bool IsLabelRow(CControlUI* c) const;
    // Whether the node's children show (the root's always do).
    bool ShowsChildren(const TreeListNode* node) const;
    // Gives the node its row (shown), built from the node.
    static CListLabelElementUI* MakeRow(TreeListNode* node);
    // The last node in tree order of the node's subtree that has a row.
    static TreeListNode* LastWithRow(TreeListNode* node);
    // After `node` was expanded: shows the rows below it that show now;
    // false when some of those nodes have no row yet.
    bool RevealRows(TreeListNode* node);
    // After `node` was collapsed: hides the rows below it that showed.
    static void HideRows(TreeListNode* node);
    // The rows of the subtree below `node` in tree order, with rows made
    // for the nodes that show and have none; `existing` counts the others.
    static void CollectRows(TreeListNode* node, bool shown, std::vector<CControlUI*>& rows, int& existing);

    TreeListNode* m_root;
    TreeListNode* m_talking = nullptr;
    std::function<void(TreeListNode*)> m_checkCallback;
    std::function<void(TreeListNode*)> m_expandCallback;
    int m_nDelta = 0;
    UINT m_uSteps = 0;
    UINT m_uLeft = 0;
};

// Gives a control's scroll bars the tree's scroll images ("scroll.png"
// vertical, "scroll_h.png" horizontal).
void SetScrollBarSkin(CControlUI* control);
// Adds the control to the container when there is one.
void AddToContainer(CControlUI* control, CContainerUI* container);

}  // namespace dui
