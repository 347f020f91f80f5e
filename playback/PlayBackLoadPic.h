// CPlayBackLoadPic: the picture tab of the playback page
// ("PlayBackLoadPic.xml"): the pictures a vehicle's recorder took between the
// page's begin and end times, listed by a search on a worker, and the checked
// ones downloaded one after another into the picture folder.
//
// Threads: UI thread, except the search's control calls and parsing, which
// run on the page's picture-search thread and hand their rows to the UI
// thread. m_listLock serialises emptying, filling, deleting and progress.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dui/UIlib.h"
#include "playback/RecordFileInfo.h"
#include "shell/Locker.h"

class CKvPlayBack;

class CPlayBackLoadPic {
public:
    static constexpr int kMaxListed = 4000;
    // Rows a search hands the UI thread at a time.
    static constexpr std::size_t kRowsPerBatch = 100;

    CPlayBackLoadPic(CKvPlayBack* owner, LPCTSTR skinFile, HWND parent);
    virtual ~CPlayBackLoadPic();
    CPlayBackLoadPic(const CPlayBackLoadPic&) = delete;
    CPlayBackLoadPic& operator=(const CPlayBackLoadPic&) = delete;

    bool Create();
    void InitControls();
    dui::CControlUI* GetRoot() const { return m_pRoot; }
    dui::CListUI* GetList() const { return m_pList; }
    void Notify(dui::TNotifyUI& msg);
    void OnClickOneItem(int index);
    int RowIndex(dui::CControlUI* sender);
    void OnDeviceSelected(const std::wstring& deviceId);
    void SetProgressPos(const std::wstring& deviceId, const std::wstring& fileName, long error, long done, long total);
    std::wstring BuildLocalPicturePath(const std::wstring& deviceId, const std::wstring& fileName) const;
    // Where a picture is written while it arrives: ".part" before its
    // extension (the control routes ".jpg" names here); renamed to the local
    // path only when whole, so a cut transfer never counts as downloaded.
    static std::wstring PartialPicturePath(const std::wstring& localPath);
    void OnBtnSearchClick();
    void OnBtnDownLoadPicture(int from);
    void DeleteCheckedItems();
    void OnCheckAll();
    std::wstring GetRowItemText(int row, int column);
    int CurrentIndex() const { return m_currentIndex; }
    bool IsSearching() const { return m_searching.load(); }
    // The folder the pictures go to, ending in a backslash.
    static std::wstring PictureFolder();
    static std::wstring GetSuitableDownlaodPath();

private:
    void SetRowState(int row, const wchar_t* textId);
    void SetRowProgress(int row, int percent);
    struct ListedPicture {
        RecordFileInfo record;
        bool held;  // already in the picture folder
    };
    // Appends a row for m_pictures[index].
    void AddPictureRow(const RecordFileInfo& r, int index, bool held);
    // The listed picture a row shows (its tag indexes m_pictures), or null.
    const RecordFileInfo* RowPicture(int row);
    void SearchWorker(std::wstring device, std::int32_t begin, std::int32_t end);
    void EnableButtons();

    dui::CListUI* m_pList = nullptr;
    HWND m_hParent;
    std::wstring m_skinFile;
    dui::CControlUI* m_pRoot = nullptr;
    CKvPlayBack* m_pOwner;
    int m_currentIndex = -1;
    std::wstring m_lastDevice;
    // The pictures of the last search, in list order; each row keeps its own
    // device and remote name (channels keep their pictures in folders of
    // their own), whatever rows were deleted since.
    std::vector<RecordFileInfo> m_pictures;
    dui::CControlUI* m_pTotal = nullptr;
    int m_deleting = 0;
    Locker m_listLock;
    std::thread m_searchThread;
    std::atomic<bool> m_searching{false};
    // Counts searches: rows of an older search still on their way are dropped.
    std::atomic<unsigned> m_searchGeneration{0};
    std::atomic<bool> m_closing{false};
};
