// The playback page's recording downloads: queueing the recordings a range
// covers, one transfer per vehicle at a time (resumed from the partial file
// for short-connection devices), progress from the control's events, failed
// and finished tasks, redownload and deletion.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "control/Dravlink.h"
#include "playback/DownloadResume.h"
#include "playback/KvPlayBack.h"
#include "playback/MyPlayerWnd.h"
#include "playback/MyTimelineWnd.h"
#include "playback/PlayBackLoadFile.h"
#include "playback/PlayBackTexts.h"
#include "playback/PlaybackSettings.h"
#include "shell/SystemDep.h"
#include "win/Clock.h"
#include "win/Path.h"
#include "win/Sync.h"
#include "media/files/AviWriter.h"

namespace {

// Keeps the low 32 bits of the millisecond clock, so the value wraps after about 49.7 days and is
// of use only for differences between two ticks.
std::uint32_t Tick() { return static_cast<std::uint32_t>(win::GetClock().NowMs()); }

// The comparison is case-sensitive, and the path must be longer than the extension: ".avi" alone
// does not count.
bool IsAviPath(const std::wstring& path) { return path.size() > 4 && path.compare(path.size() - 4, 4, L".avi") == 0; }

// Where a resumable transfer starts: the partial file's size when the note
// beside it names this part of this recording, else 0 (the control then
// truncates whatever lies there). `note` takes the total announced before.
long ResumeOffset(const std::wstring& localPath, ResumeNote& note) {
    std::error_code ec;
    const std::string fsPath = win::MapPath(localPath);
    if (!std::filesystem::exists(fsPath, ec)) return 0;
    ResumeNote kept;
    if (!ReadResumeNote(localPath, kept) || !kept.SameRecording(note)) {
        DebugLogW(__func__, L"%ls holds no part of this recording: downloaded from the start", localPath.c_str());
        return 0;
    }
    // If the size cannot be read, the offset is 0 and the transfer starts from the beginning.
    struct stat st {};
    if (::stat(fsPath.c_str(), &st) != 0) {
        DebugLogW(__func__, L"Get %ls FileSize Fail", localPath.c_str());
        return 0;
    }
    DebugLogA(__func__, "Get File Size:%ld", static_cast<long>(st.st_size));
    // The total is handed over only when the part is accepted. DownFile stores it as the task's
    // announcedTotal, against which SetDownPos checks the resumed transfer.
    note.total = kept.total;
    return static_cast<long>(st.st_size);
}

}  // namespace

// DownFile runs once before the first wait, so tasks queued before the thread started are found.
// Each pass looks at the queues of all vehicles, so it does not matter which one caused the wake.
void SThreadDownload::Run() {
    // A task queued, a vehicle's transfer ended or the stop wakes the worker.
    HANDLE events[] = {StopEvent(), WakeEvent()};
    while (!IsStopping()) {
        if (m_owner) m_owner->DownFile();
        win::WaitForMultipleObjects(2, events, FALSE, INFINITE);
    }
}

void CKvPlayBack::WakeDownloads() {
    if (m_pDownloadThread) m_pDownloadThread->Wake();
}

// The wake comes after the lock is released, so the worker does not run straight into a lock still
// held here.
void SThreadDownload_progress::Append(DownloadProgressRecord record) {
    {
        CLockerGuard guard(Lock());
        m_queue.push_back(std::move(record));
    }
    Wake();
}

// Handles one record per turn and waits only when the queue is empty. A stop is checked before
// each record, so records still queued at that moment are not applied.
void SThreadDownload_progress::Run() {
    while (!IsStopping()) {
        DownloadProgressRecord r;
        bool have = false;
        {
            // The lock covers only taking the record out. SetDownPos runs without it, so new
            // reports can be appended while one is being worked on.
            CLockerGuard guard(Lock());
            if (!m_queue.empty()) {
                r = std::move(m_queue.front());
                m_queue.pop_front();
                have = true;
            }
        }
        if (!have) {
            // A new record or the stop wakes the worker.
            HANDLE events[] = {StopEvent(), WakeEvent()};
            win::WaitForMultipleObjects(2, events, FALSE, INFINITE);
            continue;
        }
        if (m_owner) m_owner->SetDownPos(r.total, r.deviceId, r.fileName, r.done, r.error);
    }
}

// Only copies the event into the progress worker's queue, so the caller does not wait for the task
// lock or for file work. Without a worker the event is dropped.
void CKvPlayBack::QueueDownloadProgress(const std::wstring& device, const std::wstring& file, std::int32_t error,
                                        std::int32_t done, std::int32_t total) {
    if (!m_pProgressThread) return;
    DownloadProgressRecord r;
    // These cuts keep to the limits stated at DownloadProgressRecord. SetDownPos finds the task by
    // exact match on both strings, so ids and paths have to fit within them.
    r.deviceId = device.substr(0, 63);
    r.fileName = file.substr(0, 1023);
    r.error = error;
    r.done = done;
    r.total = total;
    m_pProgressThread->Append(std::move(r));
}

// Works only for remote playback with the timeline in mode 1, where several channels can be
// marked. Each found recording of a marked channel is cut to the cursor range and queued as its
// own task.
void CKvPlayBack::OnDownloadClick() {
    if (PlaybackTypeIsLocal() || !m_pTimeline) return;
    std::uint8_t marked[CMyTimelineWnd::kBoxes] = {};
    if (m_pTimeline->Timeline().GetMode() != 1) return;
    m_pTimeline->GetSelectedChannels(marked);
    // The two cursors may stand in either order, so they are swapped when needed; equal cursors
    // mean an empty range and nothing is queued.
    std::int32_t from = m_pTimeline->Timeline().GetStartCursorTime(), to = m_pTimeline->Timeline().GetEndCursorTime();
    if (from > to) std::swap(from, to);
    if (from == to) return;
    // Held while AddDownFileToMap takes m_taskLock, which fits the lock order of found before
    // task.
    CLockerGuard guard(m_foundLock);
    auto it = m_foundFiles.find(m_deviceId);
    if (it == m_foundFiles.end()) return;
    for (int c = 1; c <= CMyTimelineWnd::kBoxes; ++c) {
        // Channels count from 1 and the marks from 0: channel 3 is marked[2].
        if (!marked[c - 1]) continue;
        for (const RecordFileInfo& found : it->second) {
            if (found.channel != c) continue;
            // The cut is made on a copy, so the found recording keeps its full span for playback
            // and later downloads.
            RecordFileInfo r = found;
            if (CutToWindow(r, from, to)) AddDownFileToMap(m_deviceId, m_deviceName, r);
        }
    }
}

// Refuses a recording that is already failed or queued, otherwise adds a list row and a task under
// that row's pointer. Finished downloads are not checked, so those can be fetched again. It
// creates a control and so belongs on the UI thread.
bool CKvPlayBack::AddDownFileToMap(const std::wstring& deviceId, const std::wstring& deviceName,
                                   const RecordFileInfo& record) {
    CLockerGuard guard(m_taskLock);
    RecordFileInfo r = record;
    r.deviceName = deviceName;
    // Entry 1 of the type combo selects .avi; without the page or its combo the download keeps the
    // other format.
    const bool avi = m_pLoadFile && m_pLoadFile->TypeCombo() && m_pLoadFile->TypeCombo()->GetCurSel() == 1;
    const std::wstring name = DownloadFileName(r, avi);
    const std::wstring path = DownloadFilePath(DownloadFolder(), r, avi);
    {
        // Taken inside m_taskLock, as the lock order demands. A failed download with the same path
        // is to be restarted from its row rather than queued twice.
        CLockerGuard failed(m_failedLock);
        for (const auto& [row, task] : m_failedDownloads)
            if (task.localPath == path) return false;
    }
    // Queued tasks are compared by file name within the path, so the same recording waiting under
    // another download folder also counts as a duplicate.
    auto queue = m_downloadTasks.find(deviceId);
    if (queue != m_downloadTasks.end())
        for (const auto& [row, task] : queue->second)
            if (task.localPath.find(name) != std::wstring::npos) return false;
    dui::CControlUI* row = AddDownloadRow(m_pDownloadList, r, path);
    // Without a row there is no key for the task, so nothing is queued.
    if (!row) return false;
    m_downloadTasks[deviceId][row] = DownloadFileTask{r, path, row, 0};
    DebugLogW(__func__, L"m_mapDecviceDownFile strSaveName:%ls", path.c_str());
    // The task is already in the map; the worker it wakes can read it once this method releases
    // m_taskLock.
    WakeDownloads();
    return true;
}

// One pass of the download worker. For each vehicle without a transfer it tries the queued tasks
// until the control accepts one; refused tasks move to the failed map. Row changes are collected
// and posted only after m_taskLock is released.
void CKvPlayBack::DownFile() {
    CDravlink* control = Control();
    if (!control) return;
    std::vector<std::pair<dui::CControlUI*, bool>> rowStates;
    {
        CLockerGuard guard(m_taskLock);
        for (auto& [device, queue] : m_downloadTasks) {
            // A busy vehicle is skipped until SetDownPos, RestartQueuedRow or RemoveDownloadRow
            // takes it off the list.
            if (IsDeviceDownloading(device)) continue;
            // The queue is a map keyed by row pointer, so tasks start in pointer order, not in the
            // order they were queued.
            for (auto it = queue.begin(); it != queue.end();) {
                DownloadFileTask& task = it->second;
                RecordFileInfo& r = task.record;
                DebugLogW(__func__, L"%ls:%ls(%u):%u-%u:%ls", device.c_str(), r.fileName.c_str(), r.fileOffset,
                          r.start, r.end, task.localPath.c_str());
                std::error_code ec;
                const std::string fsPath = win::MapPath(task.localPath);
                // The folder has to exist before the resume note and the transfer write into it.
                std::filesystem::create_directories(std::filesystem::path(fsPath).parent_path(), ec);
                // Only short-connection devices resume; their partial file
                // carries a note of what it holds.
                ResumeNote note = ResumeNote::Of(r);
                // Must run before announcedTotal is set, since it may fill in note.total. With
                // 2000 bytes of a recording noted as 5000, the transfer resumes at 2000 and
                // announcedTotal becomes 5000.
                const long resume = m_shortConnection ? ResumeOffset(task.localPath, note) : 0;
                task.announcedTotal = note.total;
                task.noted = m_shortConnection && WriteResumeNote(task.localPath, note);
                // A note left from an earlier transfer would let a later resume accept bytes it
                // does not describe, so it goes whenever no new one was written.
                if (!task.noted) RemoveResumeNote(task.localPath);
                if (control->DownloadRecordFile(device, r.fileName, r.fileOffset, r.start, r.end, resume,
                                                task.localPath) == 0) {
                    task.running = true;
                    // startTick stays for the whole transfer and feeds the text of a finished row,
                    // while sampleTick and bytesAtLastSample move on with each speed measurement.
                    r.startTick = r.sampleTick = Tick();
                    r.bytesAtLastSample = 0;
                    // The vehicle is listed as busy while m_taskLock is still held. SetDownPos
                    // needs that lock, so even an immediate report finds the task running and the
                    // vehicle listed.
                    CLockerGuard devices(m_deviceListLock);
                    m_downloadingDevices.push_back(device);
                    break;  // one transfer per vehicle
                }
                rowStates.emplace_back(task.row, false);
                {
                    // The task is copied under the same row before the queue entry is erased,
                    // because `task` refers into that entry. Redownload later finds it here by the
                    // row.
                    CLockerGuard failed(m_failedLock);
                    m_failedDownloads[task.row] = task;
                }
                // The loop goes on with the vehicle's next task, so one refused recording does not
                // hold up the rest.
                it = queue.erase(it);
            }
        }
    }
    // The user may delete a row before the posted work runs, so RowAlive is asked again on the UI
    // thread. The row is copied by name because a structured binding cannot be captured directly
    // before C++20.
    for (auto [row, done] : rowStates)
        PostToUi([this, row = row] {
            if (RowAlive(row)) ApplyRowProgress(row, 0, 1, FormatFailText(), false);
        });
}

bool CKvPlayBack::RowAlive(dui::CControlUI* row) {
    return row && m_pDownloadList && m_pDownloadList->GetItemIndex(row) >= 0;
}

// The buttons sit at positions 0 (open folder), 2 (play) and 4 (download again). A finished row
// shows the first two, any other only the last.
void CKvPlayBack::SetRowState(dui::CContainerUI* operation, bool done) {
    if (!operation) return;
    if (dui::CControlUI* open = operation->GetItemAt(0)) {
        open->SetVisible(done);
        open->SetToolTip(GetLangText(L"PlayBackFrm_BtOpenDir").c_str());
    }
    if (dui::CControlUI* play = operation->GetItemAt(2)) {
        play->SetVisible(done);
        play->SetToolTip(GetLangText(L"PlayBackFrm_BtPlay").c_str());
    }
    if (dui::CControlUI* redo = operation->GetItemAt(4)) {
        redo->SetVisible(!done);
        redo->SetToolTip(GetLangText(L"PlayBackFrm_BtnReDownlaod").c_str());
    }
}

// A row's transfer part after a progress report: `percent` below 100 while
// it runs; `error` not 0 for a failure; `text` the label (empty keeps it).
void CKvPlayBack::ApplyRowProgress(dui::CControlUI* row, int percent, std::int32_t error, std::wstring text,
                                   bool finished) {
    // A row without this part still gets its buttons switched below.
    dui::CContainerUI* transfer = RowTransferPart(row);
    if (transfer) {
        dui::CControlUI* spacer = transfer->GetItemAt(0);
        auto* bar = dynamic_cast<dui::CProgressUI*>(transfer->GetItemAt(1));
        dui::CControlUI* label = transfer->GetItemAt(2);
        // The end of a transfer, good or bad, hides the bar and widens the spacer to 10;
        // Redownload sets it back to 5 and shows the bar again.
        if (error != 0 || finished) {
            if (spacer) spacer->SetAttribute(L"height", L"10");
            if (bar) bar->SetVisible(false);
        } else if (bar && bar->GetValue() != percent) {
            bar->SetText((std::to_wstring(percent) + L"%").c_str());
            bar->SetValue(percent);
        }
        // A running transfer says so from its first report: the remaining
        // time and speed follow once they can be measured.
        if (label && text.empty() && error == 0 && !finished &&
            std::wstring(label->GetText().GetData()) == GetLangText(L"PlayBackFrm_Lhtxdownwait"))
            text = GetLangText(L"PlayBackFrm_Lhtxdownnow");
        if (label && !text.empty() && label->GetText().CompareNoCase(text.c_str()) != 0) {
            label->SetText(text.c_str());
            label->SetToolTip(text.c_str());  // whole, should the column cut it
        }
    }
    // A plain progress report has no error and is not finished, so it leaves the buttons alone.
    if (error != 0) SetRowState(RowOperationPart(row), false);
    else if (finished) SetRowState(RowOperationPart(row), true);
}

// Runs on the progress worker. It finds the task by device and local path, decides under
// m_taskLock whether it goes on, finished or failed, moves it to the matching map, and posts
// copies of the result to the UI thread.
void CKvPlayBack::SetDownPos(std::int32_t total, const std::wstring& deviceId, const std::wstring& fileName,
                             std::int32_t done, std::int32_t error) {
    dui::CControlUI* row = nullptr;
    std::wstring text;
    int percent = 0;
    bool finished = false, failed = false;
    {
        CLockerGuard guard(m_taskLock);
        auto queue = m_downloadTasks.find(deviceId);
        if (queue == m_downloadTasks.end()) {
            DebugLogW(__func__, L"Cant Find %ls Download File", deviceId.c_str());
            return;
        }
        auto it = std::find_if(queue->second.begin(), queue->second.end(),
                               [&](const auto& entry) { return entry.second.localPath == fileName; });
        // A late report for a task that was deleted or has already ended finds no entry and is
        // dropped.
        if (it == queue->second.end()) return;
        DownloadFileTask& task = it->second;
        row = task.row;
        // A report without a total is a failure, whatever its error code;
        // so is a total other than the one the transfer announced first
        // (before a resume too): the recorder sends another recording.
        int p = DownloadPercent(error, done, total);
        // Tells a changed total apart from other failures. After a first total of 5000, a report
        // with 6000 sets it and makes p -1, and the resume note is then removed.
        bool changed = false;
        if (p >= 0 && task.announcedTotal < 0) {
            task.announcedTotal = total;
            if (task.noted) {
                // The note was written before the total was known; it is rewritten so that a later
                // resume can be checked against this value.
                ResumeNote note = ResumeNote::Of(task.record);
                note.total = total;
                WriteResumeNote(task.localPath, note);
            }
        } else if (p >= 0 && total != task.announcedTotal) {
            DebugLogW(__func__, L"%ls: %ld bytes announced, now %ld", fileName.c_str(),
                      static_cast<long>(task.announcedTotal), static_cast<long>(total));
            changed = true;
            p = -1;
        }
        if (error == 0 && total > 0 && done > total)
            DebugLogW(__func__, L"Download File Fail,FileName:%ls,nCurPos:%ld,nTotalSize=%ld", fileName.c_str(),
                      static_cast<long>(done), static_cast<long>(total));
        // Below 0 is a failure, 100 is finished, anything between is still running: 42 gives
        // percent 42, while -1 fails the task and shows 0.
        failed = p < 0;
        finished = p == 100;
        percent = std::max(p, 0);
        if (failed) {
            text = FormatFailText();
        } else if (finished) {
            text = FormatDoneText(total, task.record.startTick, Tick());
        } else {
            task.progress = percent;
            text = FormatProgressText(total, task.record.bytesAtLastSample, done, task.record.sampleTick, Tick());
            // An empty text means no speed was worked out. The old sample then stays, so the next
            // report is measured over the longer span: with the sample at 0 bytes and no text at
            // 1000, a report at 3000 counts all 3000.
            if (!text.empty()) {
                task.record.sampleTick = Tick();
                task.record.bytesAtLastSample = done;
            }
        }
        if (finished) {
            // A whole file resumes nothing: the next download of it starts afresh.
            RemoveResumeNote(task.localPath);
            // An .avi download arrives as a record stream and is rewritten
            // when whole; one that cannot be rewritten is a failed download,
            // to be downloaded again from the start.
            if (IsAviPath(task.localPath)) {
                // The stream moves to a .part file so that the conversion can read from it and
                // write the result under the final .avi name.
                const std::string fs = win::MapPath(task.localPath);
                const std::string tmp = fs + ".part";
                std::error_code ec;
                std::filesystem::rename(fs, tmp, ec);
                // If the rename failed, the conversion is not tried. Either failure turns the
                // finished task into a failed one and removes whatever lies under the final name.
                if (ec || !media::ConvertIfvToAvi(tmp, fs)) {
                    failed = true;
                    finished = false;
                    text = FormatFailText();
                    std::filesystem::remove(fs, ec);
                }
                std::filesystem::remove(tmp, ec);
            }
        }
        // Tested again because the conversion above may have changed the outcome.
        if (finished) {
            {
                CLockerGuard finishedGuard(m_finishedLock);
                m_finishedDownloads[row] = task.localPath;
            }
            {
                CLockerGuard failedGuard(m_failedLock);
                // Redownload leaves the failed entry in its map while the task runs again. Success
                // clears every entry with this path, otherwise AddDownFileToMap would go on
                // refusing the recording.
                for (auto f = m_failedDownloads.begin(); f != m_failedDownloads.end();)
                    f = f->second.localPath == task.localPath ? m_failedDownloads.erase(f) : std::next(f);
            }
            // Ends the life of `task`, which refers into this entry, so its path has to be stored
            // before.
            queue->second.erase(it);
            CLockerGuard devices(m_deviceListLock);
            m_downloadingDevices.remove(deviceId);
        } else if (failed) {
            // A transfer the recorder ended keeps its part for a resume;
            // one whose bytes belong to another recording does not.
            if (changed) RemoveResumeNote(task.localPath);
            // The session is ended before the vehicle comes off the busy list, so the next
            // transfer is not started over the failed one.
            if (CDravlink* control = Control()) control->EndFileSession(deviceId);
            {
                CLockerGuard failedGuard(m_failedLock);
                // The copy is made before the queue entry is erased and is marked as not running,
                // since no transfer belongs to it any more.
                m_failedDownloads[row] = task;
                m_failedDownloads[row].running = false;
            }
            queue->second.erase(it);
            CLockerGuard devices(m_deviceListLock);
            m_downloadingDevices.remove(deviceId);
        }
    }
    // The vehicle is free for its next task.
    if (finished || failed) WakeDownloads();
    // ApplyRowProgress knows a failure only by a non-zero error. A missing total or a failed
    // conversion can come with code 0, which becomes 1 here.
    const std::int32_t shownError = failed ? (error ? error : 1) : 0;
    // Everything is captured by value, as these locals are gone when the UI thread runs the work.
    PostToUi([this, row, percent, shownError, text, finished] {
        if (RowAlive(row)) ApplyRowProgress(row, percent, shownError, text, finished);
    });
}

// The row does not tell its vehicle, so all queues are searched. A task that is only waiting is
// left as it is and still gives true.
bool CKvPlayBack::RestartQueuedRow(dui::CControlUI* row) {
    CLockerGuard guard(m_taskLock);
    for (auto& [device, queue] : m_downloadTasks) {
        auto t = queue.find(row);
        if (t == queue.end()) continue;
        DownloadFileTask& task = t->second;
        if (task.running) {
            // A transfer that stalled is ended; the download worker starts
            // it again (resuming what arrived, where the device allows).
            if (CDravlink* control = Control()) control->EndFileSession(device);
            // Without this DownFile would keep skipping the vehicle and the task would never start
            // again.
            CLockerGuard devices(m_deviceListLock);
            m_downloadingDevices.remove(device);
            task.running = false;
            task.progress = 0;
            WakeDownloads();
        }
        return true;
    }
    return false;
}

// A queued or running row is handled by RestartQueuedRow; otherwise the failed task is copied back
// into its vehicle's queue. In both cases the row is then put back to its waiting look. A row in
// neither map is left unchanged.
void CKvPlayBack::Redownload(dui::CControlUI* row) {
    if (!row) return;
    DownloadFileTask task;
    bool queued = RestartQueuedRow(row);
    if (!queued) {
        {
            // This lock is released before m_taskLock is taken, because the order is task before
            // failed; nesting them here could deadlock with DownFile or SetDownPos. The copied
            // task carries the data across.
            CLockerGuard failed(m_failedLock);
            auto it = m_failedDownloads.find(row);
            if (it == m_failedDownloads.end()) return;
            task = it->second;
        }
        CLockerGuard guard(m_taskLock);
        auto& queue = m_downloadTasks[task.record.deviceId];
        // The same name check as in AddDownFileToMap: if the recording is already queued under
        // another row, this row stays failed.
        const std::wstring name = DownloadFileName(task.record, IsAviPath(task.localPath));
        for (const auto& [r, t] : queue)
            if (t.localPath.find(name) != std::wstring::npos) return;
        task.progress = 0;
        task.running = false;
        queue[row] = task;
        WakeDownloads();
    }
    if (dui::CContainerUI* transfer = RowTransferPart(row)) {
        if (dui::CControlUI* spacer = transfer->GetItemAt(0)) spacer->SetAttribute(L"height", L"5");
        if (auto* bar = dynamic_cast<dui::CProgressUI*>(transfer->GetItemAt(1))) {
            bar->SetVisible(true);
            bar->SetValue(0);
            bar->SetText(L"");
        }
        // The waiting text also matters later: ApplyRowProgress replaces exactly this label with
        // the running one at the first report.
        if (dui::CControlUI* label = transfer->GetItemAt(2))
            label->SetText(GetLangText(L"PlayBackFrm_Lhtxdownwait").c_str());
    }
    if (dui::CContainerUI* ops = RowOperationPart(row))
        if (dui::CControlUI* redo = ops->GetItemAt(4)) redo->SetVisible(false);
}

namespace {

// The check box is the first control in the row's first column; if any part is missing, the row
// counts as unchecked.
bool RowChecked(dui::CControlUI* row) {
    auto* r = dynamic_cast<dui::CContainerUI*>(row);
    auto* col = r ? dynamic_cast<dui::CContainerUI*>(r->GetItemAt(0)) : nullptr;
    auto* box = col ? dynamic_cast<dui::COptionUI*>(col->GetItemAt(0)) : nullptr;
    return box && box->IsSelected();
}

}  // namespace

// Looks for the row in the queued tasks, then the failed ones, then the finished ones if asked,
// taking each lock in turn. The list row is removed only when one of them held it.
bool CKvPlayBack::RemoveDownloadRow(dui::CControlUI* row, bool finishedToo) {
    bool found = false;
    {
        CLockerGuard guard(m_taskLock);
        for (auto q = m_downloadTasks.begin(); q != m_downloadTasks.end() && !found;) {
            auto t = q->second.find(row);
            if (t != q->second.end()) {
                found = true;
                // A running task (started, whatever its progress) ends its
                // vehicle's session and frees the vehicle for the next one.
                if (t->second.running) {
                    // The session must end while the queue entry still exists, as its key names
                    // the vehicle; only then is the vehicle freed and the worker woken.
                    if (CDravlink* control = Control()) control->EndFileSession(q->first);
                    CLockerGuard devices(m_deviceListLock);
                    m_downloadingDevices.remove(q->first);
                    WakeDownloads();
                }
                q->second.erase(t);
            }
            // An emptied queue is dropped along with its vehicle's key. Erasing returns the next
            // position, so the loop advances in only one of the two branches.
            if (q->second.empty()) q = m_downloadTasks.erase(q);
            else ++q;
        }
    }
    if (!found) {
        CLockerGuard failed(m_failedLock);
        found = m_failedDownloads.erase(row) > 0;
    }
    if (!found && finishedToo) {
        CLockerGuard finished(m_finishedLock);
        found = m_finishedDownloads.erase(row) > 0;
    }
    // The data goes before the control, so a worker no longer finds the task. Work already posted
    // for the row is stopped by RowAlive.
    if (found) m_pDownloadList->Remove(row);
    // With the last row gone, the box that checks all rows is cleared too.
    if (m_pDownloadList->GetCount() == 0)
        if (auto* all = m_pPM ? dynamic_cast<dui::COptionUI*>(m_pPM->FindControl(L"playback_listcheck")) : nullptr)
            all->Selected(false);
    return found;
}

// The rows are collected first because each removal shifts the indices: with rows 0 and 1 checked,
// removing row 0 at once would move the other to 0 and the loop would step past it.
void CKvPlayBack::DeleteCheckedDownloads() {
    if (!m_pDownloadList) return;
    std::vector<dui::CControlUI*> rows;
    for (int i = 0; i < m_pDownloadList->GetCount(); ++i)
        if (RowChecked(m_pDownloadList->GetItemAt(i))) rows.push_back(m_pDownloadList->GetItemAt(i));
    for (dui::CControlUI* row : rows) RemoveDownloadRow(row, true);
}

// Passes false, so a finished download stays in the list here; DeleteCheckedDownloads removes
// those as well.
void CKvPlayBack::DeleteSelectedDownload() {
    dui::CControlUI* row = GetListCurSelElementUI();
    if (row && m_pDownloadList) RemoveDownloadRow(row, false);
}

dui::CControlUI* CKvPlayBack::GetListCurSelElementUI() {
    if (!m_pDownloadList) return nullptr;
    const int sel = m_pDownloadList->GetCurSel();
    if (sel < 0) {
        DebugLogA(__func__, "pList->GetCurSel();<0");
        return nullptr;
    }
    dui::CControlUI* row = m_pDownloadList->GetItemAt(sel);
    if (!row) DebugLogA(__func__, "m_pList->GetItemAt %d Fail", sel);
    return row;
}

void CKvPlayBack::OnDbClickFileMsg(dui::TNotifyUI& msg) {
    if (!m_pDownloadList) return;
    // The sender must be a row of this list; an index below 0 means the double-click came from
    // something else.
    const int index = m_pDownloadList->GetItemIndex(msg.pSender);
    if (index < 0) {
        DebugLogA(__func__, "GetItemIndex Fail");
        return;
    }
    dui::CContainerUI* ops = RowOperationPart(msg.pSender);
    // The play button is visible only on a finished row and carries the file's path as its user
    // data, so a double-click on any other row does nothing.
    dui::CControlUI* play = ops ? ops->GetItemAt(2) : nullptr;
    if (play && play->IsVisible()) PlayRowFile(std::wstring(play->GetUserData()));
}

// Counts running tasks too, since a started task stays in its queue until it finishes, fails or is
// deleted.
std::size_t CKvPlayBack::QueuedTaskCount() {
    CLockerGuard guard(m_taskLock);
    std::size_t n = 0;
    for (const auto& [device, queue] : m_downloadTasks) n += queue.size();
    return n;
}

std::size_t CKvPlayBack::FailedCount() {
    CLockerGuard guard(m_failedLock);
    return m_failedDownloads.size();
}

std::size_t CKvPlayBack::FinishedCount() {
    CLockerGuard guard(m_finishedLock);
    return m_finishedDownloads.size();
}

// DownFile calls this with m_taskLock held, which fits the order of task before device list. The
// answer can be out of date once the lock is released, unless the caller holds m_taskLock.
bool CKvPlayBack::IsDeviceDownloading(const std::wstring& deviceId) {
    CLockerGuard guard(m_deviceListLock);
    return std::find(m_downloadingDevices.begin(), m_downloadingDevices.end(), deviceId) != m_downloadingDevices.end();
}
