/*
 * Hosts a control in a child window and passes the control's events on to the parent window as
 * messages. Create makes the window, ties it to the object through its user data and then runs
 * OnInitDialog, which creates the control, connects its events and sets its texts. From then on
 * OnControlEvent unpacks each event's arguments and calls the matching handler. The handlers send
 * pointers that are good only during the call, except for the format result, which is posted with
 * a record on the heap.
 */
#include "control/AxControl.h"

#include <cwctype>

#include "shell/SystemDep.h"
#include "win/Window.h"

namespace {

constexpr wchar_t kDialogClass[] = L"AxControlDialog";
// The dialog template: 320 x 184 dialog units, the control at (0, 7) with
// 320 x 177 units, in "MS Shell Dlg" 8 (6 x 13 pixels per base unit).
constexpr int DluX(int units) { return units * 6 / 4; }
// Integer division rounds down: the dialog becomes 480 x 299 pixels, and the control starts at y
// 11 with a height of 287.
constexpr int DluY(int units) { return units * 13 / 8; }

// The main window as the server-state handler found it at its first event.
HWND g_serverStateParent = nullptr;

}  // namespace

// An argument the event did not bring reads as 0, or as an empty text in EventText, so handlers
// need no count check.
long EventNum(const dravlink::Args& a, std::size_t i) { return i < a.size() ? a[i].i : 0; }
const std::wstring& EventText(const dravlink::Args& a, std::size_t i) {
    // Static because the function returns a reference, which must outlive the call.
    static const std::wstring empty;
    return i < a.size() ? a[i].s : empty;
}

// Reads "KEY:value" pairs in one fixed order and stops at the first that does not fit. Fields read
// before that keep their values and the rest stay empty: "DEVICEID:12 OPT:1" fills two fields and
// ends at the missing "zoneType:".
void ParseZoneAlarm(const std::wstring& text, dashship_alarm_notice_t& out) {
    out = {};
    static const wchar_t* const kKeys[] = {L"DEVICEID:", L"OPT:", L"zoneType:", L"zoneID:", L"waterVal:",
                                           L"speed:", L"course:", L"latitude:", L"n_s_indicator:",
                                           L"longitude:", L"e_w_indicator:", L"utctime:"};
    // Runs parallel to kKeys: entry i receives the value of key i, so a change to one list needs
    // the same change in the other.
    wchar_t* fields[] = {out.DEVICEID, out.OPT, out.zoneType, out.zoneID, out.waterVal, out.speed,
                         out.course, out.latitude, out.n_s_indicator, out.longitude, out.e_w_indicator,
                         out.utctime};
    std::size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < text.size() && std::iswspace(text[pos])) ++pos;
    };
    for (int i = 0; i < 12; ++i) {
        // A blank before a key matches any run of white space, as in a scan format.
        if (i > 0) skipBlanks();
        const std::wstring key = kKeys[i];
        // `pos` never passes the end of the text, so compare() cannot throw; at the end it
        // compares an empty rest and fails. Keys match case-sensitively.
        if (text.compare(pos, key.size(), key) != 0) return;
        pos += key.size();
        skipBlanks();
        const std::size_t start = pos;
        while (pos < text.size() && !std::iswspace(text[pos])) ++pos;
        const std::size_t length = pos - start;
        // The longest value taken has 63 characters, which puts its NUL at index 63.
        if (length == 0 || length >= 64) return;  // nothing to read, or too long to store
        text.copy(fields[i], length, start);
        fields[i][length] = L'\0';
    }
}

CAxControl::CAxControl(UINT templateId, HWND parent)
    : m_templateId(templateId), m_parentAtConstruction(parent) {}

CAxControl::~CAxControl() {
    // After this no event reaches the executor or the sink.
    m_ctrl.GetControl().SetHost(nullptr, nullptr);
    m_executor.SetWindow(nullptr);
    m_ctrl.DestroyWindow();
    if (m_hWnd) {
        // Cleared before the window goes, so that messages arriving during its destruction find no
        // object in WndProc and are not passed to one that is being torn down.
        win::SetWindowLongPtr(m_hWnd, GWLP_USERDATA, 0);
        win::DestroyWindow(m_hWnd);
    }
}

BOOL CAxControl::Create(UINT templateId, HWND parent) {
    // Refuses a second Create on the same object and any template other than IDD.
    if (!win::EnsureClass(kDialogClass, &CAxControl::WndProc) || m_hWnd || templateId != IDD) return FALSE;
    m_templateId = templateId;
    m_parentAtConstruction = parent;
    m_hWnd = win::CreateWindowEx(0, kDialogClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, DluX(320), DluY(184), parent,
                                 nullptr, nullptr, nullptr);
    if (!m_hWnd) return FALSE;
    // Messages sent while CreateWindowEx runs arrive before this pointer is stored, which is why
    // WndProc must cope with a null `self`.
    win::SetWindowLongPtr(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return OnInitDialog();
}

void CAxControl::DoDataExchange() {
    // The control is created only once; a repeated call just renews the connections below.
    if (!m_ctrl.GetSafeHwnd()) {
        RECT r{0, DluY(7), DluX(320), DluY(7) + DluY(177)};
        m_ctrl.Create(m_hWnd, r, kControlId);
    }
    // The executor gets its window before the control gets the executor, so no event can reach an
    // executor without a window.
    m_executor.SetWindow(m_hWnd);
    m_ctrl.GetControl().SetHost(this, &m_executor);
}

BOOL CAxControl::OnInitDialog() {
    DoDataExchange();
    for (short i = 0; i <= 5; ++i) m_ctrl.SetUIText(i, L"");
    // The key's spelling, "Languge_index6" to "Languge_index14", has to match the language file; a
    // key not found there gives an empty text.
    for (short i = 6; i <= 14; ++i) m_ctrl.SetUIText(i, GetLangText(L"Languge_index" + std::to_wstring(i)));
    m_ctrl.SetUIText(15, L"");
    m_ctrl.SetUIText(16, GetLangText(L"Languge_index16"));
    return TRUE;
}

// Ignores the size in the message and asks for the client area instead. From the first call with a
// control in place, the control fills the whole area and its starting offset from the top is gone.
void CAxControl::OnSize(UINT, int, int) {
    HWND control = m_ctrl.GetSafeHwnd();
    if (!control) return;
    RECT client{};
    win::GetClientRect(m_hWnd, &client);
    win::MoveWindow(control, client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
    win::InvalidateRect(control, nullptr, TRUE);
}

LRESULT CAxControl::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CAxControl*>(win::GetWindowLongPtr(hwnd, GWLP_USERDATA));
    // The executor sees each message first, and one that it takes goes no further.
    if (self && self->m_executor.RunPending(msg, wParam)) return 0;
    switch (msg) {
    case WM_SIZE:
        if (self) self->OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_ERASEBKGND:
        return TRUE;  // nothing is painted behind the control
    default:
        return win::DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// Asked anew at each use, not taken from m_parentAtConstruction. It is null until the window
// exists, and the handlers then drop their event.
HWND CAxControl::Parent() const { return m_hWnd ? win::GetParent(m_hWnd) : nullptr; }

// SendMessage returns only after the parent has handled the message, so the pointer to the text
// holds for that long. The parent must copy what it wants to keep, and posting instead would leave
// it a dangling pointer.
LRESULT CAxControl::SendText(UINT msg, const std::wstring& text) {
    HWND parent = Parent();
    if (!parent) return 0;
    return win::SendMessage(parent, msg, reinterpret_cast<WPARAM>(text.c_str()), 0);
}

// Only the server state hands the parent's answer back to the control; other events return 0.
int CAxControl::OnControlEvent(int id, const dravlink::Args& a) {
    using namespace dravlink::ev;
    switch (id) {
    case DeviceInfo: OnDeviceInfo(EventText(a, 0)); break;
    case Gps: OnGpsNotify(EventText(a, 0)); break;
    case VideoWndEvent: OnVideoWndEvent(EventNum(a, 0), EventNum(a, 1)); break;
    case VideoWndRButton: OnVideoWndRButton(EventNum(a, 0), EventNum(a, 1)); break;
    case AlarmText: OnAlarmText(EventText(a, 0)); break;
    case AlarmText2: OnAlarmText2(EventText(a, 0)); break;
    case Event21: break;  // sunk without a handler of its own
    case RemoteUpdate:
        OnRemoteUpdateEvent(EventText(a, 0), static_cast<short>(EventNum(a, 1)), EventNum(a, 2), EventNum(a, 3), EventNum(a, 4));
        break;
    case ServerState: return OnServerState(EventText(a, 0));
    case FormatResult: OnFormatResult(static_cast<short>(EventNum(a, 0)), EventNum(a, 1), EventNum(a, 2)); break;
    case DeviceStatus: OnDeviceStatus(EventText(a, 0)); break;
    case Event27: break;  // sunk without a handler of its own
    case Event29: OnEvent29(static_cast<short>(EventNum(a, 0)), EventText(a, 1)); break;
    case Event26: OnEvent26(EventText(a, 0), static_cast<short>(EventNum(a, 1)), EventNum(a, 2), EventText(a, 3)); break;
    case RecordState: OnRecordState(static_cast<short>(EventNum(a, 0))); break;
    case EventDownloadState: OnEventDownloadState(EventText(a, 0), EventNum(a, 1), EventText(a, 2)); break;
    case EventDownloadProgress:
        OnEventDownloadProgress(EventText(a, 0), EventNum(a, 1), EventNum(a, 2), EventNum(a, 3), EventNum(a, 4), EventNum(a, 5), EventNum(a, 6));
        break;
    case ZoneAlarm: OnZoneAlarm(EventText(a, 0), EventText(a, 1)); break;
    default: break;  // events of the other hosts are not sunk here
    }
    return 0;
}

void CAxControl::OnDeviceInfo(const std::wstring& text) { SendText(WM_DEVICE_INFO, text); }
void CAxControl::OnGpsNotify(const std::wstring& text) { SendText(WM_GPS_NOTIFY, text); }
void CAxControl::OnAlarmText(const std::wstring& text) { SendText(WM_ALARM_TEXT, text); }
void CAxControl::OnAlarmText2(const std::wstring& text) { SendText(WM_ALARM_TEXT2, text); }
void CAxControl::OnDeviceStatus(const std::wstring& text) { SendText(WM_DEVICE_STATUS, text); }

void CAxControl::OnVideoWndEvent(long a, long b) {
    if (HWND parent = Parent())
        win::SendMessage(parent, WM_VIDEO_WND_EVENT, static_cast<WPARAM>(a), static_cast<LPARAM>(b));
}

void CAxControl::OnVideoWndRButton(long x, long y) {
    HWND parent = Parent();
    if (!parent) return;
    POINT pt{static_cast<LONG>(x), static_cast<LONG>(y)};
    // Takes the point as relative to this window and turns it into screen coordinates. These can
    // be negative on a monitor left of or above the main one, so the receiver has to read both
    // parameters as signed.
    win::ClientToScreen(m_hWnd, &pt);
    win::SendMessage(parent, WM_VIDEO_WND_RBUTTON, static_cast<WPARAM>(pt.x), static_cast<LPARAM>(pt.y));
}

void CAxControl::OnRemoteUpdateEvent(const std::wstring& device, short stage, long error, long current, long total) {
    HWND parent = Parent();
    if (!parent) return;
    // Lives on the stack, which is enough because the message is sent, not posted.
    RemoteUpdateRecord r{device, stage, static_cast<std::int32_t>(error), static_cast<std::int32_t>(current),
                         static_cast<std::int32_t>(total)};
    win::SendMessage(parent, WM_REMOTE_UPDATE_EVENT, reinterpret_cast<WPARAM>(&r), 0);
}

BOOL CAxControl::OnServerState(const std::wstring& text) {
    // The first parent found is kept for the life of the process and shared by all objects of this
    // class. Later server-state events go to that window, even from a control that has another
    // parent.
    if (!g_serverStateParent) g_serverStateParent = Parent();
    if (!g_serverStateParent) return 0;
    return static_cast<BOOL>(
        win::SendMessage(g_serverStateParent, WM_SERVER_STATE, reinterpret_cast<WPARAM>(text.c_str()), 0));
}

void CAxControl::OnFormatResult(short disk, long error, long percent) {
    HWND parent = Parent();
    if (!parent) return;
    // Posted, so the handler returns before the parent reads the record; it therefore lies on the
    // heap. Once posted it belongs to the receiver, which must delete it. If posting fails nobody
    // receives it, and it is deleted here.
    auto* r = new FormatResultRecord{disk, static_cast<std::int32_t>(error), static_cast<std::int32_t>(percent)};
    if (!win::PostMessage(parent, WM_FORMAT_RESULT, reinterpret_cast<WPARAM>(r), 0)) delete r;
}

// wParam carries the address of the parameter `value`, not the number, so both pointers end with
// this call.
void CAxControl::OnEvent29(short value, const std::wstring& text) {
    if (HWND parent = Parent())
        win::SendMessage(parent, WM_CONTROL_EVENT29, reinterpret_cast<WPARAM>(&value),
                         reinterpret_cast<LPARAM>(text.c_str()));
}

void CAxControl::OnEvent26(const std::wstring& text, short value16, long value32, const std::wstring& text2) {
    HWND parent = Parent();
    if (!parent) return;
    Event26Record r{text, value16, static_cast<std::int32_t>(value32), text2};
    win::SendMessage(parent, WM_CONTROL_EVENT26, reinterpret_cast<WPARAM>(&r), 0);
}

void CAxControl::OnRecordState(short state) {
    // As in OnEvent29, the parent gets a pointer to the 16-bit state and must read it during the
    // call.
    if (HWND parent = Parent()) win::SendMessage(parent, WM_RECORD_STATE, reinterpret_cast<WPARAM>(&state), 0);
}

void CAxControl::OnEventDownloadState(const std::wstring& text, long value, const std::wstring& path) {
    HWND parent = Parent();
    if (!parent) return;
    // Keeps only the low 16 bits of `value`: 70000 would arrive as 4464.
    EventDownloadStateRecord r{text, static_cast<std::int16_t>(value), path};
    win::SendMessage(parent, WM_EVENT_DOWNLOAD_STATE, reinterpret_cast<WPARAM>(&r), 0);
}

void CAxControl::OnEventDownloadProgress(const std::wstring& device, long first, long error, long countFirst,
                                         long countSecond, long done, long total) {
    HWND parent = Parent();
    if (!parent) return;
    // `first` is narrowed to 16 bits, the other numbers to 32.
    EventDownloadProgressRecord r{device, static_cast<std::int16_t>(first), static_cast<std::int32_t>(error),
                                  static_cast<std::int32_t>(countFirst), static_cast<std::int32_t>(countSecond),
                                  static_cast<std::int32_t>(done), static_cast<std::int32_t>(total)};
    win::SendMessage(parent, WM_EVENT_DOWNLOAD_PROGRESS, reinterpret_cast<WPARAM>(&r), 0);
}

void CAxControl::OnZoneAlarm(const std::wstring& text, const std::wstring&) {
    HWND parent = Parent();
    if (!parent) return;
    dashship_alarm_notice_t notice;
    // The result is sent even when parsing stopped early, so the parent must expect empty fields.
    // The event's second text is not used.
    ParseZoneAlarm(text, notice);
    win::SendMessage(parent, WM_ZONE_ALARM, reinterpret_cast<WPARAM>(&notice), 0);
}
