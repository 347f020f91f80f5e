// The main window: its skin and pages, the device tree and the device-list
// chunks, the search box, the information list and the show request.
#include "kvftpclient/KvFTPMainDlg.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "kvftpclient/KvFTPMessageIds.h"
#include "kvftpclient/ParameterConfig.h"
#include "shell/SystemDep.h"
#include "win/CodePage.h"
#include "win/Format.h"
#include "win/Window.h"

using dui::CTreeListUI;
using dui::TreeListNode;

namespace {

const wchar_t* const kIconRoot = L"{x 4}{i Norvane_Tree.png 1 0}{x 5}";
const wchar_t* const kIconUser = L"{x 4}{i mainfrm_area.png 1 0}{x 5}";
const wchar_t* const kIconDevice = L"{x 1}{i mainfrm_car_Up.png 1 0}{x 1}";

// The container of the two pages (skin control "ChildDlg").
class CChildDlgUI : public dui::CContainerUI {
public:
    LPCTSTR GetClass() const override { return L"ChildDlgUI"; }
};

// The rules page's controls sit in its tab layouts: a click belongs to the
// page when the page's root is among the sender's ancestors.
bool IsInside(dui::CControlUI* control, dui::CControlUI* root) {
    // A page without a root owns no click. The walk starts at the sender's parent, so the root
    // itself does not count as inside.
    if (!root) return false;
    for (dui::CControlUI* c = control ? control->GetParent() : nullptr; c; c = c->GetParent())
        if (c == root) return true;
    return false;
}

}  // namespace

// Construct the window on the thread that will run it: the id stored here is how AddInfoRow tells
// a direct list insert from a posted one. If eventfd fails, m_wake is -1, and its users test for
// that.
CKvFTPMainDlg::CKvFTPMainDlg(std::wstring handOverName, std::wstring showRequestName)
    : m_handOver(std::move(handOverName)),
      m_showRequest(std::move(showRequestName)),
      m_uiThread(std::this_thread::get_id()),
      m_buffer(upload::kMessageBuffer),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    m_handOver.Open();
    m_showRequest.Open();
    m_bAlive = true;
}

CKvFTPMainDlg::~CKvFTPMainDlg() {
    // Cleared before the threads are stopped, so a thread that drops the link on its way out logs
    // nothing and posts no row.
    m_bAlive = false;
    StopLinkThreads();
    m_hPost = nullptr;
    // The receive thread polls this descriptor and StopLinkThreads writes to it, so it may close
    // only after the join.
    if (m_wake >= 0) ::close(m_wake);
    // The popup is owned by the window and deletes itself with it.
    m_pSearchMenu = nullptr;
    // The window goes while the pages and the show-request block still exist, because messages
    // handled during its destruction can reach them.
    if (m_hWnd && win::IsWindow(m_hWnd)) win::DestroyWindow(m_hWnd);
    m_showRequest.Close();
    m_handOver.Close();
}

// ---- Skin and start ------------------------------------------------------------------

dui::CControlUI* CKvFTPMainDlg::CreateControl(LPCTSTR pstrClass) {
    const std::wstring cls = pstrClass;
    if (cls == L"MainfrmTree") return new CTreeListUI;
    if (cls != L"ChildDlg") return nullptr;
    auto* container = new CChildDlgUI;
    g_ParameterConfig.SetOwner(m_hWnd, this);
    // A page whose skin does not load is left out and the container is still returned, so later
    // code has to allow for a page that is not there.
    if (g_ParameterConfig.Create(L"FTPConfig.xml")) container->Add(g_ParameterConfig.GetRoot());
    m_recordSearch.SetOwner(m_hWnd, this);
    if (m_recordSearch.Create(L"FTPRecordSearch.xml")) {
        // The rules page is the one shown at start. The two page buttons in Notify then swap the
        // visibility of the roots.
        m_recordSearch.GetRoot()->SetVisible(false);
        container->Add(m_recordSearch.GetRoot());
    }
    return container;
}

void CKvFTPMainDlg::InitWindow() {
    // The cast is unchecked: the skin must give this name to a control of the class for which
    // CreateControl makes a CTreeListUI. Without the control, the rest of the set-up is skipped,
    // link threads included.
    m_pTree = static_cast<CTreeListUI*>(m_PaintManager.FindControl(L"MainfrmTree"));
    if (!m_pTree) return;
    m_pTree->SetCheckCallback([this](TreeListNode* node) { OnTreeCheckChanged(node); });
    m_recordSearch.SetTree(m_pTree);

    auto setText = [this](const wchar_t* name, const wchar_t* key) {
        if (dui::CControlUI* c = m_PaintManager.FindControl(name)) c->SetText(LANG(key).c_str());
    };
    setText(L"FTP_Main_Bt_Config", L"FTPClient_BT_Config");
    setText(L"FTP_Main_Bt_RecordSearch", L"FTPClient_BT_RecordSearch");
    setText(L"FTP_Main_Tool", L"FTPClient_Lab_Tool");

    g_ParameterConfig.InitPage();
    m_recordSearch.InitPage();

    m_pEditSearch = m_PaintManager.FindControl(L"FTP_Main_Edit_Search");
    if (m_pEditSearch) {
        m_pEditSearch->SetFocus();
        m_pSearchMenu = new CDeviceSearchMenu;
        m_pSearchMenu->Init(m_pEditSearch, L"DeviceSearchWnd.xml", SearchBoxCorner(0));
        // The handle is kept apart from the pointer because the popup deletes itself with its
        // window. GetSearchMenu asks about the handle and so need not touch an object that may be
        // gone.
        m_hSearchMenu = m_pSearchMenu->GetHWND();
        m_pSearchMenu->Hide();
    }

    AddTopRows();
    dui::SetScrollBarSkin(m_pTree);

    m_pInfoList = static_cast<dui::CListUI*>(m_PaintManager.FindControl(L"FTP_List_Info"));
    // Without the information list the set-up ends here, before the link threads and the
    // show-request timer start.
    if (!m_pInfoList) return;
    setText(L"FTP_List_Time", L"FTPRecord_List_Time");
    setText(L"FTP_List_Type", L"FTPClient_List_Info");
    // Rows hold no text of their own; the list asks GetItemText for it. The callback must
    // therefore be in place before the first row is logged below.
    m_pInfoList->SetTextCallback(this);
    dui::SetScrollBarSkin(m_pInfoList);

    // ConnectServer has set the flag before the window exists. After a failed login, a second row
    // gives the reason when the name or password does not fit the login message.
    LogText(m_bFirstLogin ? L"FTPClient_Msg_LogOn" : L"FTPClient_Msg_Error");
    if (const wchar_t* why = m_bFirstLogin ? nullptr : LoginTooLongText()) LogText(why);
    m_hPost = m_hWnd;
    StartLinkThreads();
    win::SetTimer(m_hWnd, TIMER_SHOW_REQUEST, 100, nullptr);
}

// The root row and the user row under it, expanded.
void CKvFTPMainDlg::AddTopRows() {
    TreeListNode* root = m_pTree->AddNode(kIconRoot, LANG(L"MainFrm_TreeControl").c_str(), dui::TREENODE_ROOTROW, 0,
                                          nullptr, TREELIST_UNCHECKED);
    m_pUserNode = m_pTree->AddNode(kIconUser, win::Cp936ToWide(m_user).c_str(), dui::TREENODE_GROUP, 0, root,
                                   TREELIST_UNCHECKED);
    if (m_pUserNode) m_pTree->ExpandNode(m_pUserNode, true);
}

POINT CKvFTPMainDlg::SearchBoxCorner(int offset) const {
    // The offset moves the corner both left and up: a box whose bottom left is at client (200, 60)
    // gives (194, 54) for offset 6, then converted to screen coordinates. Without a search box the
    // point is taken from the client origin.
    RECT rc = m_pEditSearch ? m_pEditSearch->GetPos() : RECT{};
    POINT pt{rc.left - offset, rc.bottom - offset};
    win::ClientToScreen(m_hWnd, &pt);
    return pt;
}

LRESULT CKvFTPMainDlg::OnTimer(UINT_PTR id) {
    if (id == TIMER_SHOW_REQUEST) {
        if (BYTE* view = m_showRequest.Data()) {
            std::int32_t value = 0;
            std::memcpy(&value, view, sizeof value);
            // The value 1 is the request. It is set back to 0 before the window is shown, so one
            // request shows the window once and not at each 100 ms tick.
            if (value == 1) {
                value = 0;
                std::memcpy(view, &value, sizeof value);
                ShowWindow(true, true);
            }
        }
        return 1;
    }
    if (id == TIMER_FIND_RESET) {
        // Timers repeat until killed, so this one is stopped at its first tick to act once.
        win::KillTimer(m_hWnd, TIMER_FIND_RESET);
        m_nLastFind = 0;
        return 1;
    }
    if (id == TIMER_DEVICE_SLICE) {
        if (!AddDeviceSlice()) win::KillTimer(m_hWnd, TIMER_DEVICE_SLICE);
        return 1;
    }
    return 0;
}

LRESULT CKvFTPMainDlg::ResponseDefaultKeyEvent(WPARAM wParam) {
    if (wParam == VK_ESCAPE) {
        ShowWindow(false, false);
        return TRUE;
    }
    return CDuiDlg::ResponseDefaultKeyEvent(wParam);
}

// The link threads post here so that the list, the tree and the pages are changed on the UI
// thread. For an information row, wParam carries the log size from before the entry was added.
LRESULT CKvFTPMainDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    switch (uMsg) {
    case WM_KVFTP_INFO_ROW: InsertInfoListRow(wParam); return 0;
    case WM_KVFTP_SHOW_RULES: ShowRequestedRules(); return 0;
    case WM_KVFTP_RECORD_ROWS: m_recordSearch.OnRecordRows(); return 0;
    // Ends the message loop only; the window itself is destroyed by the destructor.
    case WM_KVFTP_STOP_SIGNAL: win::PostQuitMessage(0); return 0;
    default: return CDuiDlg::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    }
}

// ---- Notifications ---------------------------------------------------------------------

void CKvFTPMainDlg::Notify(dui::TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT || !msg.pSender) return;
    const std::wstring name = msg.pSender->GetName();
    if (msg.sType == DUI_MSGTYPE_KILLFOCUS) {
        // GetSearchMenu is asked first because the popup may already have deleted itself, which
        // would leave the pointer dangling.
        if (msg.pSender == m_pEditSearch && GetSearchMenu()) m_pSearchMenu->Hide();
    } else if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name == L"FTP_Main_Close") {
            ShowWindow(false, false);
        } else if (name == L"FTP_Main_Min") {
            SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        } else if (name == L"FTP_Main_Bt_RecordSearch" || name == L"FTP_Main_Bt_Config") {
            // One flag drives both buttons, so one page is hidden as the other is shown. Either
            // root may be null.
            const bool search = name == L"FTP_Main_Bt_RecordSearch";
            if (dui::CControlUI* r = g_ParameterConfig.GetRoot()) r->SetVisible(!search);
            if (dui::CControlUI* r = m_recordSearch.GetRoot()) r->SetVisible(search);
        } else if (name == L"FTP_Main_BtPicFind") {
            // FindDevice answers 0 for an unknown name, so a search without a match selects the
            // tree's first item.
            const int row = FindDevice(m_pEditSearch ? std::wstring(m_pEditSearch->GetText()) : std::wstring());
            if (m_pTree) m_pTree->SelectItem(row, false, false);
            m_nLastFind = row;
            win::SetTimer(m_hWnd, TIMER_FIND_RESET, 1, nullptr);
        } else if (IsInside(msg.pSender, g_ParameterConfig.GetRoot())) {
            g_ParameterConfig.OnClick(msg);
        } else if (std::wstring(msg.pSender->GetUserData()) == L"ftprecord") {
            m_recordSearch.OnClick(msg);
        }
    } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT && msg.pSender == m_pEditSearch) {
        OnSearchItemSelect();
    } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED && msg.pSender == m_pEditSearch) {
        OnSearchTextChanged();
    } else if (msg.sType == DUI_MSGTYPE_ITEMCLICK && m_pTree && CTreeListUI::NodeOf(msg.pSender) &&
               std::wstring(msg.pSender->GetClass()) == L"ListLabelElementUI") {
        TreeListNode* node = CTreeListUI::NodeOf(msg.pSender);
        // The sender must be the row element of the node itself and still be in the list; a click
        // on another control tied to the node is ignored.
        if (node->row == msg.pSender && m_pTree->GetItemIndex(msg.pSender) >= 0) OnTreeItemClick(node);
    }
}

void CKvFTPMainDlg::OnTreeItemClick(TreeListNode* node) {
    POINT pt{};
    win::GetCursorPos(&pt);
    win::ScreenToClient(m_hWnd, &pt);
    // The cursor is turned into an offset within the row, the unit the tree's ranges are compared
    // in. With the cursor at client x 58 and the row starting at 10, x is 48, which hits a range
    // of 40 to 56; both ends count.
    const int x = pt.x - node->row->GetPos().left;
    const dui::TreeListRange expander = m_pTree->GetExpanderRange(node);
    if (x >= expander.left && x <= expander.right) m_pTree->ExpandNode(node, !node->expanded);
    // This does not depend on x: a click anywhere on a device row shows its rules, even one that
    // also toggles its check box. The key is the device id set by AddDevice.
    if (node->kind == dui::TREENODE_VEHICLE)
        g_ParameterConfig.ShowDeviceRules(std::wstring(node->key), std::wstring(node->text));
    const dui::TreeListRange check = m_pTree->GetCheckBoxRange(node);
    if (x >= check.left && x <= check.right) {
        m_pTree->ToggleNodeCheck(node, node->checked ? TREELIST_UNCHECKED : TREELIST_CHECKED);
        // The node's state is read again after the toggle, so the rows below take the state the
        // node ended up with.
        m_pTree->SetSubtreeCheck(node, node->checked);
    }
}

void CKvFTPMainDlg::OnTreeCheckChanged(TreeListNode* node) { g_ParameterConfig.OnDeviceCheckChanged(node); }

std::wstring CKvFTPMainDlg::SelectedDeviceName() const {
    const int row = m_pTree ? m_pTree->GetCurSel() : -1;
    TreeListNode* node = row >= 0 ? CTreeListUI::NodeOf(m_pTree->GetItemAt(row)) : nullptr;
    return node ? std::wstring(node->text) : std::wstring();
}

void CKvFTPMainDlg::ShowRequestedRules() {
    std::vector<std::pair<std::wstring, std::wstring>> requests;
    {
        std::lock_guard<std::mutex> g(m_requestLock);
        // The swap takes all waiting requests and lets the lock go before the page is called. If
        // two answers arrive before the first message is handled, the first call serves both and
        // the second finds an empty list.
        requests.swap(m_ruleRequests);
    }
    const int row = m_pTree ? m_pTree->GetCurSel() : -1;
    TreeListNode* node = row >= 0 ? CTreeListUI::NodeOf(m_pTree->GetItemAt(row)) : nullptr;
    for (const auto& [name, id] : requests)
        if (node && node->text == name) g_ParameterConfig.ShowDeviceRules(id, name);
}

// ---- Search box --------------------------------------------------------------------------

CDeviceSearchMenu* CKvFTPMainDlg::GetSearchMenu() {
    if (m_pSearchMenu && !win::IsWindow(m_hSearchMenu)) m_pSearchMenu = nullptr;
    return m_pSearchMenu;
}

void CKvFTPMainDlg::OnSearchTextChanged() {
    if (m_bIgnoreSearchChange) {
        m_bIgnoreSearchChange = false;
        return;
    }
    if (!GetSearchMenu() || !m_pEditSearch) return;
    m_pSearchMenu->ShowAt(SearchBoxCorner(6));
    m_pSearchMenu->AdjustPosition();
    SearchDevices(std::wstring(m_pEditSearch->GetText()));
}

void CKvFTPMainDlg::OnSearchItemSelect() {
    const kvui::CSearchDeviceWnd::Device* chosen = GetSearchMenu() ? m_pSearchMenu->GetChosen() : nullptr;
    if (!chosen || !m_pEditSearch) return;
    m_bIgnoreSearchChange = true;
    m_pEditSearch->SetText(chosen->name.c_str());
    // The layer's edits report typed changes only: no change notice follows
    // the copy, and the flag must not swallow the operator's next key.
    m_bIgnoreSearchChange = false;
}

void CKvFTPMainDlg::SearchDevices(const std::wstring& text) {
    if (text.empty() || !GetSearchMenu()) return;
    std::vector<kvui::CSearchDeviceWnd::Device> devices;
    {
        std::lock_guard<std::mutex> g(m_deviceLock);
        // The table has one entry per name, so devices that share a name are offered once. Names
        // are copied out, and the popup is called after the lock is released.
        for (const auto& [name, entry] : m_devicesByName)
            if (entry.node) devices.push_back({entry.id, std::wstring(entry.node->text)});
    }
    // The popup gets all devices and the pattern: typing 12 passes *12*, meant to match the text
    // anywhere in a name.
    m_pSearchMenu->ShowMatches(std::move(devices), L"*" + text + L"*");
}

// Looks for the exact name, opens the branches above the device and returns its row index. The
// result 0 also stands for not found.
int CKvFTPMainDlg::FindDevice(const std::wstring& name) {
    TreeListNode* node = nullptr;
    {
        std::lock_guard<std::mutex> g(m_deviceLock);
        auto it = m_devicesByName.find(name);
        if (it != m_devicesByName.end()) node = it->second.node;
    }
    if (!node || !m_pTree) return 0;
    std::vector<TreeListNode*> collapsed;
    for (TreeListNode* p = node->parent; p && p != m_pTree->GetRoot(); p = p->parent)
        if (!p->expanded) collapsed.push_back(p);
    // The ancestors were gathered from the inside out, so the reverse order opens the outermost
    // first and each branch is opened within an already open one.
    for (auto it = collapsed.rbegin(); it != collapsed.rend(); ++it) m_pTree->ExpandNode(*it, true);
    // The index is taken after the expansion, since opening branches can move rows. A negative
    // index becomes 0.
    return std::max(0, m_pTree->GetItemIndex(node->row));
}

// ---- Device list ---------------------------------------------------------------------------

// The window takes the queued chunks in slices on a timer: a timer fires
// only when no other message waits, so input and painting go on between
// slices, however many devices arrive.
void CKvFTPMainDlg::OnDeviceListChunk(WPARAM) {
    if (!m_pTree) return;
    // The first slice is added at once and the timer is needed only for the rest. With 5,000
    // devices already queued, the message adds 2,000 and two timer ticks add 2,000 and 1,000.
    if (AddDeviceSlice()) win::SetTimer(m_hWnd, TIMER_DEVICE_SLICE, kSliceMs, nullptr);
}

bool CKvFTPMainDlg::AddDeviceSlice() {
    // Cleared before the queue is looked at: a chunk queued from now on
    // posts again.
    m_chunksPosted = false;
    for (std::size_t added = 0; added < kSliceDevices;) {
        // Less than one whole record is left, so the chunk is finished and any odd bytes at its
        // end are dropped. The empty slice at the start passes this test too, which fetches the
        // first chunk.
        if (m_sliceAt + DeviceListRecord::kSize > m_slice.bytes.size()) {
            if (m_slice.last && m_slice.cut)
                AddInfoRow(LANG(L"FTPClient_Msg_DeviceLimit") + L" " + std::to_wstring(kMaxDevices));
            std::lock_guard<std::mutex> g(m_queueLock);
            // Resetting the slice also clears its last and cut marks, so the limit notice appears
            // once per cut list.
            m_slice = DeviceListChunk{};
            m_sliceAt = 0;
            if (m_chunks.empty()) return false;
            m_slice = std::move(m_chunks.front());
            m_chunks.pop_front();
            continue;
        }
        // A new list replaces the devices of the one before.
        if (m_slice.list != m_shownList) {
            // Lists are numbered from 1 and m_shownList starts at 0, so the first list passes here
            // too; ClearDevices then finds no devices and returns.
            ClearDevices();
            m_shownList = m_slice.list;
        }
        if (!m_pUserNode) return false;
        AddDevice(DeviceListRecord::Decode(m_slice.bytes.data() + m_sliceAt));
        m_sliceAt += DeviceListRecord::kSize;
        ++added;
    }
    std::lock_guard<std::mutex> g(m_queueLock);
    // The last mark asks for one more call even when no record is left. In a list of 100,001
    // devices, the 100,000th can fill the slice exactly, and the next call is then the one that
    // logs the limit notice.
    return m_sliceAt + DeviceListRecord::kSize <= m_slice.bytes.size() || !m_chunks.empty() || m_slice.last;
}

void CKvFTPMainDlg::AddDevice(const DeviceListRecord& r) {
    const std::wstring id = win::Cp936ToWide(r.id), name = win::Cp936ToWide(r.name);
    {
        // A device appears once in a list.
        std::lock_guard<std::mutex> g(m_deviceLock);
        // The first record of an id wins. The lock can be released after this test because the
        // tables are changed on the UI thread alone, so the answer still holds below.
        if (m_namesById.count(id)) return;
    }
    TreeListNode* node =
        m_pTree->AddNode(kIconDevice, name.c_str(), dui::TREENODE_VEHICLE, 0, m_pUserNode, TREELIST_UNCHECKED);
    // A device without a row gets no table entry, so the nodes in the table can be used without a
    // further lookup in the tree.
    if (!node) return;
    node->key = id.c_str();
    std::lock_guard<std::mutex> g(m_deviceLock);
    // emplace keeps the first device of a name. If ids A1 and B2 are both called Truck, FindDevice
    // leads to A1's row, while m_namesById still gives Truck for both ids.
    m_devicesByName.emplace(name, DeviceEntry{id, name, node});
    m_namesById[id] = name;
}

// Empties the tree down to its two top rows; the rules page learns that no
// device is checked any more.
void CKvFTPMainDlg::ClearDevices() {
    if (!m_pUserNode || m_pUserNode->children.empty()) return;
    // This has to come before RemoveAll, while the nodes handed to the check callback still exist.
    m_pTree->SetSubtreeCheck(m_pUserNode, false);
    {
        std::lock_guard<std::mutex> g(m_deviceLock);
        // The entries point at tree nodes, so they are dropped before the nodes are removed.
        m_devicesByName.clear();
        m_namesById.clear();
    }
    m_pTree->RemoveAll();
    m_pUserNode = nullptr;
    AddTopRows();
}

// ---- Information log ---------------------------------------------------------------------------

void CKvFTPMainDlg::LogText(const wchar_t* textId) {
    if (m_bAlive) AddInfoRow(LANG(textId));
}

void CKvFTPMainDlg::AddInfoRow(const std::wstring& text) {
    if (!m_bAlive) return;
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // The re-entrant form is needed because the link threads and the UI thread can log at the same
    // moment.
    localtime_r(&now, &tm);
    const std::wstring time = win::Format(L"%04d:%02d:%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                                          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::size_t before = 0;
    {
        std::lock_guard<std::mutex> g(m_logLock);
        before = m_log.size();
        m_log.push_front({time, text});
        if (m_log.size() > kMaxLogRows) m_log.clear();
    }
    // Controls belong to the UI thread, so other threads post the row instead. Until m_hPost is
    // set, an entry from another thread is stored in the log but gets no row.
    if (std::this_thread::get_id() == m_uiThread) InsertInfoListRow(before);
    else if (HWND hwnd = m_hPost.load()) win::PostMessage(hwnd, WM_KVFTP_INFO_ROW, before, 0);
}

// Adds an empty row, not a text. The log is newest first and rows are read by index, so after a
// fourth entry row 0 shows the new text and the older ones each move down by one.
void CKvFTPMainDlg::InsertInfoListRow(WPARAM tag) {
    if (!m_pInfoList) return;
    auto* row = new dui::CListTextElementUI;
    row->SetTag(tag);
    // A row the list refuses still belongs to this method and is deleted here.
    if (!m_pInfoList->Add(row)) delete row;
}

LPCTSTR CKvFTPMainDlg::GetItemText(dui::CControlUI*, int item, int subItem) {
    // The text is copied because the log can change as soon as the lock is released. The returned
    // pointer stays valid until the next call on the same thread.
    static thread_local std::wstring cell;
    std::lock_guard<std::mutex> g(m_logLock);
    cell.clear();
    // A row or column outside the log yields an empty string, so the list may hold more rows than
    // the log has entries.
    if (item >= 0 && static_cast<std::size_t>(item) < m_log.size()) {
        if (subItem == 0) cell = m_log[static_cast<std::size_t>(item)].time;
        else if (subItem == 1) cell = m_log[static_cast<std::size_t>(item)].text;
    }
    return cell.c_str();
}

std::vector<std::pair<std::wstring, std::wstring>> CKvFTPMainDlg::LogEntries() const {
    std::lock_guard<std::mutex> g(m_logLock);
    std::vector<std::pair<std::wstring, std::wstring>> out;
    for (const LogEntry& e : m_log) out.emplace_back(e.time, e.text);
    return out;
}
