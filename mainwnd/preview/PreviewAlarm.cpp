/*
 * Keeps the rows of an alarm panel and the elements of its list in step, although the two are
 * filled at different moments. Adding a row posts an element to the owner window and stores the
 * texts under the same lock; the message handler later passes the element to InsertElement, which
 * puts it in the list or deletes it. The list holds no texts and asks GetItemText, which finds
 * them through CellText. Create, InitHeader and SetMainWindow must run in this order, as each uses
 * what the one before has set. The concrete panels at the end supply only skin, message and header
 * names.
 */
#include "preview/PreviewAlarm.h"

#include "mainwnd/MainFrmMessageIds.h"
#include "shell/SystemDep.h"
#include "win/Window.h"

namespace {

// The named list inside `c`, depth first.
dui::CListUI* FindList(dui::CControlUI* c, const wchar_t* name) {
    if (!c) return nullptr;
    auto* list = static_cast<dui::CListUI*>(c->GetInterface(L"List"));
    if (list && c->GetName() == name) return list;
    auto* container = static_cast<dui::IContainerUI*>(c->GetInterface(L"IContainer"));
    // A list with another name ends the search on this branch: its own items are not looked
    // through.
    if (!container || list) return nullptr;
    for (int i = 0; i < container->GetCount(); ++i)
        if (dui::CListUI* found = FindList(container->GetItemAt(i), name)) return found;
    return nullptr;
}

const std::wstring kEmpty;

}  // namespace

// ---- every panel ------------------------------------------------------------------

CPreviewAlarm::CPreviewAlarm(LPCTSTR skinFile, HWND owner, const wchar_t* listName,
                             std::vector<HeaderItem> headerItems)
    : m_skinFile(skinFile ? skinFile : L""), m_hOwner(owner), m_listName(listName),
      m_headerItems(std::move(headerItems)) {}

// The root is not deleted here: it belongs to the container that took it, or has to go through
// DropRoot.
CPreviewAlarm::~CPreviewAlarm() = default;

bool CPreviewAlarm::Create() {
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(m_skinFile.c_str());
    return m_pRoot != nullptr;
}

void CPreviewAlarm::DropRoot() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Only for a root without a container, which would otherwise delete it a second time. The list
    // lies inside the root, so its pointer must be cleared too.
    delete m_pRoot;
    m_pRoot = nullptr;
    m_pList = nullptr;
}

void CPreviewAlarm::InitHeader() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_pRoot) return;
    m_pList = FindList(m_pRoot, m_listName);
    if (!m_pList) return;
    if (dui::CListHeaderUI* header = m_pList->GetHeader()) {
        // Items are matched by name, not by position; a header item without an entry keeps the
        // text of its skin.
        for (int i = 0; i < header->GetCount(); ++i) {
            dui::CControlUI* item = header->GetItemAt(i);
            for (const HeaderItem& h : m_headerItems)
                if (item->GetName() == h.name) item->SetText(GetLangText(h.key).c_str());
        }
    }
    SetListScrollBarImages(m_pList);
}

void CPreviewAlarm::SetListScrollBarImages(dui::CListUI* list) { dui::SetScrollBarSkin(list); }

void CPreviewAlarm::SetMainWindow(CMainFrmDlg*) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Needs the list that InitHeader found; called earlier, it sets no callback.
    if (m_pList) m_pList->SetTextCallback(this);
}

LPCTSTR CPreviewAlarm::GetItemText(dui::CControlUI*, int iItem, int iSubItem) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const std::wstring* text = CellText(iItem, iSubItem);
    // Copied because the pointer is used after the lock is gone, when the row's own string may
    // have moved or been dropped.
    m_textBuffer = text ? *text : kEmpty;
    return m_textBuffer.c_str();
}

dui::CListTextElementUI* CPreviewAlarm::PostElement(UINT message, int tag) {
    auto* element = new dui::CListTextElementUI;
    element->SetTag(static_cast<UINT_PTR>(tag));
    PrepareElement(element);
    // Once posted, the element belongs to the message and then to its handler; after a failed post
    // it is still owned here and must be deleted.
    if (!win::PostMessage(m_hOwner, message, 0, reinterpret_cast<LPARAM>(element))) {
        delete element;
        return nullptr;
    }
    // Counting after the post is in order because the caller holds the lock, which the handler
    // needs before it can count down.
    ++m_inFlight;
    return element;
}

bool CPreviewAlarm::TakeElement(dui::CControlUI* element) {
    if (m_inFlight > 0) --m_inFlight;
    // Posted messages arrive in order, so the stale elements come first. With 3 in flight when the
    // list is emptied, m_stale is 3; a row added then makes 4 in flight, the next three arrivals
    // are deleted and the fourth is added.
    if (m_stale > 0 || !m_pList) {
        // Its row went with a reset or a clear: it would show an empty row.
        if (m_stale > 0) --m_stale;
        delete element;
        return false;
    }
    m_pList->Add(element);
    return true;
}

void CPreviewAlarm::EmptyList() {
    if (m_pList) {
        m_pList->RemoveAll();
        m_pList->SetTextCallback(this);
    }
    // Assigned, not added: m_inFlight still includes elements that were stale before, and adding
    // would count them twice.
    m_stale = m_inFlight;
}

void CPreviewAlarm::InsertElementLimited(dui::CControlUI* element) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The element may be deleted in here, so the caller must not use it afterwards.
    if (!TakeElement(element)) return;
    // Counts stored rows, which can be ahead of the elements in the list. 500 rows stay; at 501
    // the whole panel is emptied, the newest row included. GetRowCount locks again, which the
    // recursive mutex allows.
    if (GetRowCount() > kMaxRows) {
        EmptyList();
        ClearRows();
    }
}

// ---- panels of three texts ----------------------------------------------------------

void CPreviewAlarmRows::AddRow(const AlarmRow& row) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_pList) return;
    // Posting first means a failed post leaves no row without an element. The lock keeps the
    // handler out until the row is stored. The tag is the index the row gets in m_rows.
    if (!PostElement(m_message, static_cast<int>(m_rows.size()))) return;
    m_rows.push_back(row);
}

void CPreviewAlarmRows::InsertElement(dui::CControlUI* element) { InsertElementLimited(element); }

void CPreviewAlarmRows::Clear() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_pList || m_pList->GetCount() == 0) return;
    EmptyList();
    m_rows.clear();
}

int CPreviewAlarmRows::GetRowCount() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return static_cast<int>(m_rows.size());
}

AlarmRow CPreviewAlarmRows::GetRow(int index) const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (index < 0 || index >= static_cast<int>(m_rows.size())) return {};
    // New rows are appended, so the index is mirrored: with 3 rows, index 0 reads m_rows[2] and
    // index 2 reads m_rows[0].
    return m_rows[m_rows.size() - 1 - static_cast<size_t>(index)];
}

// Texts go by position, not by the element's tag: an element added at the end of the list is
// enough to move the older rows down and show the new one on top. The pointer refers into m_rows
// and holds only under the lock.
const std::wstring* CPreviewAlarmRows::CellText(int row, int column) {
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return nullptr;
    const AlarmRow& r = m_rows[m_rows.size() - 1 - static_cast<size_t>(row)];
    switch (column) {
    case 0: return &r.vehicleName;
    case 1: return &r.timeText;
    case 2: return &r.alarmText;
    default: return nullptr;
    }
}

// ---- the six panels -----------------------------------------------------------------

CPreviewAlarmExigence::CPreviewAlarmExigence(HWND owner)
    : CPreviewAlarmRows(L"Preview_Alarm_Exigence.xml", owner, WM_ALARM_EXIGENCE_ROW, L"Preview_ExigenceAlarm_List",
                        {{L"Preview_ExigenceAlarm_Number", L"MainFrm_GPS_CarNumber"},
                         {L"Preview_ExigenceAlarm_Time", L"MainFrm_GPS_Time"},
                         {L"Preview_ExigenceAlarm_AlarmInfo", L"MainFrm_ExigenceAlarm_AlarmInfo"}}) {}

// Each panel needs a message id of its own, since the counts of elements in flight are kept per
// panel.
CPreviewAlarmTyre::CPreviewAlarmTyre(HWND owner)
    : CPreviewAlarmRows(L"Preview_Alarm_Tyre.xml", owner, WM_ALARM_TYRE_ROW, L"Preview_TyreAlarm_List",
                        {{L"Preview_TyreAlarm_Number", L"MainFrm_GPS_CarNumber"},
                         {L"Preview_TyreAlarm_Time", L"MainFrm_GPS_Time"},
                         {L"Preview_TyreAlarm_AlarmInfo", L"MainFrm_ExigenceAlarm_AlarmInfo"}}) {}

CPreviewAlarmOverspeed::CPreviewAlarmOverspeed(HWND owner)
    : CPreviewAlarmRows(L"Preview_Alarm_Overspeed.xml", owner, WM_ALARM_OVERSPEED_ROW, L"Preview_OverspeedAlarm_List",
                        {{L"Preview_OverspeedAlarm_Number", L"MainFrm_GPS_CarNumber"},
                         {L"Preview_OverspeedAlarm_Time", L"MainFrm_GPS_Time"},
                         {L"Preview_OverspeedAlarm_AlarmInfo", L"MainFrm_ExigenceAlarm_AlarmInfo"}}) {}

// The list's name and the header items' names have different prefixes here; both must match the
// skin as they stand.
CPreviewAlarmOnOffLine::CPreviewAlarmOnOffLine(HWND owner)
    : CPreviewAlarmRows(L"Preview_Alarm_OnOffLine.xml", owner, WM_ALARM_ONOFFLINE_ROW, L"Preview_OtherAlarm_OnOffLine",
                        {{L"Preview_OnOffLine_Number", L"MainFrm_GPS_CarNumber"},
                         {L"Preview_OnOffLine_Time", L"MainFrm_GPS_Time"},
                         {L"Preview_OnOffLine_Info", L"PreView_BtDevOnOffLine"}}) {}

CPreviewAlarmOther::CPreviewAlarmOther(HWND owner)
    : CPreviewAlarmRows(L"Preview_Alarm_Other.xml", owner, WM_ALARM_OTHER_ROW, L"Preview_OtherAlarm_List",
                        {{L"Preview_OtherAlarm_Number", L"MainFrm_GPS_CarNumber"},
                         {L"Preview_OtherAlarm_Time", L"MainFrm_GPS_Time"},
                         {L"Preview_OtherAlarm_AlarmInfo", L"MainFrm_ExigenceAlarm_AlarmInfo"}}) {}

CPreviewAlarmHdd::CPreviewAlarmHdd(HWND owner)
    : CPreviewAlarmRows(L"Preview_Alarm_Hdd.xml", owner, WM_ALARM_HDD_ROW, L"Preview_HddAlarm_List",
                        {{L"Preview_HddAlarm_Number", L"MainFrm_GPS_CarNumber"},
                         {L"Preview_HddAlarm_Time", L"MainFrm_GPS_Time"},
                         {L"Preview_HddAlarm_AlarmHdd", L"PreView_BtAlarmHdd"}}) {}
