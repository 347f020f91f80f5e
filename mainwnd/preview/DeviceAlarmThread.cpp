#include "preview/DeviceAlarmThread.h"

#include <utility>
#include <vector>

#include "mainwnd/MainFrmMessageIds.h"
#include "preview/KvPreview.h"
#include "preview/MainWindowCalls.h"
#include "shell/DeviceRecords.h"
#include "win/Window.h"

namespace {

bool IsDiskType(int type) { return type == 1 || type == 4 || type == 5 || type == 16; }
bool IsCardType(int type) { return type == 9 || type == 10 || type == 11 || type == 15; }

// Flag byte of a disk or card alarm type: [0] absent, [1] not formatted,
// [2] full, [3] read/write error.
int FlagIndex(int type) {
    switch (type) {
    case 16: case 9: return 0;
    case 4: case 10: return 1;
    case 1: case 11: return 2;
    default: return 3;  // 5, 15
    }
}

void SetFlag(BYTE& flag, int state) {
    if (state == 1) flag = 1;
    else if (state == 2) flag = 0;
}

// The disk alarm's changes in one record; `treeCopy` keeps hasHdd for a
// type-16 alarm that is not raised.
void ApplyDisk(DeviceInfoRecord& d, const ParsedAlarm& a, bool treeCopy) {
    if (!treeCopy || a.alarmType != 16 || a.alarmState == 1) d.hasHdd = 1;
    SetFlag(d.hddFlags[FlagIndex(a.alarmType)], a.alarmState);
    if (a.alarmType == 5) {
        if (a.alarmState == 1) d.hddErrorAlarm = 1;
        else if (a.alarmState == 2) d.hddErrorAlarm = 0;
    }
}

void ApplyCard(DeviceInfoRecord& d, const ParsedAlarm& a) {
    d.sdCount = a.sdCount;
    BYTE (&flags)[4] = a.alarmId == 1 ? d.sd2Flags : d.sd1Flags;
    SetFlag(flags[FlagIndex(a.alarmType)], a.alarmState);
    if (a.alarmType == 15) {
        if (a.alarmState == 1) d.sdErrorAlarm = 2;
        else if (a.alarmState == 2) d.sdErrorAlarm = 0;
    }
}

}  // namespace

CDeviceAlarmThread::~CDeviceAlarmThread() { Stop(); }

void CDeviceAlarmThread::Push(const wchar_t* text, BYTE flag) {
    if (!text) return;
    std::wstring_view view(text);
    Entry entry{flag, std::wstring(view.substr(0, kMaxTextChars))};
    bool first = false;
    {
        CLockerGuard lock(m_lock);
        first = m_queue.empty();
        m_queue.push_back(std::move(entry));
    }
    // A round takes the whole queue: one that holds entries has its round woken.
    if (first) Wake();
}

size_t CDeviceAlarmThread::QueuedCount() {
    CLockerGuard lock(m_lock);
    return m_queue.size();
}

// Each round takes what is queued, in arrival order: a fleet's alarm stream
// outruns one text per round of the loop interval.
void CDeviceAlarmThread::Run(void* user) {
    auto* page = static_cast<CKvPreview*>(user);
    std::deque<Entry> batch;
    {
        CLockerGuard lock(m_lock);
        if (m_queue.empty()) return;
        batch.swap(m_queue);
    }
    if (!page) return;
    const HWND owner = page->GetOwnerWindow();
    for (const Entry& entry : batch) {
        if (IsStopping()) return;
        ParsedAlarm alarm;
        if (!Handle(page, entry, alarm)) continue;
        auto* copy = new ParsedAlarm(alarm);
        if (!win::PostMessage(owner, WM_ALARM_PARSED, 0, reinterpret_cast<LPARAM>(copy))) delete copy;
    }
}

bool CDeviceAlarmThread::Handle(CKvPreview* page, const Entry& entry, ParsedAlarm& out) {
    if (entry.flag == 0) return false;  // the second alarm event is not shown
    out = ParseAlarmText(entry.text);
    switch (out.alarmType) {
    case 18: case 20: case 24: case 30: case 31:
        return true;
    default:
        break;
    }
    bool drop = false;
    UpdateStorage(page, out, drop);
    return !drop;
}

long CDeviceAlarmThread::FindDevice(const wchar_t* deviceId) {
    // DeviceList is filled once after the login, before the first alarm.
    if (m_indexedCount != DeviceList.size()) {
        m_index.clear();
        for (size_t i = 0; i < DeviceList.size(); ++i) m_index.emplace(DeviceList[i].deviceId, i);
        m_indexedCount = DeviceList.size();
    }
    auto it = m_index.find(deviceId);
    return it == m_index.end() ? -1 : static_cast<long>(it->second);
}

// The DeviceList record under its lock, then the tree copy under the tree
// lock: one lock at a time.
void CDeviceAlarmThread::UpdateStorage(CKvPreview* page, ParsedAlarm& a, bool& drop) {
    const bool disk = IsDiskType(a.alarmType);
    const bool card = IsCardType(a.alarmType);
    if (!disk && !card) return;
    {
        CLockerGuard lock(DeviceListLock());
        const long at = FindDevice(a.deviceId);
        DeviceInfoRecord* record = at >= 0 ? &DeviceList[static_cast<size_t>(at)] : nullptr;
        if (card) {
            const bool numbered = record && (record->devType == 2 || record->devType == 4);
            int index = 0, count = 1;
            if (numbered) {
                switch (a.alarmId) {
                case 1: index = 0; count = 2; break;
                case 2: index = 1; count = 2; break;
                case 0: index = 0; count = 1; break;
                default:
                    drop = true;  // a card the device cannot have
                    return;
                }
            }
            a.alarmId = index;
            a.sdCount = count;
        }
        if (record) {
            if (disk) ApplyDisk(*record, a, false);
            else ApplyCard(*record, a);
        }
    }
    MainWindowWithVehicle(page->GetMainWindow(), GetDeviceNameById(a.deviceId), [&](TreeItemData* data) {
        if (!data) return;
        if (disk) ApplyDisk(data->device, a, true);
        else ApplyCard(data->device, a);
    });
}
