/*
 * Keeps the rows of a replayed track and supplies their texts to a list control on demand. AddRow
 * stores a row on the worker and posts a bare element to the UI thread, where InsertPostedRow puts
 * it into the list; the element carries only a tag, and GetItemText looks the texts up when a cell
 * is drawn. Drawing an address cell can send a geocoder request, whose answer comes back through
 * SetPosText and repaints the row. BuildPage has to run before InitList, which finds the list
 * inside the built page. One lock covers the rows and the clearing generation.
 */
#include "search/HistroyFrmGPS.h"

#include <memory>

#include "dui/UITreeList.h"
#include "shell/SystemDep.h"
#include "shell/web/GeoRequests.h"
#include "shell/web/Requesters.h"
#include "win/Format.h"
#include "win/Window.h"

// A position in this table is the column number that CellText and AddressColumn work with, so an
// override that moves a column has to change all three together.
std::vector<CHistroyFrmGPS::ListColumn> CHistroyFrmGPS::Columns() const {
    return {{L"history_listitemcar", L"History_LHcar"},
            {L"history_listitemtime", L"History_LHtime"},
            {L"history_listitemlatitude", L"MainFrm_GPS_Latitude"},
            {L"history_listitemlongitude", L"MainFrm_GPS_Longitude"},
            {L"history_listitemspeed", L"History_LHspeed"},
            {L"history_listitemmile", L"History_LHmile"},
            {L"history_listitemmiles", L"History_LHmiles"},
            {L"history_listitempos", L"MainFrm_GPS_Pos"}};
}

std::wstring CHistroyFrmGPS::CellText(const GpsDisplayInfo& r, int column) const {
    switch (column) {
    case 0: return r.vehicleName;
    case 1: return r.timeText;
    case 2: return r.latitudeText;
    case 3: return r.longitudeText;
    case 4: return r.speedText;
    case 5: return r.extraText2;
    case 6: return r.extraText1;
    default: return std::wstring();
    }
}

CHistroyFrmGPS::CHistroyFrmGPS(LPCTSTR skinFile, HWND postTarget, UINT rowMessage)
    : m_skinFile(skinFile ? skinFile : L""), m_hPostTarget(postTarget), m_rowMessage(rowMessage) {
    m_geoId = kvweb::GeoRequesters().Add(kGeoRequesterKind, this);
}

// The registration goes first, then the callback, because a root adopted by a container can
// outlive this object and its list would still ask it for texts. A root that was not adopted is
// deleted here, after the last use of m_pList, which lies inside it.
CHistroyFrmGPS::~CHistroyFrmGPS() {
    kvweb::GeoRequesters().Remove(m_geoId);
    if (m_pList) m_pList->SetTextCallback(nullptr);
    if (!m_bRootAdopted) delete m_pRoot;
}

bool CHistroyFrmGPS::BuildPage() {
    if (m_pRoot) return true;
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(m_skinFile.c_str());
    return m_pRoot != nullptr;
}

void CHistroyFrmGPS::InitList() {
    if (!m_pRoot) return;
    dui::CControlUI* c = dui::FindByName(m_pRoot, L"HistroyFrm_GPS_List");
    m_pList = c ? static_cast<dui::CListUI*>(c->GetInterface(L"List")) : nullptr;
    if (!m_pList) return;
    m_pList->SetTextCallback(this);
    for (const ListColumn& col : Columns())
        if (dui::CControlUI* h = dui::FindByName(m_pRoot, col.header)) h->SetText(GetLangText(col.textId).c_str());
    if (m_pList->GetVerticalScrollBar()) dui::SetScrollBarSkin(m_pList);
}

void CHistroyFrmGPS::ClearRows() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_pList && m_pList->GetCount() > 0) m_pList->RemoveAll();
    m_rows.clear();
    // Makes the tags of elements still in the message queue stale, even when new rows soon reuse
    // their indexes.
    ++m_generation;
}

void CHistroyFrmGPS::AddRow(const GpsDisplayInfo& source, bool miles) {
    std::lock_guard<std::mutex> lock(m_lock);
    GpsDisplayInfo row = source;
    const std::wstring& mileage = row.extraText1;
    const size_t blank = mileage.find(L' ');
    // The unit keeps its leading blank: "12.5 km" gives " km", so the first row shows "0 km". A
    // text without a blank is taken whole as the unit.
    const std::wstring unit = blank == std::wstring::npos ? mileage : mileage.substr(blank);
    if (m_rows.empty()) {
        row.extraText2 = L"0" + unit;
    } else {
        // Measured from the first stored row, not the previous one: mileages 100, 102 and 105 give
        // 0, 2 and 5.
        const float d = row.floatValue - m_rows.front().floatValue;
        row.extraText2 = win::Format(miles ? L"%.3f%s" : L"%.0f%s", static_cast<double>(d), unit.c_str());
    }
    row.index = static_cast<std::int32_t>(m_rows.size());
    m_rows.push_back(std::move(row));
    auto* element = new dui::CListTextElementUI;
    // The tag carries the clearing generation, so an element posted before
    // a clear is dropped when it arrives after it.
    element->SetTag((static_cast<UINT_PTR>(m_generation) << 32) | (m_rows.size() - 1));
    // A successful post hands the element to the message, and InsertPostedRow takes it over;
    // without a target or after a failed post it is still owned here.
    if (!m_hPostTarget || !win::PostMessage(m_hPostTarget, m_rowMessage, 0, reinterpret_cast<LPARAM>(element)))
        delete element;
}

void CHistroyFrmGPS::InsertPostedRow(dui::CControlUI* posted) {
    // Owning the element from the start means each early return deletes it; release() passes it on
    // only when the list takes it.
    std::unique_ptr<dui::CControlUI> element(posted);
    std::lock_guard<std::mutex> lock(m_lock);
    // An element of rows cleared since it was posted has no row to show.
    if (!m_pList || !element || (element->GetTag() >> 32) != m_generation ||
        (element->GetTag() & 0xFFFFFFFFu) >= m_rows.size())
        return;
    m_pList->Add(element.release());
}

void CHistroyFrmGPS::SetPosText(std::wstring text, int row) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) return;
    m_rows[static_cast<size_t>(row)].addressText = std::move(text);
    // The answer can arrive while the row's element is still in the message queue. The text is
    // stored anyway and shows when the element is first drawn.
    if (m_pList && row < m_pList->GetCount()) {
        dui::CControlUI* element = m_pList->GetItemAt(row);
        if (element && element->IsVisible()) element->Invalidate();
    }
}

LPCTSTR CHistroyFrmGPS::GetItemText(dui::CControlUI*, int iItem, int iSubItem) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (iItem < 0 || static_cast<size_t>(iItem) >= m_rows.size()) return nullptr;
    GpsDisplayInfo& r = m_rows[static_cast<size_t>(iItem)];
    if (iSubItem == AddressColumn()) {
        // Asked once per row, when the geocoder's throttle lets it through.
        if (r.addressText.empty() && !r.pending && kvweb::getgeocount::GetInstance().Allow()) {
            if (kvweb::IGeoRequests* geo = kvweb::GetGeoRequests()) {
                r.pending = 1;
                geo->RequestPoint(r.latitudeValue, r.longitudeValue, m_geoId, iItem);
            }
        }
        // The text is copied to a member because the worker may grow m_rows as soon as the lock is
        // released, which would leave a pointer into a row dangling. The returned pointer holds
        // only until the next call.
        m_itemText = r.addressText;
    } else {
        m_itemText = CellText(r, iSubItem);
    }
    return m_itemText.c_str();
}

size_t CHistroyFrmGPS::GetCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_rows.size();
}

std::wstring CHistroyFrmGPS::GetPosText(int row) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return row >= 0 && static_cast<size_t>(row) < m_rows.size() ? m_rows[static_cast<size_t>(row)].addressText
                                                                 : std::wstring();
}

GpsDisplayInfo CHistroyFrmGPS::GetRow(int row) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return row >= 0 && static_cast<size_t>(row) < m_rows.size() ? m_rows[static_cast<size_t>(row)]
                                                                 : GpsDisplayInfo();
}
