// CRecordSearch: the uploaded-record search page of KvFTPClient
// ("FTPRecordSearch.xml"). The operator picks one device in the main
// window's tree and a span; the page asks the upload service (command
// 10517), lists the recordings of the answer and exports the list to a CSV,
// TXT or XLS file.
//
// Threads: the link's receive thread calls AddRecord, which stores the row
// under the page lock and posts the main window (once until it has added
// the list rows); everything else runs on the UI thread. The page lock
// guards the result rows and the cut flag; the exports work on a copy.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "dui/UITreeList.h"
#include "kvftpclient/DuiDlg.h"
#include "kvftpclient/UploadMessages.h"

class CKvFTPMainDlg;

struct UploadedRecordRow {
    std::wstring deviceName, kind, start, end, path;
};

class CRecordSearch : public CDuiChildDlg {
public:
    // The most rows one search lists: the rows of answers past it are dropped
    // and the information list says so.
    static constexpr std::size_t kMaxRecords = 20000;

    void SetOwner(HWND hwnd, CKvFTPMainDlg* owner) {
        m_hOwner = hwnd;
        m_pOwner = owner;
    }
    void SetTree(dui::CTreeListUI* tree) { m_pTree = tree; }
    void InitPage();
    void OnClick(dui::TNotifyUI& msg);
    // One recording of a search answer (receive thread).
    void AddRecord(const std::wstring& deviceName, const UploadedRecord& record);
    // Adds list rows until the list has one per result row (UI thread).
    void OnRecordRows();
    LPCTSTR GetItemText(dui::CControlUI* list, int item, int subItem) override;

    void ExportXls(const std::wstring& path);
    void ExportText(const std::wstring& path);
    std::vector<UploadedRecordRow> Rows() const;

    // The kind text of a record ("IO2,..." for an alarm recording).
    static std::wstring KindText(const UploadedRecord& record, const std::wstring& alarmVideo,
                                 const std::wstring& channel, const std::wstring& lossVideo,
                                 const std::wstring& ordinaryVideo);
    // Seconds since 1970 as a UTC "%04d-%02d-%02d %02d:%02d:%02d".
    static std::wstring TimeText(std::int32_t seconds);

private:
    void Search();
    void Export();
    void AddListRows();  // m_lock held
    std::vector<std::wstring> HeaderTexts() const;

    HWND m_hOwner = nullptr;
    CKvFTPMainDlg* m_pOwner = nullptr;
    dui::CTreeListUI* m_pTree = nullptr;
    dui::CDateTimeUI* m_pStart = nullptr;
    dui::CDateTimeUI* m_pEnd = nullptr;
    dui::CListUI* m_pList = nullptr;
    mutable std::mutex m_lock;
    std::vector<UploadedRecordRow> m_rows;
    bool m_cut = false;        // rows were dropped at kMaxRecords
    bool m_cutShown = false;   // and the information list said so
    std::atomic<bool> m_rowsPosted{false};
    // Kind texts, looked up once: the tool's language is fixed by then.
    std::wstring m_alarmVideo, m_channel, m_lossVideo, m_ordinaryVideo;
    std::wstring m_cell;  // the text a list cell shows
};
