// The playback page's record search: on the vehicle's recorder (device
// playback) or among the recordings saved while watching live video (local
// playback), on a one-shot worker; results drawn on the timeline.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "control/Dravlink.h"
#include "playback/KvPlayBack.h"
#include "playback/MyPlayerWnd.h"
#include "playback/MyTimelineWnd.h"
#include "playback/PlayBackWnd.h"
#include "shell/DeviceRecords.h"
#include "shell/ProgramState.h"
#include "shell/SystemDep.h"
#include "win/CodePage.h"
#include "win/Path.h"

namespace {

// A missing picker counts as time 0, so a search without one still gets a number for that end of
// its range.
std::int32_t PickerTime(dui::CDateTimeUI* picker) {
    return picker ? static_cast<std::int32_t>(SystemTimeToUnixTime(picker->GetTime())) : 0;
}

// A cleared timeline of `channels` rows over [start, end], both cursors at
// its ends, with redrawing off until the caller has added the segments.
CTimelineWnd& PrepareTimeline(CMyTimelineWnd& frame, int channels, std::int32_t start, std::int32_t end) {
    // The caller must turn redrawing back on after its last segment, or the timeline keeps showing
    // its old picture.
    CTimelineWnd& t = frame.Timeline();
    t.SetRedraw(false);
    frame.HideChannelButtons();
    t.Clear();
    // At least one row is kept: a page with 0 channels still gets 1 row.
    t.SetRowCount(std::max(channels, 1));
    t.SetRange(start, end, false);
    t.SetStartCursorTime(start, false);
    t.SetEndCursorTime(end, false);
    return t;
}

// Uses find rather than operator[], so asking for an unknown id gives an empty name and doesn't
// add an entry to the map.
std::wstring DeviceName(const std::wstring& id) {
    auto it = DeviceNameMap.find(id);
    return it == DeviceNameMap.end() ? std::wstring() : it->second;
}

std::wstring DeviceModel(const std::wstring& id) {
    auto it = DeviceMap.find(id);
    return it == DeviceMap.end() ? std::wstring() : std::wstring(it->second.model);
}

}  // namespace

// The worker's whole job is this one call; it returns when the search does.
void SThreadSearchRecord::Run() {
    if (m_owner) m_owner->search(m_kind);
}

void CKvPlayBack::FillFileTypeCombo() {
    if (!m_pFileTypeCombo) return;
    // The flag is set together with the list and read again by SelectedRecordType. The same index
    // stands for different types in the two lists: index 2 is the MD entry in one and the Zhongche
    // entry in the other. Changing one without the other would search for the wrong type.
    m_rv41 = IsRv41Model(DeviceModel(m_deviceId));
    m_pFileTypeCombo->RemoveAll();
    std::vector<const wchar_t*> ids = {L"PlayBackFrm_CbFileAll", L"PlayBackFrm_CbFileTimer", L"PlayBackFrm_CbFileMD",
                                       L"PlayBackFrm_CbFileAlarm", L"PlayBackFrm_CbFileRecord"};
    if (m_rv41) ids = {L"PlayBackFrm_CbFileAll", L"PlayBackFrm_CbFilePutong", L"PlayBackFrm_CbFileZhongche",
                       L"PlayBackFrm_CbFileAlarm"};
    for (const wchar_t* id : ids) {
        auto* item = new dui::CListLabelElementUI;
        item->SetText(GetLangText(id).c_str());
        m_pFileTypeCombo->Add(item);
    }
    m_pFileTypeCombo->SelectItem(0, false);
}

// Passes -1 as the index when the page has no combo.
std::int32_t CKvPlayBack::SelectedRecordType() const {
    return RecordTypeValue(m_rv41, m_pFileTypeCombo ? m_pFileTypeCombo->GetCurSel() : -1);
}

// Gives 1 only for device type 4; an id missing from the map counts as type 0 and gives 0.
int CKvPlayBack::DownWithLastConnectData(const std::wstring& deviceId) {
    auto it = DeviceMap.find(deviceId);
    const int type = it == DeviceMap.end() ? 0 : it->second.devType;
    DebugLogW(__func__, L"%ls devtype:%d", deviceId.c_str(), type);
    return type == 4 ? 1 : 0;
}

void CKvPlayBack::EraseFoundFiles(const std::wstring& deviceId) {
    CLockerGuard guard(m_foundLock);
    m_foundFiles.erase(deviceId);
}

void CKvPlayBack::ClearFoundFiles() {
    CLockerGuard guard(m_foundLock);
    m_foundFiles.clear();
}

// Hands out a copy made under the lock, so the caller can walk it while the worker goes on adding
// records.
std::vector<RecordFileInfo> CKvPlayBack::FoundFiles(const std::wstring& deviceId) {
    CLockerGuard guard(m_foundLock);
    auto it = m_foundFiles.find(deviceId);
    return it == m_foundFiles.end() ? std::vector<RecordFileInfo>{} : it->second;
}

void CKvPlayBack::OnSearchClick() {
    // The checks down to the stop flag only refuse or return; the running search and the timeline
    // are left alone until all of them have passed.
    if (!m_pMainFrm || !Control()) return;
    if (m_deviceId.empty()) m_deviceId = SelectedTreeDeviceId();
    if (GetPlayerWnd()->GetPaneState(Control()->GetCurWnd()).playSource == 1) {
        ShowMessage(L"MsgStopPlayBack");
        return;
    }
    auto* tree = m_pPM ? dynamic_cast<dui::CListUI*>(m_pPM->FindControl(L"MainfrmTree")) : nullptr;
    if (tree) {
        if (tree->GetCurSel() < 0) {
            ShowMessage(L"History_BtSelectEquipment");
            return;
        }
        const dui::TreeListNode* node = dui::CTreeListUI::NodeOf(tree->GetItemAt(tree->GetCurSel()));
        // A local search skips the state check, since it reads saved files and not the device.
        // Otherwise state 0 refuses the row: a vehicle is reported as offline, any other node as
        // not being a choice of equipment.
        if (!PlaybackTypeIsLocal() && node) {
            if (node->kind != dui::TREENODE_VEHICLE && node->state == 0) {
                ShowMessage(L"History_BtSelectEquipment");
                return;
            }
            if (node->state == 0) {
                ShowMessage(L"PlayBackFrm_DevOffLine");
                return;
            }
        }
    }
    if (m_stopSearch) return;  // an earlier search is being stopped
    m_slowStep = m_fastStep = 1;
    if (m_pControlBar) m_pControlBar->ResetSpeedTips();
    // Raised before the old thread object is destroyed, so that a running record loop ends at its
    // next step. It must be lowered again before the new worker starts, or that worker's loop
    // would stop before its first record.
    m_stopSearch = true;
    m_shortConnection = DownWithLastConnectData(m_deviceId);
    m_pSearchThread.reset();
    m_stopSearch = false;
    if (m_pTimeline) m_pTimeline->Timeline().Clear();
    // Set before the start, because a quick worker may clear it at once; setting it afterwards
    // could leave the page marked as searching for good.
    m_searching = true;
    m_pSearchThread = std::make_unique<SThreadSearchRecord>(this, PlaybackTypeIsLocal() ? 3 : 1);
    // A worker that never started won't reach the cleanup in search, so the flag is cleared here.
    if (!m_pSearchThread->Start(1)) m_searching = false;
}

void CKvPlayBack::search(int kind) {
    // Clears both flags on every way out of search, early returns included. For a local search it
    // runs after SearchLocalFiles has returned.
    struct Done {
        CKvPlayBack* page;
        ~Done() {
            page->m_stopSearch = false;
            page->m_searching = false;
        }
    } done{this};
    if (kind == 3) return SearchLocalFiles();
    if (kind != 1) return;
    CDravlink* control = Control();
    if (!control) return;
    const std::int32_t start = PickerTime(m_pBeginPicker), end = PickerTime(m_pEndPicker);
    const std::wstring device = m_deviceId, name = m_deviceName;
    const int channels = m_channelCount;
    // Erased before the query, so a search that finds nothing leaves no records of an earlier one
    // for this device.
    EraseFoundFiles(device);
    const long count = control->SearchRecordFiles(device, ChannelMask(channels), SelectedRecordType(), start, end);
    if (count < 1) {
        PostToUi([this] {
            if (m_pMainFrm) ShowMessage(L"PlayBackFrm_Msg_NoFile");
        });
        return;
    }
    if (channels > 16) return;
    std::vector<RecordFileInfo> found;
    for (long i = 0; i < count && !m_stopSearch; ++i) {
        const std::wstring text = control->GetNextRecordFile(device);
        DebugLogW(__func__, L"%ls", text.c_str());
        RecordFileInfo r = ParseRecordFileText(text);
        r.deviceId = device.substr(0, 63);
        r.deviceName = DeviceName(r.deviceId).substr(0, 63);
        {
            // Locked for each record and not for the whole loop, so FoundFiles can be called
            // meanwhile and may return a partial list.
            CLockerGuard guard(m_foundLock);
            m_foundFiles[device].push_back(r);
        }
        // This second list moves to the UI thread, which can then draw without taking the lock.
        found.push_back(r);
    }
    // The timeline changes on the UI thread.
    PostToUi([this, found = std::move(found), start, end, channels, name] {
        if (!m_pTimeline) return;
        CTimelineWnd& t = PrepareTimeline(*m_pTimeline, channels, start, end);
        t.SetLabelPrefix(name);
        std::int32_t earliest = 0, latest = 0;
        for (std::size_t i = 0; i < found.size(); ++i) {
            const RecordFileInfo& r = found[i];
            // A channel outside the rows draws nothing (AddSegment refuses the row).
            t.AddSegment(static_cast<int>(r.channel) - 1, r.start, r.end, false);
            if (i == 0 || r.start < earliest) earliest = r.start;
            if (i == 0 || r.end > latest) latest = r.end;
        }
        if (!found.empty()) {
            // The cursors close in on the records but stay inside the range. For a range of 1000
            // to 5000 with records 900-1500 and 3000-4200, they land on 1000 and 4200.
            t.SetStartCursorTime(std::max(earliest, start), false);
            t.SetEndCursorTime(std::min(latest, end), false);
        }
        t.SetRedraw(true);
        if (m_pTimeline->Timeline().GetMode() == 1) m_pTimeline->SetMode(1);
        t.Redraw();
    });
}

bool CKvPlayBack::GetLocalFileInfo(LocalFileEntry& entry) {
    CDravlink* control = Control();
    if (!control) return false;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Seconds east of UTC, for example 28800 at UTC+8.
    const auto zone = static_cast<std::int32_t>(local.tm_gmtoff);
    return ParseLocalFileInfo(control->GetLocalFileInfo(entry.path, 0), zone, entry);
}

void CKvPlayBack::SearchLocalFiles() {
    {
        CLockerGuard guard(m_foundLock);
        m_localFiles.clear();
        m_localPlayQueue.clear();
    }
    const std::int32_t begin = PickerTime(m_pBeginPicker), end = PickerTime(m_pEndPicker);
    // The end picker's day names the folder to read, zero-padded as in 2024-03-05.
    SYSTEMTIME day{};
    if (m_pEndPicker) day = m_pEndPicker->GetTime();
    wchar_t date[16];
    std::swprintf(date, 16, L"%04d-%02d-%02d", day.wYear, day.wMonth, day.wDay);
    const std::wstring folder = program::RecordFolder + L"\\" + win::SafePathComponent(m_deviceName) + L"\\" + date;
    std::map<int, std::vector<LocalFileEntry>> kept;
    // A folder that can't be opened leaves the result empty and ends in the same message as a
    // folder without matches.
    if (DIR* dir = ::opendir(win::MapPath(folder).c_str())) {
        while (dirent* e = ::readdir(dir)) {
            const std::string n = e->d_name;
            if (n == "." || n == ".." || e->d_type == DT_DIR) continue;
            LocalFileEntry entry;
            entry.fileName = win::Utf8ToWide(n);
            entry.path = folder + L"\\" + entry.fileName;
            if (!GetLocalFileInfo(entry)) continue;
            // Keeps files that overlap the range. With 100 to 200, a file of 90-110 passes, while
            // 80-100 and 200-210 are dropped.
            if ((entry.start >= begin || entry.end > begin) && (entry.start < end || entry.end < end))
                kept[LocalFileChannel(entry.fileName)].push_back(entry);
        }
        ::closedir(dir);
    }
    if (kept.empty()) {
        PostToUi([this] {
            if (m_pMainFrm) ShowMessage(L"PlayBackFrm_Msg_NoFile");
        });
        return;
    }
    {
        CLockerGuard guard(m_foundLock);
        // Copied, not moved, because the drawing step below still needs the list.
        m_localFiles = kept;
    }
    const int channels = m_channelCount;
    PostToUi([this, kept = std::move(kept), begin, end, channels] {
        if (!m_pTimeline) return;
        CTimelineWnd& t = PrepareTimeline(*m_pTimeline, channels, begin, end);
        // Channels count from 1 and rows from 0, hence the minus one.
        for (const auto& [channel, entries] : kept)
            for (const LocalFileEntry& e : entries) t.AddSegment(channel - 1, e.start, e.end, false);
        t.SetRedraw(true);
        t.Redraw();
    });
}
