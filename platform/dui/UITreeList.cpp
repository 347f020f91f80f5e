/*
 * Keeps a tree of nodes and the list's flat rows in step. AddNode makes a row only when the parent
 * shows its children; otherwise ExpandNode makes the missing rows later and swaps them in with one
 * ReplaceRows call. Node and row point at each other, and changes to a node reach its row through
 * Rebuild. Two orders must hold: a subtree's rows lie together in tree order, and among siblings
 * those with rows come first. DoEvent adds wheel scrolling that slows down over timer ticks.
 */
#include "dui/UITreeList.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "dui/UIManager.h"
#include "dui/UIMarkup.h"

namespace dui {

// ---- node ------------------------------------------------------------------

namespace {

// Equal texts give the same pointer, which lets two SharedMarkup objects compare by address.
// Rehashing leaves the set's elements in place and the set is never deleted, so the pointers stay
// valid. Nothing is ever removed, so it suits texts that repeat, not one per node.
const CDuiString* Interned(std::wstring_view markup) {
    static std::mutex lock;
    static auto* texts = new std::unordered_set<CDuiString, std::hash<std::wstring>>;
    std::lock_guard<std::mutex> guard(lock);
    return &*texts->emplace(markup.data(), markup.size()).first;
}

constexpr std::wstring_view kRowStart = L"<x 6>";
constexpr std::wstring_view kIndent = L"<x 24>";
constexpr std::wstring_view kExpanded = L"<a><i tree_expand.png 2 1></a>";
constexpr std::wstring_view kCollapsed = L"<a><i tree_expand.png 2 0></a>";

// Indentation and expander of a node's row, then prefix, icon and text,
// into `m`.
void BuildRowMarkup(const TreeListNode& n, std::wstring& m, size_t* headLength) {
    m.clear();
    // The root's level is -1, which without the max would become a huge size_t. Escaping can still
    // lengthen the text beyond this estimate.
    m.reserve(kRowStart.size() + static_cast<size_t>(std::max(n.level, 0)) * kIndent.size() + kExpanded.size() +
              n.prefix.size() + n.icon.size() + n.text.size() + n.suffix.size() + 4);
    m += kRowStart;
    for (int i = 0; i < n.level; ++i) m += kIndent;
    if (n.hasExpander) m += n.expanded ? kExpanded : kCollapsed;
    // For a node at level 1 with an expander the head is 5 + 6 + 30 = 41 characters, so its
    // display text starts at 41.
    if (headLength) *headLength = m.size();
    m += n.prefix.str();
    m += n.icon.str();
    // The text comes from outside (device and group names): it never adds tags.
    AppendEscapedMarkup(m, n.text);
    m += n.suffix;
}

}  // namespace

SharedMarkup::SharedMarkup() {
    static const CDuiString* const empty = Interned({});
    m_text = empty;
}
SharedMarkup::SharedMarkup(LPCTSTR markup) : m_text(Interned(markup ? markup : L"")) {}
SharedMarkup::SharedMarkup(const std::wstring& markup) : m_text(Interned(markup)) {}

CDuiString TreeListNode::RowMarkup() const {
    std::wstring m;
    BuildRowMarkup(*this, m, nullptr);
    return CDuiString(std::move(m));
}

// With a row, the text is cut from the row's markup at displayStart, which Rebuild sets together
// with that markup. The length check is needed because substr throws when the start lies past the
// end.
CDuiString TreeListNode::DisplayText() const {
    if (row) {
        const CDuiString shown = row->GetText();
        if (displayStart <= shown.size()) return CDuiString(shown.substr(displayStart));
    }
    std::wstring m;
    size_t head = 0;
    BuildRowMarkup(*this, m, &head);
    return CDuiString(m.substr(head));
}

// Trees of a whole fleet rebuild every row at least once: the markup is
// built in a buffer kept for the next row. A node without a row has nothing
// to rebuild: its row is built from it when it first shows.
void TreeListNode::Rebuild() {
    if (!row) return;
    thread_local std::wstring markup;
    BuildRowMarkup(*this, markup, &displayStart);
    if (row) row->SetText(markup.c_str());
}

// The caller must pass the markup for the state after the flip; nothing here ties prefix to
// checked.
void TreeListNode::ToggleCheck(LPCTSTR prefixMarkup) {
    prefix = prefixMarkup;
    checked = !checked;
    Rebuild();
}

void TreeListNode::SetIcon(LPCTSTR iconMarkup) {
    icon = iconMarkup;
    Rebuild();
}

void TreeListNode::SetSuffix(LPCTSTR suffixMarkup) {
    suffix = suffixMarkup;
    Rebuild();
}

void TreeListNode::SetText(LPCTSTR t) {
    text = t;
    Rebuild();
    if (parent && parent->row && !parent->children.empty() && !parent->hasExpander) {
        parent->hasExpander = true;
        parent->Rebuild();
    }
}

// ---- tree ------------------------------------------------------------------

static TreeListNode* NewRoot() {
    auto* root = new TreeListNode;
    root->level = -1;
    root->expanded = true;
    return root;
}

CTreeListUI::CTreeListUI() : m_root(NewRoot()) { SetItemShowHtml(true); }

CTreeListUI::~CTreeListUI() { DeleteTree(m_root); }

LPCTSTR CTreeListUI::GetClass() const { return L"TreeListUI"; }
LPVOID CTreeListUI::GetInterface(LPCTSTR pstrName) {
    if (CompareNoCase(pstrName, L"TreeList") == 0) return static_cast<CTreeListUI*>(this);
    return CListUI::GetInterface(pstrName);
}

TreeListNode* CTreeListUI::GetRoot() const { return m_root; }
TreeListNode* CTreeListUI::GetTalkingNode() const { return m_talking; }
void CTreeListUI::SetTalkingNode(TreeListNode* n) { m_talking = n; }
int CTreeListUI::GetSmoothDelta() const { return m_nDelta; }
UINT CTreeListUI::GetSmoothSteps() const { return m_uSteps; }
UINT CTreeListUI::GetSmoothLeft() const { return m_uLeft; }

// Frees nodes only, not rows. Pointers to them elsewhere are left as they are: RemoveNode clears
// those first, RemoveAll replaces them afterwards.
void CTreeListUI::DeleteTree(TreeListNode* node) {
    if (!node) return;
    for (TreeListNode* c : node->children) DeleteTree(c);
    delete node;
}

TreeListNode* CTreeListUI::LastDescendant(TreeListNode* node) {
    while (node && !node->children.empty()) node = node->children.back();
    return node;
}

// The tag is the pointer MakeRow stored. A row put in through Add needs a zero tag or a live node,
// because Remove follows it.
TreeListNode* CTreeListUI::NodeOf(CControlUI* row) {
    return row ? reinterpret_cast<TreeListNode*>(row->GetTag()) : nullptr;
}

bool CTreeListUI::IsLabelRow(CControlUI* c) const {
    return c && CompareNoCase(c->GetClass(), L"ListLabelElementUI") == 0;
}

bool CTreeListUI::IsNodeShown(const TreeListNode* node) const {
    return node && node->row && node->row->IsVisible();
}

bool CTreeListUI::ShowsChildren(const TreeListNode* node) const {
    return node == m_root || (node->expanded && IsNodeShown(node));
}

CListLabelElementUI* CTreeListUI::MakeRow(TreeListNode* node) {
    auto* row = new CListLabelElementUI;
    node->row = row;
    row->SetTag(reinterpret_cast<UINT_PTR>(node));
    // Needs node->row to be set already, or it returns without writing any text.
    node->Rebuild();
    if (node->level == 0) {
        row->SetFixedHeight(24);
        row->SetBkImage(L"file='tree_top.png' corner='2,1,2,1' fade='100'");
    }
    return row;
}

// Children get their rows together, when their parent shows them, and keep
// them: the children with rows are the first ones (those there when the
// parent last showed its children).
TreeListNode* CTreeListUI::LastWithRow(TreeListNode* node) {
    // Goes down through the last child that has a row until a node has none below it. Testing the
    // first child is enough, as rows fill from the front, and it guarantees that the backward
    // search stops.
    for (;;) {
        const auto& c = node->children;
        if (c.empty() || !c.front()->row) return node;
        auto last = c.end() - 1;
        while (!(*last)->row) --last;
        node = *last;
    }
}

// The node joins its parent's children only once its row is in the list, so after a failed insert
// both are deleted with nothing to unlink, and the caller gets null. If the parent isn't showing
// its children, the node stays without a row until it first shows.
TreeListNode* CTreeListUI::AddNode(LPCTSTR icon, LPCTSTR text, int kind, int value,
                                   TreeListNode* parent, LPCTSTR prefix) {
    if (!parent) parent = m_root;
    auto* node = new TreeListNode;
    node->parent = parent;
    node->level = parent->level + 1;
    node->expanded = parent == m_root;
    node->icon = icon;
    node->text = text ? text : L"";
    node->prefix = prefix;
    node->kind = kind;
    node->value = value;

    if (ShowsChildren(parent)) {
        // The new row follows the last row of the parent's subtree.
        TreeListNode* after = LastWithRow(parent);
        const int count = GetCount();
        // With rows A, A1, B, a new child of the open node A follows A1 and gets index 1 + 1 = 2.
        // When the row to follow is the last, the count itself is the index.
        const int at = after == m_root                                      ? 0
                       : count > 0 && GetItemAt(count - 1) == after->row ? count  // appending, as fills do
                                                                           : GetItemIndex(after->row) + 1;
        CListLabelElementUI* row = MakeRow(node);
        if (!CListUI::AddAt(row, at)) {
            delete row;
            delete node;
            return nullptr;
        }
    }
    parent->children.push_back(node);
    if (parent != m_root && !parent->hasExpander) {
        parent->hasExpander = true;
        parent->Rebuild();
    }
    return node;
}

void CTreeListUI::RemoveNode(TreeListNode* node) {
    if (!node || node == m_root) return;
    if (node->row) {
        // The subtree's rows lie together.
        const int from = GetItemIndex(node->row);
        const int to = GetItemIndex(LastWithRow(node)->row);
        // A node in row 3 whose last descendant with a row is in row 7 takes 7 - 3 + 1 = 5 rows
        // along, hidden ones included.
        if (from >= 0 && to >= from) CListUI::RemoveRows(from, to - from + 1);
    }
    if (node->parent) {
        auto& sib = node->parent->children;
        sib.erase(std::remove(sib.begin(), sib.end(), node), sib.end());
    }
    // The talking node may be in the subtree.
    for (TreeListNode* t = m_talking; t; t = t->parent) {
        if (t == node) {
            m_talking = nullptr;
            break;
        }
    }
    // Comes last because the steps above still read the rows, children and parent pointers of
    // these nodes.
    DeleteTree(node);
}

// Carries on past nodes without rows, so the existing rows are made visible even when the result
// is false and ExpandNode must add the rest.
bool CTreeListUI::RevealRows(TreeListNode* node) {
    bool complete = true;
    for (TreeListNode* c : node->children) {
        if (!c->row) {
            complete = false;
            continue;
        }
        c->row->SetInternVisible(true);
        if (c->expanded && !RevealRows(c)) complete = false;
    }
    return complete;
}

// Rows below a collapsed child are hidden already. The expanded flags stay, so opening the node
// again brings back the same nested state.
void CTreeListUI::HideRows(TreeListNode* node) {
    for (TreeListNode* c : node->children) {
        if (!c->row) continue;
        c->row->SetInternVisible(false);
        if (c->expanded) HideRows(c);
    }
}

// Hidden rows under collapsed nodes are collected too, since they lie in the stretch that
// ReplaceRows exchanges. If A has a row and a hidden child row A1, and B is new, rows becomes A,
// A1, B and existing is 2.
void CTreeListUI::CollectRows(TreeListNode* node, bool shown, std::vector<CControlUI*>& rows, int& existing) {
    for (TreeListNode* c : node->children) {
        if (c->row) {
            ++existing;
        } else if (shown) {
            MakeRow(c);
        } else {
            continue;  // nor has anything below it
        }
        rows.push_back(c->row);
        CollectRows(c, shown && c->expanded, rows, existing);
    }
}

// Costs what the expansion shows or hides, not the size of the tree.
void CTreeListUI::ExpandNode(TreeListNode* node, bool expand) {
    if (!node || node == m_root || node->expanded == expand) return;
    // Still closed: children added now get no rows of their own yet.
    if (expand && m_expandCallback) m_expandCallback(node);
    node->expanded = expand;
    node->Rebuild();
    // Under a collapsed ancestor only the flag changes now; the rows below follow when that
    // ancestor opens.
    if (IsNodeShown(node) && !node->children.empty()) {
        if (!expand) {
            HideRows(node);
        } else if (!RevealRows(node)) {
            // Nodes that show for the first time get their rows, all in one move.
            std::vector<CControlUI*> rows;
            int existing = 0;
            CollectRows(node, true, rows, existing);
            const int from = GetItemIndex(node->row) + 1;
            if (!CListUI::ReplaceRows(from, existing, rows)) {
                // A row without a parent did not get into the list. Clearing its node's pointer
                // lets a later expansion make the row again.
                for (CControlUI* row : rows)
                    if (!row->GetParent()) {
                        NodeOf(row)->row = nullptr;
                        delete row;
                    }
            }
        }
    }
    NeedUpdate();
}

// The node itself keeps its check; only those below it change. The callback runs inside the loop,
// so it must not add or remove nodes in the child lists being walked.
void CTreeListUI::SetSubtreeCheck(TreeListNode* node, bool checked) {
    if (!node) return;
    for (TreeListNode* n : node->children) {
        n->prefix = checked ? TREELIST_CHECKED : TREELIST_UNCHECKED;
        n->checked = checked;
        n->Rebuild();
        if (m_checkCallback && n->kind == TREENODE_VEHICLE) m_checkCallback(n);
        SetSubtreeCheck(n, checked);
    }
}

// A node's children are read after its visit, so visit may add children to that node, but must not
// delete it or change its siblings.
void CTreeListUI::ForEachBelow(TreeListNode* node, const std::function<void(TreeListNode*)>& visit) {
    for (TreeListNode* c : node->children) {
        visit(c);
        ForEachBelow(c, visit);
    }
}

void CTreeListUI::ForEachNode(const std::function<void(TreeListNode*)>& visit) const { ForEachBelow(m_root, visit); }

void CTreeListUI::SetCheckCallback(std::function<void(TreeListNode*)> callback) {
    m_checkCallback = std::move(callback);
}

void CTreeListUI::SetExpandCallback(std::function<void(TreeListNode*)> callback) {
    m_expandCallback = std::move(callback);
}

void CTreeListUI::ToggleNodeCheck(TreeListNode* node, LPCTSTR prefixMarkup) {
    if (!node) return;
    node->ToggleCheck(prefixMarkup);
    if (m_checkCallback && node->kind == TREENODE_VEHICLE) m_checkCallback(node);
}

// The 24 per level matches the indent in the row's markup, and an expander moves the box by 16. At
// level 2 the base is 48: 70 to 86 with an expander, 54 to 70 without. Root and channel nodes get
// the empty range 0 to 0.
TreeListRange CTreeListUI::GetCheckBoxRange(TreeListNode* node) const {
    if (!node || node == m_root || node->kind == TREENODE_CHANNEL) return {};
    int base = node->level * 24;
    return node->hasExpander ? TreeListRange{base + 22, base + 38} : TreeListRange{base + 6, base + 22};
}

// Returned whether or not the node has an expander. It overlaps the check box: at level 1 it is 26
// to 50 against 46 to 62, so between 46 and 50 the caller's order of tests decides.
TreeListRange CTreeListUI::GetExpanderRange(TreeListNode* node) const {
    if (!node || node == m_root || node->kind == TREENODE_CHANNEL) return {};
    int base = node->level * 24;
    return TreeListRange{base + 2, base + 26};
}

bool CTreeListUI::Add(CControlUI* c) { return AddAt(c, GetCount()); }
bool CTreeListUI::AddAt(CControlUI* c, int i) {
    if (!IsLabelRow(c)) return false;
    return CListUI::AddAt(c, i);
}

// A row with a node goes through RemoveNode together with its whole subtree; bDoNotDestroy counts
// only for rows without a node.
bool CTreeListUI::Remove(CControlUI* c, bool bDoNotDestroy) {
    if (!IsLabelRow(c) || GetItemIndex(c) < 0) return false;
    if (TreeListNode* n = NodeOf(c)) {
        RemoveNode(n);
        return true;
    }
    return CListUI::Remove(c, bDoNotDestroy);
}

bool CTreeListUI::RemoveAt(int i, bool bDoNotDestroy) {
    CControlUI* c = GetItemAt(i);
    return c && Remove(c, bDoNotDestroy);
}

void CTreeListUI::RemoveAll() {
    // Rows go before the nodes their tags point at. Node pointers that owners hold, the root
    // included, are invalid afterwards.
    CListUI::RemoveAll();
    DeleteTree(m_root);
    m_root = NewRoot();
    m_talking = nullptr;
}

void CTreeListUI::SetVisible(bool bVisible) {
    if (m_bVisible == bVisible) return;
    // Not passed down: rows hidden by collapsing stay hidden.
    CControlUI::SetVisible(bVisible);
}

void CTreeListUI::SetInternVisible(bool bVisible) {
    // Rows keep their own visibility, so collapsed rows stay hidden.
    CControlUI::SetInternVisible(bVisible);
}

void CTreeListUI::DoEvent(TEventUI& event) {
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_pParent) m_pParent->DoEvent(event);
        else CVerticalLayoutUI::DoEvent(event);
        return;
    }
    if (event.Type == UIEVENT_SCROLLWHEEL) {
        // The speed still left falls with the square of the remaining steps. A notch against the
        // movement adds 12 instead of 8, so it turns the direction: from a full -8, a notch up
        // gives 4, where 8 would only reach 0.
        double rest = m_uSteps ? m_nDelta * std::pow(double(m_uLeft) / m_uSteps, 2) : 0;
        int remainder = static_cast<int>(rest);
        if (LOWORD(event.wParam) == SB_LINEUP) {
            m_nDelta = remainder + (m_nDelta < 0 ? 12 : 8);
        } else {
            m_nDelta = remainder - (m_nDelta > 0 ? 12 : 8);
        }
        m_nDelta = std::clamp(m_nDelta, -100, 100);
        // A notch from rest gives speed 8 and 2 * 5 = 10 ticks. They move 6, 5, 3, 2, 2 and 1
        // pixels, 19 in all, and the last four round down to nothing. At speed 100 there are 50
        // ticks.
        m_uSteps = static_cast<UINT>(std::floor(std::sqrt(std::abs(m_nDelta)))) * 5;
        m_uLeft = m_uSteps;
        if (m_pManager) m_pManager->SetTimer(this, kSmoothTimer, kSmoothMs);
        return;
    }
    if (event.Type == UIEVENT_TIMER && event.wParam == kSmoothTimer) {
        // m_uSteps is zero only when m_uLeft is, so this test also guards the division below.
        bool end = m_uLeft == 0;
        if (!end) {
            --m_uLeft;
            int move = static_cast<int>(m_nDelta * std::pow(double(m_uLeft) / m_uSteps, 2));
            SIZE pos = GetScrollPos();
            // A positive speed scrolls towards the top. Reaching either end stops the run early
            // instead of ticking on against the edge.
            if (move > 0) {
                if (pos.cy <= 0) end = true;
                else SetScrollPos(SIZE{pos.cx, pos.cy - move});
            } else if (move < 0) {
                if (pos.cy >= GetScrollRange().cy) end = true;
                else SetScrollPos(SIZE{pos.cx, pos.cy - move});
            }
            if (m_uLeft == 0) end = true;
        }
        if (end) {
            m_nDelta = 0;
            m_uSteps = m_uLeft = 0;
            if (m_pManager) m_pManager->KillTimer(this, kSmoothTimer);
        }
        return;
    }
    CListUI::DoEvent(event);
}

// ---- helpers ------------------------------------------------------------------

void SetScrollBarSkin(CControlUI* control) {
    // The skin image is read as a column of 16-pixel cells: first button at 0 and pushed at 16,
    // second button at 32 and pushed at 48, thumb at 64. Null or a control without the List
    // interface is left alone.
    auto* list = control ? static_cast<CListUI*>(control->GetInterface(L"List")) : nullptr;
    CScrollBarUI* bar = list ? list->GetVerticalScrollBar() : nullptr;
    if (!bar) return;
    const wchar_t* f = L"file='scroll.png' ";
    auto img = [f](const wchar_t* rest) { return std::wstring(f) + rest; };
    bar->SetImage(L"button1normalimage", img(L"source='0,0,16,16'").c_str());
    bar->SetImage(L"button1hotimage", img(L"source='0,0,16,16' mask='#FFFF00FF'").c_str());
    bar->SetImage(L"button1disabledimage", img(L"source='0,0,16,16' mask='#FFFF00FF'").c_str());
    bar->SetImage(L"button1pushedimage", img(L"source='0,16,16,32' mask='#FFFF00FF'").c_str());
    for (const wchar_t* s : {L"button2normalimage", L"button2hotimage", L"button2disabledimage"}) {
        bar->SetImage(s, img(L"source='0,32,16,48' mask='#FFFF00FF'").c_str());
    }
    bar->SetImage(L"button2pushedimage", img(L"source='0,48,16,64' mask='#FFFF00FF'").c_str());
    for (const wchar_t* s : {L"thumbnormalimage", L"thumbhotimage", L"thumbpushedimage",
                             L"thumbdisabledimage"}) {
        bar->SetImage(s, img(L"source='0,64,16,80' corner='2,2,2,2' mask='#FFFF00FF'").c_str());
    }
}

void AddToContainer(CControlUI* control, CContainerUI* container) {
    if (control && container) container->Add(control);
}

}  // namespace dui
