/*
 * Lets the operator choose channels, devices, pane count and interval, turns these choices into a
 * list of LoopViewItem and hands it to the rotation worker. InitWindow fills the controls and the
 * tree, Notify routes clicks to the handlers, and StartFromOptions does the conversion and the
 * start. From then on the worker calls back through the host methods at the end: pane calls go
 * straight to the preview page's control, while node changes go through m_nodeChanges and
 * WM_LOOPVIEW_NODE to HandleMessage on the window's thread. The search box works beside this on
 * m_devices, which m_lock guards. Closing the window just hides it, so the rotation and the ticks
 * in the tree live on.
 */
#include "preview/LoopViewDlg.h"

#include <set>

#include "devconfig/ConfigSearchMenu.h"
#include "mainwnd/preview/KvPreview.h"
#include "mainwnd/TreeIcons.h"
#include "mainwnd/preview/MainWindowCalls.h"
#include "shell/DeviceRecords.h"
#include "shell/SystemDep.h"
#include "shell/control/Dravlink.h"
#include "shell/ui/MessageDialog.h"
#include "win/Window.h"

namespace {

// The message carries no data of its own; it tells the window to empty m_nodeChanges.
constexpr UINT WM_LOOPVIEW_NODE = WM_USER + 300;  // node changes are queued (this window's own)
constexpr const wchar_t* kChecked = L"{x 1}{i mainfrm_treechecked_hot.png 1 0}{x 1}";
constexpr const wchar_t* kUnchecked = L"{x 1}{i mainfrm_treechecked_normal.png 1 0}{x 1}";
constexpr const wchar_t* kCarUp = L"{x 1}{i mainfrm_car_Up.png 1 0}{x 1}";
constexpr const wchar_t* kCarDown = L"{x 1}{i mainfrm_car_Down.png 1 0}{x 1}";
// The index in this table is the zero-based channel: loopview_Op_01 sets channelFlags[0],
// loopview_Op_08 sets channelFlags[7].
constexpr const wchar_t* kOptions[8] = {L"loopview_Op_01", L"loopview_Op_02", L"loopview_Op_03", L"loopview_Op_04",
                                        L"loopview_Op_05", L"loopview_Op_06", L"loopview_Op_07", L"loopview_Op_08"};

}  // namespace

CLoopViewDlg::CLoopViewDlg(CKvPreview* page, CMainFrmDlg* pMainFrm) : m_pPage(page), m_pMainFrm(pMainFrm) {}

CLoopViewDlg::~CLoopViewDlg() {
    // The worker calls this object as its host, and m_nodeChanges and its mutex are destroyed
    // before m_worker because they are declared after it. Stopping here ends those calls while the
    // members still exist.
    m_worker.Stop();
    DestroySearchMenu();
}

dui::CControlUI* CLoopViewDlg::CreateControl(LPCTSTR pstrClass) {
    if (std::wstring(pstrClass) == L"LoopViewMultiSelectTree") return new dui::CTreeListUI;
    return nullptr;
}

// A control that is missing from the skin, or is not an option, counts as unchecked.
bool CLoopViewDlg::Checked(const wchar_t* name) const {
    auto* option = dynamic_cast<dui::COptionUI*>(m_PaintManager.FindControl(name));
    return option && option->IsSelected();
}

// The tree pointer has to be found before BuildDeviceTree uses it, and m_bReady is set last so
// that notifications raised while the controls are being filled are dropped by Notify.
void CLoopViewDlg::InitWindow() {
    m_pTree = dynamic_cast<dui::CTreeListUI*>(m_PaintManager.FindControl(L"LoopViewMultiSelectTree"));
    // For these controls the control name is also the language id; the ones below need an id that
    // differs from their name.
    for (const wchar_t* name : {L"loopview_chn", L"loopview_pic", L"loopview_start", L"loopview_stop",
                                L"loopview_Text_onedevselect"})
        if (dui::CControlUI* c = m_PaintManager.FindControl(name)) c->SetText(GetLangText(name).c_str());
    if (dui::CControlUI* c = m_PaintManager.FindControl(L"loopview_StTitle")) c->SetText(GetLangText(L"loopview_title").c_str());
    if (dui::CControlUI* c = m_PaintManager.FindControl(L"loopview_btn_all")) c->SetText(GetLangText(L"loopview_chooseall").c_str());
    if (dui::CControlUI* c = m_PaintManager.FindControl(L"loopview_innertimetitle"))
        c->SetText(GetLangText(L"loopview_innertime").c_str());
    if (dui::CControlUI* c = m_PaintManager.FindControl(L"loopview_BtClose")) c->SetToolTip(GetLangText(L"Login_BtClose").c_str());
    // The item text is the value itself: StartFromOptions parses the combo's text as the pane
    // count. Item 0 means 4 panes and item 1 means 16, and Notify selects them by these indexes.
    if (auto* combo = dynamic_cast<dui::CComboUI*>(m_PaintManager.FindControl(L"loopview_picchoose"))) {
        combo->RemoveAll();
        for (const auto& [name, text] : {std::pair{L"Login_Combo_0", L"4"}, std::pair{L"Login_Combo_1", L"16"}}) {
            auto* item = new dui::CListLabelElementUI;
            item->SetName(name);
            item->SetText(text);
            combo->Add(item);
        }
        combo->SelectItem(0);
    }
    // m_bAllChannels starts as true, so this call selects all eight channels and the first click
    // on the button clears them.
    ToggleAllChannels();
    BuildDeviceTree();
    CreateSearchMenu();
    m_bReady = true;
}

// Does nothing when the skin has no search box or the popup already exists, so a second call
// cannot replace a live popup.
void CLoopViewDlg::CreateSearchMenu() {
    m_pSearchEdit = m_PaintManager.FindControl(L"loopview_Edit_Search");
    if (!m_pSearchEdit || m_pSearchMenu) return;
    m_pSearchMenu = new CConfigSearchMenu;
    m_pSearchMenu->Init(m_pSearchEdit, L"DeviceSearchWnd.xml", SearchPopupAnchor(m_hWnd, m_pSearchEdit, 5));
    // The handle is kept beside the pointer because the popup object can vanish with its window;
    // the handle can still be tested with IsWindow, the pointer cannot.
    m_hSearchMenu = m_pSearchMenu->GetHWND();
    if (!m_hSearchMenu) {
        // Never created: no final message will free it.
        delete m_pSearchMenu;
        m_pSearchMenu = nullptr;
        return;
    }
    // The popup stays hidden until typing in the search box shows it.
    m_pSearchMenu->Hide();
}

// Runs on WM_DESTROY and again from the destructor; clearing both members makes the second call do
// nothing. The object is not deleted here because it goes with its window.
void CLoopViewDlg::DestroySearchMenu() {
    // The popup may have gone already with this window, its owner.
    if (m_hSearchMenu && win::IsWindow(m_hSearchMenu)) win::DestroyWindow(m_hSearchMenu);
    m_hSearchMenu = nullptr;
    m_pSearchMenu = nullptr;
}

void CLoopViewDlg::FillSearchResults(const std::wstring& text) {
    if (!m_pSearchMenu || !win::IsWindow(m_hSearchMenu)) return;
    // The ids and names are copied under the lock and the popup is called after it is released, so
    // no window work runs while m_lock is held.
    std::vector<kvui::CSearchDeviceWnd::Device> devices;
    {
        CLockerGuard lock(m_lock);
        devices.reserve(m_devices.size());
        for (const auto& [name, node] : m_devices)
            if (node) devices.push_back({std::wstring(node->key), std::wstring(node->text)});
    }
    m_pSearchMenu->ShowContaining(std::move(devices), text);
}

// Looks the name up exactly, case included, in m_devices. The row is not selected here: its index
// is parked in m_nPendingRow and a short timer leads through HandleMessage to
// ApplyPendingSelection. If the reveal returns 7, the timer starts and row 7 is selected when it
// fires; a result of 0 or less starts no timer.
void CLoopViewDlg::FindDevice() {
    if (!m_pTree || !m_pTree->IsVisible() || !m_pSearchEdit) return;
    dui::TreeListNode* node = nullptr;
    {
        CLockerGuard lock(m_lock);
        auto it = m_devices.find(std::wstring(m_pSearchEdit->GetText()));
        if (it != m_devices.end()) node = it->second;
    }
    if (!node) return;
    m_nPendingRow = RevealTreeNode(m_pTree, node);
    if (m_nPendingRow > 0) win::SetTimer(m_hWnd, kPendingRowTimer, 5, nullptr);
}

// Zero stands for "nothing pending", so resetting the row keeps a later call from selecting it
// again.
void CLoopViewDlg::ApplyPendingSelection() {
    if (m_nPendingRow <= 0) return;
    if (m_pTree) m_pTree->SelectItem(m_nPendingRow, false);
    m_nPendingRow = 0;
}

void CLoopViewDlg::OnSearchNotify(dui::TNotifyUI& msg) {
    // Tested for each notification, since the popup's window may be gone while m_pSearchMenu still
    // holds its old address.
    const bool popup = m_pSearchMenu && win::IsWindow(m_hSearchMenu);
    if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
        if (!popup) return;
        m_pSearchMenu->ShowAt(SearchPopupAnchor(m_hWnd, m_pSearchEdit, 6));
        FillSearchResults(std::wstring(m_pSearchEdit->GetText()));
    } else if (msg.sType == DUI_MSGTYPE_KILLFOCUS) {
        if (popup) m_pSearchMenu->Hide();
    } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
        if (popup) m_pSearchMenu->CopySelectionTo(m_pSearchEdit);
    }
}

// m_bAllChannels holds the state the next call will apply, not the present one. Ticking single
// channels by hand does not change it.
void CLoopViewDlg::ToggleAllChannels() {
    for (const wchar_t* name : kOptions)
        if (auto* option = dynamic_cast<dui::COptionUI*>(m_PaintManager.FindControl(name))) option->Selected(m_bAllChannels);
    m_bAllChannels = !m_bAllChannels;
}

// Adds the root, then the groups, then the devices under their groups. If either list is empty,
// not even the root is added.
void CLoopViewDlg::BuildDeviceTree() {
    if (GroupList.empty() || DeviceList.empty() || !m_pTree) return;
    dui::SetScrollBarSkin(m_pTree);
    dui::TreeListNode* root = m_pTree->AddNode(L"{x 4}{i Norvane_Tree.png 1 0}{x 5}",
                                               GetLangText(L"MainFrm_TreeControl").c_str(), dui::TREENODE_ROOTROW, 0);
    // Finds a group's node by its name. This relies on GroupList naming parents before their
    // children: a group whose parent has not been added yet is skipped, and with it its own
    // subgroups and devices.
    std::map<std::wstring, dui::TreeListNode*> groups;
    for (const GroupRecord& g : GroupList) {
        dui::TreeListNode* parent = nullptr;
        // An empty parent name marks a top-level group, which hangs directly under the root.
        if (g.parentGroup[0] == L'\0') {
            parent = root;
        } else {
            auto it = groups.find(g.parentGroup);
            if (it == groups.end()) continue;
            parent = it->second;
        }
        dui::TreeListNode* node =
            m_pTree->AddNode(L"{x 1}{i mainfrm_area.png 1 0}{x 1}", g.groupName, dui::TREENODE_GROUP, 0, parent, kUnchecked);
        node->key = g.groupName;
        m_pTree->ExpandNode(node, true);
        groups.emplace(g.groupName, node);
    }
    for (const DeviceInfoRecord& d : DeviceList) {
        auto it = groups.find(d.groupName);
        if (it == groups.end()) continue;
        dui::TreeListNode* node = m_pTree->AddNode(d.state == 1 ? kCarUp : kCarDown, d.deviceName,
                                                   dui::TREENODE_VEHICLE, 0, it->second, kUnchecked);
        // The id goes into key and the name into the node's text; the search popup receives both,
        // and StartFromOptions compares the text with the device names.
        node->state = d.state;
        node->key = d.deviceId;
        node->channelCount = d.maxChannels;
        CLockerGuard lock(m_lock);
        // With two devices of the same name both get a row, but emplace keeps the first, so
        // searches and online changes reach that one.
        m_devices.emplace(d.deviceName, node);
    }
}

// Any non-zero value of online is stored as 1. A name without a node is ignored.
void CLoopViewDlg::SetDeviceOnline(const std::wstring& deviceName, int online) {
    CLockerGuard lock(m_lock);
    auto it = m_devices.find(deviceName);
    if (it == m_devices.end() || !it->second) return;
    it->second->state = online ? 1 : 0;
    it->second->SetIcon(online ? kCarUp : kCarDown);
}

void CLoopViewDlg::OnTreeClick(dui::TNotifyUI& msg) {
    dui::TreeListNode* node = dui::CTreeListUI::NodeOf(msg.pSender);
    if (!node || !m_pTree || !node->row) return;
    POINT pt{};
    win::GetCursorPos(&pt);
    win::ScreenToClient(m_hWnd, &pt);
    // The cursor position is turned into an offset from the row's left edge, which is what the two
    // ranges are compared with. With the row at 20 and the cursor at client x 58, the offset is
    // 38, which hits a check box range of 30 to 46. The right end of a range is not part of it.
    const int x = pt.x - node->row->GetPos().left;
    const dui::TreeListRange expander = m_pTree->GetExpanderRange(node);
    const dui::TreeListRange box = m_pTree->GetCheckBoxRange(node);
    if (x >= expander.left && x < expander.right) {
        m_pTree->ExpandNode(node, !node->expanded);
    } else if (x >= box.left && x < box.right) {
        const bool check = !node->checked;
        m_pTree->ToggleNodeCheck(node, check ? kChecked : kUnchecked);
        // StartFromOptions counts the ticks of vehicle nodes and ignores those of groups, so a
        // tick on a group takes effect through this call on its subtree.
        m_pTree->SetSubtreeCheck(node, check);
    }
}

void CLoopViewDlg::ShowNotice(const wchar_t* textId) {
    kvui::ShowMessageDialog(m_hWnd, GetLangText(L"DeviceInfo_Message_ClueOn").c_str(), GetLangText(textId).c_str(), 0, 48);
}

// These buttons belong to the preview page, so they are looked up in its paint manager and not in
// this window's. Without a page or a manager nothing happens.
void CLoopViewDlg::SetPreviewButtonsEnabled(bool enabled) {
    for (const wchar_t* name : {L"Preview_btRecord", L"Preview_BtWnd"})
        if (dui::CControlUI* c = m_pPage && m_pPage->GetPaintManager() ? m_pPage->GetPaintManager()->FindControl(name) : nullptr)
            c->SetEnabled(enabled);
}

// The worker has ended before the buttons come back, so the operator cannot use them while a round
// is still running.
void CLoopViewDlg::StopLoopView() {
    m_worker.Stop();
    SetPreviewButtonsEnabled(true);
}

bool CLoopViewDlg::StartFromOptions() {
    // The worker reads the fields set below without a lock, so it must have ended before they are
    // rewritten. A refused start therefore leaves the rotation stopped.
    StopLoopView();
    bool any = false;
    // There are sixteen flags but eight options, so flags 8 to 15 are set to 0 and higher channels
    // never enter the cycle.
    for (int i = 0; i < 16; ++i) m_worker.channelFlags[i] = i < 8 && Checked(kOptions[i]) ? 1 : 0;
    for (int i = 0; i < 8; ++i) any = any || m_worker.channelFlags[i];
    if (!any) {
        ShowNotice(L"loopview_Message_nochnselect");
        return false;
    }
    dui::CControlUI* combo = m_PaintManager.FindControl(L"loopview_picchoose");
    m_worker.paneCount = combo ? static_cast<int>(std::wcstol(combo->GetText().GetData(), nullptr, 10)) : 4;
    SetWndNum(m_worker.paneCount);
    dui::CControlUI* interval = m_PaintManager.FindControl(L"loopview_innertime");
    m_worker.interval = interval ? static_cast<int>(std::wcstol(interval->GetText().GetData(), nullptr, 10)) : 0;
    // Both ends are allowed: 10 and 60 pass, 9 and 61 do not. Empty or non-numeric text parses as
    // 0 and is refused here too.
    if (m_worker.interval < 10 || m_worker.interval > 60) {
        ShowNotice(L"loopview_Message_innertimesecond");
        return false;
    }
    m_worker.mode = Checked(L"loopview_Op_onedevselect");

    // Collects the names of the ticked devices from the tree; the loop below then goes through
    // DeviceList, which supplies the ids and channel counts.
    std::set<std::wstring> checked;
    if (m_pTree)
        m_pTree->ForEachNode([&](dui::TreeListNode* node) {
            if (node->kind == dui::TREENODE_VEHICLE && node->checked) checked.insert(node->text);
        });
    // The items are added device by device with channels ascending. One-device mode depends on
    // this, as it takes a run of neighbouring items with the same id for one device. A
    // four-channel device with flags 0 and 2 set gives two items, for channels 0 and 2.
    std::vector<LoopViewItem> items;
    for (const DeviceInfoRecord& d : DeviceList) {
        if (!checked.count(d.deviceName)) continue;
        // The channel nodes have to exist before the loop below reads them from the vehicle's
        // data.
        MainWindowEnsureChannelNodes(m_pMainFrm, d.deviceName);
        for (int i = 0; i < d.maxChannels && i < 16; ++i) {
            if (!m_worker.channelFlags[i]) continue;
            MainWindowWithVehicle(m_pMainFrm, d.deviceName, [&](TreeItemData* data) {
                // Equal sizes guarantee that index i is inside channels, since i stays below
                // maxChannels. A device whose node list has another length adds no items.
                if (data && data->channels.size() == d.maxChannels)
                    items.push_back({d.deviceId, d.deviceName, i, data->channels[static_cast<size_t>(i)].node});
            });
        }
    }
    m_worker.Start(std::move(items));
    // The buttons stay disabled until StopLoopView enables them again.
    SetPreviewButtonsEnabled(false);
    ShowWindow(false, false);
    return true;
}

void CLoopViewDlg::Notify(dui::TNotifyUI& msg) {
    // Until InitWindow has finished, selection changes made by the code itself must not be taken
    // for the operator's.
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT || !m_bReady) return;
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (msg.pSender && msg.pSender == m_pSearchEdit) {
        OnSearchNotify(msg);
        // Of the search box's notifications, clicks alone go on to the code below.
        if (msg.sType != DUI_MSGTYPE_CLICK) return;
    }
    if (msg.sType == DUI_MSGTYPE_ITEMCLICK) {
        // An index of zero or more tells a row of the tree from the items of other lists, which
        // raise the same notification.
        if (m_pTree && m_pTree->GetItemIndex(msg.pSender) >= 0) OnTreeClick(msg);
        return;
    }
    if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
        // In one-device mode a channel plays in the pane of its own number, and panes 0 to 3
        // cannot take channels 4 to 7. Choosing one of these therefore moves the combo to its 16
        // entry.
        const bool large = Checked(L"loopview_Op_05") || Checked(L"loopview_Op_06") || Checked(L"loopview_Op_07") ||
                           Checked(L"loopview_Op_08");
        if (Checked(L"loopview_Op_onedevselect") && large)
            if (auto* combo = dynamic_cast<dui::CComboUI*>(m_PaintManager.FindControl(L"loopview_picchoose")))
                combo->SelectItem(1);
        return;
    }
    if (msg.sType != DUI_MSGTYPE_CLICK) return;
    if (name == L"loopview_BtPicFind") {
        FindDevice();
    } else if (name == L"loopview_BtClose") {
        // The window is hidden and the rotation goes on; loopview_stop is the button that ends it.
        ShowWindow(false, false);
    } else if (name == L"loopview_start") {
        StartFromOptions();
    } else if (name == L"loopview_stop") {
        StopLoopView();
        ShowWindow(false, false);
    } else if (name == L"loopview_btn_all") {
        ToggleAllChannels();
    } else if (name == L"loopview_Op_onedevselect") {
        // The click arrives before the option changes its state.
        const bool willCheck = !Checked(L"loopview_Op_onedevselect");
        for (const wchar_t* n : {L"loopview_pic", L"loopview_picchoose"})
            if (dui::CControlUI* c = m_PaintManager.FindControl(n)) c->SetVisible(willCheck);
        if (willCheck)
            if (auto* combo = dynamic_cast<dui::CComboUI*>(m_PaintManager.FindControl(L"loopview_picchoose")))
                combo->SelectItem(0);
    }
}

LRESULT CLoopViewDlg::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_CLOSE) {
        // Returning without the base handler keeps the window alive, so the tree, the options and
        // the target of the worker's messages remain.
        ShowWindow(false, false);
        return 0;
    }
    if (uMsg == WM_TIMER && wParam == kPendingRowTimer) {
        // A window timer repeats until it is killed, and the selection is wanted once.
        win::KillTimer(m_hWnd, kPendingRowTimer);
        ApplyPendingSelection();
        return 0;
    }
    // Takes the popup down first, then falls through so that the base class still handles the
    // message.
    if (uMsg == WM_DESTROY) DestroySearchMenu();
    if (uMsg == WM_LOOPVIEW_NODE) {
        std::vector<NodeChange> changes;
        {
            std::lock_guard<std::mutex> lock(m_changesLock);
            // The swap empties the queue under the lock and the nodes are updated after it, so the
            // worker is not held up by drawing. The next change finds the queue empty and posts a
            // new message.
            changes.swap(m_nodeChanges);
        }
        for (const NodeChange& change : changes) {
            dui::TreeListNode* node = change.node;
            node->videoOpen = change.open;
            node->paneIndex = change.pane;
            // A recording channel keeps its icon, while its open state and pane are still updated
            // above.
            if (!node->recording) node->SetIcon(change.open ? MAINFRM_ICON_CHANNEL_OPEN : MAINFRM_ICON_CHANNEL_CLOSE);
        }
        return 0;
    }
    return dui::WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

// ---- The rotation's host ----------------------------------------------------------------

void CLoopViewDlg::SetWndNum(int panes) {
    if (CDravlink* control = m_pPage ? m_pPage->GetControl() : nullptr) control->SetWndNum(static_cast<short>(panes));
}

void CLoopViewDlg::OpenVideoInWnd(const std::wstring& deviceId, int channel, int pane) {
    if (CDravlink* control = m_pPage ? m_pPage->GetControl() : nullptr)
        control->OpenVideoInWnd(deviceId, static_cast<short>(channel), static_cast<short>(pane));
}

void CLoopViewDlg::CloseWnd(int pane) {
    if (CDravlink* control = m_pPage ? m_pPage->GetControl() : nullptr) control->CloseWnd(static_cast<short>(pane));
}

// As the close-all button: the channels' rows show them closed and the
// close-video prompt stops watching panes that loop view takes over.
void CLoopViewDlg::CloseAllPanes() {
    if (m_pPage) m_pPage->CloseAllPanes();
}

// Called from the worker and, through Start and Stop, from the UI thread as well. Without a node
// or a window the change is dropped.
void CLoopViewDlg::SetChannelNode(dui::TreeListNode* node, bool open, int pane) {
    if (!node || !m_hWnd) return;
    // Queued here rather than carried by the message, so changes the window
    // never takes (it is gone at exit) are simply dropped with it.
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(m_changesLock);
        first = m_nodeChanges.empty();
        m_nodeChanges.push_back(NodeChange{node, open, pane});
    }
    // A non-empty queue means a message is already on its way. Three changes made before the
    // window gets to run cost one message, and its handler takes all three in order.
    if (first) win::PostMessage(m_hWnd, WM_LOOPVIEW_NODE, 0, 0);
}

// Goes from id to name, then from name to the vehicle's data. On false, state and channels keep
// the caller's values. The result relies on the callback having run by the time
// MainWindowWithVehicle returns.
bool CLoopViewDlg::DeviceState(const std::wstring& deviceId, int& state, int& channels) {
    const std::wstring name = [&] {
        auto it = DeviceNameMap.find(deviceId);
        return it == DeviceNameMap.end() ? std::wstring() : it->second;
    }();
    bool found = false;
    MainWindowWithVehicle(m_pMainFrm, name, [&](TreeItemData* data) {
        if (!data) return;
        state = data->device.state;
        channels = data->device.maxChannels;
        found = true;
    });
    return found;
}
