// CHistroyFrmGPS: a replay's point list ("HistroyFrm_GPS.xml"): one row per
// replayed point with its distance since the first row and a street address
// asked of the geocoder when the row is first drawn. The replaying worker
// adds rows and posts each new element to a window (the constructor's
// target and message), whose UI thread hands it back to InsertPostedRow; a
// second track page uses the list with its own window, message and columns.
//
// Threads: AddRow on the replaying worker; every other operation on the UI
// thread. The list lock guards the rows and the list's elements.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "dui/UIlib.h"
#include "shell/DeviceRecords.h"
#include "shell/web/Requesters.h"

class CHistroyFrmGPS : public dui::IListCallbackUI {
public:
    // The list's kind in the registry of geocoding requesters.
    static constexpr int kGeoRequesterKind = kvweb::kGeoHistoryList;

    CHistroyFrmGPS(LPCTSTR skinFile, HWND postTarget, UINT rowMessage);
    ~CHistroyFrmGPS() override;
    CHistroyFrmGPS(const CHistroyFrmGPS&) = delete;
    CHistroyFrmGPS& operator=(const CHistroyFrmGPS&) = delete;

    // Builds the skin; true when a root was built. The caller's container
    // takes the root (RootAdopted).
    bool BuildPage();
    void InitList();
    dui::CControlUI* GetRoot() const { return m_pRoot; }
    void RootAdopted() { m_bRootAdopted = true; }

    void ClearRows();
    // A copy of one display row; `miles` selects the distance's format.
    void AddRow(const GpsDisplayInfo& row, bool miles);
    // The element posted by AddRow; the list owns it from now on.
    void InsertPostedRow(dui::CControlUI* element);
    // A geocoder's answer for row `row`; an index out of range is dropped.
    void SetPosText(std::wstring text, int row);
    LPCTSTR GetItemText(dui::CControlUI* pList, int iItem, int iSubItem) override;

    size_t GetCount() const;
    std::wstring GetPosText(int row) const;
    GpsDisplayInfo GetRow(int row) const;
    std::uint64_t GeoIdentity() const { return m_geoId; }

protected:
    struct ListColumn {
        const wchar_t* header;  // the header item's name
        const wchar_t* textId;  // its language text
    };
    // The header items in column order.
    virtual std::vector<ListColumn> Columns() const;
    // The column that shows the geocoded address (and asks for it).
    virtual int AddressColumn() const { return 7; }
    // Any other column's text of a row.
    virtual std::wstring CellText(const GpsDisplayInfo& row, int column) const;

private:
    std::wstring m_skinFile;
    HWND m_hPostTarget;
    UINT m_rowMessage;
    dui::CControlUI* m_pRoot = nullptr;
    bool m_bRootAdopted = false;
    dui::CListUI* m_pList = nullptr;
    mutable std::mutex m_lock;
    std::vector<GpsDisplayInfo> m_rows;
    std::uint32_t m_generation = 0;
    std::wstring m_itemText;
    std::uint64_t m_geoId = 0;
};
