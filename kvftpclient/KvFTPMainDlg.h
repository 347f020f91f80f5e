// CKvFTPMainDlg: KvFTPClient's one top-level window ("KvFTPClient.xml") and
// the holder of its link to the platform's upload service. The window shows
// the operator's devices as a check-box tree under the user name, a device
// search box with its drop-down, the upload rules page and the record search
// in one content area, and the information list that logs the link; it
// answers Norvane's show request (block "KvFTPProcess", timer 101).
//
// The link: one TCP connection in the platform's framing. ConnectServer logs
// in once at start-up (bounded wait); the heartbeat thread logs in again
// every 3 s while the link is down, asks for the device list once, and sends
// a heartbeat every 20 s (the link drops when the fourth in a row stays
// unanswered and the next is due); the receive thread handles one message at
// a time and pauses 15 s after a loss. The link is up only once the service
// has accepted a login.
//
// Files: KvFTPMainDlg.cpp (window, tree, search box, information list),
// KvFTPMainDlgLink.cpp (the link and its threads).
//
// Threads: the UI thread runs the window and every control change; the
// heartbeat and receive threads (started by InitWindow, stopped and joined by
// the destructor) never touch a control: they post to the window. Locks,
// each held briefly and never two at once: the link lock (socket, heartbeat
// time, credit), the queue lock (device-list chunks), the device-table lock
// (both device tables), the log lock (information log), the request lock
// (rules display requests). A socket's send lock keeps whole messages of
// different threads apart on the wire. Every timing goes through
// win::GetClock().
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <type_traits>
#include <vector>

#include "dui/UITreeList.h"
#include "kvftpclient/DuiDlg.h"
#include "kvftpclient/RecordSearch.h"
#include "kvftpclient/UploadMessages.h"
#include "shell/SharedBlock.h"
#include "shell/ui/PopupWnd.h"

// The drop-down of matching devices under the search box: the tool window
// (CDuiToolWindowDlg) that lists matches.
class CDeviceSearchMenu : public kvui::CSearchDeviceWnd {};
static_assert(std::is_base_of_v<CDuiToolWindowDlg, CDeviceSearchMenu>);

// Up to 7,560 bytes of a device-list body, of the list numbered `list`
// (each list the service sends replaces the one before). The last chunk of
// a list says whether the list was cut at CKvFTPMainDlg::kMaxDevices.
struct DeviceListChunk {
    std::vector<std::uint8_t> bytes;
    std::uint32_t list = 0;
    bool last = false;
    bool cut = false;
};

// The 135 bytes of the accepted login answer, sent back unread in every rules
// message (one for the process). The heartbeat thread writes it at a
// reconnection: read it through CopyLogonReplyBlock.
extern std::uint8_t LogonReplyBlock[upload::kLogonReplySize];
void CopyLogonReplyBlock(std::uint8_t* out);

class CKvFTPMainDlg : public CDuiDlg {
public:
    static constexpr const wchar_t* kHandOverBlockName = L"WifiLogOnInfo";
    static constexpr const wchar_t* kShowRequestBlockName = L"KvFTPProcess";
    static constexpr int kCredit = 3;
    static constexpr std::uint64_t kHeartbeatMs = 20000;
    static constexpr std::uint64_t kReconnectMs = 3000;
    static constexpr std::uint64_t kLossPauseMs = 15000;
    // The whole first login (connect, send, answer) never takes longer.
    static constexpr std::uint64_t kLoginWaitMs = 10000;
    static constexpr std::size_t kMaxLogRows = 500;
    // The most devices a device list puts into the tree (the largest fleet a
    // platform serves): records past it are read and dropped.
    static constexpr std::size_t kMaxDevices = 100000;
    // Devices added to the tree per slice of the UI thread; the window
    // answers between slices.
    static constexpr std::size_t kSliceDevices = 2000;
    static constexpr std::uint32_t kSliceMs = 10;

    // Opens both blocks; tests name blocks of their own.
    explicit CKvFTPMainDlg(std::wstring handOverName = kHandOverBlockName,
                           std::wstring showRequestName = kShowRequestBlockName);
    ~CKvFTPMainDlg() override;

    // ---- The link (KvFTPMainDlgLink.cpp) ----
    void ReadLinkSettings();
    // The first connection and login, on the UI thread before the window
    // exists; answers 1 when the service accepted the login.
    int ConnectServer();
    // A new connection and login while the link is down (heartbeat thread).
    void Reconnect();
    void RequestUploadRule(const std::wstring& deviceId);
    // Sends a whole message when the link is up; false when it is down or the
    // send failed (the link is then dropped).
    bool SendToService(const std::uint8_t* data, std::size_t size);
    bool IsLinkUp() const;
    int Credit() const;
    // Reads and handles one message of the service from `fd` (receive
    // thread); 0 when the link must be dropped.
    int HandleServerMessage(int fd);
    static void HeartbeatThreadProc(CKvFTPMainDlg* dlg);
    static void ReceiveThreadProc(CKvFTPMainDlg* dlg);
    void StartLinkThreads();
    void StopLinkThreads();
    bool FirstLoginAccepted() const { return m_bFirstLogin; }
    // The text id that says why the login can never succeed (a user name or
    // password the login message cannot carry), or null.
    const wchar_t* LoginTooLongText() const;
    std::uint16_t ServicePort() const { return m_port; }
    const std::string& LoginUser() const { return m_user; }

    // ---- Window, tree, search box, log (KvFTPMainDlg.cpp) ----
    void AddInfoRow(const std::wstring& text);
    // Looks the text up and logs it (nothing once the window is going).
    void LogText(const wchar_t* textId);
    int FindDevice(const std::wstring& name);
    void SearchDevices(const std::wstring& text);
    void OnTreeCheckChanged(dui::TreeListNode* node);
    // The name and device of the tree's selected row ("" when none).
    std::wstring SelectedDeviceName() const;

    dui::CTreeListUI* GetTree() const { return m_pTree; }
    dui::TreeListNode* GetUserNode() const { return m_pUserNode; }
    CRecordSearch& RecordSearchPage() { return m_recordSearch; }
    // The drop-down, or null once its window is gone (a popup deletes itself
    // with its window, as when Esc closes it).
    CDeviceSearchMenu* GetSearchMenu();
    std::vector<std::pair<std::wstring, std::wstring>> LogEntries() const;

    void InitWindow() override;
    void Notify(dui::TNotifyUI& msg) override;
    dui::CControlUI* CreateControl(LPCTSTR pstrClass) override;
    LPCTSTR GetItemText(dui::CControlUI* list, int item, int subItem) override;

protected:
    LPCTSTR GetWindowClassName() const override { return L"FTPWnd"; }
    dui::CDuiString GetSkinFile() override { return L"KvFTPClient.xml"; }
    LRESULT OnTimer(UINT_PTR id) override;
    void OnDeviceListChunk(WPARAM wParam) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    // Esc hides the window as its close button does: the tool keeps running.
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;

private:
    struct Socket;
    struct DeviceEntry {
        std::wstring id, name;
        dui::TreeListNode* node = nullptr;
    };
    struct LogEntry {
        std::wstring time, text;
    };

    // Link helpers.
    std::shared_ptr<Socket> Current() const;
    std::shared_ptr<Socket> Login(std::uint64_t waitMs);
    void Publish(std::shared_ptr<Socket> socket);
    void DropLink(const std::shared_ptr<Socket>& socket);
    bool SendWhole(const std::shared_ptr<Socket>& socket, const std::uint8_t* data, std::size_t size);
    int ReceiveDeviceList(int fd, std::uint32_t bodySize);
    void OnRulesMessage(std::uint32_t length);
    void OnSearchAnswer(const ServerMsgHeader& header, std::uint32_t bodySize);
    bool Pause(std::uint64_t ms);  // false when stopping
    bool Stopping() const { return m_stop.load(); }

    // Window helpers.
    void OnTreeItemClick(dui::TreeListNode* node);
    void OnSearchTextChanged();
    void OnSearchItemSelect();
    void ShowRequestedRules();
    void InsertInfoListRow(WPARAM tag);
    POINT SearchBoxCorner(int offset) const;
    void AddTopRows();
    // Adds up to kSliceDevices devices of the queued lists; true when more wait.
    bool AddDeviceSlice();
    void AddDevice(const DeviceListRecord& record);
    void ClearDevices();

    // Blocks of the hand-over and the show request.
    SharedBlock m_handOver;
    SharedBlock m_showRequest;
    std::atomic<bool> m_bAlive{false};
    // The window the link threads post to; set before they start (the base
    // class writes m_hWnd again once the window's creation returns).
    std::atomic<HWND> m_hPost{nullptr};
    std::thread::id m_uiThread;

    // Controls.
    dui::CTreeListUI* m_pTree = nullptr;
    dui::TreeListNode* m_pUserNode = nullptr;
    dui::CControlUI* m_pEditSearch = nullptr;
    dui::CListUI* m_pInfoList = nullptr;
    CDeviceSearchMenu* m_pSearchMenu = nullptr;
    HWND m_hSearchMenu = nullptr;
    CRecordSearch m_recordSearch;
    bool m_bIgnoreSearchChange = false;
    int m_nLastFind = 0;

    // Link state.
    mutable std::mutex m_linkLock;
    std::shared_ptr<Socket> m_socket;  // null while the link is down
    std::uint64_t m_lastHeartbeat = 0;
    int m_credit = kCredit;
    bool m_bFirstLogin = false;
    std::string m_user, m_password, m_server;  // code page 936, copied at the first connection
    std::uint16_t m_port = upload::kDefaultPort;
    std::string m_ftpIp;
    std::vector<std::uint8_t> m_buffer;  // one received message (receive thread)

    std::atomic<bool> m_stop{false};
    std::mutex m_sleepLock;
    std::condition_variable m_sleepCv;
    int m_wake = -1;  // eventfd that ends the receive thread's wait
    std::vector<std::thread> m_threads;

    // Device-list chunks from the receive thread: those of the newest list
    // only, at most kMaxDevices records.
    std::mutex m_queueLock;
    std::deque<DeviceListChunk> m_chunks;
    std::uint32_t m_lists = 0;             // lists received (receive thread)
    std::atomic<bool> m_chunksPosted{false};  // a WM_DEVICE_LIST_CHUNK is on its way
    // The list the tree shows and the chunk being added (UI thread).
    std::uint32_t m_shownList = 0;
    DeviceListChunk m_slice;
    std::size_t m_sliceAt = 0;

    // Device tables: by name (first device of a name) and by id (last name).
    mutable std::mutex m_deviceLock;
    std::map<std::wstring, DeviceEntry> m_devicesByName;
    std::map<std::wstring, std::wstring> m_namesById;

    // Information log, newest first.
    mutable std::mutex m_logLock;
    std::deque<LogEntry> m_log;

    // Rules display requests (device name, id) from the receive thread.
    std::mutex m_requestLock;
    std::vector<std::pair<std::wstring, std::wstring>> m_ruleRequests;
};
