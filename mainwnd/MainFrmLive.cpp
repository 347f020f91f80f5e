// The main window's share of live monitoring: the information panels, the
// GPS worker and its results, the alarm worker's results on their way to
// the live page's router, the fixes that move the vehicles on the live map,
// the address requests of the GPS lists; and of live video: the control's
// pane events, record state and pane menu, the close-video prompt's answers,
// the voice worker's end, the device tree's context menu, the channel
// look-ups the preview page makes in the main vehicle map, and the
// remote-snapshot worker.
#include <memory>

#include "control/ControlEvents.h"
#include "control/Dravlink.h"
#include "devconfig/KvConfig.h"
#include "mainwnd/DeviceGPSThread.h"
#include "mainwnd/MainFrmAlarmInfo.h"
#include "mainwnd/MainFrmDeviceInfo.h"
#include "mainwnd/MainFrmDlg.h"
#include "mainwnd/MainFrmGPS.h"
#include "mainwnd/MainFrmMessageIds.h"
#include "mainwnd/MainFrmStateInfo.h"
#include "mainwnd/preview/DeviceAlarmThread.h"
#include "mainwnd/preview/KvPreview.h"
#include "mainwnd/preview/PaneInfo.h"
#include "mainwnd/preview/PreviewMenus.h"
#include "mainwnd/preview/RemoteSnapThread.h"
#include "search/KvHistory.h"
#include "search/KvSearch.h"
#include "shell/SystemDep.h"
#include "shell/ui/MessageDialog.h"
#include "shell/web/WkeWebkit.h"
#include "win/Clock.h"
#include "win/Thread.h"
#include "win/Window.h"

using dui::CTreeListUI;
using dui::TreeListNode;

namespace {

// A row request made off the UI thread, handed to it.
struct GeoRequest {
    // Value names the list that asked and travels unchanged with `row`, so the preview page can
    // bring the address back to the right row.
    std::uint64_t requester = 0;
    int row = 0;
    std::wstring lat, lon;
    // 0 sends the request through SetDeviceInfoToJS together with `request`; any other value uses
    // SetDeviceInfoToJS1, which is not given `request`.
    int mode = 0;
    std::uint64_t request = 0;
};

// Seconds of a fix's date and time on one calendar: only differences are used.
long long FixSeconds(const GpsStatusRecord& fix) {
    // utcDate packs day, month and two-digit year as DDMMYY: 150324 splits into 15, 3 and 2024. A
    // zero date does not fail either; it counts as 30 November 1999, earlier than any real date
    // from 2000 on.
    const int date = fix.utcDate;
    const int day = date / 10000, month = date / 100 % 100, year = 2000 + date % 100;
    auto pair = [&fix](int at) {
        int v = 0;
        // Reads two digits and stops at the first character that is not one, so a short or empty
        // time counts as zeros. "093015" gives 9, 30 and 15, that is 34215 seconds.
        for (int i = at; i < at + 2 && fix.utcTime[i] >= L'0' && fix.utcTime[i] <= L'9'; ++i)
            v = v * 10 + (fix.utcTime[i] - L'0');
        return v;
    };
    // Days from the civil date (the proleptic Gregorian calendar).
    const int y = month <= 2 ? year - 1 : year;
    // The year is counted from March, which puts the leap day at its end; January and February
    // belong to the year before. For 15 March 2024 era is 5, yoe 24 and doy 14, so days is 730485
    // + 8760 + 6 - 0 + 14 = 739265.
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long days = era * 146097LL + yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return days * 86400 + pair(0) * 3600 + pair(2) * 60 + pair(4);
}

}  // namespace

// ---- Initialisation ---------------------------------------------------------------

void CMainFrmDlg::CreateInfoPanels() {
    // The panels are made once and need the tab that holds them; a second call, or one before the
    // tab exists, changes nothing.
    if (m_pGPS || !m_pTabDevice) return;
    m_pGPS = new CMainFrmGPS(L"MainFrm_GPS.xml", &m_PaintManager);
    m_pDeviceInfo = new CMainFrmDeviceInfo(L"MainFrm_DeviceInfo.xml", &m_PaintManager);
    m_pStateInfo = new CMainFrmStateInfo(L"MainFrm_StateInfo.xml", &m_PaintManager);
    m_pAlarmInfo = new CMainFrmAlarmInfo(L"MainFrm_AlarmInfo.xml", &m_PaintManager);
    // The casts give the list one element type, which the loop needs. The order here is also the
    // order of the pages in the tab.
    for (CMainFrmPanel* panel : {static_cast<CMainFrmPanel*>(m_pGPS), static_cast<CMainFrmPanel*>(m_pDeviceInfo),
                                 static_cast<CMainFrmPanel*>(m_pStateInfo), static_cast<CMainFrmPanel*>(m_pAlarmInfo)})
        if (panel->Create()) m_pTabDevice->Add(panel->GetRoot());
    m_pGPS->InitControls(this);
    m_pDeviceInfo->InitControls();
    m_pStateInfo->InitTexts();
    m_pAlarmInfo->InitTexts();
}

void CMainFrmDlg::StartGpsWorker() {
    // The worker object is kept across calls: a second start reuses it instead of making another.
    if (!m_pGpsThread) m_pGpsThread = new CDeviceGPSThread;
    m_pGpsThread->Start(this);
    m_pGpsThread->SetJoinTimeout(3000);
}

// Has to come before DropPendingLiveRecords: a worker that still ran could post another record
// after the queue was emptied, and nobody would free it.
void CMainFrmDlg::StopWorkers() {
    // Waits without a time limit, so the snapshot worker has ended when the other workers are told
    // to stop.
    if (m_pRemoteSnapThread) m_pRemoteSnapThread->Stop(INFINITE);
    if (m_pGpsThread) m_pGpsThread->Stop();
    if (m_pSearch) m_pSearch->StopWorkers();
    if (m_pHistory) m_pHistory->StopWorker();
    if (m_pPreview) m_pPreview->StopWorkers();
}

void CMainFrmDlg::DropPendingLiveRecords() {
    // Without a window the filter below would be null and would match messages of the thread's
    // other windows, whose lParam is no record.
    if (!m_hWnd) return;
    // The workers have stopped: what they posted and the loop never handled
    // still owns its record.
    auto drop = [this]<typename Record>(UINT message, Record*) {
        // Takes one message number at a time out of this window's queue until none is left. The
        // second parameter of the lambda is never read: its type alone tells which record lParam
        // points to.
        MSG pending{};
        while (win::PeekMessage(&pending, m_hWnd, message, message, PM_REMOVE))
            delete reinterpret_cast<Record*>(pending.lParam);
    };
    // Each type must be the one HandleLiveMessage frees for the same message, since lParam is cast
    // without a check. A new message that carries a heap record needs a line here too.
    drop(WM_GPS_PARSED, static_cast<GpsHandOff*>(nullptr));
    drop(WM_ALARM_PARSED, static_cast<ParsedAlarm*>(nullptr));
    drop(WM_GEOCODE_REQUEST, static_cast<GeoRequest*>(nullptr));
}

// ---- Messages ------------------------------------------------------------------------

bool CMainFrmDlg::HandleLiveMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // True means the message was handled here; numbers not listed are offered to
    // HandleLinkageMessage, whose answer is returned. The page and panel pointers are tested in
    // each case because messages can arrive while they do not exist.
    switch (uMsg) {
    case WM_GPS_NOTIFY:
        if (m_pGpsThread) m_pGpsThread->Push(reinterpret_cast<const wchar_t*>(wParam));
        return true;
    case WM_GPS_PARSED: {
        // The sender gave the record away with the post, so the handler owns it from here and
        // frees it on every way out, including an early return inside OnGpsParsed.
        std::unique_ptr<GpsHandOff> record(reinterpret_cast<GpsHandOff*>(lParam));
        if (record) OnGpsParsed(*record);
        return true;
    }
    case WM_GPS_PANEL_REFRESH:
        if (m_pGPS) m_pGPS->Refresh();
        return true;
    case WM_ALARM_TEXT:
    case WM_ALARM_TEXT2:
        // Both alarm texts go to the same worker queue; the flag 1 marks WM_ALARM_TEXT and 0 marks
        // WM_ALARM_TEXT2.
        if (m_pPreview && wParam)
            m_pPreview->GetAlarmThread().Push(reinterpret_cast<const wchar_t*>(wParam), uMsg == WM_ALARM_TEXT ? 1 : 0);
        return true;
    case WM_ALARM_PARSED: {
        std::unique_ptr<ParsedAlarm> alarm(reinterpret_cast<ParsedAlarm*>(lParam));
        if (alarm) OnAlarmParsed(*alarm);
        return true;
    }
    case WM_ZONE_ALARM:
        if (m_pPreview && wParam) m_pPreview->ShowZoneAlarmNotice(*reinterpret_cast<const dashship_alarm_notice_t*>(wParam));
        return true;
    case WM_GEOCODE_REQUEST: {
        std::unique_ptr<GeoRequest> request(reinterpret_cast<GeoRequest*>(lParam));
        if (request)
            SetDeviceInfoToJS(request->requester, request->row, request->lat, request->lon, request->mode,
                              request->request);
        return true;
    }
    case WM_VIDEO_WND_EVENT:
        OnVideoWndEvent();
        return true;
    case WM_VIDEO_WND_RBUTTON:
        if (m_pPreview) m_pPreview->ShowPaneMenu(static_cast<int>(wParam), static_cast<int>(lParam));
        return true;
    case WM_RECORD_STATE:
        // wParam is the address of the pane number, not the number itself.
        if (wParam) OnRecordState(*reinterpret_cast<const short*>(wParam));
        return true;
    case WM_CLOSEVIDEO_ASK:
        if (m_pPreview)
            m_pPreview->OnCloseVideoAsk(reinterpret_cast<kvui::CMessageDialog*>(wParam), static_cast<int>(lParam));
        return true;
    case WM_CLOSEVIDEO_KEEP:
        if (m_pPreview) m_pPreview->OnCloseVideoKeep(static_cast<int>(lParam));
        return true;
    case WM_CLOSEVIDEO_CLOSE: {
        // The prompt answers with this window; the worker names the prompt
        // whose pane it closes.
        auto* prompt = wParam == reinterpret_cast<WPARAM>(static_cast<dui::CWindowWnd*>(this))
                           ? nullptr
                           : reinterpret_cast<kvui::CMessageDialog*>(wParam);
        if (m_pPreview) m_pPreview->OnCloseVideoClose(static_cast<int>(lParam), prompt);
        return true;
    }
    case WM_VOICE_TALK_SHOW:
        if (m_pPreview) m_pPreview->ShowVoiceTalk();
        return true;
    default:
        return HandleLinkageMessage(uMsg, wParam, lParam);
    }
}

void CMainFrmDlg::OnGpsParsed(const GpsHandOff& record) {
    // A late answer for a vehicle the operator has left is dropped.
    if (record.requery && GetSelectedNodeText() != record.requeryDeviceId) return;
    UpdateDeviceGps(record.deviceId, record.fromText, 0, record.gps);
}

// The preview page gets every parsed alarm. Before that, the device panel is filled again if the
// selected row is the vehicle of the alarm, matched by its display name.
void CMainFrmDlg::OnAlarmParsed(const ParsedAlarm& alarm) {
    const std::wstring name = GetDeviceNameById(alarm.deviceId);
    const int sel = m_pTree ? m_pTree->GetCurSel() : -1;
    TreeListNode* node = sel >= 0 ? dui::CTreeListUI::NodeOf(m_pTree->GetItemAt(sel)) : nullptr;
    if (node && node->kind == dui::TREENODE_VEHICLE && name == node->text && m_pDeviceInfo) {
        DeviceInfoRecord device;
        bool found = false;
        {
            // The device record is copied under the lock and shown after it is released, so no
            // panel work runs while m_treeLock is held.
            CLockerGuard lock(m_treeLock);
            auto it = m_mainVehicles.find(name);
            if (it != m_mainVehicles.end()) {
                device = it->second.device;
                found = true;
            }
        }
        if (found) m_pDeviceInfo->ShowDevice(device);
    }
    if (m_pPreview) m_pPreview->OnDeviceAlarmText(alarm);
}

// ---- Fixes on the map ---------------------------------------------------------------

void CMainFrmDlg::UpdateDeviceGps(const std::wstring& deviceId, int fromText, int refreshOnly, GpsStatusRecord fix) {
    // An invalid fix ends here and leaves the stored one in place, so the map entry keeps the last
    // valid position.
    if (fix.fixStatus != L'A') return;
    const std::wstring name = GetDeviceNameById(deviceId);
    bool refresh = false;
    AlarmHead head;
    {
        CLockerGuard lock(m_treeLock);
        auto it = m_mainVehicles.find(name);
        if (it == m_mainVehicles.end()) return;
        TreeItemData& data = it->second;
        // SetVehicleAlarmText comes this way with the fix already stored. Its time difference
        // would be 0 and fail the five-second test below, so the redraw is granted without it.
        if (refreshOnly) {
            refresh = true;
        } else {
            // The unsigned difference stays right when the tick counter wraps: a stamp of
            // 0xFFFFFFF0 and a count of 5 give 21 ms.
            const std::uint32_t now = win::GetTickCount();
            if (now - data.mapStamp > static_cast<std::uint32_t>(kvweb::MapRefreshInterval.load()) || fromText == 0) {
                // Compares the fixes' own clocks, not the time of arrival. A repeated fix (0), an
                // older one (negative) or one 3 seconds later does not redraw the vehicle. A call
                // with fromText 0 skips the interval above but not this test.
                if (FixSeconds(fix) - FixSeconds(data.gps) >= 5) {
                    data.mapStamp = now;
                    refresh = true;
                }
            } else if (data.mapStamp == 0) {
                // Reached while the tick count itself is not yet past the interval and no redraw
                // has been stamped: the first fix is then drawn without the five-second test.
                data.mapStamp = now;
                refresh = true;
            }
        }
        // Stored before FormatGps rewrites `fix`, so the entry keeps the values as received. They
        // are passed through here again after an alarm or a click; storing converted ones would
        // convert speed and coordinates twice.
        data.gps = fix;
        // Taken under the lock so that the calls into the preview page below need neither the lock
        // nor the map entry.
        head = AlarmHeadOf(data);
    }

    GpsDisplayInfo point;
    if (m_pGPS) m_pGPS->FormatGps(fix, point, name);
    // FormatGps is given the name but not the id. The id has to be set here, because the panel
    // shows its point by the vehicle it belongs to.
    point.deviceId = deviceId;
    if (!m_pPreview) return;

    if (!point.longitudeText.empty() && !point.latitudeText.empty() && !point.timeText.empty()) {
        m_pPreview->OnGpsRow(name, L"", fix, point);
        const int sel = m_pTree ? m_pTree->GetCurSel() : -1;
        // With no row selected the `refresh` decision is not used: the page's followed vehicle is
        // tried first, and if this is not the one, it is moved as an ordinary vehicle.
        if (sel < 0) {
            if (!m_pPreview->MoveFollowedCar(name, L"", point, fix, head))
                m_pPreview->MoveCarOnMap(name, L"", point, fix, head, false);
            return;
        }
        TreeListNode* node = dui::CTreeListUI::NodeOf(m_pTree->GetItemAt(sel));
        if (!node) return;
        // A selected channel stands for its vehicle, so the panel goes on following the fixes
        // while one of the vehicle's channels is chosen.
        if (node->kind == dui::TREENODE_CHANNEL && node->parent) node = node->parent;
        // Set after login from the result of LoadGpsCorrectionTable. While it is false and a row
        // is selected, the update ends here: the GPS row above has been handed on, the panel and
        // the map stay as they are.
        if (!m_bGpsCorrection) return;
        bool showInfo = false;
        if (node->key == deviceId && node->kind == dui::TREENODE_VEHICLE) {
            if (m_pGPS) m_pGPS->SetPoint(point);
            PostMessage(WM_GPS_PANEL_REFRESH);
            showInfo = true;
        }
        // `refresh` limits the map alone; the panel above takes each complete fix of the selected
        // vehicle.
        if (refresh) m_pPreview->MoveCarOnMap(name, L"", point, fix, head, showInfo);
        return;
    }
    // An incomplete point (no coordinates or no valid date) blanks the GPS panel.
    GpsDisplayInfo blank;
    // Name and id are kept in the blank point so that the panel can still match it to the selected
    // vehicle and empty its fields.
    blank.vehicleName = name;
    blank.deviceId = deviceId;
    if (m_pGPS) m_pGPS->SetPoint(blank);
    PostMessage(WM_GPS_PANEL_REFRESH);
    m_pPreview->MoveCarOnMap(name, L"", blank, fix, head, true);
}

void CMainFrmDlg::OnTreeNodeChosen(TreeListNode* node) {
    if (!node || !m_pGpsThread) return;
    GpsQueueEntry entry;
    entry.deviceId = node->key;
    // State 1 is an online vehicle: its stored fix is queued, so the worker need not ask the
    // control. The result returns as WM_GPS_PARSED like any other fix.
    if (node->state == 1) {
        CLockerGuard lock(m_treeLock);
        auto it = m_mainVehicles.find(node->text);
        if (it == m_mainVehicles.end()) return;
        entry.stored = it->second.gps;
        entry.isText = 0;
        m_pGpsThread->PushEntry(entry);
        return;
    }
    // Any other row (an offline vehicle, a channel, a group) asks the control
    // for the last fix on the GPS worker, and the panel shows the row until
    // a fix arrives; a group's key has none and the request ends there.
    entry.requery = 1;
    entry.deviceName = node->text;
    m_pGpsThread->PushEntry(entry);
    if (m_pGPS) m_pGPS->ShowVehicle(node->key, node->text);
}

void CMainFrmDlg::RefreshPanelsForNode(TreeListNode* node) {
    if (!node) return;
    const bool channel = node->kind == dui::TREENODE_CHANNEL;
    TreeListNode* vehicle = channel ? node->parent : node;
    if (!vehicle) return;
    // An offline vehicle leaves the panels unchanged. Group rows pass this test but normally end
    // at the look-up below, which knows vehicle names.
    if (vehicle->kind == dui::TREENODE_VEHICLE && vehicle->state != 1) return;
    TreeItemData copy;
    {
        CLockerGuard lock(m_treeLock);
        auto it = m_mainVehicles.find(vehicle->text);
        if (it == m_mainVehicles.end()) return;
        // A full copy, so the three panels can be filled after the lock is released.
        copy = it->second;
    }
    if (channel && m_pStateInfo) {
        // A negative value becomes a very large index and fails the size test like one past the
        // end; the panel then shows the states of a default ChannelEntry.
        const size_t index = static_cast<size_t>(node->value);
        const ChannelEntry entry = index < copy.channels.size() ? copy.channels[index] : ChannelEntry();
        m_pStateInfo->ShowChannel(vehicle->text, node->value, static_cast<int>(entry.videoLost),
                                  static_cast<int>(entry.recording));
    }
    if (m_pDeviceInfo) m_pDeviceInfo->ShowDevice(copy.device);
    if (m_pAlarmInfo) m_pAlarmInfo->ShowVehicle(vehicle->text);
}

// ---- Alarms ---------------------------------------------------------------------------

void CMainFrmDlg::SetVehicleAlarmText(const std::wstring& deviceId, int state, const std::wstring& text,
                                      const std::wstring& timeText, int type) {
    constexpr size_t kChainLimit = 2000;
    GpsStatusRecord gps;
    {
        CLockerGuard lock(m_treeLock);
        auto it = m_mainVehicles.find(GetDeviceNameById(deviceId));
        if (it == m_mainVehicles.end()) return;
        TreeItemData& data = it->second;
        // Replaces the low byte and keeps the higher bits: 0x0203 becomes 0x0201 for state 1 and
        // 0x0200 for any other state.
        data.headFlag = (data.headFlag & ~0xFF) | (state == 1 ? 1 : 0);
        CopyText(data.shortText, timeText);
        const size_t length = text.size();
        if (type == 13 && data.headValue == 13) {
            // Video losses in a row are kept as one chain.
            if (length + static_cast<size_t>(data.tailValue) > kChainLimit) {
                // The old chain is dropped when the new text would pass the limit. With tailValue
                // 1990 and a text of 30 characters the sum is 2020: the chain is emptied, the text
                // is appended as its first entry and tailValue becomes 36.
                data.longText.clear();
                data.tailValue = 0;
            }
            if (length + static_cast<size_t>(data.tailValue) < kChainLimit) {
                data.longText += L"</br>" + text;
                data.tailValue += static_cast<std::int32_t>(length + 6);
            }
        } else {
            data.longText = text.substr(0, kTreeItemLongTextChars - 1);
            data.tailValue += static_cast<std::int32_t>(length);
            // Remembers the kind of the latest alarm. A video loss (13) after another kind
            // therefore replaces the text, and the next loss in a row is appended to it.
            data.headValue = type;
        }
        gps = data.gps;
    }
    // Redraws the vehicle at its stored position with the new alarm head. It runs after the block
    // above has released the lock, which UpdateDeviceGps takes itself. If the stored fix is not
    // valid, the texts are kept but nothing is drawn.
    UpdateDeviceGps(deviceId, 0, 1, gps);
}

void CMainFrmDlg::OnAlarmLinkage(const std::wstring& deviceId, int state, int type) {
    const std::wstring name = GetDeviceNameById(deviceId);
    int channels = 0;
    {
        CLockerGuard lock(m_treeLock);
        auto it = m_mainVehicles.find(name);
        if (it == m_mainVehicles.end()) return;
        // Copied out so that the configuration page is called without the lock.
        channels = it->second.device.maxChannels;
    }
    if (m_pConfig) HandToAlarmLinkage(deviceId, name, channels, state, type);
}

void CMainFrmDlg::HandToAlarmLinkage(const std::wstring& deviceId, const std::wstring& vehicleName, int channelCount,
                                     int state, int type) {
    // m_pConfig is not tested here: the caller has to do it, as OnAlarmLinkage does. OnAlarm takes
    // the type before the state, the reverse of this method's own order.
    m_pConfig->OnAlarm(deviceId, vehicleName, channelCount, type, state);
}

// ---- Addresses -------------------------------------------------------------------------

void CMainFrmDlg::SetDeviceInfoToJS(std::uint64_t requester, int row, const std::wstring& lat,
                                    const std::wstring& lon, int mode, std::uint64_t request) {
    if (m_hWnd && win::GetWindowThreadProcessId(m_hWnd, nullptr) != win::GetCurrentThreadId()) {
        // The geocoding views live on the UI thread.
        auto* copy = new GeoRequest{requester, row, lat, lon, mode, request};
        // A successful post hands the copy to the WM_GEOCODE_REQUEST handler, which calls this
        // method again on the UI thread. After a failed post no handler will see it, so it is
        // freed here.
        if (!win::PostMessage(m_hWnd, WM_GEOCODE_REQUEST, 0, reinterpret_cast<LPARAM>(copy))) delete copy;
        return;
    }
    if (!m_pPreview) return;
    if (mode == 0) m_pPreview->SetDeviceInfoToJS(lat, lon, requester, row, request);
    else m_pPreview->SetDeviceInfoToJS1(lat, lon, requester, row);
}

// Goes straight to the preview page without the thread check of SetDeviceInfoToJS, so it has to be
// called on the UI thread.
void CMainFrmDlg::SetDeviceInfoToJSByLine(std::uint64_t requester, int row, const std::wstring& lat,
                                          const std::wstring& lon) {
    if (m_pPreview) m_pPreview->SetDeviceInfoToJS1ByLine(lat, lon, requester, row);
}

// ---- Panes and channels ------------------------------------------------------------

void CMainFrmDlg::OnVideoWndEvent() {
    CDravlink* control = GetPreviewControl();
    if (!control) return;
    // The selected pane's text leads to the tree: its device id gives the vehicle name, and the
    // name selects the row. A pane without live video leaves the selection alone.
    const std::wstring info = control->GetWndInfo(control->GetCurWnd());
    if (!IsLivePane(info)) return;
    const std::wstring name = GetDeviceNameById(PaneValue(info, L"DEVICEID:"));
    {
        CLockerGuard lock(m_treeLock);
        // Held just for the look-up; the lock is released before the selection changes, which can
        // set off further work in the tree.
        if (m_mainVehicles.find(name) == m_mainVehicles.end()) return;
    }
    SelectVehicleByName(name);
}

void CMainFrmDlg::OnRecordState(short pane) {
    CDravlink* control = GetPreviewControl();
    if (!control) return;
    CLockerGuard lock(m_treeLock);
    for (auto& [name, data] : m_mainVehicles) {
        for (ChannelEntry& channel : data.channels) {
            // Channels whose tree rows have not been built have no node and are passed over.
            if (!channel.node || channel.node->paneIndex != pane) continue;
            bool fromTree = false;
            // The icon changes for panes listed in OpenPaneList; for another pane the search still
            // ends at the matching channel without touching it.
            for (const OpenPaneEntry& e : OpenPaneList) fromTree = fromTree || e.pane == pane;
            const std::wstring info = control->GetWndInfo(pane);
            if (fromTree && IsLivePane(info))
                channel.node->SetIcon(PaneValue(info, L"RECSTATE:") != L"0" ? MAINFRM_ICON_CHANNEL_RECORD
                                                                             : MAINFRM_ICON_CHANNEL_OPEN);
            return;
        }
    }
}

TreeListNode* CMainFrmDlg::FindChannelNodeByPaneInfo(const std::wstring& paneText) {
    if (!IsLivePane(paneText)) return nullptr;
    const std::wstring name = GetDeviceNameById(PaneValue(paneText, L"DEVICEID:"));
    const int channel = PaneNumber(paneText, L"CHN:");
    CLockerGuard lock(m_treeLock);
    auto it = m_mainVehicles.find(name);
    if (it == m_mainVehicles.end() || channel < 0 || channel >= static_cast<int>(it->second.channels.size()))
        return nullptr;
    // The rows of a vehicle's channels may not exist yet. This call has to come before `node` is
    // read, or a channel of a vehicle never expanded could give null.
    AddChannelNodes(it->second.deviceNode);
    return it->second.channels[static_cast<size_t>(channel)].node;
}

TreeListNode* CMainFrmDlg::FindChannelNodeOfSelectedPane() {
    CDravlink* control = GetPreviewControl();
    return control ? FindChannelNodeByPaneInfo(control->GetWndInfo(control->GetCurWnd())) : nullptr;
}

// Hands out a copy, so the caller can use it without the lock. For an unknown name it returns
// false and leaves `out` untouched.
bool CMainFrmDlg::GetVehicleItemData(const std::wstring& name, TreeItemData& out) {
    CLockerGuard lock(m_treeLock);
    auto it = m_mainVehicles.find(name);
    if (it == m_mainVehicles.end()) return false;
    out = it->second;
    return true;
}

void CMainFrmDlg::GetVehicleGpsTexts(const std::wstring& name, std::wstring& longitude, std::wstring& latitude,
                                     std::wstring& speed) {
    // Cleared first, so an unknown vehicle gives three empty texts rather than the caller's old
    // ones. The texts found are the stored ones as received, before FormatGps converts them.
    longitude.clear(), latitude.clear(), speed.clear();
    CLockerGuard lock(m_treeLock);
    auto it = m_mainVehicles.find(name);
    if (it == m_mainVehicles.end()) return;
    longitude = it->second.gps.longitude;
    latitude = it->second.gps.latitude;
    speed = it->second.gps.speed;
}

void CMainFrmDlg::SetChannelRecordIcon(const std::wstring& name, const std::wstring& channel, int recording) {
    if (!m_pTree) return;
    // Wraps the channel text in the pane-text form so that PaneNumber can read it: "3" becomes
    // "CHN:3&" and gives index 3. The range test below keeps a negative or too large index out of
    // the list.
    const int index = PaneNumber(L"CHN:" + channel + L"&", L"CHN:");
    CLockerGuard lock(m_treeLock);
    auto it = m_mainVehicles.find(name);
    if (it == m_mainVehicles.end() || index < 0 || index >= static_cast<int>(it->second.channels.size())) return;
    AddChannelNodes(it->second.deviceNode);
    if (TreeListNode* node = it->second.channels[static_cast<size_t>(index)].node)
        node->SetIcon(recording == 1 ? MAINFRM_ICON_CHANNEL_RECORD : MAINFRM_ICON_CHANNEL_OPEN);
}

void CMainFrmDlg::StopVoiceTalk() {
    if (m_pPreview) m_pPreview->StopVoiceTalk();
}

// ---- Device tree menu ----------------------------------------------------------------

// Answers false when no menu is shown: the notification ends there.
bool CMainFrmDlg::OnTreeMenu() {
    TreeListNode* node = m_pTree ? CTreeListUI::NodeOf(m_pTree->GetItemAt(m_pTree->GetCurSel())) : nullptr;
    if (!node || node->kind != dui::TREENODE_VEHICLE) return false;
    // While the loop view runs, the operator gets a notice in place of the menu.
    if (LoopViewActive.load()) {
        kvui::ShowMessageDialog(m_hWnd, GetLangText(L"DeviceInfo_Message_ClueOn").c_str(),
                                GetLangText(L"loopview_Message_nowLoopview").c_str(), 0,
                                kvui::MB_ICONKIND_EXCLAMATION);
        return false;
    }
    // The right click selected the vehicle: the other trees follow it now,
    // not when the menu is open (the sync takes the focus, which closes it).
    if (win::KillTimer(m_hWnd, TIMER_TREE_SYNC)) SyncTreeSelection();
    // The menu opens at the cursor, in screen coordinates.
    POINT pt{};
    win::GetCursorPos(&pt);
    auto* menu = new CMainFrmTreeMenu(node->talking, node->kind);
    menu->SetOnline(node->state);
    menu->Init(m_pTree, L"mainfrm_menu.xml", pt);
    return true;
}

// ---- Remote snapshots ---------------------------------------------------------------

// The local-settings page applied the saved settings while the window was
// built, before this worker existed: they are applied again as it starts.
void CMainFrmDlg::StartRemoteSnapshots() {
    // A second call must not replace the running worker.
    if (m_pRemoteSnapThread) return;
    m_pRemoteSnapThread = new CRemoteSnapThread;
    m_pRemoteSnapThread->SetOwner(this);
    // Has to stand between creation and start: without the worker object the call would do
    // nothing, and after the start the worker could run for a moment on settings not yet applied.
    ApplyRemoteSnapSettings(m_nativeConfig);
    m_pRemoteSnapThread->Start(1);
}

void CMainFrmDlg::ApplyRemoteSnapSettings(const LocalSettingsRecord& record) {
    // The settings page can call this before the worker exists; the values then reach it through
    // StartRemoteSnapshots.
    if (!m_pRemoteSnapThread) return;
    m_pRemoteSnapThread->SetEnabled(record.bRemoteSnap != 0);
    m_pRemoteSnapThread->SetInterval(record.RemoteSnap);
}
