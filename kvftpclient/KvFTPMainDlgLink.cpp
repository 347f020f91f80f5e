// The main window's link to the upload service: settings, logins, the
// heartbeat and receive threads and the handling of the service's messages.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "kvftpclient/KvFTPMainDlg.h"
#include "kvftpclient/KvFTPMessageIds.h"
#include "kvftpclient/ParameterConfig.h"
#include "shell/HandOverRecord.h"
#include "shell/SystemDep.h"
#include "win/Clock.h"
#include "win/CodePage.h"
#include "win/DebugOutput.h"
#include "win/IniFile.h"
#include "win/Path.h"
#include "win/Window.h"

std::uint8_t LogonReplyBlock[upload::kLogonReplySize] = {};

namespace {
std::mutex g_logonLock;  // LogonReplyBlock
}  // namespace

void CopyLogonReplyBlock(std::uint8_t* out) {
    std::lock_guard<std::mutex> g(g_logonLock);
    std::memcpy(out, LogonReplyBlock, sizeof LogonReplyBlock);
}

namespace {

// The link's notes go to the debugger output whatever the trace switch says.
void DebugOutput(const char* text) { win::OutputDebugStringA(text); }

// Waits until the socket is readable (true), the deadline on the clock
// passes or the link stops (false).
bool WaitReadable(int fd, std::uint64_t deadline, const std::atomic<bool>& stop, short events = POLLIN) {
    win::Clock& clock = win::GetClock();
    while (!stop) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, 100);
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
        if (clock.NowMs() >= deadline) return false;
    }
    return false;
}

std::string HandOverText(const BYTE* view, std::size_t at) { return FieldText(view + at, handover::kField); }

}  // namespace

struct CKvFTPMainDlg::Socket {
    explicit Socket(int f) : fd(f) {}
    ~Socket() { ::close(fd); }
    const int fd;
    std::mutex sendLock;  // one whole message at a time
};

// ---- Settings and logins -------------------------------------------------------------------

void CKvFTPMainDlg::ReadLinkSettings() {
    const std::wstring file = win::ProgramFolder() + L"ftpinfo.ini";
    wchar_t ip[259] = {};
    win::GetPrivateProfileString(L"FTPINFO", L"FTPIP", L"127.0.0.1", ip, 259, file.c_str());
    // Kept in a 32-byte field: a longer address is not cut into another one.
    m_ftpIp = win::WideToCp936(ip);
    if (m_ftpIp.size() >= handover::kField) m_ftpIp.clear();
    const UINT port = win::GetPrivateProfileInt(L"FTPINFO", L"FTPport", upload::kDefaultPort, file.c_str());
    // A port no TCP connection can use falls back to the default.
    m_port = port >= 1 && port <= 65535 ? static_cast<std::uint16_t>(port) : upload::kDefaultPort;
    SetLangIniPath(win::ProgramFolder() + L"Language\\SvrLanguage.ini");
}

int CKvFTPMainDlg::ConnectServer() {
    const BYTE* view = m_handOver.Data();
    if (view) {
        m_user = HandOverText(view, handover::kUserAt);
        m_password = HandOverText(view, handover::kPasswordAt);
        // Norvane's login port is not the upload service's: that one comes
        // from "ftpinfo.ini".
        const std::int32_t language = handover::GetInt(view + handover::kLanguageAt);
        SetLangIndex(language >= 0 && language <= 2 ? language : 0);
    }
    ReadLinkSettings();
    if (view) m_server = HandOverText(view, handover::kServerAt);
    auto socket = Login(kLoginWaitMs);
    if (!socket) return 0;
    m_bFirstLogin = true;
    Publish(std::move(socket));
    return 1;
}

const wchar_t* CKvFTPMainDlg::LoginTooLongText() const {
    // The login body holds at most 15 bytes of name and 9 of password.
    if (m_user.size() >= upload::LoginBody::kUserField) return L"FTPClient_Msg_UserTooLong";
    if (m_password.size() >= upload::LoginBody::kPasswordField) return L"FTPClient_Msg_PasswordTooLong";
    return nullptr;
}

void CKvFTPMainDlg::Reconnect() {
    if (IsLinkUp()) return;
    auto socket = Login(kLoginWaitMs);
    if (!socket) return;
    Publish(std::move(socket));
    LogText(L"FTPClient_Msg_LogOn");
}

// Connects, sends the 218-byte login frame and waits for the service's
// answer; the socket once the login was accepted, else none. Every wait ends
// by `waitMs` on the clock.
std::shared_ptr<CKvFTPMainDlg::Socket> CKvFTPMainDlg::Login(std::uint64_t waitMs) {
    const std::uint64_t deadline = win::GetClock().NowMs() + waitMs;
    std::uint8_t frame[LoginPreamble::kSize + ServerMsgHeader::kSize + upload::LoginBody::kSize];
    LoginPreamble::Encode(frame);
    ServerMsgHeader h;
    h.length = ServerMsgHeader::kSize + upload::LoginBody::kSize;
    h.command = CmdUploadLogon;
    h.sequence = upload::kSeqLogon;
    h.Encode(frame + LoginPreamble::kSize);
    // A name or password the body cannot carry is not sent cut.
    if (!upload::LoginBody{m_user, m_password}.Encode(frame + LoginPreamble::kSize + ServerMsgHeader::kSize))
        return nullptr;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_port);
    if (m_server.empty() || ::inet_pton(AF_INET, m_server.c_str(), &addr.sin_addr) != 1) return nullptr;

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    auto socket = std::make_shared<Socket>(fd);
    const linger lg{1, 0};
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The connect waits no longer than the login may.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        int error = 0;
        socklen_t len = sizeof error;
        if (errno != EINPROGRESS || !WaitReadable(fd, deadline, m_stop, POLLOUT) ||
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0)
            return nullptr;
    }
    ::fcntl(fd, F_SETFL, flags);
    if (!SendWhole(socket, frame, sizeof frame)) return nullptr;

    if (!WaitReadable(fd, deadline, m_stop)) return nullptr;
    std::uint8_t raw[ServerMsgHeader::kSize];
    if (RecvExact(fd, raw, sizeof raw) != static_cast<int>(sizeof raw)) return nullptr;
    const ServerMsgHeader answer = ServerMsgHeader::Decode(raw);
    if (CheckFrame(answer, upload::kMaxBody) != FrameCheck::Ok) return nullptr;
    std::vector<std::uint8_t> body(answer.length - ServerMsgHeader::kSize);
    if (!body.empty() && RecvExact(fd, body.data(), static_cast<int>(body.size())) != static_cast<int>(body.size()))
        return nullptr;
    if (answer.type != ServerMsgHeader::kReply || answer.command != 0 || answer.sequence != upload::kSeqLogon)
        return nullptr;
    // The block of this session; a short answer leaves the rest zero.
    std::lock_guard<std::mutex> g(g_logonLock);
    std::memset(LogonReplyBlock, 0, sizeof LogonReplyBlock);
    std::memcpy(LogonReplyBlock, body.data(), std::min(body.size(), sizeof LogonReplyBlock));
    return socket;
}

void CKvFTPMainDlg::Publish(std::shared_ptr<Socket> socket) {
    std::lock_guard<std::mutex> g(m_linkLock);
    m_socket = std::move(socket);
    m_lastHeartbeat = 0;
    m_credit = kCredit;
}

std::shared_ptr<CKvFTPMainDlg::Socket> CKvFTPMainDlg::Current() const {
    std::lock_guard<std::mutex> g(m_linkLock);
    return m_socket;
}

bool CKvFTPMainDlg::IsLinkUp() const { return Current() != nullptr; }

int CKvFTPMainDlg::Credit() const {
    std::lock_guard<std::mutex> g(m_linkLock);
    return m_credit;
}

// Takes the link down when `socket` is still its connection: a thread that saw
// an older connection fail leaves a newer one alone. The socket is only shut
// down here; it closes when the last thread using it lets go.
void CKvFTPMainDlg::DropLink(const std::shared_ptr<Socket>& socket) {
    if (!socket) return;
    {
        std::lock_guard<std::mutex> g(m_linkLock);
        if (m_socket != socket) return;
        ::shutdown(socket->fd, SHUT_RDWR);
        m_socket.reset();
        m_lastHeartbeat = 0;
        m_credit = kCredit;
    }
    LogText(L"FTPClient_Msg_ConnectError");
}

bool CKvFTPMainDlg::SendWhole(const std::shared_ptr<Socket>& socket, const std::uint8_t* data, std::size_t size) {
    std::lock_guard<std::mutex> g(socket->sendLock);
    return SendExact(socket->fd, data, static_cast<int>(size)) == static_cast<int>(size);
}

bool CKvFTPMainDlg::SendToService(const std::uint8_t* data, std::size_t size) {
    const auto socket = Current();
    if (!socket) return false;
    if (SendWhole(socket, data, size)) return true;
    DropLink(socket);
    return false;
}

void CKvFTPMainDlg::RequestUploadRule(const std::wstring& deviceId) {
    ServerMsgHeader h;
    h.command = CmdGetUploadRule;
    h.sequence = upload::kSeqGetRule;
    // An id the header cannot carry whole is not asked for.
    if (!h.SetText2(win::WideToCp936(deviceId))) return;
    std::uint8_t frame[ServerMsgHeader::kSize];
    h.Encode(frame);
    SendToService(frame, sizeof frame);
}

// ---- Threads ------------------------------------------------------------------------------------

void CKvFTPMainDlg::StartLinkThreads() {
    if (!m_threads.empty()) return;
    m_stop = false;
    m_threads.emplace_back(HeartbeatThreadProc, this);
    m_threads.emplace_back(ReceiveThreadProc, this);
}

void CKvFTPMainDlg::StopLinkThreads() {
    {
        std::lock_guard<std::mutex> g(m_sleepLock);
        m_stop = true;
    }
    m_sleepCv.notify_all();
    if (m_wake >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t r = ::write(m_wake, &one, sizeof one);
    }
    if (auto socket = Current()) ::shutdown(socket->fd, SHUT_RDWR);
    for (auto& t : m_threads) t.join();
    m_threads.clear();
}

bool CKvFTPMainDlg::Pause(std::uint64_t ms) {
    win::Clock& clock = win::GetClock();
    std::unique_lock<std::mutex> lk(m_sleepLock);
    clock.WaitUntil(lk, m_sleepCv, clock.DeadlineAfter(ms), [this] { return m_stop.load(); });
    return !m_stop;
}

void CKvFTPMainDlg::HeartbeatThreadProc(CKvFTPMainDlg* dlg) {
    win::Clock& clock = win::GetClock();
    // The device list is asked for once per run; a request that could not be
    // sent is sent again after the next login.
    bool listRequested = false;
    while (!dlg->Stopping()) {
        auto socket = dlg->Current();
        if (!socket) {
            dlg->Reconnect();
            dlg->Pause(kReconnectMs);
            continue;
        }
        if (!listRequested) {
            ServerMsgHeader h;
            h.command = CmdClientLogon;
            h.sequence = upload::kSeqDeviceList;
            h.SetText1(dlg->m_user);
            std::uint8_t frame[ServerMsgHeader::kSize];
            h.Encode(frame);
            if (!dlg->SendWhole(socket, frame, sizeof frame)) {
                dlg->DropLink(socket);
                continue;
            }
            listRequested = true;
        }
        bool due = false, drop = false;
        {
            std::lock_guard<std::mutex> g(dlg->m_linkLock);
            const std::uint64_t now = clock.NowMs();
            if (dlg->m_lastHeartbeat == 0) dlg->m_lastHeartbeat = now;
            if (dlg->m_socket == socket && now - dlg->m_lastHeartbeat >= kHeartbeatMs) {
                due = true;
                drop = dlg->m_credit < 0;
                // The credit is taken before the send, so that an answer that
                // arrives at once is never undone by a late decrement.
                if (!drop) {
                    --dlg->m_credit;
                    dlg->m_lastHeartbeat = now;
                }
            }
        }
        if (due && drop) {
            dlg->DropLink(socket);
        } else if (due) {
            ServerMsgHeader h;
            h.command = CmdHeartbeat;
            h.sequence = upload::kSeqHeartbeat;
            std::uint8_t frame[ServerMsgHeader::kSize];
            h.Encode(frame);
            if (dlg->SendWhole(socket, frame, sizeof frame)) {
                DebugOutput("发送心跳！!!\n");
            } else {
                DebugOutput("发送心跳失败！!!\n");
                dlg->DropLink(socket);
            }
        }
        dlg->Pause(1);
    }
}

void CKvFTPMainDlg::ReceiveThreadProc(CKvFTPMainDlg* dlg) {
    while (!dlg->Stopping()) {
        const auto socket = dlg->Current();
        if (!socket) {
            dlg->Pause(100);
            continue;
        }
        pollfd fds[2] = {{socket->fd, POLLIN, 0}, {dlg->m_wake, POLLIN, 0}};
        if (::poll(fds, 2, 1000) <= 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            dlg->Pause(100);
            continue;
        }
        if (dlg->HandleServerMessage(socket->fd) == 0) {
            if (dlg->Stopping()) break;
            DebugOutput("服务器断开连接！!!\n");
            dlg->DropLink(socket);
            dlg->Pause(kLossPauseMs);
            continue;
        }
        dlg->Pause(1);
    }
}

// ---- Messages of the service -------------------------------------------------------------------

int CKvFTPMainDlg::HandleServerMessage(int fd) {
    std::uint8_t* buffer = m_buffer.data();
    if (RecvExact(fd, buffer, ServerMsgHeader::kSize) != static_cast<int>(ServerMsgHeader::kSize)) return 0;
    const ServerMsgHeader h = ServerMsgHeader::Decode(buffer);
    if (h.length < ServerMsgHeader::kSize) return 0;
    const std::uint32_t bodySize = h.length - static_cast<std::uint32_t>(ServerMsgHeader::kSize);
    if (h.command == CmdClientLogon) return ReceiveDeviceList(fd, bodySize);
    // A message longer than the buffer cannot be read whole: the stream is
    // dropped rather than read out of step.
    if (bodySize > upload::kMaxBody) return 0;
    if (bodySize && RecvExact(fd, buffer + ServerMsgHeader::kSize, static_cast<int>(bodySize)) !=
                        static_cast<int>(bodySize))
        return 0;
    if (h.type == ServerMsgHeader::kReply && h.command == 0) {
        if (h.sequence == upload::kSeqHeartbeat) {
            std::lock_guard<std::mutex> g(m_linkLock);
            m_credit = kCredit;
            DebugOutput("心跳回复！\n");
        }
        return 1;
    }
    if (h.command == CmdUploadRule) OnRulesMessage(h.length);
    else if (h.command == CmdRecordSearch) OnSearchAnswer(h, bodySize);
    return 1;
}

// Device lists stream in chunks of 45 records, so the buffer never limits
// the fleet. A list replaces the one before: chunks of an older list that
// still wait are dropped, and records past kMaxDevices are read and dropped,
// so the queue never holds more than one list's worth. The window is posted
// once until it takes the chunks.
int CKvFTPMainDlg::ReceiveDeviceList(int fd, std::uint32_t bodySize) {
    if (bodySize == 0) return 1;
    const std::uint32_t list = ++m_lists;
    {
        std::lock_guard<std::mutex> g(m_queueLock);
        m_chunks.clear();
    }
    constexpr std::size_t kMaxBytes = kMaxDevices * DeviceListRecord::kSize;
    std::size_t kept = 0;
    std::vector<std::uint8_t> buffer(upload::kDeviceListChunk);
    for (std::uint32_t left = bodySize; left > 0;) {
        const std::uint32_t n = std::min<std::uint32_t>(left, upload::kDeviceListChunk);
        if (RecvExact(fd, buffer.data(), static_cast<int>(n)) != static_cast<int>(n)) return 0;
        left -= n;
        DeviceListChunk chunk;
        chunk.list = list;
        chunk.last = left == 0;
        const std::size_t keep = std::min<std::size_t>(n, kMaxBytes - kept);
        chunk.bytes.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(keep));
        kept += keep;
        chunk.cut = chunk.last && kept < bodySize && bodySize - kept >= DeviceListRecord::kSize;
        if (chunk.bytes.empty() && !chunk.last) continue;
        {
            std::lock_guard<std::mutex> g(m_queueLock);
            m_chunks.push_back(std::move(chunk));
        }
        if (HWND hwnd = m_hPost.load(); hwnd && !m_chunksPosted.exchange(true))
            win::PostMessage(hwnd, WM_DEVICE_LIST_CHUNK, 0, 0);
    }
    return 1;
}

void CKvFTPMainDlg::OnRulesMessage(std::uint32_t length) {
    const ServerMsgHeader h = ServerMsgHeader::Decode(m_buffer.data());
    const std::wstring name = win::Cp936ToWide(h.Text1()), id = win::Cp936ToWide(h.Text2());
    // The buffer still holds the header as it came (network order).
    if (length > upload::kRulesStoreSize) {
        DebugLogA("KvFTPMainDlg:OnRulesMessage", "rules message of %u bytes not kept", length);
        return;
    }
    g_ParameterConfig.StoreDeviceRules(length, m_buffer.data(), name);
    {
        std::lock_guard<std::mutex> g(m_requestLock);
        m_ruleRequests.emplace_back(name, id);
    }
    if (HWND hwnd = m_hPost.load()) win::PostMessage(hwnd, WM_KVFTP_SHOW_RULES, 0, 0);
}

void CKvFTPMainDlg::OnSearchAnswer(const ServerMsgHeader& h, std::uint32_t bodySize) {
    const std::wstring id = win::Cp936ToWide(h.Text2());
    std::wstring name;
    {
        std::lock_guard<std::mutex> g(m_deviceLock);
        if (auto it = m_namesById.find(id); it != m_namesById.end()) name = it->second;
    }
    const std::uint8_t* records = m_buffer.data() + ServerMsgHeader::kSize;
    for (std::uint32_t i = 0; i < bodySize / UploadedRecord::kSize; ++i)
        m_recordSearch.AddRecord(name, UploadedRecord::Decode(records + i * UploadedRecord::kSize));
}
