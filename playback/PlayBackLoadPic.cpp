/*
 * Searches a device for pictures, lists them and downloads the checked ones one after another. A
 * search thread collects the records and posts them in batches to the UI thread, which fills the
 * list and m_pictures side by side; a row's tag is its index in that vector. Downloads form a
 * chain: OnBtnDownLoadPicture starts one row and returns, and SetProgressPos finishes that row and
 * calls it again for the next. The search generation discards batches of an earlier search, and
 * m_deleting stops the chain while rows are being removed.
 */
#include "playback/PlayBackLoadPic.h"

#include <sys/statvfs.h>

#include <cstdio>
#include <filesystem>

#include "control/Dravlink.h"
#include "dui/SystemDialogs.h"
#include "playback/KvPlayBack.h"
#include "playback/MyPlayerWnd.h"
#include "playback/PlayBackLoadFile.h"
#include "playback/PlayBackTexts.h"
#include "playback/PlaybackSettings.h"
#include "shell/DeviceRecords.h"
#include "shell/ProgramState.h"
#include "shell/SystemDep.h"
#include "shell/export/ExcelAutomation.h"
#include "shell/ui/MessageDialog.h"
#include "win/CodePage.h"
#include "win/Path.h"

namespace {

constexpr const wchar_t* kSubFolder = L"KvDownloadPic\\";

// Columns are addressed by position: 0 check box, 1 file name, 2 channel, 3 size, 4 start time, 5
// progress, 6 state. The progress bar is item 1 of its column, the other contents are item 0.
dui::CControlUI* Column(dui::CControlUI* row, int column, int index = 0) {
    auto* r = dynamic_cast<dui::CContainerUI*>(row);
    auto* col = r ? dynamic_cast<dui::CContainerUI*>(r->GetItemAt(column)) : nullptr;
    return col ? col->GetItemAt(index) : nullptr;
}

// A path that cannot be examined counts as missing, because the error-code overload does not
// throw.
bool Exists(const std::wstring& windowsPath) {
    std::error_code ec;
    return std::filesystem::exists(win::MapPath(windowsPath), ec);
}

void ShowPicMessage(const wchar_t* id) {
    kvui::ShowMessageDialog(program::MainWindow.load(), GetLangText(L"PathConfig_Message_ClueOn").c_str(),
                            GetLangText(id).c_str(), 0, kvui::MB_ICONKIND_EXCLAMATION);
}

// Gives 0 when the page is in no window yet or has no such picker.
std::int32_t PickerTime(dui::CPaintManagerUI* pm, const wchar_t* name) {
    auto* p = pm ? dynamic_cast<dui::CDateTimeUI*>(pm->FindControl(name)) : nullptr;
    return p ? static_cast<std::int32_t>(SystemTimeToUnixTime(p->GetTime())) : 0;
}

}  // namespace

CPlayBackLoadPic::CPlayBackLoadPic(CKvPlayBack* owner, LPCTSTR skinFile, HWND parent)
    : m_hParent(parent), m_skinFile(skinFile ? skinFile : L""), m_pOwner(owner) {
    PlaybackFolders folders = GetPlaybackFolders();
    // The default folder is stored just when none is set, so a chosen folder is kept. The setting
    // is held in code page 936, and PictureFolder converts it back.
    if (folders.picture.empty()) {
        folders.picture = win::WideToCp936(GetSuitableDownlaodPath());
        SetPlaybackFolders(folders);
    }
}

// The flag goes up before the join so that the worker leaves its fetch loop early. The join has to
// come before the members go, since the worker uses them, and before the session it may still be
// reading from is ended.
CPlayBackLoadPic::~CPlayBackLoadPic() {
    m_closing = true;
    if (m_searchThread.joinable()) m_searchThread.join();
    if (m_pOwner && m_pOwner->Control() && !m_lastDevice.empty()) m_pOwner->Control()->EndFileSession(m_lastDevice);
}

// Adds the closing separator so that callers can append names directly: "D:\pics" becomes
// "D:\pics\". An empty setting stays empty.
std::wstring CPlayBackLoadPic::PictureFolder() {
    std::wstring folder = win::Cp936ToWide(GetPlaybackFolders().picture);
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    return folder;
}

std::wstring CPlayBackLoadPic::GetSuitableDownlaodPath() {
    // One file system here: the drive letters all map to the home folder
    // (as the path layer maps them), so the first drive with room is C:.
    std::wstring path = std::wstring(L"C:\\") + kSubFolder;
    struct statvfs vfs {};
    const std::string home = win::MapPath(L"C:\\");
    // The free space is written to the log and has no influence on the path returned.
    if (::statvfs(home.c_str(), &vfs) == 0)
        DebugLogA(__func__, "%s free %llu", home.c_str(),
                  static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize);
    std::error_code ec;
    // Creates just the last folder of the path; a failure is ignored and the path is returned all
    // the same.
    std::filesystem::create_directory(win::MapPath(path), ec);
    return path;
}

bool CPlayBackLoadPic::Create() {
    dui::CDialogBuilder builder;
    m_pRoot = builder.Create(m_skinFile.c_str());
    return m_pRoot != nullptr;
}

// Controls the skin lacks are skipped. The list and the total label can therefore stay null, which
// the other methods test for.
void CPlayBackLoadPic::InitControls() {
    if (!m_pRoot) return;
    auto text = [this](LPCTSTR name, LPCTSTR id) {
        if (dui::CControlUI* c = FindIn(m_pRoot, name)) c->SetText(GetLangText(id).c_str());
    };
    text(L"playback_pic_totalnumlabel", L"SearchLog_text_rowCount");
    m_pTotal = FindIn(m_pRoot, L"playback_pic_totalnum");
    text(L"playback_pic_btsetsavepath", L"PlayBackFrm_BtSavePath");
    text(L"playback_pic_btopenfilepath", L"PlayBackFrm_BtOpenDir");
    text(L"playback_pic_btdeldowntask", L"PlayBackFrm_BtDeletefile");
    m_pList = dynamic_cast<dui::CListUI*>(FindIn(m_pRoot, L"playback_pic_userlist"));
    if (m_pList) {
        SetScrollBarImages(m_pList->GetVerticalScrollBar());
    }
    text(L"playback_pic_listitemstate", L"PlayBackFrm_LHState");
    text(L"playback_pic_listitemfilename", L"PlayBackFrm_LHFileName");
    text(L"playback_pic_listitemchn", L"PlayBackFrm_LHChn");
    text(L"playback_pic_listitemsize", L"PlayBackFrm_LHSize");
    text(L"playback_pic_listitemstarttime", L"SearchAlarm_text_startTime");
    text(L"playback_pic_listitemprogress", L"PlayBackFrm_LHDownProgress");
}

// Device "D1" and file "a.jpg" give "D1\D1_a.jpg" under the picture folder. Search, download and
// progress all build the path here; SetProgressPos recognises a row by it, so the result has to be
// the same for the same input.
std::wstring CPlayBackLoadPic::BuildLocalPicturePath(const std::wstring& deviceId, const std::wstring& fileName) const {
    // Both come from the device: each becomes one safe path component.
    const std::wstring device = win::SafePathComponent(deviceId);
    return PictureFolder() + device + L"\\" + device + L"_" + win::SafePathComponent(fileName);
}

// Puts the mark before the extension: "D1_a.jpg" becomes "D1_a.part.jpg". The name still ends in
// "jpg", by which MyPlayerWnd sends the progress to this page. A dot that belongs to a folder, as
// in "a.b\pic", does not count, and ".part" is appended.
std::wstring CPlayBackLoadPic::PartialPicturePath(const std::wstring& localPath) {
    const auto dot = localPath.rfind(L'.');
    const auto slash = localPath.find_last_of(L"\\/");
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return localPath + L".part";
    return localPath.substr(0, dot) + L".part" + localPath.substr(dot);
}

std::wstring CPlayBackLoadPic::GetRowItemText(int row, int column) {
    if (!m_pList || row < 0 || row >= m_pList->GetCount()) return {};
    dui::CControlUI* c = Column(m_pList->GetItemAt(row), column);
    return c ? std::wstring(c->GetText()) : std::wstring();
}

int CPlayBackLoadPic::RowIndex(dui::CControlUI* sender) { return m_pList ? m_pList->GetItemIndex(sender) : -1; }

void CPlayBackLoadPic::Notify(dui::TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const std::wstring name(msg.pSender->GetName());
    if (name == L"playback_pic_btsetsavepath") {
        if (m_pOwner) m_pOwner->ChooseSaveFolder(2);
    } else if (name == L"playback_pic_btopenfilepath") {
        dui::OpenFolderInFileManager(win::Utf8ToWide(win::MapPath(PictureFolder())));
    } else if (name == L"playback_pic_btdeldowntask") {
        DeleteCheckedItems();
    } else if (name == L"playback_pic_btsearch") {
        // The button stays off while the search runs; EnableButtons turns it on again with the
        // last batch, or at once when no device is selected.
        msg.pSender->SetEnabled(false);
        OnBtnSearchClick();
    } else if (name == L"playback_pic_btdownload") {
        OnBtnDownLoadPicture(0);
    } else if (name == L"playback_pic_listcheck") {
        OnCheckAll();
    }
}

void CPlayBackLoadPic::OnCheckAll() {
    auto* all = m_pRoot ? dynamic_cast<dui::COptionUI*>(FindIn(m_pRoot, L"playback_pic_listcheck")) : nullptr;
    // Uses the opposite of the header box's present state, which fits a click notice that is sent
    // before the box itself flips.
    const bool check = all && !all->IsSelected();
    CLockerGuard guard(m_listLock);
    for (int i = 0; m_pList && i < m_pList->GetCount(); ++i)
        if (auto* box = dynamic_cast<dui::COptionUI*>(Column(m_pList->GetItemAt(i), 0))) box->Selected(check);
}

// Looks the buttons up through the paint manager, so it does nothing while the layout is in no
// window.
void CPlayBackLoadPic::EnableButtons() {
    dui::CPaintManagerUI* pm = m_pRoot ? m_pRoot->GetManager() : nullptr;
    for (const wchar_t* name : {L"playback_pic_btsearch", L"playback_pic_btdownload"})
        if (dui::CControlUI* b = pm ? pm->FindControl(name) : nullptr) b->SetEnabled(true);
}

// Empties the list, blocks downloading and starts a new worker. The times and the device are read
// here on the UI thread and copied into the worker, which therefore touches no controls for them.
void CPlayBackLoadPic::OnBtnSearchClick() {
    {
        CLockerGuard guard(m_listLock);
        if (m_pList) m_pList->RemoveAll();
        m_currentIndex = -1;
    }
    dui::CPaintManagerUI* pm = m_pRoot ? m_pRoot->GetManager() : nullptr;
    if (auto* all = m_pRoot ? dynamic_cast<dui::COptionUI*>(FindIn(m_pRoot, L"playback_pic_listcheck")) : nullptr)
        all->Selected(false);
    if (dui::CControlUI* b = pm ? pm->FindControl(L"playback_pic_btdownload") : nullptr) b->SetEnabled(false);
    const std::int32_t begin = PickerTime(pm, L"playback_detimebegin"), end = PickerTime(pm, L"playback_detimeend");
    const std::wstring device = m_pOwner ? m_pOwner->GetDeviceId() : std::wstring();
    if (device.empty()) {
        ShowPicMessage(L"SearchAlarm_BtSelectEquipment");
        EnableButtons();
        return;
    }
    // Assigning to a std::thread that is still joinable ends the program, so the earlier worker is
    // waited for, even if it has long finished.
    if (m_searchThread.joinable()) m_searchThread.join();
    // Raised after the join and before the new thread starts. Batches the earlier worker has
    // posted but that have not run yet carry the old number and are dropped.
    ++m_searchGeneration;
    m_searching = true;
    m_searchThread = std::thread([this, device, begin, end] { SearchWorker(device, begin, end); });
}

namespace {

std::wstring PictureBaseName(const RecordFileInfo& r) {
    const auto slash = r.fileName.rfind(L'/');
    return slash == std::wstring::npos ? r.fileName : r.fileName.substr(slash + 1);
}

}  // namespace

// Runs on the search thread and leaves the controls to the work it posts.
void CPlayBackLoadPic::SearchWorker(std::wstring device, std::int32_t begin, std::int32_t end) {
    CDravlink* control = m_pOwner ? m_pOwner->Control() : nullptr;
    if (!control) {
        m_searching = false;
        return;
    }
    // Read once at the start: the next increase waits for this thread to end, so the number stays
    // this search's own.
    const unsigned search = m_searchGeneration.load();
    // The session of the device listed before is ended when the search turns to another one; ids
    // that differ just in case are the same device.
    if (!m_lastDevice.empty() && dui::CompareNoCase(m_lastDevice.c_str(), device.c_str()) != 0)
        control->EndFileSession(m_lastDevice);
    const long count = control->SearchRecordFiles(device, 255, 0x8000, begin, end);
    std::vector<ListedPicture> rows;
    // A count of zero or less skips the loop. Longer results are cut at kMaxListed, while the
    // total label shows the full count.
    for (long i = 0; i < std::min<long>(count, kMaxListed) && !m_closing; ++i) {
        const std::wstring text = control->GetNextRecordFile(device);
        DebugLogW(__func__, L"%ls", text.c_str());
        ListedPicture p{ParseRecordFileText(text), false};
        auto name = DeviceNameMap.find(p.record.deviceId);
        // A device known by name gets that name, cut to 63 characters; for an unknown one the
        // parsed record stays as it is.
        if (name != DeviceNameMap.end()) p.record.deviceName = name->second.substr(0, 63);
        // The folder is looked at here, not on the UI thread.
        p.held = Exists(BuildLocalPicturePath(p.record.deviceId, PictureBaseName(p.record)));
        rows.push_back(std::move(p));
    }
    // The rows go to the list a batch at a time, so the window answers
    // while thousands of them are built.
    for (std::size_t from = 0;; from += kRowsPerBatch) {
        const std::size_t to = std::min(rows.size(), from + kRowsPerBatch);
        // The loop body runs at least once. With no rows, both ends are 0 and this is true, so one
        // empty batch still clears the old pictures, shows the message and enables the buttons.
        // When the rows fill the batches exactly, the last full batch is the final one and no
        // empty batch follows.
        const bool last = to == rows.size();
        std::vector<ListedPicture> batch(std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(from)),
                                         std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(to)));
        m_pOwner->GetPlayerWnd()->PostToUi([this, search, from, last, count, batch = std::move(batch)] {
            if (search != m_searchGeneration.load()) return;  // a later search took the list
            if (from == 0) {
                if (m_pTotal) m_pTotal->SetText(FormatDoubleText(static_cast<double>(count)).c_str());
                if (count < 1) ShowPicMessage(L"PlayBackFrm_NOPIC");
            }
            {
                CLockerGuard guard(m_listLock);
                // The list was emptied when the search was started, so no row's tag still points
                // into the vector cleared here.
                if (from == 0) m_pictures.clear();
                for (const ListedPicture& p : batch) {
                    m_lastDevice = p.record.deviceId;
                    m_pictures.push_back(p.record);
                    // The record is added first, so its index is the size less one, and that index
                    // becomes the row's tag.
                    AddPictureRow(p.record, static_cast<int>(m_pictures.size() - 1), p.held);
                }
            }
            // Earlier batches stop here; the buttons come back when the whole result is listed.
            if (!last) return;
            EnableButtons();
            m_searching = false;
        });
        if (last) break;
    }
}

// `index` is the record's place in m_pictures and `held` tells that the picture was already in the
// folder when the search looked.
void CPlayBackLoadPic::AddPictureRow(const RecordFileInfo& r, int index, bool held) {
    if (!m_pList) return;
    dui::CDialogBuilder builder;
    dui::CControlUI* built = builder.Create(L"PlayBackLoadPicItem.xml");
    auto* row = dynamic_cast<dui::CListContainerElementUI*>(built);
    if (!row) {
        delete built;
        return;
    }
    const std::wstring name = PictureBaseName(r);
    wchar_t ch[16], size[32];
    // The record's channel counts from 1, as the recording timeline reads it.
    std::swprintf(ch, 16, L"AV%02d", r.channel);
    // The " B" at the end is cut off again by OnBtnDownLoadPicture, which reads the size from this
    // text; change both together.
    std::swprintf(size, 32, L"%u B", static_cast<unsigned>(r.fileSize));
    const std::pair<int, std::wstring> texts[] = {{1, name}, {2, ch}, {3, size}, {4, FormatDateTimeText(r.start)}};
    for (const auto& [column, text] : texts)
        if (dui::CControlUI* c = Column(row, column)) c->SetText(text.c_str());
    if (auto* bar = dynamic_cast<dui::CProgressUI*>(Column(row, 5, 1))) {
        bar->SetMinValue(0);
        bar->SetMaxValue(100);
        bar->SetValue(0);
    }
    row->SetUserData(L"playback_pic_page");
    // The tag refers to m_pictures and not to the row's position, so it stays right when rows
    // above are deleted.
    row->SetTag(static_cast<UINT_PTR>(index));
    row->SetFixedHeight(40);
    // Appended: rows deleted while the list fills leave no gap.
    const int at = m_pList->GetCount();
    if (!m_pList->Add(row)) {
        delete row;
        return;
    }
    if (held) {
        SetRowProgress(at, 100);
        SetRowState(at, L"PlayBackFrm_AlreadyDown");
    }
}

// Finds the record through the row's tag. Null for a row outside the list or a tag beyond the
// vector, and callers have to test for it.
const RecordFileInfo* CPlayBackLoadPic::RowPicture(int row) {
    if (!m_pList || row < 0 || row >= m_pList->GetCount()) return nullptr;
    const UINT_PTR at = m_pList->GetItemAt(row)->GetTag();
    return at < m_pictures.size() ? &m_pictures[at] : nullptr;
}

void CPlayBackLoadPic::SetRowState(int row, const wchar_t* textId) {
    if (!m_pList || row < 0 || row >= m_pList->GetCount()) return;
    if (dui::CControlUI* c = Column(m_pList->GetItemAt(row), 6)) c->SetText(GetLangText(textId).c_str());
}

void CPlayBackLoadPic::SetRowProgress(int row, int percent) {
    if (!m_pList || row < 0 || row >= m_pList->GetCount()) return;
    auto* bar = dynamic_cast<dui::CProgressUI*>(Column(m_pList->GetItemAt(row), 5, 1));
    // Progress can be reported repeatedly with the same percentage; the bar is set just when the
    // value changes.
    if (bar && bar->GetValue() != percent) bar->SetValue(percent);
}

// Starts at most one download: the first checked row at or after `from` that is not in the folder
// yet and that the control accepts. Rows passed on the way are marked as done or failed.
// SetProgressPos calls it again when the started picture ends.
void CPlayBackLoadPic::OnBtnDownLoadPicture(int from) {
    CDravlink* control = m_pOwner ? m_pOwner->Control() : nullptr;
    if (!m_pList || !control) return;
    for (int r = std::max(from, 0); r < m_pList->GetCount(); ++r) {
        if (m_deleting) {
            DebugLogA(__func__, "m_bDeleting TRUE,end Download");
            control->EndFileSession(m_lastDevice);
            return;
        }
        auto* box = dynamic_cast<dui::COptionUI*>(Column(m_pList->GetItemAt(r), 0));
        const RecordFileInfo* picture = RowPicture(r);
        if (!box || !box->IsSelected() || !picture) continue;
        const std::wstring& device = picture->deviceId;
        std::error_code ec;
        std::filesystem::create_directories(win::MapPath(PictureFolder() + win::SafePathComponent(device)), ec);
        const std::wstring name = GetRowItemText(r, 1);
        std::wstring sizeText = GetRowItemText(r, 3);
        // Removes the unit: "2048 B" becomes "2048".
        if (sizeText.size() >= 2) sizeText.resize(sizeText.size() - 2);
        const std::wstring local = BuildLocalPicturePath(device, name);
        // A picture already in the folder is marked as done and not fetched again, so a repeated
        // pass over the list costs no transfer.
        if (Exists(local)) {
            SetRowState(r, L"PlayBackFrm_Lhtxdownok");
            continue;
        }
        const long size = std::wcstol(sizeText.c_str(), nullptr, 10);
        // The row's own remote name: the last listed picture's folder is
        // another channel's.
        const long result = control->DownloadPicture(device, picture->fileName, 0, size, PartialPicturePath(local));
        // Zero means the transfer has started, and the chain pauses here until its progress
        // arrives. On another result the row is marked as failed and the loop tries the next one.
        if (result == 0) {
            SetRowState(r, L"PlayBackFrm_Lhtxdownnow");
            return;
        }
        DebugLogW(__func__, L"StartRemoteFileDownload return Fail,Ret=%ld,deviceid=%ls,FileName=%ls", result,
                  device.c_str(), name.c_str());
        SetRowState(r, L"PlayBackFrm_Lhtxdownerr");
    }
}

// Applies a progress event to its row and moves the chain on when the picture is complete or has
// failed. The row is found by its partial path, because the event names the file being written and
// no row number.
void CPlayBackLoadPic::SetProgressPos(const std::wstring& deviceId, const std::wstring& fileName, long error, long done,
                                      long total) {
    // The row to continue with is noted under the lock and started after its release, so the
    // control is not called from here with m_listLock held. A value of -1 starts nothing.
    int next = -1;
    {
        CLockerGuard guard(m_listLock);
        int found = -1;
        std::wstring local;
        for (int i = 0; m_pList && i < m_pList->GetCount(); ++i) {
            // After the break this still holds the matched row's final path, which the rename
            // below uses.
            local = BuildLocalPicturePath(deviceId, GetRowItemText(i, 1));
            if (dui::CompareNoCase(PartialPicturePath(local).c_str(), fileName.c_str()) == 0) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            // The row can have been deleted during its transfer. The chain then goes on behind the
            // last row matched: an index of 4 continues at 5, and -1 at the top.
            if (!m_deleting) next = m_currentIndex + 1;
        } else {
            m_currentIndex = found;
            int p = DownloadPercent(error, done, total);
            // Whole: the picture takes its name. Failed: what arrived goes.
            std::error_code ec;
            if (p == 100) std::filesystem::rename(win::MapPath(fileName), win::MapPath(local), ec);
            // A percentage below 0 stands for a failed transfer. A failed rename lands here as
            // well, through `ec`, so a picture that could not take its name is marked as failed
            // and its partial file removed.
            if (p < 0 || ec) {
                DebugLogW(__func__, L"DownLoad File Fail, nErrCode=%ld,deviceid:%ls, szSaveFileName:%ls", error,
                          deviceId.c_str(), fileName.c_str());
                std::filesystem::remove(win::MapPath(fileName), ec);
                SetRowState(found, L"PlayBackFrm_Lhtxdownerr");
                if (!m_deleting) next = found + 1;
            } else {
                SetRowProgress(found, p);
                if (p == 100) {
                    SetRowState(found, L"PlayBackFrm_Lhtxdownok");
                    // Progress below 100 leaves `next` at -1, so the running transfer just updates
                    // its bar.
                    if (!m_deleting) next = found + 1;
                }
            }
        }
    }
    if (next >= 0) OnBtnDownLoadPicture(next);
}

// Flips the row's check box; an index outside the list is logged and ignored.
void CPlayBackLoadPic::OnClickOneItem(int index) {
    if (!m_pList || index < 0 || index >= m_pList->GetCount()) {
        DebugLogA(__func__, "OnClickOneItem %d out of the list", index);
        return;
    }
    auto* box = dynamic_cast<dui::COptionUI*>(Column(m_pList->GetItemAt(index), 0));
    if (!box) return;
    const bool wasChecked = box->IsSelected();
    box->Selected(!wasChecked);
    // Unchecking a row above the current one moves the index back to it: current 7 and unchecked 3
    // give 3. The index decides where the chain resumes when an event matches no row.
    if (wasChecked && m_currentIndex > index) m_currentIndex = index;
}

void CPlayBackLoadPic::DeleteCheckedItems() {
    // Raised for the whole removal, so neither a progress event nor a pass over the rows starts a
    // new transfer while positions shift.
    m_deleting = 1;
    bool removed = false;
    {
        CLockerGuard guard(m_listLock);
        // Runs from the end, so removing a row does not move the ones still to be looked at.
        for (int i = m_pList ? m_pList->GetCount() - 1 : -1; i >= 0; --i) {
            auto* box = dynamic_cast<dui::COptionUI*>(Column(m_pList->GetItemAt(i), 0));
            if (box && box->IsSelected()) {
                m_pList->RemoveAt(i);
                removed = true;
            }
        }
    }
    if (removed) {
        // The checked rows are gone, so the header's check mark is taken off too.
        if (auto* all = dynamic_cast<dui::COptionUI*>(FindIn(m_pRoot, L"playback_pic_listcheck"))) all->Selected(false);
    } else {
        ShowPicMessage(L"PlayBackFrm_NoDeleteItem");
    }
    m_deleting = 0;
    // The label now counts the rows left in the list, where the search had put the number the
    // device reported.
    const int left = m_pList ? m_pList->GetCount() : 0;
    if (m_pTotal) m_pTotal->SetText(FormatDoubleText(left).c_str());
    if (left > 0) OnBtnDownLoadPicture(0);
}

// Reacts just when pictures of another device were listed before; the same device in other letter
// case keeps its list. Otherwise the old session is ended and the list emptied. The old records
// stay in m_pictures until the next search clears them, which is harmless as no row refers to
// them.
void CPlayBackLoadPic::OnDeviceSelected(const std::wstring& deviceId) {
    if (deviceId.empty() || m_lastDevice.empty() || dui::CompareNoCase(deviceId.c_str(), m_lastDevice.c_str()) == 0)
        return;
    if (m_pOwner && m_pOwner->Control()) m_pOwner->Control()->EndFileSession(m_lastDevice);
    CLockerGuard guard(m_listLock);
    if (m_pList) m_pList->RemoveAll();
    if (auto* all = dynamic_cast<dui::COptionUI*>(FindIn(m_pRoot, L"playback_pic_listcheck"))) all->Selected(false);
    if (m_pTotal) m_pTotal->SetText(L"");
}
