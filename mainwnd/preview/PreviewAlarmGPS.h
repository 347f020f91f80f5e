// The live page's two GPS panels: CPreviewAlarmGPS, the latest report of
// every vehicle (one row per vehicle, no limit), and CPreviewAlarmTrack, the
// reports of the vehicle chosen in the device tree (newest first, at most
// 500). Both show an address beside each point: drawing a row's time cell
// for a new time asks the main window for the row's address (throttled by
// getgeocount); the answer comes back through the live page's "getgeo".
// CDisplayGPSToMapThread is the GPS panel's map-feed worker: each round
// asks the address of one queued row.
//
// Threads: UI thread, except RequestRowGeocode, which the map feed also
// calls on its own thread; every operation holds the panel's lock. The map
// feed's queue has its own lock, never held together with the panel's.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "preview/PreviewAlarm.h"
#include "shell/DeviceRecords.h"
#include "shell/KvThread.h"
#include "shell/Locker.h"

class CPreviewAlarmGPS;

class CDisplayGPSToMapThread : public CKvThread {
public:
    struct Entry {
        std::int32_t row = 0;
        std::wstring first;   // travels with the row; not read
        std::wstring second;
    };
    ~CDisplayGPSToMapThread() override;
    void Push(const Entry& entry);
    size_t QueuedCount();

protected:
    // user: the GPS panel.
    void Run(void* user) override;

private:
    Locker m_lock;
    std::deque<Entry> m_queue;
};

// What the GPS and track panels share: rows of GpsDisplayInfo, the main
// window for address requests and the identity the answers come back with.
class CPreviewAlarmPoints : public CPreviewAlarm {
public:
    CPreviewAlarmPoints(LPCTSTR skinFile, HWND owner, const wchar_t* listName, std::vector<HeaderItem> headerItems,
                        int requesterKind);
    ~CPreviewAlarmPoints() override;

    void SetMainWindow(CMainFrmDlg* pMainFrm) override;
    // Asks the main window for the address of a row (any thread).
    void RequestRowGeocode(int row);
    // The address the geocoder found for a row; a row out of range changes nothing.
    virtual void SetPositionText(int row, const std::wstring& text) = 0;
    int GetRowCount() const override;
    GpsDisplayInfo GetRow(int index) const;
    // The identity the geocoding page hands back for this panel.
    std::uint64_t RequesterId() const { return m_requesterId; }

protected:
    const std::wstring* CellText(int row, int column) override;
    // The row's field shown in a column, or null.
    virtual const std::wstring* Field(const GpsDisplayInfo& row, int column) const = 0;
    // Index into m_rows of a shown row, or -1.
    virtual int RowAt(int row) const = 0;

    CMainFrmDlg* m_pMainFrm = nullptr;
    std::vector<GpsDisplayInfo> m_rows;

private:
    std::uint64_t m_requesterId = 0;
};

class CPreviewAlarmGPS : public CPreviewAlarmPoints {
public:
    explicit CPreviewAlarmGPS(HWND owner);
    ~CPreviewAlarmGPS() override;

    // Starts the map feed once the header is set.
    void InitHeader() override;
    // A report of a vehicle: a new row for a new vehicle, else its row is
    // brought up to date (name and address kept). A report without a
    // latitude text adds nothing.
    void AddRow(const std::wstring& vehicleName, const std::wstring& position, const GpsStatusRecord& fix,
                const GpsDisplayInfo& point);
    void InsertElement(dui::CControlUI* element) override;
    void Clear() override;
    void SetPositionText(int row, const std::wstring& text) override;
    // Narrow code-page-936 texts (the map dialog's answer).
    void SetPositionByName(const char* vehicleName, const char* position);
    // Selects the first row whose vehicle name equals `name` ignoring case.
    void SelectRowByName(const std::wstring& name);
    CDisplayGPSToMapThread& MapFeed() { return m_mapFeed; }

protected:
    void ClearRows() override;
    const std::wstring* Field(const GpsDisplayInfo& row, int column) const override;
    int RowAt(int row) const override;
    // The position column stays on one line, vertically centred, whatever
    // style the list gives its rows.
    void PrepareElement(dui::CListTextElementUI* element) override;

private:
    std::map<std::wstring, int> m_rowIndex;  // vehicle name -> row
    // Each row's element (created with the row; the list owns it once inserted).
    std::vector<dui::CListTextElementUI*> m_elements;
    CDisplayGPSToMapThread m_mapFeed;
};

class CPreviewAlarmTrack : public CPreviewAlarmPoints {
public:
    explicit CPreviewAlarmTrack(HWND owner);

    // A report of the tracked vehicle goes first; others are dropped.
    void AddRow(const std::wstring& vehicleName, const GpsDisplayInfo& point);
    void InsertElement(dui::CControlUI* element) override;
    void Clear() override;
    void SetPositionText(int row, const std::wstring& text) override;
    // Empties the panel, then follows `name`.
    void SetTrackedVehicle(const std::wstring& name);
    std::wstring TrackedVehicle() const;

protected:
    void ClearRows() override { m_rows.clear(); }
    const std::wstring* Field(const GpsDisplayInfo& row, int column) const override;
    int RowAt(int row) const override;

private:
    std::wstring m_tracked;
};
