// The live page's alarms: the alarm router, the zone alarm notice, the
// colour of tabs with unseen rows, the alarm-tab popup and the page's share
// of the device tree's clicks.
#include <cwchar>
#include <initializer_list>

#include "control/ControlEvents.h"
#include "preview/AlarmTypes.h"
#include "preview/KvPreview.h"
#include "preview/MainWindowCalls.h"
#include "preview/PreviewAlarm.h"
#include "preview/PreviewAlarmGPS.h"
#include "preview/PreviewAlarmSet.h"
#include "shell/SystemDep.h"
#include "win/Format.h"
#include "win/Window.h"

using dui::CControlUI;

namespace {

// Text colour of a tab that received rows while it was not the selected one.
constexpr DWORD kUnseenTabColour = 0xFF0000;

// A language text with "%s" placeholders filled in order, without the text
// ever being a format: a text that holds other "%" sequences (or more
// placeholders than values) cannot read what is not there. "%%" is "%".
std::wstring FillPlaceholders(const std::wstring& text, std::initializer_list<const wchar_t*> values) {
    std::wstring out;
    auto next = values.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 1 < text.size() && (text[i + 1] == L's' || text[i + 1] == L'%')) {
            if (text[i + 1] == L'%') {
                out += L'%';
            } else if (next != values.end()) {
                out += *next++;
            }
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// The tab button and the panel of each panel kind.
struct PanelTab {
    AlarmPanelKind kind;
    const wchar_t* button;
    int panel;
};
constexpr PanelTab kPanelTabs[] = {
    {AlarmPanelKind::Hdd, L"Preview_BtAlarmHdd", CKvPreview::kHdd},
    {AlarmPanelKind::Exigence, L"Preview_BtAlarmExigence", CKvPreview::kExigence},
    {AlarmPanelKind::Overspeed, L"Preview_BtAlarmOverspeed", CKvPreview::kOverspeed},
    {AlarmPanelKind::Tyre, L"Preview_BtAlarmTyre", CKvPreview::kTyre},
};

}  // namespace

// A tab counts as shown while its button and the header around it are
// shown in the page's tab row, also while the main window shows another page.
bool CKvPreview::IsTabShown(LPCTSTR button) const {
    CControlUI* c = FindInWindow(button);
    if (!c) return false;
    for (; c && c != m_pRoot; c = c->GetParent())
        if (!c->IsOwnVisible()) return false;
    return c == m_pRoot;
}

void CKvPreview::MarkTabUnseen(CControlUI* tab) {
    auto* option = tab ? static_cast<dui::COptionUI*>(tab->GetInterface(L"Option")) : nullptr;
    if (!option || option->IsSelected()) return;
    option->SetTextColor(kUnseenTabColour);
    tab->Invalidate();
}

void CKvPreview::OnDeviceAlarmText(ParsedAlarm alarm) {
    if (!m_pMainFrm) return;
    const std::wstring name = GetDeviceNameById(alarm.deviceId);
    const std::wstring text = BuildAlarmText(alarm, name);
    const std::wstring time = AlarmTimeText(alarm.alarmTime);
    int type = alarm.alarmType;
    int state = alarm.alarmState;
    NormaliseAlarm(type, state);

    MainWindowSetVehicleAlarmText(m_pMainFrm, alarm.deviceId, state, text, time, type);
    if (HandsToLinkage(type)) MainWindowOnAlarmLinkage(m_pMainFrm, alarm.deviceId, state, type);

    const AlarmPanelKind kind = AlarmPanelOf(type);
    const wchar_t* button = L"Preview_BtAlarmOther";
    int panel = kOther;
    for (const PanelTab& t : kPanelTabs) {
        if (t.kind == kind && IsTabShown(t.button)) {
            button = t.button;
            panel = t.panel;
        }
    }
    MarkTabUnseen(FindInWindow(button));
    if (CPreviewAlarmRows* rows = GetRowsPanel(panel)) rows->AddRow(AlarmRow{name, time, text});
}

void CKvPreview::ShowZoneAlarmNotice(const dashship_alarm_notice_t& n) {
    CControlUI* onOffTab = FindInWindow(L"Preview_BtAlarmOnOffLine");
    CControlUI* otherTab = FindInWindow(L"Preview_BtAlarmOther");
    CPreviewAlarmRows* other = GetRowsPanel(kOther);
    if (!onOffTab || !otherTab || !other) return;

    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // The time is shown as the device sent it; a time in another form is shown unchanged.
    std::wstring time = n.utctime;
    if (std::swscanf(n.utctime, L"%04d-%02d-%02d_%02d:%02d:%02d", &y, &mo, &d, &h, &mi, &s) == 6)
        time = win::Format(L"%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);

    std::wstring zoneType;
    for (const wchar_t* digit : {L"0", L"1", L"2", L"3"})
        if (dui::CompareNoCase(n.zoneType, digit) == 0)
            zoneType = GetLangText(std::wstring(L"RegionDashShipAlarm_notice_zonetype") + digit);
    const std::wstring notice = FillPlaceholders(GetLangText(L"RegionDashShipAlarm_notice"),
                                                 {zoneType.c_str(), n.zoneID, n.waterVal, n.speed});

    MarkTabUnseen(IsTabShown(L"Preview_BtAlarmOnOffLine") ? onOffTab : otherTab);
    other->AddRow(AlarmRow{n.DEVICEID, time, notice});
}

// ---- notifications ------------------------------------------------------------------

bool CKvPreview::NotifyAlarmsAndMap(dui::TNotifyUI& msg) {
    const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    if (msg.sType == DUI_MSGTYPE_CLICK && name == L"Preview_BtAlarmSet") {
        ShowAlarmSet();
        return true;
    }
    if (msg.sType != DUI_MSGTYPE_ITEMCLICK || !msg.pSender) return false;
    auto* tree = static_cast<dui::CTreeListUI*>(FindInWindow(L"MainfrmTree"));
    if (!tree || std::wstring(msg.pSender->GetClass()) != L"ListLabelElementUI" ||
        tree->GetItemIndex(msg.pSender) < 0)
        return false;
    dui::TreeListNode* node = dui::CTreeListUI::NodeOf(msg.pSender);
    if (!node || node->kind != dui::TREENODE_VEHICLE || node->state != 1) return false;
    // The main window has made the vehicle the selected one; the track panel
    // follows it and the GPS panel shows its row.
    const std::wstring vehicle = node->text;
    if (CPreviewAlarmTrack* track = GetTrackPanel()) track->SetTrackedVehicle(vehicle);
    if (CPreviewAlarmGPS* gps = GetGpsPanel()) gps->SelectRowByName(vehicle);
    return false;  // the pane actions may want the click too
}

void CKvPreview::ShowAlarmSet() {
    CControlUI* button = FindInWindow(L"Preview_BtAlarmSet");
    if (!m_pAlarmSet) {
        m_pAlarmSet = new CPreviewAlarmSet(this);
        if (!m_pAlarmSet->Create(nullptr, GetLangText(L"MainFrm_BtConfig").c_str(), 0x10CF0000, 0, 0, 0, 0, 0)) {
            delete m_pAlarmSet;
            m_pAlarmSet = nullptr;
            return;
        }
    }
    if (button) {
        RECT rc = button->GetPos();
        POINT topLeft{rc.left, rc.top};
        POINT bottomRight{rc.right, rc.bottom};
        win::ClientToScreen(m_hOwner, &topLeft);
        win::ClientToScreen(m_hOwner, &bottomRight);
        CPreviewAlarmSet::PlaceAbove(m_pAlarmSet->GetHWND(), topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    }
    m_pAlarmSet->ShowWindow(true, true);
}
