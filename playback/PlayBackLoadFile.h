// CPlayBackLoadFile: the download tab of the playback page
// ("PlayBackLoadFile.xml"): the download type (IFV or AVI), the save-folder
// buttons and the delete button; the page keeps and drives the download list
// itself. Beside it: the row builder of a queued download, the click that
// shows a downloaded file in the file manager, and the scroll-bar skin the
// playback lists share.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "dui/UIlib.h"
#include "playback/RecordFileInfo.h"

class CKvPlayBack;
class MyPlayerWnd;

class CPlayBackLoadFile {
public:
    CPlayBackLoadFile(CKvPlayBack* owner, LPCTSTR skinFile, HWND parent);
    virtual ~CPlayBackLoadFile();
    CPlayBackLoadFile(const CPlayBackLoadFile&) = delete;
    CPlayBackLoadFile& operator=(const CPlayBackLoadFile&) = delete;

    bool Create();
    void InitControls();
    dui::CControlUI* GetRoot() const { return m_pRoot; }
    dui::CComboUI* TypeCombo() const { return m_pCbType; }
    void SetList(dui::CListUI* list) { m_pList = list; }
    dui::CListUI* GetList() const { return m_pList; }

private:
    dui::CListLabelElementUI* m_pItemIfv = nullptr;
    dui::CListLabelElementUI* m_pItemAvi = nullptr;
    dui::CComboUI* m_pCbType = nullptr;
    dui::CControlUI* m_pLbType = nullptr;
    dui::CControlUI* m_pBtSavePath = nullptr;
    dui::CControlUI* m_pBtOpenPath = nullptr;
    dui::CControlUI* m_pBtDelete = nullptr;
    dui::CListUI* m_pList = nullptr;
    HWND m_hParent;
    std::wstring m_skinFile;
    dui::CControlUI* m_pRoot = nullptr;
    CKvPlayBack* m_pOwner;
};

// Builds a download row for `record` with `localPath` and appends it to `list`;
// the new row, or null when it could not be built.
dui::CListContainerElementUI* AddDownloadRow(dui::CListUI* list, const RecordFileInfo& record,
                                             const std::wstring& localPath);
// The row's transfer part (spacer, progress bar, label) and operation part
// (open folder 0, play 2, redownload 4).
dui::CContainerUI* RowTransferPart(dui::CControlUI* row);
dui::CContainerUI* RowOperationPart(dui::CControlUI* row);
// Shows the file in the control's user data in the file manager, or its folder.
void OpenInExplorer(dui::CControlUI* sender);
void SetScrollBarImages(dui::CScrollBarUI* bar);
// The horizontal bar's images ("scroll_h.png").
void SetHorzScrollBarImages(dui::CScrollBarUI* bar);
// The control named `name` in the tree under `root` (a layout not yet in a window).
dui::CControlUI* FindIn(dui::CControlUI* root, LPCTSTR name);
